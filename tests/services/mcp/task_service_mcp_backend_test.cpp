/*
 * Runs the adapter between the tool server and the task service on a real repository in a
 * temporary directory, with two recording integrations in place of outside services. Calls go from
 * the adapter to the service, which stores the task and informs the integrations, and the result
 * comes back as a view that carries its stored record. Later changes need such a view, so the
 * tests pass the view returned by one step into the next. The last test puts the tool server on
 * top and switches the signed-in account by assigning the fixture's user id, which the service
 * reads through a callback.
 */
#include "services/mcp/task_service_mcp_backend.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/recording_task_sync_integration.h"
#include "services/mcp/mcp_task_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace task_service_mcp_backend_test {

namespace {

// Every time in these tests falls on the same local day, so a range from at(0) to at(23) covers
// all the blocks they create.
DateTime at(int hour, int minute = 0) {
    return DateTime::local(2026, 3, 2, hour, minute);
}

// The adapter over a real task service on a temporary database, with a calendar that links every
// timed task and a tracker that only listens.
class TaskServiceMcpBackendTest : public ::testing::Test {
  protected:
    // Built from the bottom up, since each object takes the ones before it. If the directory could
    // not be created, the fatal assertion ends the setup and the test body does not run.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        repository = std::make_shared<AppRepository>(dir.path());
        // The provider id given here is the value that appears as the external provider of a task
        // once this integration has linked it.
        calendar = std::make_shared<RecordingTaskSyncIntegration>(
            QStringLiteral("google_calendar"), repository, clock,
            RecordingTaskSyncIntegration::Options{.hasTwoWayTarget = true, .isCalendar = true});
        tracker =
            std::make_shared<RecordingTaskSyncIntegration>(QStringLiteral("todoist"), repository, clock);
        // The order in this list matters: the calendar comes first, so its link is made by the
        // first integration. The user id is read through the fixture on demand, which lets a test
        // change accounts without rebuilding the service.
        service = std::make_shared<TaskService>(
            repository, TaskService::Integrations{calendar, tracker},
            [this] { return userId; }, clock);
        backend = std::make_shared<TaskServiceMcpBackend>(service);
    }

    // Reads through the service and not the adapter, so the checks do not rely on the code under
    // test. The result is empty when the current user has no task with that id.
    std::optional<Task> stored(const QString& id) { return awaitTask(service->getTaskById(id)); }
    // Grouped by integration, with the calendar's calls first and then the tracker's, so the
    // position in the list is not a timeline across the two.
    QStringList pushes() const {
        QStringList out;
        for (const auto* integration : {calendar.get(), tracker.get()})
            for (const auto& call : integration->calls)
                out << integration->providerId() + QLatin1Char(':') + call.operation;
        return out;
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the objects
    // using the database are released before the directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(9));
    std::shared_ptr<AppRepository> repository;
    std::shared_ptr<RecordingTaskSyncIntegration> calendar;
    std::shared_ptr<RecordingTaskSyncIntegration> tracker;
    std::shared_ptr<TaskService> service;
    std::shared_ptr<TaskServiceMcpBackend> backend;
    // An empty value means signed out.
    std::optional<QString> userId = QStringLiteral("user-1");
};

TEST_F(TaskServiceMcpBackendTest, AViewMirrorsTheStoredTaskAndCarriesIt) {
    // The category must be stored before a task can refer to it. The saved version returned by
    // upsert is used below, not the literal.
    auto coding = awaitTask(repository->upsert(
        Category{.id = 4, .displayName = QStringLiteral("Coding"), .colorHex = QStringLiteral("#00ff00")}));
    const McpTask created =
        awaitTask(backend->createTask(QStringLiteral("  Plan  "), QStringLiteral("notes"), 45));
    EXPECT_EQ(created.title, QStringLiteral("  Plan  "));
    EXPECT_EQ(created.notes, QStringLiteral("notes"));
    EXPECT_EQ(created.status, QStringLiteral("backlog"));
    EXPECT_EQ(created.estimatedDurationMinutes, 45);
    EXPECT_FALSE(created.scheduledStart || created.scheduledEnd || created.completedAt);

    // What is handed out is the stored record itself, so a change writes back exactly that row.
    const Task record = TaskServiceMcpBackend::recordOf(created);
    EXPECT_EQ(record.id, created.id);
    EXPECT_EQ(record.userId, QStringLiteral("user-1"));
    EXPECT_TRUE(record.primaryKey.has_value());
    // Changes the row behind the adapter's back, using only the record taken from the view. The
    // next lookup shows the category name, which proves that the record pointed at the right row.
    awaitTask(service->updateCategory(record, std::make_shared<const Category>(coding)));

    const std::optional<McpTask> found = awaitTask(backend->getTaskById(created.id));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->categoryName, QStringLiteral("Coding"));
    EXPECT_EQ(found->estimatedDurationMinutes, 45);
    // An unknown id gives an empty optional and not an exception, so a caller can tell a missing
    // task from a failed read.
    EXPECT_FALSE(awaitTask(backend->getTaskById(QStringLiteral("missing"))).has_value());

