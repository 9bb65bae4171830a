/*
 * Checks TaskService against a real AppRepository in a temporary directory, with recording fakes
 * in place of the external services. A change made through the service is stored and, for some
 * operations, handed to the integrations one after another, so the tests compare three things: the
 * returned task, the stored row and the calls that the fakes recorded. The clock is set by hand,
 * which makes timestamps exactly comparable. The signed-in account is a fixture field that the
 * service reads through a callback, so a test can switch accounts or sign out halfway.
 */
#include "services/tasks/task_service.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/recording_task_import_integration.h"
#include "fakes/recording_task_sync_integration.h"
#include "fakes/sample_records.h"
#include "fakes/tables_written.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace task_service_test {

namespace {

// Every date in these tests lies around March 2026, so a day number and a time are enough. at(2,
// 9) is 2 March, 9:00 local time.
DateTime at(int day, int h, int m = 0, int s = 0) {
    return DateTime::local(2026, 3, day, h, m, s);
}

class TaskServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        repository = std::make_shared<AppRepository>(dir.path());
        // The fixed order: the three calendars, then the task trackers.
        for (const char* id : {"google_calendar", "outlook_calendar", "apple_calendar", "todoist", "trello",
                               "github", "asana", "jira", "linear", "monday", "notion"}) {
            RecordingTaskSyncIntegration::Options options;
            options.isCalendar = QString::fromLatin1(id).endsWith(QLatin1String("_calendar"));
            auto integration = std::make_shared<RecordingTaskSyncIntegration>(QString::fromLatin1(id),
                                                                              repository, clock, options);
            // The map and the list share the same objects. Options set through fake() therefore
            // act on the very integration that the service calls, while the list alone carries the
            // order, since the map sorts by id.
            fakes[QString::fromLatin1(id)] = integration;
            integrations.push_back(integration);
        }
        // The callback reads the field each time it is called, so assigning or resetting `userId`
        // in a test takes effect without building a new service.
        service = std::make_unique<TaskService>(
            repository, integrations, [this] { return userId; }, clock);
    }

    // Throws std::out_of_range for an id that SetUp did not register, so a misspelt id fails the
    // test instead of creating an entry.
    RecordingTaskSyncIntegration& fake(const char* id) { return *fakes.at(QString::fromLatin1(id)); }
    // Each integration's calls as "<operation>:<outcome>", in the fixed order.
    QStringList callsOf(const char* operation) const {
        QStringList out;
        for (const auto& integration : integrations) {
            // The cast is valid because SetUp puts nothing but RecordingTaskSyncIntegration
            // objects in the list.
            const auto* f = static_cast<const RecordingTaskSyncIntegration*>(integration.get());
            for (const auto& call : f->calls)
                if (call.operation == QLatin1String(operation))
                    out << f->providerId() + QLatin1Char(':') + call.outcome;
        }
        return out;
    }
    // Counts the calls of every operation over all the fakes, so zero means that no integration
    // was asked for anything that the fakes record.
    int callCount() const {
        int n = 0;
        for (const auto& [id, f] : fakes)
            n += int(f->calls.size());
        return n;
    }
    // Writes straight to the repository, past the service: no account check and no integration
    // call. This is how tests plant rows of other accounts or rows in unusual states.
    Task stored(const Task& task) { return awaitTask(repository->upsert(task)); }
    // Reads past the service too, so it returns the rows of every account, also while signed out.
    std::vector<Task> all() { return awaitTask(repository->get<Task>(ReadPolicy::localOnly)); }
    // Goes through the service and so obeys its account rule: a row of another account gives an
    // empty result here although all() still lists it.
    std::optional<Task> byId(const QString& id) { return awaitTask(service->getTaskById(id)); }

    // Declared first so that it is destroyed last. The directory is removed only after the service
    // and the repository that use it are gone.
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2, 9));
    std::shared_ptr<AppRepository> repository;
    std::map<QString, std::shared_ptr<RecordingTaskSyncIntegration>> fakes;
    TaskService::Integrations integrations;
    std::optional<QString> userId = QStringLiteral("user-1");
    std::unique_ptr<TaskService> service;
};

TEST_F(TaskServiceTest, TheFirstIntegrationThatLinksATaskKeepsIt) {
    fake("google_calendar").options.hasTwoWayTarget = true;
    // Two integrations are now able to link a task. Google Calendar comes before Asana in the
    // fixed order, so it must win.
    fake("asana").options.hasTwoWayTarget = true;
    // A new task has no times and no link. It is scheduling that first offers it to the
    // integrations.
    const Task backlog = awaitTask(service->createTask(QStringLiteral("Write report")));

    const Task scheduled = awaitTask(service->scheduleTask(backlog, at(2, 14), at(2, 15)));
    EXPECT_EQ(scheduled.status, QStringLiteral("scheduled"));
    EXPECT_EQ(scheduled.externalProvider, QStringLiteral("google_calendar"));
    ASSERT_TRUE(scheduled.externalEventId.has_value());
    // The clock stands still during the test, so the sync time can be compared exactly.
    EXPECT_EQ(scheduled.externalSyncedAt, clock->now());
    // Every integration saw the task once, in order; only Google acted, the trackers passed it on
    // already linked.
    const QStringList expected{
        "google_calendar:linked", "outlook_calendar:passed", "apple_calendar:passed", "todoist:passed",
        "trello:passed",          "github:passed",           "asana:passed",          "jira:passed",
        "linear:passed",          "monday:passed",           "notion:passed"};
    EXPECT_EQ(callsOf("pushScheduledTask"), expected);
    // The task that Asana received already carries Google's link. This shows that each integration
    // is given the result of the ones before it, not the task as the caller passed it, which is
    // what keeps a second service from linking it.
    EXPECT_EQ(fake("asana").calls[0].task->externalProvider, QStringLiteral("google_calendar"));
    // The link is what the store holds.
    EXPECT_EQ(byId(*backlog.id)->externalEventId, scheduled.externalEventId);
    // Linking rewrites the existing row. A second row here would mean that the link was stored as
    // a new task.
    EXPECT_EQ(all().size(), 1u);

    // Moving it again updates Google's event; nobody else links it.
    const Task moved = awaitTask(service->scheduleTask(scheduled, at(2, 16), at(2, 17)));
    // The same event id means that the existing event was moved, not replaced by a new one.
    EXPECT_EQ(moved.externalEventId, scheduled.externalEventId);
    EXPECT_EQ(fake("google_calendar").outcomes(), (QStringList{"linked", "updated"}));
    EXPECT_EQ(fake("asana").outcomes(), (QStringList{"passed", "passed"}));
}

