/*
 * Turns one JSON-RPC message into its response: handle() checks the envelope, dispatch() picks the
 * method, and callTool() looks up the tool's member function by name and awaits it. Failures
 * travel as exceptions. An McpException reaches handle() and becomes a JSON-RPC error with its own
 * code; another std::exception raised by a tool becomes a normal result flagged isError, and one
 * raised outside a tool becomes error -32603. The tools fetch the backend through backend() and
 * build their answers with the static helpers at the end.
 */
#include "services/mcp/mcp_task_server.h"

#include "services/mcp/mcp_exception.h"

#include <map>
#include <stdexcept>

using Json = McpTaskServer::Json;

namespace {

// The JSON library expects its strings in UTF-8, which is what toStdString() makes of Qt's UTF-16.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// A braced list becomes a JSON object only when each element is itself a pair that starts with a
// string; otherwise it becomes an array. The schemas below rely on both readings.
Json property(const char* type, const char* description) {
    return Json{{"type", type}, {"description", description}};
}

Json descriptor(const char* name, const char* description, Json inputSchema) {
    return Json{{"name", name}, {"description", description}, {"inputSchema", std::move(inputSchema)}};
}

Json buildToolDescriptors() {
    const Json taskIdProperty = property("string", "The task id, as returned by list_tasks or list_backlog.");
    // The braces matter: {{"task_id", x}} is an object with one member, while {"task_id"} after
    // "required" is the array ["task_id"].
    const Json taskIdSchema = {
        {"type", "object"}, {"properties", {{"task_id", taskIdProperty}}}, {"required", {"task_id"}}};

    // Agents see the tools in the order they are pushed here. Each name must also be a key in
    // toolHandler(), or a call to the listed tool is answered with "Unknown tool".
    Json tools = Json::array();
    tools.push_back(descriptor(
        "list_tasks",
        "Lists the tasks planned on a given day (default: today) — the day's schedule with start/end times, "
        "status, and completion state.",
        {{"type", "object"},
         {"properties",
          {{"date", property("string", "Day to list, in YYYY-MM-DD (local time). Defaults to today.")}}}}));
    tools.push_back(descriptor("list_backlog",
                               "Lists backlog tasks — captured but not yet planned onto a day.",
                               {{"type", "object"}, {"properties", Json::object()}}));
    tools.push_back(descriptor("create_task", "Creates a new task in the backlog.",
                               {{"type", "object"},
                                {"properties",
                                 {{"title", property("string", "Short task title.")},
                                  {"notes", property("string", "Optional details.")},
                                  {"estimated_duration_minutes",
                                   property("integer", "Optional planned duration used when scheduling.")}}},
                                {"required", {"title"}}}));
    tools.push_back(descriptor(
        "schedule_task",
        "Plans a task onto the calendar at a specific time. A backlog task is scheduled as an independent "
        "copy "
        "(the backlog original stays reusable); an already-scheduled task is moved/resized in place.",
        {{"type", "object"},
         {"properties",
          {{"task_id", taskIdProperty},
           {"start", property("string", "Block start, ISO-8601 local date-time.")},
           {"end",
            property("string", "Block end, ISO-8601 local date-time. Omit to derive from duration_minutes "
                               "or the task estimate (default 30 minutes).")},
           {"duration_minutes", property("integer", "Block length when no end is given.")}}},
         {"required", {"task_id", "start"}}}));
    tools.push_back(
        descriptor("complete_task", "Marks a task as done, stamping its completion time.", taskIdSchema));
    tools.push_back(descriptor(
        "reopen_task", "Moves a completed task back to scheduled, keeping its time block.", taskIdSchema));
    tools.push_back(descriptor(
        "unschedule_task", "Removes a task from the calendar and returns it to the backlog.", taskIdSchema));
    tools.push_back(descriptor("delete_task", "Deletes a task permanently.", taskIdSchema));
    return tools;
}

// Absent and null both read as an empty object. Moved out, not copied: the message is not
// needed any more.
Json memberOrEmptyObject(Json& object, const char* name) {
    // A value of another type is handed through for the caller to judge: "params": [1] comes back
    // as an array and then fails the is_object() test in dispatch().
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? Json::object() : std::move(*it);
}

} // namespace

