#include "controllers/calendar/calendar_task_actions.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_task_sync_integration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace calendar_task_actions_test {

namespace {

DateTime at(int day, int h, int m = 0, int s = 0) {
    return DateTime::local(2026, 3, day, h, m, s);
}

class CalendarTaskActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        repository = std::make_shared<AppRepository>(dir.path());
        sync = std::make_shared<RecordingTaskSyncIntegration>(QStringLiteral("todoist"), repository, clock,
                                                              RecordingTaskSyncIntegration::Options{});
        service = std::make_shared<TaskService>(
            repository, TaskService::Integrations{sync}, [] { return std::optional<QString>("user-1"); },
            clock);
        actions = std::make_unique<CalendarTaskActions>(
            CalendarTaskActions::Dependencies{[this] { return service; },
                                              [this] {
                                                  ++refreshes;
                                                  opsAtRefresh = sync->operations();
                                              },
                                              {}});
    }
    std::vector<Task> all() { return awaitTask(repository->get<Task>(ReadPolicy::localOnly)); }
    std::optional<Task> byId(const QString& id) { return awaitTask(service->getTaskById(id)); }

    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2, 9));
    std::shared_ptr<AppRepository> repository;
    std::shared_ptr<RecordingTaskSyncIntegration> sync;
    std::shared_ptr<TaskService> service;
    std::unique_ptr<CalendarTaskActions> actions;
    int refreshes = 0;
    QStringList opsAtRefresh;
};

TEST_F(CalendarTaskActionsTest, NewTaskTitlesAreTrimmedAndBlankOnesIgnored) {
    EXPECT_FALSE(awaitTask(actions->submitNewTask(QStringLiteral("   "))));
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(all().empty());

    EXPECT_TRUE(awaitTask(actions->submitNewTask(QStringLiteral("  Plan sprint  "))));
    EXPECT_EQ(refreshes, 1);
    const std::vector<Task> tasks = all();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, QStringLiteral("Plan sprint"));
    EXPECT_EQ(tasks[0].status, QStringLiteral("backlog"));
}