TEST_F(TaskServiceTest, AnImportedTaskGoesOnlyToItsOwnService) {
    // Google could link a task here, so the test would notice if a task that already belongs to
    // Asana were offered as a free one.
    fake("google_calendar").options.hasTwoWayTarget = true;
    Task imported = sample::task(QStringLiteral("t1"), std::nullopt, std::nullopt, QStringLiteral("backlog"));
    imported.externalProvider = QStringLiteral("asana");
    imported.externalEventId = QStringLiteral("asana-42");
    // Stored directly with its link already set, the way a task looks after an earlier import.
    imported = stored(imported);

    const Task scheduled = awaitTask(service->scheduleTask(imported, at(2, 10), at(2, 11)));
    EXPECT_EQ(scheduled.externalProvider, QStringLiteral("asana"));
    EXPECT_EQ(scheduled.externalEventId, QStringLiteral("asana-42"));
    const QStringList calls = callsOf("pushScheduledTask");
    // Eleven integrations are asked and one of them acts, which leaves ten that pass.
    EXPECT_EQ(calls.filter(QStringLiteral(":passed")).size(), 10);
    EXPECT_TRUE(calls.contains(QStringLiteral("asana:updated")));

    // Unscheduling: an imported tracker task keeps its link; a calendar event's link is cleared.
    const Task unscheduled = awaitTask(service->unscheduleTask(scheduled));
    EXPECT_EQ(unscheduled.status, QStringLiteral("backlog"));
    // Both times must be gone: the condition is true as soon as one of them is still set.
    EXPECT_FALSE(unscheduled.scheduledStart || unscheduled.scheduledEnd);
    EXPECT_EQ(unscheduled.externalProvider, QStringLiteral("asana"));
    EXPECT_TRUE(callsOf("pushUnscheduledTask").contains(QStringLiteral("asana:updated")));

    const Task linked = awaitTask(
        service->scheduleTask(awaitTask(service->createTask(QStringLiteral("Meet"))), at(2, 12), at(2, 13)));
    // An assertion, not an expectation, because the rest of the test means nothing unless Google
    // really holds the link.
    ASSERT_EQ(linked.externalProvider, QStringLiteral("google_calendar"));
    const Task back = awaitTask(service->unscheduleTask(linked));
    // Provider, event id and sync time are cleared together. A leftover provider would make the
    // task look linked to an event that it no longer has.
    EXPECT_FALSE(back.externalProvider || back.externalEventId || back.externalSyncedAt);
    // The stored row is checked as well, since the returned task alone would not show whether the
    // cleared link was saved.
    EXPECT_FALSE(byId(*linked.id)->externalEventId.has_value());
}

TEST_F(TaskServiceTest, DeleteTellsEveryIntegrationThenDeletes) {
    fake("trello").options.hasTwoWayTarget = true;
    const Task task = awaitTask(
        service->scheduleTask(awaitTask(service->createTask(QStringLiteral("Card"))), at(2, 10), at(2, 11)));
    // Makes sure that there is a link to delete. Without it the ":deleted" check below would have
    // nothing to find.
    ASSERT_EQ(task.externalProvider, QStringLiteral("trello"));

    awaitTask(service->deleteTask(task));
    const QStringList deletes = callsOf("pushDeletedTask");
    // All eleven are told about the delete, although Trello alone holds the link and reports
    // "deleted".
    ASSERT_EQ(deletes.size(), 11);
    EXPECT_EQ(deletes.filter(QStringLiteral(":deleted")), QStringList{"trello:deleted"});
    EXPECT_TRUE(all().empty());

    // An integration that fails stops the delete: the task stays and later integrations are not asked.
    const Task kept = awaitTask(service->createTask(QStringLiteral("Kept")));
    fake("todoist").failWith = QStringLiteral("storage failed");
    EXPECT_THROW(awaitTask(service->deleteTask(kept)), std::runtime_error);
    // The row is removed only after the integrations have been told, so a failure among them
    // leaves it in place.
    EXPECT_TRUE(byId(*kept.id).has_value());
    EXPECT_EQ(callsOf("pushDeletedTask").size(), 11 + 4);
}

