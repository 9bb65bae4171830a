/*
 * Drives the tool server with JSON-RPC messages against an in-memory fake backend and compares the
 * answers as exact text, so key order, wording and number format are all part of what is checked.
 * A message goes from the fixture's send helper through the server to the backend, and the answer
 * comes back as one compact string. Two side effects are checked as well: the changes the backend
 * recorded and the number of refresh callbacks. The clock is manual and the copy ids are counted,
 * which makes times and new ids predictable. Tests that run a table of changing calls build a new
 * fixture for each row, because the store, the counters and the ids carry over between calls.
 */
#include "services/mcp/mcp_task_server.h"

#include "fakes/await_task.h"
#include "fakes/fake_mcp_task_backend.h"
#include "fakes/manual_clock.h"

#include <gtest/gtest.h>

namespace mcp_task_server_test {

namespace {

using Json = McpTaskServer::Json;

// Sets only the three fields every task here needs. The remaining fields stay unset, and the
// expected answers rely on that, because an unset field is left out of the JSON.
McpTask task(const char* id, const char* title, const char* status) {
    McpTask t;
    t.id = QString::fromUtf8(id);
    t.title = QString::fromUtf8(title);
    t.status = QString::fromUtf8(status);
    return t;
}

// A server over a small store: s1 scheduled, c1 completed with every field, b1 and b2 in the
// backlog, t0 completed without times. Today is 2026-03-02 09:00.
struct ServerFixture {
    // The member initialisers have already run when this body starts, so the backend exists. Each
    // reference returned by add is finished with before the next add, so nothing here depends on
    // earlier references staying valid while the store grows.
    ServerFixture() {
        // Store order differs from time order, so sorting shows.
        McpTask& standup = backend->add(task("s1", "Standup", "scheduled"));
        standup.scheduledStart = DateTime::local(2026, 3, 2, 10, 0);
        standup.scheduledEnd = DateTime::local(2026, 3, 2, 10, 30);
        standup.categoryName = QStringLiteral("Meetings");
        McpTask& inbox = backend->add(task("c1", "Inbox zero", "completed"));
        inbox.notes = QStringLiteral("all of it");
        inbox.scheduledStart = DateTime::local(2026, 3, 2, 8, 0);
        inbox.scheduledEnd = DateTime::local(2026, 3, 2, 8, 30);
        inbox.estimatedDurationMinutes = 30;
        inbox.completedAt = DateTime::local(2026, 3, 2, 8, 25);
        inbox.categoryName = QStringLiteral("Work");
        inbox.sourceTaskId = QStringLiteral("b9");
        inbox.externalProvider = QStringLiteral("todoist");
        // b1 has an estimate and b2 has none, so scheduling each without an end covers both
        // defaults: a block from 14:00 ends at 14:45 for b1 and at 14:30 for b2.
        backend->add(task("b1", "Write report", "backlog")).estimatedDurationMinutes = 45;
        backend->add(task("b2", "Call Alex", "backlog"));
        // With no time block this task has nothing to return to on the calendar, which is the case
        // where reopening leads to the backlog. It is also absent from today's list, although it
        // is completed.
        backend->add(task("t0", "Old chore", "completed")).completedAt = DateTime::local(2026, 3, 1, 17, 0);
    }

    // The answer text, or "" when nothing is sent back.
    std::string send(const std::string& message) {
        // The text must be valid JSON, since parsing happens here and not in the server. An empty
        // optional means the server stays silent, as it does for notifications, and that is kept
        // apart from an answer with an empty result.
        const std::optional<Json> answer = awaitTask(server.handle(Json::parse(message)));
        return answer ? answer->dump() : std::string();
    }
    // Both parts are pasted in unescaped: the tool name must need no JSON escaping, and the
    // arguments must already be JSON text. The id is fixed at 1 because the three answer builders
    // below write the same id.
    std::string call(const std::string& tool, const std::string& arguments) {
        return send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                    R"(","arguments":)" + arguments + "}}");
    }

    // Must be declared before the backend and the server, because members are initialised in
    // declaration order and both take this clock. Its time decides what "today" means for
    // list_tasks and is the completion time that complete_task stamps.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<FakeMcpTaskBackend> backend = std::make_shared<FakeMcpTaskBackend>(clock);
    int refreshes = 0;
    // Read when a copy is made, not when the server is built, so the first planned copy is copy-1
    // and a second one in the same fixture would be copy-2.
    int nextCopy = 1;
    // The callbacks capture the fixture itself, so a fixture must stay where it was built; a
    // copied or moved one would still call back into the old object. The backend is handed over
    // through a callback, which lets a test replace or reset the pointer after the server exists.
    McpTaskServer server{[this] { return backend; }, [this] { ++refreshes; }, clock,
                         [this] { return QStringLiteral("copy-%1").arg(nextCopy++); }};
};