// onChanged may be empty, because changed() tests it. The getter, the clock and the id generator
// are used without a test, so the caller has to supply them.
McpTaskServer::McpTaskServer(BackendGetter taskService, std::function<void()> onChanged,
                             std::shared_ptr<Clock> clock, IdGenerator newId)
    : m_taskService(std::move(taskService)), m_onChanged(std::move(onChanged)), m_clock(std::move(clock)),
      m_newId(std::move(newId)) {}

const Json& McpTaskServer::toolDescriptors() {
    static const Json tools = buildToolDescriptors();
    return tools;
}

// The message is taken by value so that it lives in the coroutine frame across waits. An array
// such as [1,2] is not unpacked as a batch: it gets a single -32600 error with a null id.
QCoro::Task<std::optional<Json>> McpTaskServer::handle(Json message) {
    const bool isObject = message.is_object();
    // The id is copied before the message is moved into dispatch(), since both the success and the
    // error response need it. {"id": 7} without a method is thus still answered under id 7.
    const Json id = isObject && message.contains("id") ? message["id"] : Json(nullptr);
    if (!isObject || !message.contains("method") || !message["method"].is_string())
        co_return errorResponse(id, -32600, "Invalid request: missing method");
    const std::string method = message["method"].get<std::string>();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. A notification is dropped before dispatch() and changes nothing here.
    if (method.rfind("notifications/", 0) == 0)
        co_return std::nullopt;

    // A failure caught here is answered after the handler has left; co_await is not allowed in a catch.
    std::optional<Json> error;
    try {
        Json result = co_await dispatch(method, std::move(message));
        co_return successResponse(id, std::move(result));
    } catch (const McpException& e) {
        // Keeps the code the thrower chose, for example -32601 for an unknown method; the handler
        // below has no code to go by and uses -32603.
        error = errorResponse(id, e.code(), e.what());
    } catch (const std::exception& e) {
        error = errorResponse(id, -32603, std::string("Internal error: ") + e.what());
    }
    co_return error;
}

// Reports failure only by throwing, and leaves the error response to handle(), which knows the id.
// Method names are compared exactly, including case.
QCoro::Task<Json> McpTaskServer::dispatch(std::string method, Json message) {
    if (method == "initialize") {
        // The same answer goes out whatever version the client asks for, and nothing records that
        // it was sent, so the other methods do not depend on it. listChanged is false because the
        // descriptors are built once and stay the same.
        co_return Json{
            {"protocolVersion", protocolVersion},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "quarn-tasks"}, {"title", "Quarn Daily Tasks"}, {"version", "1.0.0"}}}};
    }
    if (method == "ping")
        co_return Json::object();
    if (method == "tools/list")
        co_return Json{{"tools", toolDescriptors()}};
    if (method == "tools/call") {
        // A call without params continues with an empty object and so ends in the -32602 for the
        // missing name, not in the type error below.
        Json params = memberOrEmptyObject(message, "params");
        if (!params.is_object())
            throw std::runtime_error("\"params\" must be an object");
        if (!params.contains("name") || !params["name"].is_string())
            throw McpException(-32602, "Missing tool name");
        // Only the arguments member is moved out of params; the name stays in place and can still
        // be read for the call below.
        Json arguments = memberOrEmptyObject(params, "arguments");
        if (!arguments.is_object())
            throw std::runtime_error("\"arguments\" must be an object");
        co_return co_await callTool(params["name"].get<std::string>(), std::move(arguments));
    }
    throw McpException(-32601, "Method not found: " + method);
}

