/*
 * Adapts TaskService to the interface the agent tools use. Reads turn each Task into an McpTask
 * view that carries the whole Task in its record; changes take that Task back out, pass it to the
 * service and convert what was stored. The record is what counts on the way back: editing a view's
 * title, for example, would not change the stored task. Views therefore have to come from
 * fromTask().
 */
#include "services/mcp/task_service_mcp_backend.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// The task service's operations run on their own once called, so these only wait and convert;
// nothing here needs the backend to stay alive.
QCoro::Task<McpTask> converted(QCoro::Task<Task> stored) {
    // A QCoro task can be moved but not copied. Taken by value, it stays in this coroutine's frame
    // until its result is there.
    co_return TaskServiceMcpBackend::fromTask(co_await std::move(stored));
}

QCoro::Task<std::optional<McpTask>> convertedIfAny(QCoro::Task<std::optional<Task>> found) {
    std::optional<Task> task = co_await std::move(found);
    if (!task)
        co_return std::nullopt;
    co_return TaskServiceMcpBackend::fromTask(std::move(*task));
}

// Keeps the order of the service's list and moves each Task into its view, which spares a second
// copy of the record.
QCoro::Task<std::vector<McpTask>> convertedList(QCoro::Task<std::vector<Task>> found) {
    std::vector<Task> tasks = co_await std::move(found);
    std::vector<McpTask> out;
    out.reserve(tasks.size());
    for (Task& task : tasks)
        out.push_back(TaskServiceMcpBackend::fromTask(std::move(task)));
    co_return out;
}

// The service counts in 64 bits and the view in int, so values outside are clamped: 3000000000
// reads as 2147483647. The record keeps the exact number.
std::optional<int> minutesOf(const std::optional<qint64>& minutes) {
    if (!minutes)
        return std::nullopt;
    return static_cast<int>(
        std::clamp<qint64>(*minutes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

TaskServiceMcpBackend::TaskServiceMcpBackend(std::shared_ptr<TaskService> service)
    : m_service(std::move(service)) {
    // Tests the member, because the parameter is null after the move. Refusing null here lets the
    // methods below use m_service without a test.
    if (!m_service)
        throw std::invalid_argument("TaskServiceMcpBackend needs a task service");
}

// Takes the Task by value because it ends up inside the view. A task without an id gets an empty
// one, and one without a category leaves categoryName unset.
McpTask TaskServiceMcpBackend::fromTask(Task task) {
    McpTask view;
    view.id = task.id.value_or(QString());
    view.title = task.title;
    view.notes = task.notes;
    view.status = task.status;
    view.scheduledStart = task.scheduledStart;
    view.scheduledEnd = task.scheduledEnd;
    view.estimatedDurationMinutes = minutesOf(task.estimatedDurationMinutes);
    view.completedAt = task.completedAt;
    if (task.category)
        view.categoryName = task.category->displayName;
    view.sourceTaskId = task.sourceTaskId;
    view.externalProvider = task.externalProvider;
    // This has to stay last: the lines above read from task, which is moved from here on.
    view.record = std::move(task);
    return view;
}

// Runs a service operation that needs nothing but the record. The shared pointer is a parameter,
// so the coroutine keeps the service alive while it waits, even if the backend is gone by then.
QCoro::Task<McpTask> TaskServiceMcpBackend::applied(std::shared_ptr<TaskService> service, Change change,
                                                    McpTask task) {
    Task record = recordOf(task);
    // std::shared_ptr has no ->* operator, so the service is dereferenced before the member
    // pointer is applied.
    co_return fromTask(co_await ((*service).*change)(std::move(record)));
}

Task TaskServiceMcpBackend::recordOf(const McpTask& task) {
    // The pointer form of any_cast gives null for an empty record or another type instead of
    // throwing, which leaves room for a message that names the task. The caller gets a copy and
    // the view stays intact.
    if (const Task* record = std::any_cast<Task>(&task.record))
        return *record;
    throw std::invalid_argument("Task \"" + task.id.toStdString() + "\" was not read from the task service");
}

bool TaskServiceMcpBackend::isSignedIn() const {
    return m_service->currentUserId().has_value();
}

// Not a coroutine itself: the service is called at once, and only the conversion waits for the
// result.
QCoro::Task<std::optional<McpTask>> TaskServiceMcpBackend::getTaskById(QString id) {
    return convertedIfAny(m_service->getTaskById(std::move(id)));
}

QCoro::Task<std::vector<McpTask>> TaskServiceMcpBackend::getTasksInRange(DateTime start, DateTime end) {
    return convertedList(m_service->getTasksInRange(start, end));
}

QCoro::Task<std::vector<McpTask>> TaskServiceMcpBackend::getBacklog() {
    return convertedList(m_service->getBacklog());
}

QCoro::Task<McpTask> TaskServiceMcpBackend::createTask(QString title, std::optional<QString> notes,
                                                       std::optional<int> estimatedDurationMinutes) {
    std::optional<qint64> estimate;
    if (estimatedDurationMinutes)
        estimate = *estimatedDurationMinutes;
    return converted(m_service->createTask(std::move(title), std::move(notes), estimate));
}

// The changes read the record inside their coroutine, so a view that holds none fails through the
// returned task like any other failure. None of them uses `this` after its first wait.

QCoro::Task<McpTask> TaskServiceMcpBackend::scheduleTask(McpTask task, DateTime start, DateTime end) {
    // Done here and not through applied(), which can pass on a record but no times.
    Task record = recordOf(task);
    co_return co_await converted(m_service->scheduleTask(std::move(record), start, end));
}

// The record is the source of the copy, and id becomes the id of the new task.
QCoro::Task<McpTask> TaskServiceMcpBackend::scheduleTaskCopy(McpTask task, DateTime start, DateTime end,
                                                             QString id) {
    Task record = recordOf(task);
    co_return co_await converted(m_service->scheduleTaskCopy(std::move(record), start, end, std::move(id)));
}

QCoro::Task<McpTask> TaskServiceMcpBackend::completeTask(McpTask task) {
    return applied(m_service, &TaskService::completeTask, std::move(task));
}

QCoro::Task<McpTask> TaskServiceMcpBackend::reopenTask(McpTask task) {
    return applied(m_service, &TaskService::reopenTask, std::move(task));
}

QCoro::Task<McpTask> TaskServiceMcpBackend::reopenToBacklog(McpTask task) {
    // A plain store: outside services hear of time blocks, and this changes none.
    Task record = recordOf(task);
    // The edits go to the record's copy, since that is what gets stored. The scheduled times are
    // left alone, so a task with only one of them keeps it.
    record.status = QStringLiteral("backlog");
    record.completedAt.reset();
    co_return co_await converted(m_service->updateTask(std::move(record)));
}

QCoro::Task<McpTask> TaskServiceMcpBackend::unscheduleTask(McpTask task) {
    return applied(m_service, &TaskService::unscheduleTask, std::move(task));
}

QCoro::Task<void> TaskServiceMcpBackend::deleteTask(McpTask task) {
    Task record = recordOf(task);
    // The service's deletion yields no task, so there is nothing to convert; a failure passes
    // through this wait to the caller.
    co_await m_service->deleteTask(std::move(record));
}