// The test framework builds a new object for each test, so plain tests start from the fixture's
// store too. The fixture is a separate struct so that table tests can also create it as a local
// variable.
class McpTaskServerTest : public ::testing::Test, public ServerFixture {};

// The full answer of a tools/call with id 1.
std::string toolResultAnswer(const std::string& resultJson) {
    // A tool result is JSON carried as a string inside JSON, so it is encoded twice. Building a
    // Json from a std::string makes a string value and does not parse it; dumping it adds the
    // quotes and escapes, so {"a":1} becomes "{\"a\":1}".
    return R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":)" + Json(resultJson).dump() +
           "}]}}";
}
std::string toolErrorAnswer(const std::string& text) {
    // A tool that ran and failed still gives a JSON-RPC result, marked with isError. Successful
    // results carry no isError key at all, so the two builders differ in more than the text.
    return R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":)" + Json(text).dump() +
           R"(}],"isError":true}})";
}
std::string rpcErrorAnswer(int code, const std::string& message) {
    // Used for calls refused at protocol level: there is an error object and no result. The code
    // is written as a bare number, and the message is dumped through Json so that quotes inside it
    // are escaped.
    return R"({"jsonrpc":"2.0","id":1,"error":{"code":)" + std::to_string(code) + R"(,"message":)" +
           Json(message).dump() + "}}";
}

// Pins which messages get an answer and with what id. A request without an id is answered with a
// null id, while the notification methods stay silent even when an id is present. Method names are
// case-sensitive, so "Ping" is unknown. Null params count as absent and lead to the missing-name
// error, whereas an array is the wrong type and gives an internal error. The initialize case asks
// for one protocol version and is answered with another, so the reply does not echo the request.
TEST_F(McpTaskServerTest, AnswersProtocolMessages) {
    struct Case {
        const char* message;
        const char* answer; // "" for no answer
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"quarn-tasks","title":"Quarn Daily Tasks","version":"1.0.0"}}})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {R"({"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"jsonrpc":"2.0","id":7})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid request: missing method"}})"},
        {R"({"jsonrpc":"2.0","id":7,"method":5})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid request: missing method"}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"Ping"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: Ping"}})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":3,"method":"notifications/cancelled"})", ""},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Missing tool name"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":null})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Missing tool name"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":3}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Missing tool name"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"nope"}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Unknown tool: nope"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":[]})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"Internal error: \"params\" must be an object"}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"list_backlog","arguments":"x"}})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"Internal error: \"arguments\" must be an object"}})"},
    };
    // The rows can share one fixture because none of them changes the store, so their order does
    // not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(send(c.message), c.answer);
    }
    // Even the row that names a real tool but passes a string as its arguments must stop before
    // the backend is reached.
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(McpTaskServerTest, ListsTheEightToolsWithTheirSchemas) {
    // Four tools take nothing but a task id, so their schema is written once and spliced into the
    // expected text. A change to it shows up in the complete, reopen, unschedule and delete
    // entries together.
    const std::string taskIdSchema =
        R"({"type":"object","properties":{"task_id":{"type":"string","description":"The task id, as returned by list_tasks or list_backlog."}},"required":["task_id"]})";
    // Adjacent raw literals are joined by the compiler into one string, with + needed only around
    // the shared schema. Clients see these descriptions, the key order and the tool order exactly
    // as written, so a change to any of them on the server has to be repeated here.
    const std::string expected =
        R"({"jsonrpc":"2.0","id":9,"result":{"tools":[)"
        R"({"name":"list_tasks","description":"Lists the tasks planned on a given day (default: today) — the day's schedule with start/end times, status, and completion state.","inputSchema":{"type":"object","properties":{"date":{"type":"string","description":"Day to list, in YYYY-MM-DD (local time). Defaults to today."}}}},)"
        R"({"name":"list_backlog","description":"Lists backlog tasks — captured but not yet planned onto a day.","inputSchema":{"type":"object","properties":{}}},)"
        R"({"name":"create_task","description":"Creates a new task in the backlog.","inputSchema":{"type":"object","properties":{"title":{"type":"string","description":"Short task title."},"notes":{"type":"string","description":"Optional details."},"estimated_duration_minutes":{"type":"integer","description":"Optional planned duration used when scheduling."}},"required":["title"]}},)"
        R"({"name":"schedule_task","description":"Plans a task onto the calendar at a specific time. A backlog task is scheduled as an independent copy (the backlog original stays reusable); an already-scheduled task is moved/resized in place.","inputSchema":{"type":"object","properties":{"task_id":{"type":"string","description":"The task id, as returned by list_tasks or list_backlog."},"start":{"type":"string","description":"Block start, ISO-8601 local date-time."},"end":{"type":"string","description":"Block end, ISO-8601 local date-time. Omit to derive from duration_minutes or the task estimate (default 30 minutes)."},"duration_minutes":{"type":"integer","description":"Block length when no end is given."}},"required":["task_id","start"]}},)"
        R"({"name":"complete_task","description":"Marks a task as done, stamping its completion time.","inputSchema":)" +
        taskIdSchema + R"(},)"
        R"({"name":"reopen_task","description":"Moves a completed task back to scheduled, keeping its time block.","inputSchema":)" +
        taskIdSchema + R"(},)"
        R"({"name":"unschedule_task","description":"Removes a task from the calendar and returns it to the backlog.","inputSchema":)" +
        taskIdSchema + R"(},)"
        R"({"name":"delete_task","description":"Deletes a task permanently.","inputSchema":)" + taskIdSchema +
        R"(}]}})";
    // The cursor is ignored: there is a single page, and the answer holds no next cursor.
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":9,"method":"tools/list","params":{"cursor":"x"}})"), expected);
    // The same constant every time.
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})"), expected);
}