// Maps a tool name to the member function that carries it out, or to nullptr for a name it does
// not know. A new tool needs an entry here as well as a descriptor.
McpTaskServer::ToolHandler McpTaskServer::toolHandler(const std::string& name) {
    static const std::map<std::string, ToolHandler> handlers = {
        {"list_tasks", &McpTaskServer::listTasks},           {"list_backlog", &McpTaskServer::listBacklog},
        {"create_task", &McpTaskServer::createTask},         {"schedule_task", &McpTaskServer::scheduleTask},
        {"complete_task", &McpTaskServer::completeTask},     {"reopen_task", &McpTaskServer::reopenTask},
        {"unschedule_task", &McpTaskServer::unscheduleTask}, {"delete_task", &McpTaskServer::deleteTask},
    };
    const auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second;
}

// An unknown name is refused before the sign-in test, so it gives -32602 even when nobody is
// signed in. A null service passes that test: the handler's own backend() call then throws, and
// the agent gets a tool error saying that the service is not available.
QCoro::Task<Json> McpTaskServer::callTool(std::string name, Json arguments) {
    const ToolHandler handler = toolHandler(name);
    if (!handler)
        throw McpException(-32602, "Unknown tool: " + name);
    // The tasks are the signed-in user's: without one there is nothing to read or change.
    if (const auto service = m_taskService(); service && !service->isSignedIn())
        throw McpException(kNotSignedInCode, "No user is signed in to Quarn. Sign in to Quarn to use its tasks.");
    // A malformed call stays a JSON-RPC error; anything else the tool cannot carry out
    // (a wrong argument type, a store failure) is reported to the agent as a tool error.
    std::string failure;
    try {
        // An exception from the handler's coroutine surfaces at this co_await, so the wait itself
        // has to be inside the try.
        co_return co_await (this->*handler)(std::move(arguments));
    } catch (const McpException&) {
        // Passed on unchanged, so that handle() can answer with the exception's own code.
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    co_return toolError(failure);
}

// Never returns null. Handlers keep the returned pointer in a local, which holds the backend alive
// across their waits even if the getter starts to return another one.
std::shared_ptr<McpTaskBackend> McpTaskServer::backend() const {
    auto service = m_taskService();
    if (!service)
        throw std::runtime_error("The task service is not available");
    return service;
}

// The id goes back with the JSON type it came with: 7 stays a number and "7" stays a string.
Json McpTaskServer::successResponse(const Json& id, Json result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json McpTaskServer::errorResponse(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// The result travels as JSON text inside a string, so {"tasks":[]} is escaped once more when the
// response is written out. The dump is compact and leaves non-ASCII characters as they are; the
// replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
Json McpTaskServer::toolResult(const Json& result) {
    const std::string text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

// To JSON-RPC this is a success: it belongs in "result", and only isError marks it as a failure.
// The text is a plain sentence, not JSON as in toolResult().
Json McpTaskServer::toolError(const std::string& text) {
    return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}, {"isError", true}};
}

Json McpTaskServer::taskNotFound(const QString& id) {
    return toolError("No task found with id \"" + utf8(id) + "\".");
}

// An absent optional leaves its key out instead of writing null. Json keeps insertion order, so
// the order of these statements is the order the agent reads. The backend's record is not exposed.
Json McpTaskServer::taskJson(const McpTask& task) {
    Json json = Json::object();
    json["id"] = utf8(task.id);
    json["title"] = utf8(task.title);
    if (task.notes)
        json["notes"] = utf8(*task.notes);
    // The stored text, not the enum: a status that names no TaskStatus is shown as it is, although
    // statusEnum() reads it as backlog.
    json["status"] = utf8(task.status);
    if (task.scheduledStart)
        json["scheduled_start"] = utf8(task.scheduledStart->toIso8601());
    if (task.scheduledEnd)
        json["scheduled_end"] = utf8(task.scheduledEnd->toIso8601());
    if (task.estimatedDurationMinutes)
        json["estimated_duration_minutes"] = *task.estimatedDurationMinutes;
    if (task.completedAt)
        json["completed_at"] = utf8(task.completedAt->toIso8601());
    if (task.categoryName)
        json["category"] = utf8(*task.categoryName);
    if (task.sourceTaskId)
        json["source_task_id"] = utf8(*task.sourceTaskId);
    if (task.externalProvider)
        json["external_provider"] = utf8(*task.externalProvider);
    return json;
}