TEST_F(CalendarTaskActionsTest, DroppedCardChipIsImportedOnceAndScheduledOnTheQuarterHour) {
    Task chip({});
    chip.id = QStringLiteral("external-card:asana:123");
    chip.status = QStringLiteral("backlog");
    chip.title = QStringLiteral("Review PR");
    chip.externalProvider = QStringLiteral("asana");
    chip.externalEventId = QStringLiteral("123");

    awaitTask(actions->scheduleAsCopyAt(chip, QStringLiteral("copy-1"), at(2, 10, 7)));
    awaitTask(actions->scheduleAsCopyAt(chip, QStringLiteral("copy-2"), at(2, 11, 15)));
    EXPECT_EQ(refreshes, 2);

    int backlog = 0;
    for (const Task& t : all())
        backlog += t.statusEnum() == TaskStatus::backlog ? 1 : 0;
    EXPECT_EQ(backlog, 1);
    const std::optional<Task> copy = byId(QStringLiteral("copy-1"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->scheduledStart, at(2, 10));
    EXPECT_EQ(copy->scheduledEnd, at(2, 10, 30));
    EXPECT_EQ(byId(QStringLiteral("copy-2"))->scheduledStart, at(2, 11, 15));
}

TEST_F(CalendarTaskActionsTest, MovesKeepWholeMinutesOfTheirLength) {
    Task task = awaitTask(service->createTask(QStringLiteral("Call")));
    task = awaitTask(service->scheduleTask(task, at(2, 9), at(2, 9, 44, 30)));

    awaitTask(actions->rescheduleTo(task, at(3, 16)));
    const Task moved = *byId(*task.id);
    EXPECT_EQ(moved.scheduledStart, at(3, 16));
    EXPECT_EQ(moved.scheduledEnd, at(3, 16, 44));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CalendarTaskActionsTest, MonthDayDropCopiesBacklogTasksAndMovesScheduledOnes) {
    Task backlog = awaitTask(service->createTask(QStringLiteral("Write"), std::nullopt, qint64(45)));
    awaitTask(actions->scheduleOnDayAt(backlog, at(5, 0), 14, 30, QStringLiteral("copy-1")));
    EXPECT_EQ(byId(*backlog.id)->statusEnum(), TaskStatus::backlog);
    const Task copy = *byId(QStringLiteral("copy-1"));
    EXPECT_EQ(copy.scheduledStart, at(5, 14, 30));
    EXPECT_EQ(copy.scheduledEnd, at(5, 15, 15));

    awaitTask(actions->scheduleOnDayAt(copy, at(7, 0), 16, 0, QStringLiteral("unused")));
    const Task moved = *byId(QStringLiteral("copy-1"));
    EXPECT_EQ(moved.scheduledStart, at(7, 16));
    EXPECT_EQ(moved.scheduledEnd, at(7, 16, 45));
    EXPECT_FALSE(byId(QStringLiteral("unused")));

    EXPECT_EQ(CalendarTaskActions::pickerInitialTime(backlog), (std::pair<int, int>{9, 0}));
    EXPECT_EQ(CalendarTaskActions::pickerInitialTime(moved), (std::pair<int, int>{16, 0}));
}

TEST_F(CalendarTaskActionsTest, ResizeKeepsTheStoredStart) {
    Task task = awaitTask(service->createTask(QStringLiteral("Focus")));
    task = awaitTask(service->scheduleTask(task, at(2, 9), at(2, 10)));
    awaitTask(actions->resizeTo(task, at(2, 11, 30)));
    const Task resized = *byId(*task.id);
    EXPECT_EQ(resized.scheduledStart, at(2, 9));
    EXPECT_EQ(resized.scheduledEnd, at(2, 11, 30));
}

TEST_F(CalendarTaskActionsTest, EachActionRefreshesOnceAfterItsWriteAndPushes) {
    const std::shared_ptr<const Category> coding =
        std::make_shared<const Category>(Category{.id = 1, .displayName = QStringLiteral("Coding")});
    using Action = std::function<QCoro::Task<void>(CalendarTaskActions&, const Task&)>;
    const struct {
        const char* name;
        Action action;
        QStringList pushes;
    } cases[] = {
        {"unschedule", [](auto& a, const Task& t) { return a.unschedule(t); }, {"pushUnscheduledTask"}},
        {"reschedule",
         [](auto& a, const Task& t) { return a.rescheduleTask(t, at(3, 8), at(3, 9)); },
         {"pushScheduledTask"}},
        {"rename",
         [](auto& a, const Task& t) { return a.renameTask(t, QStringLiteral("New")); },
         {"pushScheduledTask"}},
        {"complete", [](auto& a, const Task& t) { return a.complete(t); }, {}},
        {"reopen", [](auto& a, const Task& t) { return a.reopen(t); }, {}},
        {"category", [coding](auto& a, const Task& t) { return a.changeCategory(t, coding); }, {}},
        {"planned", [](auto& a, const Task& t) { return a.changePlanned(t, 45); }, {"pushScheduledTask"}},
        {"delete", [](auto& a, const Task& t) { return a.deleteTask(t); }, {"pushDeletedTask"}},
    };
    for (const auto& c : cases) {
        Task task = awaitTask(service->createTask(QStringLiteral("Task")));
        task = awaitTask(service->scheduleTask(task, at(2, 9), at(2, 10)));
        sync->calls.clear();
        refreshes = 0;
        opsAtRefresh.clear();
        awaitTask(c.action(*actions, task));
        EXPECT_EQ(refreshes, 1) << c.name;
        // Everything the service pushed had happened when the refresh came.
        EXPECT_EQ(opsAtRefresh, c.pushes) << c.name;
    }
}

TEST_F(CalendarTaskActionsTest, AFailedWriteStillRefreshesAndReachesTheCaller) {
    Task task = awaitTask(service->createTask(QStringLiteral("Task")));
    task = awaitTask(service->scheduleTask(task, at(2, 9), at(2, 10)));
    // The push fails after the local store took the move: the screens must show the stored place.
    sync->failWith = QStringLiteral("refused");
    EXPECT_ANY_THROW(awaitTask(actions->rescheduleTo(task, at(2, 14))));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(byId(*task.id)->scheduledStart, at(2, 14));
    EXPECT_ANY_THROW(awaitTask(actions->renameTask(task, QStringLiteral("New"))));
    EXPECT_ANY_THROW(awaitTask(actions->deleteTask(task)));
    EXPECT_EQ(refreshes, 3);
    EXPECT_TRUE(byId(*task.id));
}

} // namespace

} // namespace calendar_task_actions_test