// Local times are written with milliseconds and no zone suffix. Notes, estimate, completion time
// and links are unset on this task, so their keys are missing rather than null.
const std::string kStandup =
    R"({"id":"s1","title":"Standup","status":"scheduled","scheduled_start":"2026-03-02T10:00:00.000","scheduled_end":"2026-03-02T10:30:00.000","category":"Meetings"})";
// The one task with every field set, which makes it the reference for the full key order. An unset
// field drops out without moving the others.
const std::string kInbox =
    R"({"id":"c1","title":"Inbox zero","notes":"all of it","status":"completed","scheduled_start":"2026-03-02T08:00:00.000","scheduled_end":"2026-03-02T08:30:00.000","estimated_duration_minutes":30,"completed_at":"2026-03-02T08:25:00.000","category":"Work","source_task_id":"b9","external_provider":"todoist"})";
const std::string kReport = R"({"id":"b1","title":"Write report","status":"backlog","estimated_duration_minutes":45})";
const std::string kCall = R"({"id":"b2","title":"Call Alex","status":"backlog"})";

// One tool call on a new fixture. The list of changes does double duty: its content is compared
// with what the backend recorded, and its length is the expected number of refreshes. Reads and
// refused calls therefore use an empty list.
struct ToolCase {
    const char* tool;
    const char* arguments;
    std::string answer;   // the whole answer text
    QStringList changes;  // task-service changes made
};

// Counted in characters: a character outside the basic plane (two UTF-16 units) counts once.
TEST_F(McpTaskServerTest, TitlesAndNotesHaveAMaximumLength) {
    // Each of the 500 characters takes four UTF-8 bytes and two UTF-16 units, so the title is 2000
    // bytes and 1000 units long. Counting either of those against the limit of 500 would wrongly
    // refuse it. The loop is needed because a std::string can only be filled with a single
    // repeated byte.
    std::string title;
    for (int i = 0; i < 500; ++i)
        title += "\xF0\x9F\x93\x9D";
    const std::string notes(10000, 'n');
    // Parses the answer so that the checks can look at the error alone, without spelling out
    // thousands of characters of expected text.
    const auto create = [&](const std::string& t, const std::string& n) {
        return Json::parse(call("create_task", Json{{"title", t}, {"notes", n}}.dump()));
    };
    // Both values sit exactly on their limits, 500 and 10000, so the limits are inclusive.
    EXPECT_FALSE(create(title, notes).contains("error"));
    // One ASCII character more makes 501. The notes are short here, and the title is short in the
    // next check, so each error can come from only one field.
    EXPECT_EQ(create(title + "x", "n")["error"],
              (Json{{"code", -32602}, {"message", "create_task: \"title\" is longer than 500 characters"}}));
    EXPECT_EQ(create("Plan", notes + "n")["error"],
              (Json{{"code", -32602}, {"message", "create_task: \"notes\" is longer than 10000 characters"}}));
    // Only the first of the three calls got as far as the backend, so one creation and one refresh
    // are expected.
    EXPECT_EQ(backend->changes(), QStringList{QStringLiteral("createTask")});
    EXPECT_EQ(refreshes, 1);
}

