// The eight task tools of McpTaskServer.
#include "services/mcp/mcp_date_time.h"
#include "services/mcp/mcp_exception.h"
#include "services/mcp/mcp_task_server.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

using Json = McpTaskServer::Json;

namespace {

// The last resort for a block's length, after "end", "duration_minutes" and the task's estimate.
// The schedule_task descriptor tells agents the same number, so the two must change together.
constexpr int kDefaultBlockMinutes = 30;

std::string toolText(const QString& text) {
    return text.toStdString();
}
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A member that is present with the value null counts as absent.
const Json* argument(const Json& arguments, const char* name) {
    // The result points into arguments, so it is valid only while that object lives and is not
    // modified.
    const auto it = arguments.find(name);
    return it == arguments.end() || it->is_null() ? nullptr : &*it;
}

// Optional arguments of the wrong JSON type fail the tool with a conversion error.
std::optional<QString> optionalText(const Json& arguments, const char* name) {
    const Json* value = argument(arguments, name);
    if (!value)
        return std::nullopt;
    // callTool() turns this exception into a tool error, unlike the McpException thrown for a
    // missing required argument. An empty string passes and counts as given.
    if (!value->is_string())
        throw std::invalid_argument(std::string("Argument \"") + name + "\" must be a string.");
    return fromUtf8(value->get<std::string>());
}

// Integers only as written without fraction or exponent, within the range a duration can hold.
std::optional<int> optionalInteger(const Json& arguments, const char* name) {
    const Json* value = argument(arguments, name);
    if (!value)
        return std::nullopt;
    bool inRange = false;
    // This test has to come first, because is_number_integer() is also true for unsigned values.
    // Read as signed, 18446744073709551615 would turn into -1 and pass the range check. A value
    // such as 30.0 is stored as a float and matches neither branch.
    if (value->is_number_unsigned())
        inRange = value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max());
    else if (value->is_number_integer())
        inRange = value->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                  value->get<std::int64_t>() <= std::numeric_limits<int>::max();
    else
        throw std::invalid_argument(std::string("Argument \"") + name + "\" must be an integer.");
    if (!inRange)
        throw std::invalid_argument(std::string("Argument \"") + name + "\" is out of range.");
    // Reading either kind as a signed 64-bit value is exact here, since the range check has
    // limited it to what an int holds.
    return static_cast<int>(value->get<std::int64_t>());
}

// Titles and notes end up in the calendar, the tray menu and the cloud: an agent may not store
// ones longer than any a person writes.
void requireAtMost(const QString& text, const char* field, qsizetype maxLength) {
    // A character outside the basic plane takes two QChars, a high and a low surrogate, and
    // leaving out the low one counts it once: an emoji followed by "a" has size 3 but length 2. A
    // text of exactly maxLength passes.
    qsizetype length = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++length;
    if (length > maxLength)
        throw McpException(-32602, std::string("create_task: \"") + field + "\" is longer than " +
                                       std::to_string(maxLength) + " characters");
}

Json taskList(const std::vector<McpTask>& tasks) {
    Json list = Json::array();
    for (const McpTask& task : tasks)
        list.push_back(McpTaskServer::taskJson(task));
    return list;
}

// The shared answer of the tools that leave a task behind: the task as the backend returned it
// after the change, not as it was requested.
Json taskResult(const McpTask& task) {
    return McpTaskServer::toolResult(Json{{"task", McpTaskServer::taskJson(task)}});
}

} // namespace

// Missing, null, non-string and empty ids are all refused with -32602, before any lookup. toolName
// only serves the message.
QString McpTaskServer::requireTaskId(const Json& arguments, const std::string& toolName) {
    const Json* value = argument(arguments, "task_id");
    if (!value || !value->is_string() || value->get<std::string>().empty())
        throw McpException(-32602, toolName + " requires a task_id");
    return fromUtf8(value->get<std::string>());
}

QCoro::Task<Json> McpTaskServer::listTasks(Json arguments) {
    // Only the year, month and day of the parsed value are used below, so a date-time lists the
    // whole of its day.
    const std::optional<QString> dateText = optionalText(arguments, "date");
    DateTime day = m_clock->now();
    if (dateText) {
        const std::optional<DateTime> parsed = McpDateTime::parse(*dateText);
        if (!parsed)
            co_return toolError("Invalid date \"" + toolText(*dateText) + "\" — expected YYYY-MM-DD format.");
        day = *parsed;
    }
    // The local midnight of the value's calendar day (a UTC value's UTC date) and 24 hours on,
    // also across a change of the clocks.
    const DateTime::Fields f = day.fields();
    const DateTime start = DateTime::local(f.year, f.month, f.day);
    const DateTime end = start.addSeconds(86400);

    const auto service = backend();
    std::vector<McpTask> tasks = co_await service->getTasksInRange(start, end);
    // Tasks with the same start keep their store order because the sort is stable. The backend
    // returns only tasks with both times here; value_or() spares the comparison from relying on
    // that.
    std::stable_sort(tasks.begin(), tasks.end(), [](const McpTask& a, const McpTask& b) {
        return a.scheduledStart.value_or(DateTime()) < b.scheduledStart.value_or(DateTime());
    });
    // Names the day that was listed, which tells an agent that sent no date what the default came
    // to.
    co_return toolResult(Json{{"date", toolText(McpDateTime::formatDay(day))}, {"tasks", taskList(tasks)}});
}

QCoro::Task<Json> McpTaskServer::listBacklog(Json) {
    const auto service = backend();
    const std::vector<McpTask> tasks = co_await service->getBacklog();
    co_return toolResult(Json{{"tasks", taskList(tasks)}});
}

