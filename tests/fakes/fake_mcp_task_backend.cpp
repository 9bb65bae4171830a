/*
 * Each store operation is a coroutine that first waits one turn of the event loop, then logs its
 * name through enter, and only then reads or edits tasks. Because enter may throw the scripted
 * failure, a failed operation is logged but leaves the tasks as they were. Changes work on a copy
 * of the caller's task and write it back whole through upsert; the two scheduling operations also
 * pass through pushScheduled.
 */
#include "fakes/fake_mcp_task_backend.h"

#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// Store operations really wait, so the tools are exercised across suspension points.
QCoro::Task<void> storeRoundTrip() {
    // A zero timeout fires on the next pass of the event loop, so a loop must be running for any
    // operation to finish.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

const McpTask* FakeMcpTaskBackend::find(const QString& id) const {
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const McpTask& t) { return t.id == id; });
    // The pointer leads into the vector: adding or deleting a task may invalidate it.
    return it == tasks.end() ? nullptr : &*it;
}

McpTask& FakeMcpTaskBackend::add(McpTask task) {
    // Neither logged nor checked for a duplicate id; with two equal ids, find returns the first.
    tasks.push_back(std::move(task));
    return tasks.back();
}

QStringList FakeMcpTaskBackend::changes() const {
    QStringList out;
    for (const QString& call : calls)
        if (!call.startsWith(QLatin1String("get")))
            out << call;
    return out;
}

void FakeMcpTaskBackend::enter(const QString& operation) {
    calls << operation;
    // The name must match exactly, and the operation fails every time until failOn names another.
    if (operation == m_failOperation)
        throw std::runtime_error(m_failMessage.toStdString());
}

McpTask FakeMcpTaskBackend::upsert(McpTask task) {
    const auto it =
        std::find_if(tasks.begin(), tasks.end(), [&](const McpTask& t) { return t.id == task.id; });
    // A known id is replaced in place and keeps its position; a new one goes to the end.
    if (it == tasks.end())
        tasks.push_back(task);
    else
        *it = task;
    return task;
}

McpTask FakeMcpTaskBackend::pushScheduled(McpTask task) {
    // A task that already has a provider keeps it. Otherwise the link is stored by a second upsert
    // and is also in the returned copy.
    if (linkScheduledTo && !task.externalProvider) {
        task.externalProvider = linkScheduledTo;
        upsert(task);
    }
    return task;
}

QCoro::Task<std::optional<McpTask>> FakeMcpTaskBackend::getTaskById(QString id) {
    co_await storeRoundTrip();
    enter(QStringLiteral("getTaskById"));
    const McpTask* task = find(id);
    co_return task ? std::optional<McpTask>(*task) : std::nullopt;
}

QCoro::Task<std::vector<McpTask>> FakeMcpTaskBackend::getTasksInRange(DateTime start, DateTime end) {
    co_await storeRoundTrip();
    enter(QStringLiteral("getTasksInRange"));
    std::vector<McpTask> out;
    // Both comparisons are strict, so blocks that only touch the range are left out: a 9:00 to
    // 10:00 task is not in 10:00 to 11:00. hasTimeBlock comes first because the times are
    // dereferenced after it.
    for (const McpTask& t : tasks)
        if (t.hasTimeBlock() && *t.scheduledStart<end&& * t.scheduledEnd> start)
            out.push_back(t);
    co_return out;
}

QCoro::Task<std::vector<McpTask>> FakeMcpTaskBackend::getBacklog() {
    co_await storeRoundTrip();
    enter(QStringLiteral("getBacklog"));
    std::vector<McpTask> out;
    for (const McpTask& t : tasks)
        if (t.statusEnum() == TaskStatus::backlog)
            out.push_back(t);
    co_return out;
}

QCoro::Task<McpTask> FakeMcpTaskBackend::createTask(QString title, std::optional<QString> notes,
                                                    std::optional<int> estimatedDurationMinutes) {
    co_await storeRoundTrip();
    enter(QStringLiteral("createTask"));
    McpTask task;
    // Ids run task-1, task-2 and so on; upsert would replace a stored task that already has the
    // id.
    task.id = QStringLiteral("task-%1").arg(m_nextId++);
    task.title = title;
    task.notes = notes;
    task.estimatedDurationMinutes = estimatedDurationMinutes;
    task.status = QStringLiteral("backlog");
    co_return upsert(task);
}

QCoro::Task<McpTask> FakeMcpTaskBackend::scheduleTask(McpTask task, DateTime start, DateTime end) {
    co_await storeRoundTrip();
    enter(QStringLiteral("scheduleTask"));
    task.status = QStringLiteral("scheduled");
    task.scheduledStart = start;
    task.scheduledEnd = end;
    co_return pushScheduled(upsert(task));
}

QCoro::Task<McpTask> FakeMcpTaskBackend::scheduleTaskCopy(McpTask task, DateTime start, DateTime end,
                                                          QString id) {
    co_await storeRoundTrip();
    enter(QStringLiteral("scheduleTaskCopy"));
    // Starts from an empty task, so completion time and provider are not carried over from the
    // source, which stays unchanged in the store.
    McpTask copy;
    copy.id = id;
    copy.title = task.title;
    copy.notes = task.notes;
    copy.estimatedDurationMinutes = task.estimatedDurationMinutes;
    copy.categoryName = task.categoryName;
    copy.status = QStringLiteral("scheduled");
    copy.scheduledStart = start;
    copy.scheduledEnd = end;
    copy.sourceTaskId = task.id;
    co_return pushScheduled(upsert(copy));
}

QCoro::Task<McpTask> FakeMcpTaskBackend::completeTask(McpTask task) {
    co_await storeRoundTrip();
    enter(QStringLiteral("completeTask"));
    task.status = QStringLiteral("completed");
    task.completedAt = m_clock->now();
    co_return upsert(task);
}

// Takes the strings by value because the coroutine suspends before it uses them. The time block is
// left as it is, so even reopenToBacklog keeps the times that unscheduleTask clears.
QCoro::Task<McpTask> FakeMcpTaskBackend::reopenAs(McpTask task, QString operation, QString status) {
    co_await storeRoundTrip();
    enter(operation);
    task.status = status;
    task.completedAt.reset();
    co_return upsert(task);
}

QCoro::Task<McpTask> FakeMcpTaskBackend::reopenTask(McpTask task) {
    return reopenAs(std::move(task), QStringLiteral("reopenTask"), QStringLiteral("scheduled"));
}

QCoro::Task<McpTask> FakeMcpTaskBackend::reopenToBacklog(McpTask task) {
    return reopenAs(std::move(task), QStringLiteral("reopenToBacklog"), QStringLiteral("backlog"));
}

QCoro::Task<McpTask> FakeMcpTaskBackend::unscheduleTask(McpTask task) {
    co_await storeRoundTrip();
    enter(QStringLiteral("unscheduleTask"));
    task.status = QStringLiteral("backlog");
    task.scheduledStart.reset();
    task.scheduledEnd.reset();
    co_return upsert(task);
}

QCoro::Task<void> FakeMcpTaskBackend::deleteTask(McpTask task) {
    co_await storeRoundTrip();
    enter(QStringLiteral("deleteTask"));
    // An unknown id removes nothing and is no error.
    std::erase_if(tasks, [&](const McpTask& t) { return t.id == task.id; });
}
