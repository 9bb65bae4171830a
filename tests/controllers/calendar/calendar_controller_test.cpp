#include "controllers/calendar/calendar_controller.h"

#include "controllers/calendar/calendar_graph.h"
#include "fakes/log_capture.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "views/shown_calendar.h"
#include "providers/activity_read_models.h"
#include "providers/task_read_models.h"

#include <gtest/gtest.h>

namespace calendar_controller_test {

namespace {

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

// The calendar over a real task service and repository; one recording sync integration; the clock
// stands on Monday 2 March 2026, 09:00.
class CalendarControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        controller = std::make_unique<CalendarController>(ScreenContext{.container = &calendar.container()});
        // The categories answer from a worker's thread: in before a test begins, however long that takes.
        awaitTask(calendar.container().readFuture(categoriesProvider));
        settle();
    }
    void TearDown() override { controller.reset(); }

    static void settle() { CalendarGraph::settle(); }
    template <class T> void run(QCoro::Task<T> action) {
        awaitTask(std::move(action));
        settle();
    }
    std::vector<Task> stored() { return awaitTask(graph.repository->get<Task>(ReadPolicy::localOnly)); }
    Task storedById(const QString& id) {
        for (const Task& task : stored())
            if (task.id == id)
                return task;
        ADD_FAILURE() << "no task " << id.toStdString();
        return Task({});
    }
    qint64 refreshCount() { return graph.container->read(dashboardRefreshProvider); }

    CalendarGraph calendar{at(2, 9)};
    SettingsScreensGraph& graph = calendar.graph;
    std::shared_ptr<RecordingTaskSyncIntegration>& sync = calendar.sync;
    std::unique_ptr<CalendarController> controller;
};

TEST(CalendarOfflineTest, WithTheBackendDownANewTaskIsDoneOnceAndQueued) {
    CalendarGraph calendar(at(2, 9), true);
    calendar.graph.cloud.backend.dropPath("/rest/v1/tasks");
    auto controller = std::make_unique<CalendarController>(ScreenContext{.container = &calendar.container()});
    CalendarGraph::settle();
    // Done: the field is cleared, so the next title is a task of its own.
    EXPECT_TRUE(awaitTask(controller->submitNewTask(QStringLiteral("Offline task Alpha"))));
    EXPECT_TRUE(awaitTask(controller->submitNewTask(QStringLiteral("Offline task Beta"))));
    CalendarGraph::settle();
    QStringList titles;
    for (const Task& task : awaitTask(calendar.graph.repository->get<Task>(ReadPolicy::localOnly)))
        titles << task.title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Offline task Alpha"), QStringLiteral("Offline task Beta")}));
    EXPECT_EQ(calendar.graph.cloud.jobs().all().size(), 2u);
    controller.reset();
}

// The read models' values that arrive in one turn of the event loop make one update of the screen, with
// all of them: it is rebuilt (and painted) once, not once per value.
TEST(CalendarControllerUpdates, ValuesArrivingInOneTurnMakeOneUpdate) {
    ManualGate gate;
    const auto heldUntilGate = [&gate](Task task) {
        return [&gate, task](Ref&) -> QCoro::Task<std::vector<Task>> {
            co_await gate.wait();
            co_return std::vector<Task>{task};
        };
    };
    CalendarGraph calendar(
        at(2, 9), false,
        {backlogTasksProvider.overrideWith(heldUntilGate(Task({.id = QStringLiteral("later"),
                                                                .title = QStringLiteral("Read the paper"),
                                                                .status = QStringLiteral("backlog")}))),
         completedTasksProvider.overrideWith(heldUntilGate(Task({.id = QStringLiteral("done"),
                                                                  .title = QStringLiteral("Inbox zero"),
                                                                  .status = QStringLiteral("completed")})))});
    CalendarController controller(ScreenContext{.container = &calendar.container()});
    CalendarGraph::settle();
    // The categories answer from a worker's thread, on a turn of their own: in before the lists come.
    awaitTask(calendar.container().readFuture(categoriesProvider));
    CalendarGraph::settle();
    ASSERT_TRUE(controller.data().ownBacklog.isLoading());
    int updates = 0;
    QObject::connect(&controller, &CalendarController::changed, [&] { ++updates; });

    gate.open(); // both lists arrive now
    CalendarGraph::settle();
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(controller.data().ownBacklog.valueOrNull());
    EXPECT_EQ(controller.data().ownBacklog.valueOrNull()->size(), 1u);
    ASSERT_TRUE(controller.data().completed.valueOrNull());
    EXPECT_EQ(controller.data().completed.valueOrNull()->size(), 1u);

    // A change of the selection is shown at once.
    updates = 0;
    controller.setShowDone(true);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(controller.showDone());
}