// Without a signed-in user no tool runs; the handshake and the tool list do not need one.
TEST_F(McpTaskServerTest, ToolCallsNeedASignedInUser) {
    // Affects only this test's backend. The store still holds its tasks, so the refusals below
    // come from the missing user and not from missing data.
    backend->signedIn = false;
    EXPECT_EQ(call("list_backlog", "{}"),
              rpcErrorAnswer(-32001, "No user is signed in to Quarn. Sign in to Quarn to use its tasks."));
    EXPECT_EQ(call("create_task", R"({"title":"Orphan"})"),
              rpcErrorAnswer(-32001, "No user is signed in to Quarn. Sign in to Quarn to use its tasks."));
    // The tool name is checked before the sign-in state, so an unknown tool is reported as unknown
    // even when nobody is signed in.
    EXPECT_EQ(call("no_such_tool", "{}"), rpcErrorAnswer(-32602, "Unknown tool: no_such_tool"));
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_EQ(refreshes, 0);
}

// Pins the argument rules along with the results. A null optional argument counts as absent. An
// integer must be a JSON integer, so 45.0 and "45" are refused, and 9999999999 is out of range. A
// title of only spaces is refused, yet " Plan " is stored with its spaces. A missing or mistyped
// required argument is a protocol error with code -32602, while a bad optional argument or an
// unknown task id is a tool error.
TEST_F(McpTaskServerTest, ToolCallsAnswerExactly) {
    // The schedule_task rows fix the order of its checks: task id, presence of a start, task
    // lookup, completed state, and then parsing of the times. That is why c1 with the start
    // "garbage" is reported as completed, not as having a bad start. An explicit end wins over
    // duration_minutes: an end of 14:10 with a duration of 90 ends at 14:10. In the zoned row,
    // 12:30+01:00 is stored as 11:30Z.
    const std::vector<ToolCase> cases = {
        // list_tasks: today by the clock, sorted by start; a zoned value lists its UTC date
        {"list_tasks", "{}", toolResultAnswer(R"({"date":"2026-03-02","tasks":[)" + kInbox + "," + kStandup + "]}"), {}},
        {"list_tasks", R"({"date":null})", toolResultAnswer(R"({"date":"2026-03-02","tasks":[)" + kInbox + "," + kStandup + "]}"), {}},
        {"list_tasks", R"({"date":"20260303"})", toolResultAnswer(R"({"date":"2026-03-03","tasks":[]})"), {}},
        {"list_tasks", R"({"date":"20-06-2025"})", toolErrorAnswer("Invalid date \"20-06-2025\" — expected YYYY-MM-DD format."), {}},
        {"list_tasks", R"({"date":20260302})", toolErrorAnswer("Argument \"date\" must be a string."), {}},
        // list_backlog: backlog tasks in store order
        {"list_backlog", "{}", toolResultAnswer(R"({"tasks":[)" + kReport + "," + kCall + "]}"), {}},
        // create_task
        {"create_task", R"({"title":"   "})", rpcErrorAnswer(-32602, "create_task requires a title"), {}},
        {"create_task", R"({"notes":"x"})", rpcErrorAnswer(-32602, "create_task requires a title"), {}},
        {"create_task", R"({"title":5})", rpcErrorAnswer(-32602, "create_task requires a title"), {}},
        {"create_task", R"({"title":" Plan ","estimated_duration_minutes":45})",
         toolResultAnswer(R"({"task":{"id":"task-1","title":" Plan ","status":"backlog","estimated_duration_minutes":45}})"),
         {"createTask"}},
        {"create_task", R"({"title":"Plan","notes":"a","estimated_duration_minutes":null})",
         toolResultAnswer(R"({"task":{"id":"task-1","title":"Plan","notes":"a","status":"backlog"}})"), {"createTask"}},
        {"create_task", R"({"title":"Plan","estimated_duration_minutes":45.0})",
         toolErrorAnswer("Argument \"estimated_duration_minutes\" must be an integer."), {}},
        {"create_task", R"({"title":"Plan","estimated_duration_minutes":"45"})",
         toolErrorAnswer("Argument \"estimated_duration_minutes\" must be an integer."), {}},
        {"create_task", R"({"title":"Plan","estimated_duration_minutes":9999999999})",
         toolErrorAnswer("Argument \"estimated_duration_minutes\" is out of range."), {}},
        {"create_task", R"({"title":"Plan","notes":1})", toolErrorAnswer("Argument \"notes\" must be a string."), {}},
        // schedule_task: checks in order
        {"schedule_task", "{}", rpcErrorAnswer(-32602, "schedule_task requires a task_id"), {}},
        {"schedule_task", R"({"task_id":"","start":"2026-03-02T14:00"})", rpcErrorAnswer(-32602, "schedule_task requires a task_id"), {}},
        {"schedule_task", R"({"task_id":1,"start":"2026-03-02T14:00"})", rpcErrorAnswer(-32602, "schedule_task requires a task_id"), {}},
        {"schedule_task", R"({"task_id":"nope"})", rpcErrorAnswer(-32602, "schedule_task requires a start time"), {}},
        {"schedule_task", R"({"task_id":"b1","start":900})", rpcErrorAnswer(-32602, "schedule_task requires a start time"), {}},
        {"schedule_task", R"({"task_id":"nope","start":"2026-03-02T14:00"})", toolErrorAnswer("No task found with id \"nope\"."), {}},
        {"schedule_task", R"({"task_id":"c1","start":"garbage"})",
         toolErrorAnswer("Task \"c1\" is completed — reopen it before rescheduling."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"tomorrow 2pm"})",
         toolErrorAnswer("Invalid start \"tomorrow 2pm\" — expected an ISO-8601 date-time."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00","end":"15:00"})",
         toolErrorAnswer("Invalid end \"15:00\" — expected an ISO-8601 date-time."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00","end":1500})",
         toolErrorAnswer("Argument \"end\" must be a string."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00","end":"2026-03-02T14:00"})",
         toolErrorAnswer("End time must be after the start time."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00","duration_minutes":0})",
         toolErrorAnswer("End time must be after the start time."), {}},
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00","duration_minutes":"60"})",
         toolErrorAnswer("Argument \"duration_minutes\" must be an integer."), {}},
        // a backlog task is planned as a copy, for its estimate, 30 minutes, or the given length
        {"schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00"})",
         toolResultAnswer(R"({"task":{"id":"copy-1","title":"Write report","status":"scheduled","scheduled_start":"2026-03-02T14:00:00.000","scheduled_end":"2026-03-02T14:45:00.000","estimated_duration_minutes":45,"source_task_id":"b1"}})"),
         {"scheduleTaskCopy"}},
        {"schedule_task", R"({"task_id":"b2","start":"2026-03-02T14:00"})",
         toolResultAnswer(R"({"task":{"id":"copy-1","title":"Call Alex","status":"scheduled","scheduled_start":"2026-03-02T14:00:00.000","scheduled_end":"2026-03-02T14:30:00.000","source_task_id":"b2"}})"),
         {"scheduleTaskCopy"}},
        {"schedule_task", R"({"task_id":"b2","start":"2026-03-02T14:00","duration_minutes":90})",
         toolResultAnswer(R"({"task":{"id":"copy-1","title":"Call Alex","status":"scheduled","scheduled_start":"2026-03-02T14:00:00.000","scheduled_end":"2026-03-02T15:30:00.000","source_task_id":"b2"}})"),
         {"scheduleTaskCopy"}},
        {"schedule_task", R"({"task_id":"b2","start":"2026-03-02T14:00","end":"2026-03-02T14:10","duration_minutes":90})",
         toolResultAnswer(R"({"task":{"id":"copy-1","title":"Call Alex","status":"scheduled","scheduled_start":"2026-03-02T14:00:00.000","scheduled_end":"2026-03-02T14:10:00.000","source_task_id":"b2"}})"),
         {"scheduleTaskCopy"}},
        // a scheduled task moves in place; zoned values stay UTC
        {"schedule_task", R"({"task_id":"s1","start":"2026-03-02T11:00:00Z","end":"2026-03-02T12:30+01:00"})",
         toolResultAnswer(R"({"task":{"id":"s1","title":"Standup","status":"scheduled","scheduled_start":"2026-03-02T11:00:00.000Z","scheduled_end":"2026-03-02T11:30:00.000Z","category":"Meetings"}})"),
         {"scheduleTask"}},
        // complete_task, reopen_task, unschedule_task share the id steps
        {"complete_task", "{}", rpcErrorAnswer(-32602, "this tool requires a task_id"), {}},
        {"reopen_task", R"({"task_id":null})", rpcErrorAnswer(-32602, "this tool requires a task_id"), {}},
        {"unschedule_task", R"({"task_id":""})", rpcErrorAnswer(-32602, "this tool requires a task_id"), {}},
        {"complete_task", R"({"task_id":"nope"})", toolErrorAnswer("No task found with id \"nope\"."), {}},
        {"complete_task", R"({"task_id":"b1"})",
         toolResultAnswer(R"({"task":{"id":"b1","title":"Write report","status":"completed","estimated_duration_minutes":45,"completed_at":"2026-03-02T09:00:00.000"}})"),
         {"completeTask"}},
        {"reopen_task", R"({"task_id":"c1"})",
         toolResultAnswer(R"({"task":{"id":"c1","title":"Inbox zero","notes":"all of it","status":"scheduled","scheduled_start":"2026-03-02T08:00:00.000","scheduled_end":"2026-03-02T08:30:00.000","estimated_duration_minutes":30,"category":"Work","source_task_id":"b9","external_provider":"todoist"}})"),
         {"reopenTask"}},
        // without a time block a reopened task goes back to the backlog
        {"reopen_task", R"({"task_id":"t0"})",
         toolResultAnswer(R"({"task":{"id":"t0","title":"Old chore","status":"backlog"}})"), {"reopenToBacklog"}},
        {"unschedule_task", R"({"task_id":"s1"})",
         toolResultAnswer(R"({"task":{"id":"s1","title":"Standup","status":"backlog","category":"Meetings"}})"),
         {"unscheduleTask"}},
        // delete_task
        {"delete_task", R"({"task_id":7})", rpcErrorAnswer(-32602, "delete_task requires a task_id"), {}},
        {"delete_task", R"({"task_id":"nope"})", toolErrorAnswer("No task found with id \"nope\"."), {}},
        {"delete_task", R"({"task_id":"b2"})", toolResultAnswer(R"({"deleted":true,"task_id":"b2"})"), {"deleteTask"}},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
        // Rows expect ids such as task-1 and copy-1, and some complete or delete a task that other
        // rows use, so a shared store would make the results depend on row order. The test's own
        // inherited fixture is not used here.
        ServerFixture fresh; // every call starts from the same store
        EXPECT_EQ(fresh.call(c.tool, c.arguments), c.answer);
        // Catches a call that answers correctly but through the wrong operation, such as moving a
        // backlog task in place instead of planning a copy of it.
        EXPECT_EQ(fresh.backend->changes(), c.changes);
        // Exactly one refresh per successful change; none for reads and failures.
        EXPECT_EQ(fresh.refreshes, c.changes.size());
    }
}