// A start after a long absence finds a stale task for every day: they go back together, written off
// the window's connection, so the window's thread neither commits them nor waits for the file's lock.
TEST_F(TaskServiceTest, AYearOfStaleTasksGoesBackWithoutAWriteOnTheWindowsConnection) {
    // At 8:00 on 3 March even the newest of these tasks, which ended on 1 March at 10:00, lies
    // before today's midnight, so all 365 are stale.
    clock->set(at(3, 8));
    for (int day = 1; day <= 365; ++day)
        stored(sample::task(QStringLiteral("stale-%1").arg(day), at(2, 9).addDays(-day), at(2, 10).addDays(-day)));

    QSet<QString> written;
    std::vector<Task> reverted;
    {
        // Watches the window's connection for the length of this block. It is created after the
        // tasks are stored, so their own writes are not counted.
        const TablesWritten window(repository->database());
        reverted = awaitTask(service->revertStaleScheduledTasks());
        // Taken inside the block, because the watcher is destroyed at its end.
        written = window.tables;
    }
    EXPECT_EQ(reverted.size(), 365u);
    // The failure message lists the tables that were written, which tells where the unwanted write
    // came from.
    EXPECT_TRUE(written.isEmpty()) << QStringList(written.values()).join(QStringLiteral(", ")).toStdString();
    // Reading the rows back shows that the sweep was really committed. An empty set of written
    // tables alone would also fit a sweep that did nothing.
    for (const Task& task : all())
        EXPECT_EQ(task.status, QStringLiteral("backlog")) << task.id->toStdString();
}

TEST_F(TaskServiceTest, StaleScheduledTasksReturnToTheBacklogAtMidnight) {
    // The limit is the start of the current day, 3 March 0:00, and not the current time. Of the
    // five tasks below, just one ended before it: "stale", at 23:30. "midnight" ends exactly on
    // the limit and stays scheduled, "done" is completed, "today" is still to come, and "no end"
    // has no end to compare.
    clock->set(at(3, 8));
    const Task stale = stored(sample::task(QStringLiteral("stale"), at(2, 22), at(2, 23, 30)));
    stored(sample::task(QStringLiteral("midnight"), at(2, 23), at(3, 0)));
    stored(sample::task(QStringLiteral("done"), at(2, 9), at(2, 10), QStringLiteral("completed")));
    stored(sample::task(QStringLiteral("today"), at(3, 9), at(3, 10)));
    stored(sample::task(QStringLiteral("no end"), at(1, 9)));

    const auto reverted = awaitTask(service->revertStaleScheduledTasks());
    ASSERT_EQ(reverted.size(), 1u);
    EXPECT_EQ(reverted[0].id, QStringLiteral("stale"));
    const Task reread = *byId(QStringLiteral("stale"));
    EXPECT_EQ(reread.status, QStringLiteral("backlog"));
    // Unlike unscheduleTask(), the sweep leaves the start and end in place and changes the status
    // alone.
    EXPECT_EQ(reread.scheduledStart, stale.scheduledStart);
    EXPECT_EQ(reread.scheduledEnd, stale.scheduledEnd);
    EXPECT_EQ(byId(QStringLiteral("midnight"))->status, QStringLiteral("scheduled"));
    EXPECT_EQ(byId(QStringLiteral("done"))->status, QStringLiteral("completed"));
    // The sweep is a local matter: no external service hears about it.
    EXPECT_EQ(callCount(), 0);
    // It keeps its times, so its old day still shows it.
    const auto dayTwo = awaitTask(service->getTasksInRange(at(2, 0), at(3, 0)));
    // The three are "stale", "midnight" and "done". "no end" starts on 1 March and lies outside
    // the range.
    EXPECT_EQ(dayTwo.size(), 3u);
}

TEST_F(TaskServiceTest, ImportingACardTwiceGivesOneTask) {
    RecordingTaskImportIntegration trello;
    trello.cards.push_back(ExternalTaskCard{QStringLiteral("c1"), QStringLiteral("trello"),
                                            QStringLiteral("Fix login"), QStringLiteral("Steps to reproduce"),
                                            QStringLiteral("Board · Doing")});
    // Fetched through the fake importer, so the card takes the same path as one picked from a list
    // of importable cards.
    const ExternalTaskCard card = awaitTask(trello.fetchImportableCards()).at(0);

    const auto first = awaitTask(service->importExternalCard(card));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, QStringLiteral("backlog"));
    EXPECT_EQ(first->title, QStringLiteral("Fix login"));
    // The card's description becomes the task's notes.
    EXPECT_EQ(first->notes, QStringLiteral("Steps to reproduce"));
    EXPECT_EQ(first->externalProvider, QStringLiteral("trello"));
    // The card's id is kept as the external id. Together with the provider it is what identifies
    // the card when it comes again.
    EXPECT_EQ(first->externalEventId, QStringLiteral("c1"));
    EXPECT_EQ(first->userId, QStringLiteral("user-1"));
    // An empty result means "already imported". It is not an error, and no second row is written.
    EXPECT_FALSE(awaitTask(service->importExternalCard(card)).has_value());
    EXPECT_EQ(all().size(), 1u);
    EXPECT_EQ(awaitTask(service->getImportedExternalIds(QStringLiteral("trello"))), std::set<QString>{"c1"});
    // Imported ids are kept apart by provider, so a Trello card does not show up as an Asana one.
    EXPECT_TRUE(awaitTask(service->getImportedExternalIds(QStringLiteral("asana"))).empty());

    // Scheduling the card again places a copy of the existing task; the import stays in the backlog.
    const Task copy = awaitTask(
        service->importAndScheduleExternalCard(card, QStringLiteral("copy-1"), at(2, 10), at(2, 11)));
    // The caller chooses the id of the copy, so it can refer to the task before the write is done.
    EXPECT_EQ(copy.id, QStringLiteral("copy-1"));
    EXPECT_EQ(copy.sourceTaskId, first->id);
    // The copy does not take over the card's link. If it did, two rows would claim the same
    // external card.
    EXPECT_FALSE(copy.externalProvider || copy.externalEventId);
    EXPECT_EQ(all().size(), 2u);
    EXPECT_EQ(byId(*first->id)->status, QStringLiteral("backlog"));
    // Copies are counted under the id of their source, so the import has one copy and the copy
    // itself has no entry.
    EXPECT_EQ(awaitTask(service->scheduledCopyCounts()), (std::map<QString, int>{{*first->id, 1}}));

    // A card not seen before is imported and placed in one go.
    const ExternalTaskCard fresh{QStringLiteral("c2"), QStringLiteral("trello"), QStringLiteral("New"),
                                 std::nullopt, std::nullopt};
    awaitTask(service->importAndScheduleExternalCard(fresh, QStringLiteral("copy-2"), at(2, 12), at(2, 13)));
    // Two rows from before, plus the new import and its scheduled copy.
    EXPECT_EQ(all().size(), 4u);
}

