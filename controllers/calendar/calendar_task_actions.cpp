/*
 * Turns each change made on the calendar into one write of the task service, followed by a
 * refresh. The actions share one pattern: take the service and the refresh callback, work out any
 * times, start the write, then hand it to a common helper that awaits it, refreshes and passes a
 * failure on. Drops first choose between importing a card, scheduling a copy and moving the task
 * itself. Values needed from a task are read before the task is moved into the service call.
 */
#include "controllers/calendar/calendar_task_actions.h"

#include "controllers/write_failure.h"
#include "utils/argument_error.h"

#include <utility>

CalendarTaskActions::CalendarTaskActions(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

qint64 CalendarTaskActions::moveLengthMinutes(const Task& task) {
    // Both times win over the estimate: a task from 9:00 to 9:50 moves as 50 minutes even when its
    // estimate says 30.
    if (task.scheduledStart && task.scheduledEnd)
        return task.scheduledStart->secondsTo(*task.scheduledEnd) / 60;
    return task.estimatedDurationMinutes.value_or(30);
}

// Looks at the estimate alone, so a copy of a task that already has times does not take over their
// length.
qint64 CalendarTaskActions::copyLengthMinutes(const Task& task) {
    return task.estimatedDurationMinutes.value_or(30);
}

std::pair<int, int> CalendarTaskActions::pickerInitialTime(const Task& task) {
    if (!task.scheduledStart)
        return {9, 0};
    return {task.scheduledStart->hour(), task.scheduledStart->minute()};
}

namespace {

// Refreshes whether the write succeeded or not: a write that fails after the local store took it
// (the backend or a sync service refused it) has still changed what the screens must show. The
// failure then goes on to the caller.
// A change that could not be stored here is said on screen, with why (the cloud's refusals are not:
// the change is kept and goes out later).
template <class T>
QCoro::Task<void> refreshAfter(QCoro::Task<T> write, std::function<void()> refresh,
                               std::function<void(const QString& reason)> reportFailure) {
    // Holds the failure so that one refresh call serves both outcomes; it stays null when the
    // write succeeds.
    std::exception_ptr failure;
    try {
        // The write's result is dropped, since the screens read the stored state again after the
        // refresh. Write and callbacks are owned by this coroutine's frame, so they outlive a
        // suspension.
        co_await storeOrSay(std::move(write), std::move(reportFailure));
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before the rethrow, or a failed write would leave the screens showing the old
    // state.
    refresh();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// Each coroutine copies the service and the refresh into its frame before its first await.

std::function<void(const QString&)> CalendarTaskActions::failureReport(WriteKind kind) const {
    // An empty function tells the helper that there is no reporter. Wrapping the empty one instead
    // would give a callable that throws std::bad_function_call when used.
    if (!m_deps.reportFailure)
        return {};
    // Captures a copy of the reporter rather than this object, so the callback still works after
    // the actions object is gone.
    return [report = m_deps.reportFailure, kind](const QString& reason) { report(kind, reason); };
}

QCoro::Task<void> CalendarTaskActions::unschedule(Task task) {
    // The shared pointer keeps the service alive while the write is suspended; the member is not
    // read again after the await.
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->unscheduleTask(std::move(task));
    // The failure report is built while the arguments are evaluated, before this coroutine can
    // suspend, so it is the last use of the object's members.
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::scheduleWithDuration(Task task, DateTime start) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    // The length has to be read before the next line moves the task away. A task from 9:00 to
    // 10:30 dropped at 14:00 ends at 15:30.
    const DateTime end = start.addMinutes(moveLengthMinutes(task));
    QCoro::Task<Task> write = service->scheduleTask(std::move(task), start, end);
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::scheduleCopyWithDuration(Task task, QString newId, DateTime start) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    // A task without an estimate gets a 30-minute copy, even if its own times span two hours.
    const DateTime end = start.addMinutes(copyLengthMinutes(task));
    QCoro::Task<Task> write = service->scheduleTaskCopy(std::move(task), start, end, std::move(newId));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::importAndScheduleCard(Task chip, QString newId, DateTime start) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    // CalendarScreenData::cardChip sets no estimate, so a chip made there is scheduled for 30
    // minutes.
    const DateTime end = start.addMinutes(copyLengthMinutes(chip));
    // The service imports a card, not a task, so the chip is turned back into one first.
    ExternalTaskCard card = TaskService::cardFromChip(chip);
    QCoro::Task<Task> write =
        service->importAndScheduleExternalCard(std::move(card), std::move(newId), start, end);
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::scheduleAsCopyAt(Task task, QString newId, DateTime dropTime) {
    // Snapped before the branch, so both kinds of drop land on the grid: 9:22 becomes 9:15.
    const DateTime start = TaskService::snapToGrid(dropTime);
    if (TaskService::isExternalCardChip(task))
        co_await importAndScheduleCard(std::move(task), std::move(newId), start);
    else
        co_await scheduleCopyWithDuration(std::move(task), std::move(newId), start);
}

QCoro::Task<void> CalendarTaskActions::scheduleOnDayAt(Task task, DateTime day, int hour, int minute,
                                                       QString newId) {
    // Only the date of the day is used, and the picked minute is kept without snapping to the
    // grid: 9:07 stays 9:07.
    const DateTime start = DateTime::local(day.year(), day.month(), day.day(), hour, minute);
    // Must be tested before the status: chips carry the backlog status too, and would otherwise be
    // copied as tasks instead of imported.
    if (TaskService::isExternalCardChip(task))
        co_await importAndScheduleCard(std::move(task), std::move(newId), start);
    else if (task.statusEnum() == TaskStatus::backlog)
        co_await scheduleCopyWithDuration(std::move(task), std::move(newId), start);
    else
        co_await scheduleWithDuration(std::move(task), start);
}

// Takes the start as given, without snapping, and keeps the task's length through the shared move.
QCoro::Task<void> CalendarTaskActions::rescheduleTo(Task task, DateTime start) {
    co_await scheduleWithDuration(std::move(task), start);
}

QCoro::Task<void> CalendarTaskActions::resizeTo(Task task, DateTime end) {
    // The grid offers resizing only on tasks with a start.
    if (!task.scheduledStart)
        throw ArgumentError(QStringLiteral("task"),
                            QStringLiteral("A task without a start cannot be resized"),
                            task.id.value_or(QString()));
    // Reached only with a start: the error above is thrown before any write, so that case brings
    // no refresh and surfaces when the caller awaits the action.
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    // Copied out first, because the task is moved into the call that also needs its start.
    const DateTime start = *task.scheduledStart;
    QCoro::Task<Task> write = service->scheduleTask(std::move(task), start, end);
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

// Both times come from the caller, so neither the old length nor the estimate plays a part.
QCoro::Task<void> CalendarTaskActions::rescheduleTask(Task task, DateTime start, DateTime end) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->scheduleTask(std::move(task), start, end);
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

// The title is passed on as given; unlike for a new task, no trimming happens here.
QCoro::Task<void> CalendarTaskActions::renameTask(Task task, QString title) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->renameTask(std::move(task), std::move(title));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::complete(Task task) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->completeTask(std::move(task));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::reopen(Task task) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->reopenTask(std::move(task));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

// A null category stands for the "none" entry that TaskDetails::categoryChoices puts first.
QCoro::Task<void> CalendarTaskActions::changeCategory(Task task, std::shared_ptr<const Category> category) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->updateCategory(std::move(task), std::move(category));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

// Takes minutes, the unit of TaskDetails::plannedChoices, not the seconds that plannedSeconds
// returns.
QCoro::Task<void> CalendarTaskActions::changePlanned(Task task, qint64 minutes) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->setPlannedDuration(std::move(task), minutes);
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<void> CalendarTaskActions::deleteTask(Task task) {
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    // This write yields no task, unlike the others, which is why the shared helper is a template
    // over the result type.
    QCoro::Task<void> write = service->deleteTask(std::move(task));
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::change));
}

QCoro::Task<bool> CalendarTaskActions::submitNewTask(QString text) {
    QString title = text.trimmed();
    // Leaves before the service is asked for, so blank text causes neither a write nor a refresh.
    if (title.isEmpty())
        co_return false;
    std::shared_ptr<TaskService> service = m_deps.taskService();
    std::function<void()> refresh = m_deps.triggerRefresh;
    QCoro::Task<Task> write = service->createTask(std::move(title));
    // The one action that reports as an addition, so the reporter can tell a task that was not
    // created from a change that was not kept.
    co_await refreshAfter(std::move(write), std::move(refresh), failureReport(WriteKind::add));
    // Reached only after a successful write, since the helper rethrows. False therefore means
    // blank text, and a failure arrives as an exception.
    co_return true;
}