// A day includes its starting midnight and excludes the next one, and a task is listed when any
// part of its block falls inside. The fixture's own tasks lie in another year, so only the two
// added here could appear.
TEST_F(McpTaskServerTest, ListsTheTasksThatOverlapTheDay) {
    McpTask& lateNight = backend->add(task("n1", "Late", "scheduled"));
    lateNight.scheduledStart = DateTime::local(2025, 6, 19, 23, 30);
    lateNight.scheduledEnd = DateTime::local(2025, 6, 20, 0, 30);
    // This block ends at the very instant 20 June begins, so it touches the day without
    // overlapping it and must stay out of the list.
    McpTask& endsAtMidnight = backend->add(task("n2", "Evening", "scheduled"));
    endsAtMidnight.scheduledStart = DateTime::local(2025, 6, 19, 22, 0);
    endsAtMidnight.scheduledEnd = DateTime::local(2025, 6, 20, 0, 0);

    // The late task starts on the 19th but runs 30 minutes into the 20th, so it is listed with its
    // full block, not cut at midnight. The second query reaches the same day by another route:
    // 20:00 at -05:00 on the 19th is 01:00 UTC on the 20th.
    EXPECT_EQ(call("list_tasks", R"({"date":"2025-06-20"})"),
              toolResultAnswer(R"({"date":"2025-06-20","tasks":[{"id":"n1","title":"Late","status":"scheduled","scheduled_start":"2025-06-19T23:30:00.000","scheduled_end":"2025-06-20T00:30:00.000"}]})"));
    // A value with a zone lists the day of its UTC date.
    EXPECT_EQ(call("list_tasks", R"({"date":"2025-06-19T20:00:00-05:00"})"),
              toolResultAnswer(R"({"date":"2025-06-20","tasks":[{"id":"n1","title":"Late","status":"scheduled","scheduled_start":"2025-06-19T23:30:00.000","scheduled_end":"2025-06-20T00:30:00.000"}]})"));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(McpTaskServerTest, ChangesReachTheStoreAndRepeatedCallsSeeThem) {
    // This test keeps a single fixture on purpose, since each call has to see what the one before
    // it left in the store.
    call("schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00"})");
    // Stops the test if the copy was never stored, because the delete calls that follow would then
    // check nothing useful.
    ASSERT_NE(backend->find(QStringLiteral("copy-1")), nullptr);
    EXPECT_EQ(backend->find(QStringLiteral("b1"))->status, QStringLiteral("backlog")); // still reusable

    EXPECT_EQ(call("delete_task", R"({"task_id":"copy-1"})"), toolResultAnswer(R"({"deleted":true,"task_id":"copy-1"})"));
    EXPECT_EQ(call("delete_task", R"({"task_id":"copy-1"})"), toolErrorAnswer("No task found with id \"copy-1\"."));
    // One refresh for scheduling and one for the first delete. The second delete finds no task and
    // adds none.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(McpTaskServerTest, AnsweredTaskIsTheOneTheSyncPushReturned) {
    // Makes the fake return a scheduled task that already carries a provider link, as a calendar
    // push would. The answer must contain that link, so the server has to report the task the
    // backend returned and not the one it looked up or the values it sent.
    backend->linkScheduledTo = QStringLiteral("google_calendar");
    EXPECT_EQ(call("schedule_task", R"({"task_id":"b2","start":"2026-03-02T14:00"})"),
              toolResultAnswer(R"({"task":{"id":"copy-1","title":"Call Alex","status":"scheduled","scheduled_start":"2026-03-02T14:00:00.000","scheduled_end":"2026-03-02T14:30:00.000","source_task_id":"b2","external_provider":"google_calendar"}})"));
}