TEST_F(TaskServiceTest, ChangesSetTheirFieldsAndLeaveTheRest) {
    // Set after the service was built, so the check below also proves that the account is read
    // when the task is created.
    userId = QStringLiteral("user-7");
    const Task created = awaitTask(service->createTask(QStringLiteral("Plan"), QStringLiteral("notes"), 30));
    EXPECT_EQ(created.userId, QStringLiteral("user-7"));
    EXPECT_EQ(created.status, QStringLiteral("backlog"));
    EXPECT_EQ(created.estimatedDurationMinutes, 30);
    EXPECT_EQ(created.createdAt, clock->now());
    EXPECT_EQ(created.updatedAt, clock->now());
    EXPECT_EQ(created.id->size(), 36);
    // Creating a backlog task is not announced to the integrations.
    EXPECT_EQ(callCount(), 0);

    // Moves time on so that a timestamp written from here on differs from the creation time.
    clock->advanceSeconds(60);
    auto category = std::make_shared<const Category>(
        Category{.id = 4, .displayName = QStringLiteral("Coding"), .colorHex = QStringLiteral("#00ff00")});
    const Task categorised = awaitTask(service->updateCategory(created, category));
    EXPECT_EQ(categorised.categoryId, 4);
    // A null category clears the field. `categorised` is a separate value and still holds category
    // 4, which matters for the copy below.
    EXPECT_EQ(awaitTask(service->updateCategory(categorised, nullptr)).categoryId, std::nullopt);
    EXPECT_EQ(byId(*created.id)->categoryId, std::nullopt);

    // A copy leaves its source untouched.
    const Task copy =
        awaitTask(service->scheduleTaskCopy(categorised, at(2, 14), at(2, 15), QStringLiteral("copy")));
    EXPECT_EQ(copy.status, QStringLiteral("scheduled"));
    EXPECT_EQ(copy.title, QStringLiteral("Plan"));
    EXPECT_EQ(copy.notes, QStringLiteral("notes"));
    // The stored source has no category any more, yet the copy has category 4: the copied fields
    // come from the task that the caller passes, not from the stored row.
    EXPECT_EQ(copy.categoryId, 4);
    EXPECT_EQ(copy.sourceTaskId, created.id);
    EXPECT_EQ(copy.createdAt, clock->now());
    // Scheduling the copy is the first push in this test: one call for each of the eleven
    // integrations.
    EXPECT_EQ(callsOf("pushScheduledTask").size(), 11);
    EXPECT_EQ(byId(*created.id)->status, QStringLiteral("backlog"));
    // The source's updatedAt is still the creation time although its category was set and cleared
    // 60 seconds later, so neither the category changes nor the copy touch this field.
    EXPECT_EQ(byId(*created.id)->updatedAt, created.updatedAt);

    const Task completed = awaitTask(service->completeTask(copy));
    EXPECT_EQ(completed.status, QStringLiteral("completed"));
    EXPECT_EQ(completed.completedAt, clock->now());
    // Completing keeps the planned times, so the task stays at its place in the day.
    EXPECT_EQ(completed.scheduledStart, copy.scheduledStart);
    EXPECT_EQ(completed.updatedAt, copy.updatedAt);
    const Task reopened = awaitTask(service->reopenTask(completed));
    EXPECT_EQ(reopened.status, QStringLiteral("scheduled"));
    // Reopening must clear the completion time along with the status, or the two would contradict
    // each other.
    EXPECT_FALSE(reopened.completedAt.has_value());
    EXPECT_EQ(awaitTask(service->reopenTask(created)).status,
              QStringLiteral("scheduled")); // even without times
    // Still 11: completing and reopening are not pushed.
    EXPECT_EQ(callsOf("pushScheduledTask").size(), 11);

    const Task renamed = awaitTask(service->renameTask(reopened, QStringLiteral("Plan v2")));
    EXPECT_EQ(renamed.title, QStringLiteral("Plan v2"));
    // Renaming a scheduled task is pushed again, so 11 more calls make 22.
    EXPECT_EQ(callsOf("pushScheduledTask").size(), 22);
}