    const std::vector<McpTask> backlog = awaitTask(backend->getBacklog());
    ASSERT_EQ(backlog.size(), 1u);
    EXPECT_EQ(backlog[0].id, created.id);
    EXPECT_TRUE(pushes().isEmpty()); // creating and reading tell nobody
}

TEST_F(TaskServiceMcpBackendTest, SchedulingGoesThroughTheIntegrationsInOrder) {
    const McpTask backlog =
        awaitTask(backend->createTask(QStringLiteral("Write"), std::nullopt, std::nullopt));

    // The caller chooses the id of the copy, and the copy keeps the original's id as its source.
    // The original stays in the backlog, so it can be planned again.
    const McpTask copy =
        awaitTask(backend->scheduleTaskCopy(backlog, at(14), at(15), QStringLiteral("copy-1")));
    EXPECT_EQ(copy.id, QStringLiteral("copy-1"));
    EXPECT_EQ(copy.status, QStringLiteral("scheduled"));
    EXPECT_EQ(copy.sourceTaskId, backlog.id);
    EXPECT_EQ(copy.externalProvider, QStringLiteral("google_calendar")); // linked by the first integration
    EXPECT_EQ(stored(backlog.id)->status, QStringLiteral("backlog"));
    EXPECT_EQ(pushes(), (QStringList{"google_calendar:pushScheduledTask", "todoist:pushScheduledTask"}));

    // The link made by the push is part of what a later move starts from.
    const McpTask moved = awaitTask(backend->scheduleTask(copy, at(16), at(17)));
    EXPECT_EQ(moved.id, copy.id);
    EXPECT_EQ(moved.scheduledStart, at(16));
    // "updated" for the second push shows that the move knew about the existing link. A view
    // without it would have been linked a second time.
    EXPECT_EQ(calendar->outcomes(), (QStringList{"linked", "updated"}));

    // Only the copy is found, and with its new block: the move replaced the times instead of
    // adding a task, and the backlog original has no block to match.
    const std::vector<McpTask> inRange = awaitTask(backend->getTasksInRange(at(0), at(23)));
    ASSERT_EQ(inRange.size(), 1u);
    EXPECT_EQ(inRange[0].scheduledEnd, at(17));
}