// The checks all run before the backend is asked for, so a refused call stores nothing. A missing
// title is a JSON-RPC error, while notes of the wrong type end as a tool error.
QCoro::Task<Json> McpTaskServer::createTask(Json arguments) {
    const Json* title = argument(arguments, "title");
    // Trimming serves only this test for a blank title. The text is stored and measured with its
    // outer spaces.
    if (!title || !title->is_string() || fromUtf8(title->get<std::string>()).trimmed().isEmpty())
        throw McpException(-32602, "create_task requires a title");
    const std::optional<QString> notes = optionalText(arguments, "notes");
    const std::optional<int> estimate = optionalInteger(arguments, "estimated_duration_minutes");
    const QString titleText = fromUtf8(title->get<std::string>());
    requireAtMost(titleText, "title", kMaxTitleLength);
    if (notes)
        requireAtMost(*notes, "notes", kMaxNotesLength);

    const auto service = backend();
    const McpTask stored = co_await service->createTask(titleText, notes, estimate);
    // Reached only once the store has succeeded; a failing store throws past it and no change is
    // announced.
    changed();
    co_return taskResult(stored);
}

// The order of the checks decides which error an agent sees: a missing id or start comes before
// the lookup, then an unknown task, then a completed one, and only then times that cannot be
// parsed.
QCoro::Task<Json> McpTaskServer::scheduleTask(Json arguments) {
    const QString id = requireTaskId(arguments, "schedule_task");
    const Json* startArgument = argument(arguments, "start");
    if (!startArgument || !startArgument->is_string())
        throw McpException(-32602, "schedule_task requires a start time");
    const QString startText = fromUtf8(startArgument->get<std::string>());

    const auto service = backend();
    const std::optional<McpTask> task = co_await service->getTaskById(id);
    if (!task)
        co_return taskNotFound(id);
    // The status comes first: a completed task is refused whatever its times say.
    if (task->statusEnum() == TaskStatus::completed)
        co_return toolError("Task \"" + toolText(id) + "\" is completed — reopen it before rescheduling.");

    const std::optional<DateTime> start = McpDateTime::parse(startText);
    if (!start)
        co_return toolError("Invalid start \"" + toolText(startText) +
                            "\" — expected an ISO-8601 date-time.");
    DateTime end;
    // A given end wins: duration_minutes is then not read at all, not even to check its type.
    if (const std::optional<QString> endText = optionalText(arguments, "end")) {
        const std::optional<DateTime> parsed = McpDateTime::parse(*endText);
        if (!parsed)
            co_return toolError("Invalid end \"" + toolText(*endText) +
                                "\" — expected an ISO-8601 date-time.");
        end = *parsed;
    } else {
        // With a start of 09:00 and no duration_minutes, an estimate of 45 ends the block at
        // 09:45, and no estimate ends it at 09:30.
        const int minutes = optionalInteger(arguments, "duration_minutes")
                                .value_or(task->estimatedDurationMinutes.value_or(kDefaultBlockMinutes));
        end = start->addMinutes(minutes);
    }
    // Equal times are refused too, so a duration of 0 or less ends here.
    if (end <= *start)
        co_return toolError("End time must be after the start time.");

    // A backlog task stays reusable: it is planned as an independent copy.
    McpTask stored;
    // A task whose status text is not recognised also reads as backlog and is copied. Only the
    // copy needs a new id.
    if (task->statusEnum() == TaskStatus::backlog)
        stored = co_await service->scheduleTaskCopy(*task, *start, end, m_newId());
    else
        stored = co_await service->scheduleTask(*task, *start, end);
    changed();
    // For a backlog task this is the copy, so later calls about the planned block must use the id
    // returned here.
    co_return taskResult(stored);
}

// The common path of three tools: find the task, apply the one change, announce it and return the
// stored task. It does not know which tool was called by name, hence the wording "this tool".
QCoro::Task<Json> McpTaskServer::mutateById(Json arguments, Change change) {
    const QString id = requireTaskId(arguments, "this tool");
    const auto service = backend();
    const std::optional<McpTask> task = co_await service->getTaskById(id);
    if (!task)
        co_return taskNotFound(id);
    // Each case must assign this; a new Change without its own case would announce a change and
    // return an empty task.
    McpTask stored;
    switch (change) {
    case Change::complete:
        stored = co_await service->completeTask(*task);
        break;
    case Change::reopen:
        // Without a time block there is nothing on the calendar to go back to.
        if (task->hasTimeBlock())
            stored = co_await service->reopenTask(*task);
        else
            stored = co_await service->reopenToBacklog(*task);
        break;
    case Change::unschedule:
        stored = co_await service->unscheduleTask(*task);
        break;
    }
    changed();
    co_return taskResult(stored);
}

// The handler table takes functions with only an arguments parameter, so this and the next two
// supply the Change.
QCoro::Task<Json> McpTaskServer::completeTask(Json arguments) {
    co_return co_await mutateById(std::move(arguments), Change::complete);
}

QCoro::Task<Json> McpTaskServer::reopenTask(Json arguments) {
    co_return co_await mutateById(std::move(arguments), Change::reopen);
}

QCoro::Task<Json> McpTaskServer::unscheduleTask(Json arguments) {
    co_return co_await mutateById(std::move(arguments), Change::unschedule);
}

// The lookup comes first because the backend deletes by the task it handed out, not by id; it also
// lets an unknown id be reported.
QCoro::Task<Json> McpTaskServer::deleteTask(Json arguments) {
    const QString id = requireTaskId(arguments, "delete_task");
    const auto service = backend();
    const std::optional<McpTask> task = co_await service->getTaskById(id);
    if (!task)
        co_return taskNotFound(id);
    co_await service->deleteTask(*task);
    changed();
    co_return toolResult(Json{{"deleted", true}, {"task_id", toolText(id)}});
}