TEST_F(TaskServiceTest, ChangesFromOneOlderCopyKeepEachOther) {
    // The screens keep a copy of the task while its writes are under way; each change issued from
    // that same copy must keep what the changes before it stored.
    using Change = std::function<QCoro::Task<Task>(TaskService&, const Task&)>;
    auto category = std::make_shared<const Category>(
        Category{.id = 4, .displayName = QStringLiteral("Coding"), .colorHex = QStringLiteral("#00ff00")});
    const Change rename = [](TaskService& s, const Task& t) {
        return s.renameTask(t, QStringLiteral("New"));
    };
    // The category is captured by value, so the shared pointer stays alive for as long as the
    // stored function does.
    const Change categorise = [category](TaskService& s, const Task& t) {
        return s.updateCategory(t, category);
    };
    const Change complete = [](TaskService& s, const Task& t) { return s.completeTask(t); };
    const Change lengthen = [](TaskService& s, const Task& t) { return s.setPlannedDuration(t, 90); };
    const Change move = [](TaskService& s, const Task& t) { return s.scheduleTask(t, at(2, 16), at(2, 17)); };
    const auto renamed = [](const Task& t) { return t.title == QStringLiteral("New"); };
    const auto categorised = [](const Task& t) { return t.categoryId == 4; };
    const auto completed = [](const Task& t) { return t.statusEnum() == TaskStatus::completed; };
    // Ninety minutes from the start at 14:00 end at 15:30, while the older copy still says 15:00.
    const auto lengthened = [](const Task& t) { return t.scheduledEnd == at(2, 15, 30); };
    const auto moved = [](const Task& t) { return t.scheduledStart == at(2, 16); };
    struct Case {
        const char* name;
        Change first;
        std::function<bool(const Task&)> firstKept;
        Change second;
        std::function<bool(const Task&)> secondDone;
    };
    // In "rename, then category" the second change gets a copy that still has the old title.
    // Writing that copy back whole would undo the rename, so a change has to be applied to the
    // stored row. The pairs run in both directions and include changes of the title, category,
    // status, start and end.
    const std::vector<Case> cases{
        {"rename, then category", rename, renamed, categorise, categorised},
        {"category, then rename", categorise, categorised, rename, renamed},
        {"rename, then complete", rename, renamed, complete, completed},
        {"longer, then rename", lengthen, lengthened, rename, renamed},
        {"category, then move", categorise, categorised, move, moved},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own id, t1 to t5, so no case sees the row of another.
        const Task copy = stored(sample::task(QStringLiteral("t%1").arg(++n), at(2, 14), at(2, 15)));
        awaitTask(c.first(*service, copy));
        // Passes `copy` again on purpose, not the result of the first change: using that result
        // would hide a lost update.
        awaitTask(c.second(*service, copy));
        // Read from the store, because the result of the second call alone would not prove what
        // was saved.
        const Task now = *byId(*copy.id);
        EXPECT_TRUE(c.firstKept(now));
        EXPECT_TRUE(c.secondDone(now));
    }

    // A task the store does not hold is changed as given.
    const Task loose = sample::task(QStringLiteral("loose"), at(2, 14), at(2, 15));
    EXPECT_EQ(awaitTask(service->renameTask(loose, QStringLiteral("Loose"))).scheduledEnd, at(2, 15));
    // The rename has also put the task in the store, so changing an unknown task adds a row.
    EXPECT_EQ(byId(QStringLiteral("loose"))->title, QStringLiteral("Loose"));
}

TEST_F(TaskServiceTest, PlannedDurationDependsOnTheStatus) {
    const Task scheduled = stored(sample::task(QStringLiteral("s"), at(2, 14), at(2, 15)));
    const Task resized = awaitTask(service->setPlannedDuration(scheduled, 45));
    EXPECT_EQ(resized.scheduledStart, at(2, 14));
    // For a scheduled task the duration moves the end: 14:00 plus 45 minutes is 14:45. The start
    // stays, and no estimate is written.
    EXPECT_EQ(resized.scheduledEnd, at(2, 14, 45));
    EXPECT_FALSE(resized.estimatedDurationMinutes.has_value());
    // The event has changed its length, so the integrations are told.
    EXPECT_EQ(callsOf("pushScheduledTask").size(), 11);

    // Lets the updatedAt check below tell a fresh timestamp from one given at the start of the
    // test.
    clock->advanceSeconds(30);
    const Task backlog =
        stored(sample::task(QStringLiteral("b"), std::nullopt, std::nullopt, QStringLiteral("backlog")));
    const Task estimated = awaitTask(service->setPlannedDuration(backlog, 45));
    // A backlog task has no end to move, so the minutes are kept as its estimate.
    EXPECT_EQ(estimated.estimatedDurationMinutes, 45);
    EXPECT_EQ(estimated.updatedAt, clock->now());
    EXPECT_EQ(byId(QStringLiteral("b"))->estimatedDurationMinutes, 45);

    const Task completed =
        stored(sample::task(QStringLiteral("c"), at(2, 9), at(2, 10), QStringLiteral("completed")));
    const Task untouched = awaitTask(service->setPlannedDuration(completed, 45));
    // A completed task is returned unchanged: its end stays at 10:00 and does not become 9:45.
    EXPECT_EQ(untouched.scheduledEnd, at(2, 10));
    EXPECT_EQ(byId(QStringLiteral("c"))->scheduledEnd, at(2, 10));
    // Still the 11 calls of the resized task: neither the estimate nor the ignored change is
    // pushed.
    EXPECT_EQ(callsOf("pushScheduledTask").size(), 11);
}