TEST_F(TaskServiceMcpBackendTest, CompletingAndReopeningStoreWithoutTellingTheIntegrations) {
    const McpTask backlog =
        awaitTask(backend->createTask(QStringLiteral("Write"), std::nullopt, std::nullopt));
    const McpTask scheduled =
        awaitTask(backend->scheduleTaskCopy(backlog, at(14), at(15), QStringLiteral("c")));
    // Scheduling has already pushed to both integrations, so the final check compares against this
    // count and not against zero.
    const int pushesBefore = int(pushes().size());

    // Moves the time from 09:00 to 09:01, so the completion time can only match if it is read from
    // the clock when the task is completed.
    clock->advanceSeconds(60);
    const McpTask completed = awaitTask(backend->completeTask(scheduled));
    EXPECT_EQ(completed.status, QStringLiteral("completed"));
    EXPECT_EQ(completed.completedAt, clock->now());
    const McpTask reopened = awaitTask(backend->reopenTask(completed));
    EXPECT_EQ(reopened.status, QStringLiteral("scheduled"));
    EXPECT_FALSE(reopened.completedAt.has_value());
    EXPECT_EQ(reopened.scheduledStart, at(14));

    // A completed backlog task goes back to the backlog as it was.
    const McpTask done = awaitTask(backend->completeTask(backlog));
    const McpTask back = awaitTask(backend->reopenToBacklog(done));
    EXPECT_EQ(back.status, QStringLiteral("backlog"));
    EXPECT_FALSE(back.completedAt.has_value());
    EXPECT_EQ(back.title, backlog.title);
    EXPECT_EQ(stored(backlog.id)->status, QStringLiteral("backlog"));
    EXPECT_FALSE(stored(backlog.id)->completedAt.has_value());
    EXPECT_EQ(pushes().size(), pushesBefore);
}

TEST_F(TaskServiceMcpBackendTest, UnschedulingAndDeletingTellTheIntegrationsFirst) {
    const McpTask backlog =
        awaitTask(backend->createTask(QStringLiteral("Write"), std::nullopt, std::nullopt));
    const McpTask scheduled =
        awaitTask(backend->scheduleTaskCopy(backlog, at(14), at(15), QStringLiteral("c")));

    // The integrations have to be told while the task still has its link, because the calendar
    // needs it to find the event. The "unlinked" outcome and the missing provider show that this
    // happened.
    const McpTask unscheduled = awaitTask(backend->unscheduleTask(scheduled));
    EXPECT_EQ(unscheduled.status, QStringLiteral("backlog"));
    EXPECT_FALSE(unscheduled.scheduledStart || unscheduled.scheduledEnd);
    EXPECT_FALSE(unscheduled.externalProvider.has_value()); // the calendar dropped its event
    EXPECT_EQ(calendar->outcomes().last(), QStringLiteral("unlinked"));

    // Takes the view returned by unscheduling, not the older one, so the delete starts from the
    // current record. The tracker hears of the deletion although the task was never linked to it.
    awaitTask(backend->deleteTask(unscheduled));
    EXPECT_EQ(tracker->operations().last(), QStringLiteral("pushDeletedTask"));
    EXPECT_FALSE(stored(QStringLiteral("c")).has_value());
    // Deleting a copy must not touch the backlog task it was made from.
    EXPECT_TRUE(stored(backlog.id).has_value());
}

TEST_F(TaskServiceMcpBackendTest, AViewNotReadFromTheServiceIsRefusedAndNothingIsStored) {
    // Every visible field is filled in plausibly, so the refusal can only come from the record
    // that a hand-built view lacks.
    McpTask foreign;
    foreign.id = QStringLiteral("made-up");
    foreign.title = QStringLiteral("Made up");
    foreign.status = QStringLiteral("scheduled");
    foreign.scheduledStart = at(10);
    foreign.scheduledEnd = at(11);

    EXPECT_THROW(awaitTask(backend->scheduleTask(foreign, at(12), at(13))), std::invalid_argument);
    EXPECT_THROW(awaitTask(backend->reopenToBacklog(foreign)), std::invalid_argument);
    EXPECT_THROW(awaitTask(backend->deleteTask(foreign)), std::invalid_argument);
    // Asks the service directly, in both the backlog and the day's range, so a task stored in
    // either state would be noticed.
    EXPECT_TRUE(awaitTask(service->getBacklog()).empty());
    EXPECT_TRUE(awaitTask(service->getTasksInRange(at(0), at(23))).empty());
    EXPECT_TRUE(pushes().isEmpty());
}