TEST_F(McpTaskServerTest, TaskServiceFailuresBecomeToolErrorsWithoutRefresh) {
    // Each row pairs a backend operation with a tool call that reaches it. The two complete_task
    // rows use the same arguments but fail at different steps, one while looking the task up and
    // the other while changing it.
    const struct {
        const char* operation;
        const char* tool;
        const char* arguments;
    } cases[] = {
        {"getTaskById", "complete_task", R"({"task_id":"b1"})"},
        {"getBacklog", "list_backlog", "{}"},
        {"createTask", "create_task", R"({"title":"Plan"})"},
        {"scheduleTaskCopy", "schedule_task", R"({"task_id":"b1","start":"2026-03-02T14:00"})"},
        {"completeTask", "complete_task", R"({"task_id":"b1"})"},
        {"reopenTask", "reopen_task", R"({"task_id":"c1"})"},
        {"unscheduleTask", "unschedule_task", R"({"task_id":"s1"})"},
        {"deleteTask", "delete_task", R"({"task_id":"b1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // An injected failure stays with its own backend, so it cannot leak into the next row.
        ServerFixture fresh;
        fresh.backend->failOn(QString::fromUtf8(c.operation), QStringLiteral("disk I/O error"));
        // The backend's message is passed on unchanged as the tool error text, with no prefix and
        // no JSON-RPC error code.
        EXPECT_EQ(fresh.call(c.tool, c.arguments), toolErrorAnswer("disk I/O error"));
        EXPECT_EQ(fresh.refreshes, 0);
    }

    ServerFixture noService;
    // The server was built while the backend existed, but it obtains it through the callback,
    // which now returns null. The answer must be a tool error and not a crash.
    noService.backend.reset();
    EXPECT_EQ(noService.call("list_backlog", "{}"), toolErrorAnswer("The task service is not available"));
}

} // namespace

} // namespace mcp_task_server_test