TEST_F(TaskServiceTest, Queries) {
    stored(sample::task(QStringLiteral("before"), at(2, 8), at(2, 10)));
    stored(sample::task(QStringLiteral("inside"), at(2, 10), at(2, 11), QStringLiteral("completed")));
    stored(sample::task(QStringLiteral("after"), at(2, 12), at(2, 13)));
    stored(sample::task(QStringLiteral("across"), at(2, 9), at(2, 13)));
    // A status that the service does not know. The task must still turn up somewhere, and the
    // backlog query is the one that returns it.
    stored(sample::task(QStringLiteral("odd"), std::nullopt, std::nullopt, QStringLiteral("someday")));
    Task done =
        sample::task(QStringLiteral("done-late"), std::nullopt, std::nullopt, QStringLiteral("completed"));
    done.completedAt = at(2, 18);
    stored(done);
    stored(sample::task(QStringLiteral("done-unknown"), std::nullopt, std::nullopt,
                        QStringLiteral("completed")));
    Task early =
        sample::task(QStringLiteral("done-early"), std::nullopt, std::nullopt, QStringLiteral("completed"));
    early.completedAt = at(1, 8);
    stored(early);

    // Keeps the order of the result, so the comparisons below check the order as well as the
    // content.
    const auto ids = [](const std::vector<Task>& tasks) {
        QStringList out;
        for (const Task& t : tasks)
            out << *t.id;
        return out;
    };
    // Touching the range at either end is not overlapping it.
    EXPECT_EQ(ids(awaitTask(service->getTasksInRange(at(2, 10), at(2, 12)))),
              (QStringList{"inside", "across"}));
    EXPECT_EQ(ids(awaitTask(service->getBacklog())), QStringList{"odd"});
    // The latest completion comes first: 2 March 18:00, then 1 March 8:00. "inside" and
    // "done-unknown" have no completion time and follow after the dated ones.
    EXPECT_EQ(ids(awaitTask(service->getCompleted())),
              (QStringList{"done-late", "done-early", "inside", "done-unknown"}));
    EXPECT_EQ(byId(QStringLiteral("after"))->scheduledStart, at(2, 12));
    EXPECT_FALSE(byId(QStringLiteral("missing")).has_value());
}