// The agent tools as the app wires them, with two accounts' tasks in one database.
TEST_F(TaskServiceMcpBackendTest, TheAgentToolsWorkOnTheSignedInAccountsTasksOnly) {
    using Json = McpTaskServer::Json;
    McpTaskServer tools([this] { return backend; }, [] {}, clock, [] { return QStringLiteral("copy-1"); });
    // The answer is dereferenced without a check, which holds because a tools/call request with an
    // id is always answered, with a result or with an error.
    const auto call = [&](const char* tool, Json arguments) {
        const Json message = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        return *awaitTask(tools.handle(message));
    };
    // Only for successful replies: it parses the text item as JSON, and the text of a tool error
    // is a plain sentence.
    const auto resultOf = [](const Json& reply) {
        return Json::parse(reply["result"]["content"][0]["text"].get<std::string>());
    };
    Task first = Task({.id = QStringLiteral("first-users"), .userId = QStringLiteral("user-1"),
                       .title = QStringLiteral("First's plan"), .status = QStringLiteral("scheduled"),
                       .scheduledStart = at(10), .scheduledEnd = at(11)});
    // Written straight to the repository, so no integration hears of it, and the final check for
    // no pushes covers only what the tools did.
    first = awaitTask(repository->upsert(first));

    // The second account sees only its own; the first account's task is not found for any change.
    userId = QStringLiteral("user-2");
    EXPECT_EQ(resultOf(call("list_tasks", {{"date", "2026-03-02"}}))["tasks"], Json::array());
    EXPECT_EQ(resultOf(call("list_backlog", Json::object()))["tasks"], Json::array());
    // The four tools share a lookup by id that is limited to the current user, so another
    // account's task gives the same answer as an id that does not exist.
    for (const char* tool : {"complete_task", "reopen_task", "unschedule_task", "delete_task"}) {
        SCOPED_TRACE(tool);
        const Json reply = call(tool, {{"task_id", "first-users"}});
        EXPECT_EQ(reply["result"]["content"][0]["text"], "No task found with id \"first-users\".");
        EXPECT_EQ(reply["result"]["isError"], true);
    }
    EXPECT_EQ(call("schedule_task", {{"task_id", "first-users"}, {"start", "2026-03-02T12:00"}})["result"]["isError"],
              true);
    const Json created = resultOf(call("create_task", {{"title", "Second's"}}));
    // The reply does not name the owner, so the stored record is fetched to show that the new task
    // belongs to the account that was signed in.
    EXPECT_EQ(TaskServiceMcpBackend::recordOf(*awaitTask(backend->getTaskById(
                  QString::fromStdString(created["task"]["id"].get<std::string>()))))
                  .userId,
              QStringLiteral("user-2"));

    // Back as the first account, its task is as it was, and pushed nowhere.
    userId = QStringLiteral("user-1");
    const std::optional<Task> kept = stored(QStringLiteral("first-users"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->status, QStringLiteral("scheduled"));
    EXPECT_EQ(kept->scheduledStart, at(10));
    EXPECT_EQ(kept->title, first.title);
    EXPECT_TRUE(pushes().isEmpty());
    // The second account's new backlog task must not show up here, which checks the separation in
    // the other direction.
    EXPECT_EQ(resultOf(call("list_backlog", Json::object()))["tasks"].size(), 0u);
    EXPECT_EQ(resultOf(call("list_tasks", {{"date", "2026-03-02"}}))["tasks"].size(), 1u);

    // Signed out, tool calls are refused as such; the handshake and the tool list still answer.
    userId.reset();
    // One set of arguments carries both a task id and a title, enough for all three tools, so the
    // refusal cannot be caused by a missing argument.
    for (const char* tool : {"list_backlog", "create_task", "complete_task"}) {
        SCOPED_TRACE(tool);
        const Json reply = call(tool, {{"task_id", "first-users"}, {"title", "Orphan"}});
        EXPECT_EQ(reply["error"]["code"], McpTaskServer::kNotSignedInCode);
        EXPECT_EQ(reply["error"]["message"], "No user is signed in to Quarn. Sign in to Quarn to use its tasks.");
    }
    EXPECT_TRUE(awaitTask(tools.handle({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}}))->contains("result"));
    userId = QStringLiteral("user-1");
    // The repository holds both accounts' rows: the first user's task and the one the second user
    // created. A third row would mean that the create call made while signed out had stored
    // something.
    EXPECT_EQ(awaitTask(repository->get<Task>(ReadPolicy::localOnly)).size(), 2u);
}

} // namespace

} // namespace task_service_mcp_backend_test