// Another account's tasks in the same database are not shown, and a copy of one kept from before
// (as a screen holds while the account changes) changes nothing of it.
TEST_F(CalendarControllerTest, AnotherAccountsTasksAreNeitherShownNorChanged) {
    const auto store = [&](const char* id, const QString& owner, int hour, const char* status) {
        Task task({.id = QString::fromLatin1(id), .userId = owner, .title = QString::fromLatin1(id),
                   .status = QString::fromLatin1(status), .scheduledStart = at(2, hour),
                   .scheduledEnd = at(2, hour + 1)});
        return awaitTask(graph.repository->upsert(task));
    };
    const QString other = QStringLiteral("someone-else");
    store("mine", calendar.userId, 10, "scheduled");
    const Task theirs = store("theirs", other, 11, "scheduled");
    const Task theirBacklog = store("their-backlog", other, 12, "backlog");
    run(controller->refresh());
    ASSERT_EQ(controller->data().visibleTasks.size(), 1u);
    EXPECT_EQ(controller->data().visibleTasks[0].id, QStringLiteral("mine"));
    ASSERT_TRUE(controller->data().ownBacklog.valueOrNull());
    EXPECT_TRUE(controller->data().ownBacklog.valueOrNull()->empty());

    const QStringList syncedBefore = sync->operations();
    EXPECT_THROW(run(controller->complete(theirs)), TaskAccessDenied);
    EXPECT_THROW(run(controller->renameTask(theirs, QStringLiteral("Taken"))), TaskAccessDenied);
    EXPECT_THROW(run(controller->rescheduleTo(theirs, at(2, 15))), TaskAccessDenied);
    EXPECT_THROW(run(controller->deleteTask(theirs)), TaskAccessDenied);
    EXPECT_THROW(run(controller->scheduleAsCopyAt(theirBacklog, QStringLiteral("copy-of-theirs"), at(2, 16))),
                 TaskAccessDenied);
    settle();
    const Task kept = storedById(QStringLiteral("theirs"));
    EXPECT_EQ(kept.status, QStringLiteral("scheduled"));
    EXPECT_EQ(kept.title, QStringLiteral("theirs"));
    EXPECT_EQ(kept.scheduledStart, at(2, 11));
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(sync->operations(), syncedBefore); // nothing pushed
}

TEST_F(CalendarControllerTest, WalksATaskFromCreationToDeletion) {
    // Created from the new-task field: one backlog task in the store and in the side panel.
    EXPECT_TRUE(awaitTask(controller->submitNewTask(QStringLiteral("  Write plan "))));
    settle();
    ASSERT_EQ(stored().size(), 1u);
    const Task created = stored()[0];
    EXPECT_EQ(created.title, QStringLiteral("Write plan"));
    EXPECT_EQ(created.statusEnum(), TaskStatus::backlog);
    ASSERT_TRUE(controller->data().ownBacklog.valueOrNull());
    EXPECT_EQ(controller->data().ownBacklog.valueOrNull()->size(), 1u);

    // Dropped on the grid at 10:07: a 30-minute copy from 10:00, shown at once, then stored.
    auto drop = controller->scheduleAsCopyAt(created, QStringLiteral("copy-1"), at(2, 10, 7));
    ASSERT_EQ(controller->columnTasks(at(2, 0)).size(), 1u);
    run(std::move(drop));
    Task copy = storedById(QStringLiteral("copy-1"));
    EXPECT_EQ(copy.statusEnum(), TaskStatus::scheduled);
    EXPECT_EQ(copy.scheduledStart, at(2, 10));
    EXPECT_EQ(copy.scheduledEnd, at(2, 10, 30));
    EXPECT_EQ(storedById(*created.id).statusEnum(), TaskStatus::backlog);
    ASSERT_EQ(controller->data().visibleTasks.size(), 1u);
    EXPECT_EQ(controller->data().copyCounts.at(*created.id), 1);

    // Resized to 11:15.
    run(controller->resizeTo(copy, at(2, 11, 15)));
    copy = storedById(QStringLiteral("copy-1"));
    EXPECT_EQ(copy.scheduledStart, at(2, 10));
    EXPECT_EQ(copy.scheduledEnd, at(2, 11, 15));

    // Opened in the details panel.
    controller->selectTask(QStringLiteral("copy-1"));
    ASSERT_TRUE(controller->data().shownTask);
    EXPECT_EQ(controller->data().shownTask->scheduledEnd, at(2, 11, 15));

    run(controller->renameTask(*controller->data().shownTask, QStringLiteral("Write the plan")));
    EXPECT_EQ(storedById(QStringLiteral("copy-1")).title, QStringLiteral("Write the plan"));

    graph.clock->set(at(2, 12));
    run(controller->complete(*controller->data().shownTask));
    copy = storedById(QStringLiteral("copy-1"));
    EXPECT_EQ(copy.statusEnum(), TaskStatus::completed);
    EXPECT_EQ(copy.completedAt, at(2, 12));
    ASSERT_TRUE(controller->data().completed.valueOrNull());
    EXPECT_EQ(controller->data().completed.valueOrNull()->size(), 1u);

    run(controller->reopen(*controller->data().shownTask));
    copy = storedById(QStringLiteral("copy-1"));
    EXPECT_EQ(copy.statusEnum(), TaskStatus::scheduled);
    EXPECT_FALSE(copy.completedAt);
    EXPECT_EQ(copy.scheduledEnd, at(2, 11, 15));

    run(controller->deleteTask(*controller->data().shownTask));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, created.id);
    EXPECT_TRUE(controller->data().visibleTasks.empty());
    // One refresh per action.
    EXPECT_EQ(refreshCount(), 7);
}