// Two accounts' rows in one database: every read and write of one account leaves the other's rows
// out, and the rows of nobody are shared.
TEST_F(TaskServiceTest, EachAccountReadsAndChangesOnlyItsOwnTasks) {
    // Puts the tasks of 2 March before today's midnight, so both accounts have a stale task when
    // the sweep runs further down.
    clock->set(at(3, 8));
    // Stores a row for the given owner directly, because the service would write rows for the
    // signed-in account alone. An empty owner makes a row of nobody.
    const auto owned = [&](const char* id, std::optional<QString> owner, std::optional<DateTime> start,
                           std::optional<DateTime> end, const char* status) {
        Task task = sample::task(QString::fromLatin1(id), start, end, QString::fromLatin1(status));
        task.userId = std::move(owner);
        return stored(task);
    };
    const QString me = QStringLiteral("user-1");
    const QString other = QStringLiteral("user-2");
    owned("mine-today", me, at(3, 9), at(3, 10), "scheduled");
    owned("mine-stale", me, at(2, 9), at(2, 10), "scheduled");
    owned("mine-backlog", me, std::nullopt, std::nullopt, "backlog");
    owned("nobodys-backlog", std::nullopt, std::nullopt, std::nullopt, "backlog");
    const Task theirs = owned("theirs-today", other, at(3, 9, 30), at(3, 10, 30), "scheduled");
    const Task theirsStale = owned("theirs-stale", other, at(2, 9), at(2, 10), "scheduled");
    const Task theirsBacklog = owned("theirs-backlog", other, std::nullopt, std::nullopt, "backlog");
    Task theirsDone = sample::task(QStringLiteral("theirs-done"), std::nullopt, std::nullopt, QStringLiteral("completed"));
    theirsDone.userId = other;
    theirsDone.completedAt = at(2, 18);
    stored(theirsDone);
    Task theirCopy = sample::task(QStringLiteral("theirs-copy"), at(3, 11), at(3, 12));
    theirCopy.userId = other;
    // Another account's copy of a task of mine. If copies were counted without looking at their
    // owner, mine-backlog would show one copy.
    theirCopy.sourceTaskId = QStringLiteral("mine-backlog");
    stored(theirCopy);
    Task theirImport = sample::task(QStringLiteral("theirs-import"), std::nullopt, std::nullopt, QStringLiteral("backlog"));
    theirImport.userId = other;
    theirImport.externalProvider = QStringLiteral("trello");
    // The same card is imported by the signed-in user at the end of the test, so this row must not
    // count as that user's import.
    theirImport.externalEventId = QStringLiteral("card-1");
    stored(theirImport);

    const auto ids = [](const std::vector<Task>& tasks) {
        QStringList out;
        for (const Task& t : tasks)
            out << *t.id;
        // Sorted, because this test is about which rows are visible and not about their order.
        out.sort();
        return out;
    };
    EXPECT_EQ(ids(awaitTask(service->getTasksInRange(at(3, 0), at(4, 0)))), QStringList{"mine-today"});
    EXPECT_EQ(ids(awaitTask(service->getBacklog())), (QStringList{"mine-backlog", "nobodys-backlog"}));
    EXPECT_TRUE(awaitTask(service->getCompleted()).empty());
    // Knowing the id is not enough: a lookup by id applies the same account rule as the lists.
    EXPECT_FALSE(byId(*theirs.id).has_value());
    EXPECT_TRUE(byId(QStringLiteral("nobodys-backlog")).has_value());
    EXPECT_TRUE(awaitTask(service->scheduledCopyCounts()).empty());
    EXPECT_TRUE(awaitTask(service->getImportedExternalIds(QStringLiteral("trello"))).empty());

    // Every change of another account's task is refused before anything is written, also when the
    // caller's copy claims the task belongs to nobody.
    Task disowned = theirs;
    // The owner is missing in this copy alone, while the stored row still names user-2. A check
    // that trusted the passed task would take it for a shared one.
    disowned.userId.reset();
    using Change = std::function<QCoro::Task<void>(TaskService&, const Task&)>;
    // Turns a change that returns a task into one that returns nothing, so that all the changes,
    // deleteTask() included, fit one function type. The task is taken by value and so lives in the
    // coroutine until the change is finished.
    const auto done = [](QCoro::Task<Task> change) -> QCoro::Task<void> { co_await std::move(change); };
    const std::vector<std::pair<const char*, Change>> changes{
        {"schedule", [&](TaskService& s, const Task& t) { return done(s.scheduleTask(t, at(3, 14), at(3, 15))); }},
        {"copy", [&](TaskService& s, const Task& t) { return done(s.scheduleTaskCopy(t, at(3, 14), at(3, 15), QStringLiteral("c"))); }},
        {"unschedule", [&](TaskService& s, const Task& t) { return done(s.unscheduleTask(t)); }},
        {"complete", [&](TaskService& s, const Task& t) { return done(s.completeTask(t)); }},
        {"reopen", [&](TaskService& s, const Task& t) { return done(s.reopenTask(t)); }},
        {"rename", [&](TaskService& s, const Task& t) { return done(s.renameTask(t, QStringLiteral("Mine now"))); }},
        {"category", [&](TaskService& s, const Task& t) { return done(s.updateCategory(t, nullptr)); }},
        {"duration", [&](TaskService& s, const Task& t) { return done(s.setPlannedDuration(t, 45)); }},
        {"update", [&](TaskService& s, const Task& t) { return done(s.updateTask(t)); }},
        {"delete", [&](TaskService& s, const Task& t) { return s.deleteTask(t); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_THROW(awaitTask(change(*service, theirs)), TaskAccessDenied);
        // Each change is tried with both copies, so a refusal cannot depend on the owner that the
        // caller states.
        EXPECT_THROW(awaitTask(change(*service, disowned)), TaskAccessDenied);
    }
    // A task given as the user's own may not take another account's row either.
    Task claimed = theirsBacklog;
    // The opposite claim: the copy names the signed-in user as owner of a row that belongs to
    // user-2.
    claimed.userId = me;
    EXPECT_THROW(awaitTask(service->updateTask(claimed)), TaskAccessDenied);
    // A refusal has to come before the push as well, or external services would learn of a change
    // that was never made.
    EXPECT_EQ(callCount(), 0);
    for (const Task& task : all()) {
        if (task.userId == other) {
            // The title still has the form that the sample gives it, so the refused rename has not
            // reached the row.
            EXPECT_EQ(task.title, QStringLiteral("Task ") + *task.id);
        }
    }
    // Four rows that are mine or nobody's and six of the other account. A copy stored in spite of
    // the refusal would be the eleventh, and a delete would leave nine.
    EXPECT_EQ(all().size(), 10u);

    // The sweep of stale tasks and the card import keep to the account too.
    const auto reverted = awaitTask(service->revertStaleScheduledTasks());
    EXPECT_EQ(ids(reverted), QStringList{"mine-stale"});
    // Read through the repository, since the service would hide this row whatever its status.
    EXPECT_EQ(awaitTask(repository->get<Task>(ReadPolicy::localOnly,
                                              LocalQuery::whereEquals(QStringLiteral("id"), *theirsStale.id)))
                  .front()
                  .status,
              QStringLiteral("scheduled"));
    const auto imported = awaitTask(service->importExternalCard(
        ExternalTaskCard{QStringLiteral("card-1"), QStringLiteral("trello"), QStringLiteral("Card"), {}, {}}));
    // The other account already holds card-1. The import still succeeds, so the check for
    // duplicates looks at one account at a time.
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->userId, me);

    // Nobody's tasks are shared: a copy of one is the user's.
    const Task copy = awaitTask(service->scheduleTaskCopy(*byId(QStringLiteral("nobodys-backlog")), at(3, 14),
                                                          at(3, 15), QStringLiteral("copy-of-nobodys")));
    // The copy takes its owner from the signed-in account, not from its source, which has none.
    EXPECT_EQ(copy.userId, me);

    // The other account, signed in, sees its own.
    userId = other;
    EXPECT_EQ(ids(awaitTask(service->getTasksInRange(at(3, 0), at(4, 0)))), (QStringList{"theirs-copy", "theirs-today"}));
    EXPECT_EQ(ids(awaitTask(service->getCompleted())), QStringList{"theirs-done"});
    // The change that was refused to user-1 above is accepted for the owner.
    EXPECT_EQ(awaitTask(service->completeTask(theirs)).status, QStringLiteral("completed"));
}

TEST_F(TaskServiceTest, SignedOutReadsAreEmptyAndWritesFail) {
    stored(sample::task(QStringLiteral("mine"), at(2, 9), at(2, 10)));
    Task nobodys = sample::task(QStringLiteral("nobodys"), std::nullopt, std::nullopt, QStringLiteral("backlog"));
    // A row without an owner, visible to any signed-in account. It shows that signing out hides
    // even the shared rows.
    nobodys.userId.reset();
    nobodys = stored(nobodys);
    // Signed out from here on. Reads then give empty results without an error, while writes throw.
    userId.reset();

    EXPECT_TRUE(awaitTask(service->getTasksInRange(at(2, 0), at(3, 0))).empty());
    EXPECT_TRUE(awaitTask(service->getBacklog()).empty());
    EXPECT_TRUE(awaitTask(service->getCompleted()).empty());
    EXPECT_FALSE(byId(QStringLiteral("nobodys")).has_value());
    EXPECT_TRUE(awaitTask(service->revertStaleScheduledTasks()).empty());
    EXPECT_THROW(awaitTask(service->createTask(QStringLiteral("Orphan"))), TaskAccessDenied);
    // The row belongs to nobody, so the refusal comes from the missing account and not from a
    // foreign owner.
    EXPECT_THROW(awaitTask(service->completeTask(nobodys)), TaskAccessDenied);
    EXPECT_THROW(awaitTask(service->deleteTask(nobodys)), TaskAccessDenied);
    EXPECT_THROW(awaitTask(service->importExternalCard(
                     ExternalTaskCard{QStringLiteral("c"), QStringLiteral("trello"), QStringLiteral("Card"), {}, {}})),
                 TaskAccessDenied);
    // The two rows stored at the start: the refused create and import added none, and the refused
    // delete removed none.
    EXPECT_EQ(all().size(), 2u);
    EXPECT_EQ(callCount(), 0);
}

TEST(TaskServiceHelpers, SnapNearestAndChips) {
    // Snapping goes down to the quarter hour and does not round: 10:52:30 becomes 10:45, although
    // 11:00 is exactly as near.
    EXPECT_EQ(TaskService::snapToGrid(at(2, 10, 52, 30)), at(2, 10, 45));
    EXPECT_EQ(TaskService::snapToGrid(at(2, 10, 45)), at(2, 10, 45));
    // Seconds and milliseconds are dropped too, so the last moment before 0:15 still belongs to
    // 0:00.
    EXPECT_EQ(TaskService::snapToGrid(DateTime::local(2026, 3, 2, 0, 14, 59, 999)), at(2, 0));

    const Task a = sample::task(QStringLiteral("a"), at(2, 9, 30), at(2, 10, 30));
    const Task b = sample::task(QStringLiteral("b"), at(2, 9, 45), at(2, 10, 15));
    const Task early = sample::task(QStringLiteral("early"), at(2, 8), at(2, 8, 30));
    const Task soon = sample::task(QStringLiteral("soon"), at(2, 10, 20), at(2, 11));
    const Task untimed = sample::task(QStringLiteral("untimed"), at(2, 10));
    // Both a and b are running at 10:00. b started 15 minutes before and a 30, so b is nearer.
    // `untimed` starts exactly at 10:00 but has no end, and so is not considered.
    EXPECT_EQ(TaskService::nearestTask({a, b, untimed}, at(2, 10))->id, QStringLiteral("b"));
    // "soon" starts 20 minutes after the given time, while "early" started two hours before it. A
    // task still to come can therefore win.
    EXPECT_EQ(TaskService::nearestTask({early, soon}, at(2, 10))->id, QStringLiteral("soon"));
    const Task tieLater = sample::task(QStringLiteral("tie-later"), at(2, 11), at(2, 12));
    const Task tieEarlier = sample::task(QStringLiteral("tie-earlier"), at(2, 9), at(2, 9, 30));
    // Both starts are 60 minutes from 10:00, which makes this a tie. Measured to its end at 9:30,
    // tie-earlier would be just 30 minutes away and would win, so the distance is taken from the
    // start.
    EXPECT_EQ(TaskService::nearestTask({tieLater, tieEarlier}, at(2, 10))->id, QStringLiteral("tie-later"));
    // With no task that has both times there is nothing to choose from, and the result is empty.
    EXPECT_FALSE(TaskService::nearestTask({untimed}, at(2, 10)).has_value());

    Task chip = sample::task(QStringLiteral("external-card:github:7"));
    EXPECT_TRUE(TaskService::isExternalCardChip(chip));
    EXPECT_FALSE(TaskService::isExternalCardChip(a));
    // The id names github and 7, but cardFromChip() does not read them from there. Without the
    // provider and external id fields it throws.
    EXPECT_THROW(TaskService::cardFromChip(chip), std::invalid_argument);
    chip.externalProvider = QStringLiteral("github");
    chip.externalEventId = QStringLiteral("7");
    chip.notes = QStringLiteral("body");
    const ExternalTaskCard card = TaskService::cardFromChip(chip);
    EXPECT_EQ(card.id, QStringLiteral("7"));
    EXPECT_EQ(card.provider, QStringLiteral("github"));
    EXPECT_EQ(card.title, chip.title);
    // The reverse of an import, where the description became the notes.
    EXPECT_EQ(card.description, QStringLiteral("body"));
    // The chip is given nothing from which a context could be taken, so the field stays empty.
    EXPECT_FALSE(card.context.has_value());
}

} // namespace

} // namespace task_service_test