TEST_F(CalendarControllerTest, AMoveWhosePushFailsShowsWhereTheStoreHasIt) {
    const Task task = calendar.scheduled(QStringLiteral("Call"), at(2, 9), at(2, 10));
    calendar.refresh();
    sync->failWith = QStringLiteral("offline");
    const qint64 before = refreshCount();
    EXPECT_ANY_THROW(awaitTask(controller->rescheduleTo(task, at(2, 14))));
    settle();
    // The local store took the move before the push failed: a refresh came, and the block stands
    // where the store has it.
    EXPECT_EQ(refreshCount(), before + 1);
    EXPECT_EQ(storedById(*task.id).scheduledStart, at(2, 14));
    const auto column = controller->columnTasks(at(2, 0));
    ASSERT_EQ(column.size(), 1u);
    EXPECT_EQ(column[0].scheduledStart, at(2, 14));
}

TEST_F(CalendarControllerTest, ASidePanelWidthChangesOnlyTheWidths) {
    // A drag reports a width on every mouse move: none of them may rebuild the whole screen.
    int rebuilds = 0;
    int widthChanges = 0;
    QObject::connect(controller.get(), &CalendarController::changed, [&] { ++rebuilds; });
    QObject::connect(controller.get(), &CalendarController::widthsChanged, [&] { ++widthChanges; });
    for (double width : {300.0, 320.0, 340.0})
        controller->setLeftWidth(width);
    controller->setRightWidth(360);
    settle();
    EXPECT_EQ(controller->layout().leftWidth, 340);
    EXPECT_EQ(controller->layout().rightWidth, 360);
    EXPECT_EQ(widthChanges, 4);
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(CalendarControllerTest, ManualSyncLogsAFailedPullAndStillRefreshes) {
    LogCapture log;
    sync->failWith = QStringLiteral("boom");
    const qint64 before = refreshCount();
    run(controller->refresh());
    EXPECT_FALSE(controller->isRefreshing());
    EXPECT_EQ(refreshCount(), before + 1);
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[CalendarRefresh[todoist]] manual pull failed")));
}

TEST_F(CalendarControllerTest, ASyncFinishingAfterTheScreenClosedChangesNothing) {
    ManualGate gate;
    sync->onPull = [&gate]() -> QCoro::Task<void> { co_await gate.wait(); };
    auto pull = controller->refresh();
    controller.reset();
    const qint64 before = refreshCount();
    gate.open();
    awaitTask(std::move(pull));
    EXPECT_EQ(refreshCount(), before);
    EXPECT_EQ(sync->operations(), QStringList{QStringLiteral("pullRemoteChanges")});
}

} // namespace

// A calendar left for another section reads and derives nothing while it is hidden: a task added meanwhile
// reads no list again and rebuilds nothing, until the calendar is shown again, which shows the task.
TEST(HiddenCalendar, ATaskChangeRebuildsNothingUntilItIsShownAgain) {
    int backlogReads = 0;
    std::shared_ptr<AppRepository> repository;
    QString userId;
    CalendarGraph calendar(
        at(2, 9), false,
        {backlogTasksProvider.overrideWith([&](Ref& ref) -> QCoro::Task<std::vector<Task>> {
            ref.watch(dashboardRefreshProvider);
            ++backlogReads;
            const std::shared_ptr<AppRepository> store = repository;
            std::vector<Task> tasks =
                co_await store->localTasksWithStatus(TaskStatus::backlog, RecordOwner::user(userId));
            co_return tasks;
        })});
    repository = calendar.graph.repository;
    userId = calendar.userId;
    const std::unique_ptr<CalendarView> view = shownCalendar(calendar);
    CalendarController& controller = *view->controller();
    ASSERT_TRUE(controller.data().ownBacklog.valueOrNull());
    EXPECT_TRUE(controller.data().ownBacklog.valueOrNull()->empty());
    int updates = 0;
    QObject::connect(&controller, &CalendarController::changed, [&] { ++updates; });

    view->sectionLeft();
    view->hide();
    const int readsWhenLeft = backlogReads;
    awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    calendar.refresh();
    calendar.refresh();
    EXPECT_EQ(backlogReads, readsWhenLeft);
    EXPECT_EQ(updates, 0);

    view->sectionReentered();
    view->show();
    CalendarGraph::settle();
    EXPECT_EQ(backlogReads, readsWhenLeft + 1);
    ASSERT_TRUE(controller.data().ownBacklog.valueOrNull());
    ASSERT_EQ(controller.data().ownBacklog.valueOrNull()->size(), 1u);
    EXPECT_EQ(controller.data().ownBacklog.valueOrNull()->front().title, QStringLiteral("Read the paper"));
}

} // namespace calendar_controller_test
