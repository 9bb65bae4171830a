/*
 * Changes and reads tasks in the local store on behalf of the signed-in user. Most changes go
 * through `changeOwned`, which checks the user, loads the stored row, checks its owner and gives
 * it to a small function that edits and stores it, with or without a push to the integrations.
 * Queries either ask the repository for one owner's rows or filter the result with `ownedBy`.
 * Repository, integrations, user lookup and clock sit in one constant shared record that is handed
 * along to the coroutines.
 */
#include "services/tasks/task_service.h"

#include "utils/uuid.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

const QString kBacklog = QStringLiteral("backlog");
const QString kScheduled = QStringLiteral("scheduled");
const QString kCompleted = QStringLiteral("completed");

// The step of `snapToGrid` in microseconds: 900 seconds, a quarter of an hour.
constexpr std::int64_t kGridUs = 900LL * 1000000;

// Rounds towards minus infinity, where the C++ division rounds towards zero. For -1 and 900 the
// division gives 0, the remainder is not 0 and the signs differ, so the result is -1. `b` must not
// be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Works on its own copy and sets the status alone; times and time stamps stay as they were.
Task withStatus(Task task, const QString& status) {
    task.status = status;
    return task;
}

// Builds the task in memory with a fresh id; it is in no store until the caller upserts it. Both
// time stamps come from the same `now`, so a new task has equal ones.
Task newBacklogTask(QString title, std::optional<QString> notes, std::optional<qint64> estimate,
                    std::optional<QString> userId, const DateTime& now) {
    Task::Params params;
    params.id = Uuid::v4();
    params.userId = std::move(userId);
    params.title = std::move(title);
    params.notes = std::move(notes);
    params.status = kBacklog;
    params.estimatedDurationMinutes = estimate;
    params.createdAt = now;
    params.updatedAt = now;
    return Task(std::move(params));
}

Task taskFromCard(const ExternalTaskCard& card, std::optional<QString> userId, const DateTime& now) {
    Task task = newBacklogTask(card.title, card.description, std::nullopt, std::move(userId), now);
    // Provider and card id together are the key that `cardTask` searches for. Without both, a
    // second import of the card would not find this task and would create another.
    task.externalProvider = card.provider;
    task.externalEventId = card.id;
    return task;
}

// The tasks imported from the card (by any account): the first one of the user's is the card's task.
LocalQuery cardTask(const ExternalTaskCard& card) {
    return LocalQuery{.where = {{.field = QStringLiteral("externalProvider"), .value = card.provider},
                                {.field = QStringLiteral("externalEventId"), .value = card.id}}};
}

LocalQuery byId(const QString& id) {
    LocalQuery query = LocalQuery::whereEquals(QStringLiteral("id"), id);
    query.limit = 1;
    return query;
}

// The row the local store holds for `task`'s id; `task` itself when there is none.
QCoro::Task<Task> latest(std::shared_ptr<AppRepository> repository, Task task) {
    // A task without an id has no row to look up, so the caller's copy is the latest there is.
    if (!task.id)
        co_return task;
    const LocalQuery query = byId(*task.id);
    std::vector<Task> found = co_await repository->get<Task>(ReadPolicy::localOnly, query);
    if (found.empty())
        co_return task;
    co_return std::move(found.front());
}

// The tasks of the signed-in user and of nobody; none of another account. `userId` none: nobody is
// signed in and no task is shown.
std::vector<Task> ownedBy(std::vector<Task> tasks, const std::optional<QString>& userId) {
    if (!userId)
        return {};
    // The first test keeps tasks without an owner. For user A, rows of A, of nobody and of B leave
    // the first two.
    std::erase_if(tasks, [&](const Task& task) { return task.userId && task.userId != userId; });
    return tasks;
}

} // namespace

// The four parts share one record, so a coroutine that holds the pointer keeps all of them alive
// during its waits.
TaskService::TaskService(std::shared_ptr<AppRepository> repository, Integrations integrations,
                         CurrentUserId currentUserId, std::shared_ptr<Clock> clock)
    : m_shared(std::make_shared<const Shared>(Shared{std::move(repository), std::move(integrations),
                                                     std::move(currentUserId), std::move(clock)})) {}

// --- internals -------------------------------------------------------------------------

QString TaskService::requireUser(const SharedPtr& shared) {
    // A lookup function that was not given counts here as nobody being signed in.
    std::optional<QString> userId = shared->currentUserId ? shared->currentUserId() : std::nullopt;
    if (!userId)
        throw TaskAccessDenied("No user is signed in: tasks cannot be changed.");
    return *userId;
}

// A task without an owner passes for any signed-in user. The check does not make that user its
// owner.
void TaskService::requireOwned(const Task& task, const QString& userId) {
    if (task.userId && *task.userId != userId)
        throw TaskAccessDenied("Task \"" + task.id.value_or(QString()).toStdString() +
                               "\" belongs to another account.");
}

// Every change is made to the row the store holds when it starts, not to the copy the caller kept:
// the screens keep one while earlier changes of the same task are still under way, and writing it
// back whole would undo them. `change` sets only its own fields. Another account's row is refused
// before anything is written, whatever the caller's copy says.
template <class Change>
QCoro::Task<Task> TaskService::changeOwned(SharedPtr shared, Task task, Change change) {
    const QString userId = requireUser(shared);
    // This check looks at the caller's copy, the second one at the stored row, and either can
    // refuse. A copy that names another account is refused even when the stored row belongs to
    // nobody.
    requireOwned(task, userId);
    Task current = co_await latest(shared->repository, std::move(task));
    requireOwned(current, userId);
    // `change` is a parameter held in this coroutine's frame, so its captures outlive the wait for
    // the task it returns.
    co_return co_await change(std::move(shared), std::move(current));
}

// The row is stored before the first push. If a push throws, the change stays in the local store,
// the remaining integrations are not called and the exception reaches the caller.
QCoro::Task<Task> TaskService::storeAndPushScheduled(SharedPtr shared, Task task) {
    Task current = co_await shared->repository->upsert(std::move(task));
    // A chain: each integration gets the task that the one before it returned, and the last result
    // is the caller's. Without integrations that is the stored row.
    for (const auto& integration : shared->integrations)
        current = co_await integration->pushScheduledTask(std::move(current));
    co_return current;
}

// The same order and the same behaviour on failure as `storeAndPushScheduled`, but through the
// integrations' call for a task that is no longer scheduled.
QCoro::Task<Task> TaskService::storeAndPushUnscheduled(SharedPtr shared, Task task) {
    Task current = co_await shared->repository->upsert(std::move(task));
    for (const auto& integration : shared->integrations)
        current = co_await integration->pushUnscheduledTask(std::move(current));
    co_return current;
}

namespace {
// Lets a change function that writes nothing return the same type as those that store.
QCoro::Task<Task> unchanged(Task task) {
    co_return task;
}

// For changes that stay between the caller and the repository: no integration is called.
QCoro::Task<Task> storeOnly(std::shared_ptr<AppRepository> repository, Task task) {
    co_return co_await repository->upsert(std::move(task));
}
} // namespace

QCoro::Task<Task> TaskService::scheduleCopy(SharedPtr shared, Task task, DateTime start, DateTime end,
                                            QString id) {
    const QString userId = requireUser(shared);
    requireOwned(task, userId);
    // The stored row serves only the owner check here. The copy takes its fields from the `task`
    // that was passed in, and the source row itself is not written.
    requireOwned(co_await latest(shared->repository, task), userId);
    // The new row is the signed-in user's, also when its source belongs to nobody.
    Task copy = withScheduledCopy(task, start, end, id, shared->clock->now());
    copy.userId = userId;
    co_return co_await storeAndPushScheduled(shared, std::move(copy));
}

// Finds or creates the user's task for a card; the flag in the result is true only when a new row
// was stored. A row imported by another account does not count, because `ownedBy` drops it, but a
// row of nobody does.
QCoro::Task<std::pair<Task, bool>> TaskService::importCard(SharedPtr shared, ExternalTaskCard card) {
    const QString userId = requireUser(shared);
    const LocalQuery query = cardTask(card);
    std::vector<Task> tasks =
        ownedBy(co_await shared->repository->get<Task>(ReadPolicy::localOnly, query), userId);
    if (!tasks.empty()) {
        std::pair<Task, bool> found(std::move(tasks.front()), false);
        co_return found;
    }
    Task task = taskFromCard(card, userId, shared->clock->now());
    // Upserted directly, so an import by itself pushes nothing to the integrations.
    Task stored = co_await shared->repository->upsert(std::move(task));
    std::pair<Task, bool> imported(std::move(stored), true);
    co_return imported;
}

// --- changes ---------------------------------------------------------------------------

QCoro::Task<Task> TaskService::createTask(QString title, std::optional<QString> notes,
                                          std::optional<qint64> estimatedDurationMinutes) {
    const SharedPtr shared = m_shared;
    // Comes before the task is built, so while signed out nothing is stored and the awaiting
    // caller gets `TaskAccessDenied`.
    const QString userId = requireUser(shared);
    co_return co_await storeOnly(shared->repository,
                                 newBacklogTask(std::move(title), std::move(notes), estimatedDurationMinutes,
                                                userId, shared->clock->now()));
}

QCoro::Task<Task> TaskService::scheduleTask(Task task, DateTime start, DateTime end) {
    // The times are captured by value because the lambda runs after the read of the stored row,
    // when this function may have returned.
    return changeOwned(m_shared, std::move(task), [start, end](SharedPtr shared, Task current) {
        return storeAndPushScheduled(std::move(shared), withSchedule(current, start, end));
    });
}

QCoro::Task<Task> TaskService::scheduleTaskCopy(Task task, DateTime start, DateTime end, QString id) {
    return scheduleCopy(m_shared, std::move(task), start, end, std::move(id));
}

QCoro::Task<Task> TaskService::unscheduleTask(Task task) {
    return changeOwned(m_shared, std::move(task), [](SharedPtr shared, Task current) {
        // The status and both times change together: `setPlannedDuration` accepts a backlog task
        // only when it has neither start nor end.
        current.status = kBacklog;
        current.scheduledStart.reset();
        current.scheduledEnd.reset();
        return storeAndPushUnscheduled(std::move(shared), std::move(current));
    });
}

QCoro::Task<Task> TaskService::completeTask(Task task) {
    return changeOwned(m_shared, std::move(task), [](SharedPtr shared, Task current) {
        // The scheduled times stay in the row, so `reopenTask` can return the task to its old
        // place by status alone.
        current.status = kCompleted;
        current.completedAt = shared->clock->now();
        return storeOnly(shared->repository, std::move(current));
    });
}

QCoro::Task<Task> TaskService::reopenTask(Task task) {
    return changeOwned(m_shared, std::move(task), [](SharedPtr shared, Task current) {
        current.status = kScheduled;
        current.completedAt.reset();
        return storeOnly(shared->repository, std::move(current));
    });
}

QCoro::Task<Task> TaskService::renameTask(Task task, QString title) {
    return changeOwned(m_shared, std::move(task), [title](SharedPtr shared, Task current) {
        current.title = title;
        // The push happens whatever the status, so `pushScheduledTask` can also receive a backlog
        // task without times.
        return storeAndPushScheduled(std::move(shared), std::move(current));
    });
}

QCoro::Task<Task> TaskService::updateCategory(Task task, std::shared_ptr<const Category> category) {
    return changeOwned(m_shared, std::move(task), [category](SharedPtr shared, Task current) {
        // Id and object are set together so that they cannot disagree; a null category clears
        // both.
        current.categoryId = category ? category->id : std::nullopt;
        current.category = category;
        return storeOnly(shared->repository, std::move(current));
    });
}

// A scheduled task keeps its start and gets a new end, so 60 minutes from 9:00 end at 10:00, and
// the integrations are told. A backlog task without times gets a new estimate, which is only
// stored. In other cases, such as a completed task, the stored row comes back and nothing is
// written.
QCoro::Task<Task> TaskService::setPlannedDuration(Task task, qint64 minutes) {
    // Which length changes depends on the task's status as stored now.
    return changeOwned(m_shared, std::move(task), [minutes](SharedPtr shared, Task current) {
        const TaskStatus status = current.statusEnum();
        if (status == TaskStatus::scheduled && current.scheduledStart && current.scheduledEnd) {
            const DateTime start = *current.scheduledStart;
            return storeAndPushScheduled(std::move(shared),
                                         withSchedule(current, start, start.addMinutes(minutes)));
        }
        if (status == TaskStatus::backlog && !current.scheduledStart && !current.scheduledEnd) {
            current.estimatedDurationMinutes = minutes;
            current.updatedAt = shared->clock->now();
            return storeOnly(shared->repository, std::move(current));
        }
        return unchanged(std::move(current));
    });
}

QCoro::Task<Task> TaskService::updateTask(Task task) {
    // Stored as given, but neither over another account's row nor as another account's task.
    return changeOwned(m_shared, task, [task](SharedPtr shared, Task) mutable {
        // The row that `changeOwned` loaded has served the owner check and is otherwise ignored.
        // Since the caller's copy is written whole, it replaces fields that changed in the store
        // after that copy was taken; the narrower methods avoid this.
        return storeOnly(shared->repository, std::move(task));
    });
}

QCoro::Task<void> TaskService::deleteTask(Task given) {
    // The integrations need the link as stored now, which a write under way may just have set.
    Task task = co_await changeOwned(m_shared, std::move(given), [](SharedPtr, Task current) {
        // `changeOwned` is used only for its checks and its fresh read; this step writes nothing.
        return unchanged(std::move(current));
    });
    const SharedPtr shared = m_shared;
    // The integrations come before the local removal: if one throws, the row and its external link
    // are still there for another attempt.
    for (const auto& integration : shared->integrations)
        co_await integration->pushDeletedTask(task);
    co_await shared->repository->remove(std::move(task));
}

QCoro::Task<std::vector<Task>> TaskService::revertStaleScheduledTasks() {
    const SharedPtr shared = m_shared;
    const DateTime today = shared->clock->now().toLocal().startOfDay();
    // Only the signed-in user's tasks (and nobody's): nothing while signed out.
    const std::optional<QString> userId = shared->currentUserId();
    if (!userId)
        co_return std::vector<Task>();
    const std::vector<Task> tasks =
        co_await shared->repository->localTasksWithStatus(TaskStatus::scheduled, RecordOwner::user(userId));
    // Used twice, to pick the candidates and again on each row as it is at the time of the change,
    // which is why it tests the status although the query already did. A task that ended yesterday
    // at 23:00 is stale; one that ended today at 8:00, or exactly at midnight, is not.
    const auto stale = [today](const Task& task) {
        return task.statusEnum() == TaskStatus::scheduled && task.scheduledEnd && *task.scheduledEnd < today;
    };
    std::vector<Task> candidates;
    for (const Task& task : tasks)
        if (stale(task))
            candidates.push_back(task);
    // All in one transaction off the window's thread (a start after a long absence finds hundreds), each
    // from the row as it is then: an edit made since the read above stays, and only the status changes.
    std::function<std::optional<Task>(const Task&)> revert = [stale](const Task& current) -> std::optional<Task> {
        // A row that was completed or moved to a later day in the meantime gives no new version.
        if (!stale(current))
            return std::nullopt;
        return withStatus(current, kBacklog);
    };
    co_return co_await shared->repository->changeAllOwing(*userId, std::move(candidates), std::move(revert));
}

QCoro::Task<std::optional<Task>> TaskService::importExternalCard(ExternalTaskCard card) {
    const SharedPtr shared = m_shared;
    std::pair<Task, bool> imported = co_await importCard(shared, std::move(card));
    // The empty result tells the caller that the card already had a task; it is not a failure.
    if (!imported.second)
        co_return std::nullopt;
    std::optional<Task> task(std::move(imported.first));
    co_return task;
}

QCoro::Task<Task> TaskService::importAndScheduleExternalCard(ExternalTaskCard card, QString id,
                                                             DateTime start, DateTime end) {
    const SharedPtr shared = m_shared;
    // A card imported before is scheduled from its existing task.
    std::pair<Task, bool> imported = co_await importCard(shared, std::move(card));
    // This leaves two rows for a new card: the imported task and a scheduled copy that has the
    // given `id` and names the first as its source. If the second step fails, the import remains.
    co_return co_await scheduleCopy(shared, std::move(imported.first), start, end, std::move(id));
}

// --- queries ---------------------------------------------------------------------------
// Each reads the signed-in user's tasks and nobody's; nothing while nobody is signed in.

QCoro::Task<std::vector<Task>> TaskService::getTasksInRange(DateTime start, DateTime end) {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    if (!userId)
        co_return std::vector<Task>();
    co_return co_await shared->repository->localTasksOverlapping(start, end, RecordOwner::user(userId));
}

QCoro::Task<std::vector<Task>> TaskService::getBacklog() {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    if (!userId)
        co_return std::vector<Task>();
    co_return co_await shared->repository->localTasksWithStatus(TaskStatus::backlog, RecordOwner::user(userId));
}

QCoro::Task<std::vector<Task>> TaskService::getCompleted() {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    if (!userId)
        co_return std::vector<Task>();
    co_return newestCompletedFirst(
        co_await shared->repository->localTasksWithStatus(TaskStatus::completed, RecordOwner::user(userId)));
}

std::vector<Task> TaskService::newestCompletedFirst(std::vector<Task> completed) {
    const auto completedAt = [](const Task& task) {
        // A completed task without a completion time counts as completed at the epoch and so goes
        // behind those with a later time. The stable sort keeps equal times in the order they
        // came.
        return task.completedAt.value_or(DateTime::fromMicrosecondsSinceEpoch(0, true));
    };
    std::stable_sort(completed.begin(), completed.end(),
                     [&](const Task& a, const Task& b) { return completedAt(a) > completedAt(b); });
    return completed;
}

QCoro::Task<std::optional<Task>> TaskService::getTaskById(QString id) {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    std::vector<Task> found =
        ownedBy(co_await shared->repository->get<Task>(ReadPolicy::localOnly, byId(id)), userId);
    // A task of another account gives the same answer as an unknown id, since `ownedBy` has
    // removed it.
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

QCoro::Task<std::map<QString, int>> TaskService::scheduledCopyCounts() {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    const LocalQuery copies{.where = {{.field = QStringLiteral("sourceTaskId"),
                                       .compare = LocalQuery::Compare::notEquals,
                                       .value = SqlValue{}}}};
    const std::vector<Task> tasks =
        ownedBy(co_await shared->repository->get<Task>(ReadPolicy::localOnly, copies), userId);
    // Keyed by the source's id. Three copies of task A and one of task B give 3 and 1; a task
    // without copies is absent, not 0.
    std::map<QString, int> counts;
    for (const Task& task : tasks)
        if (task.sourceTaskId)
            ++counts[*task.sourceTaskId];
    co_return counts;
}

QCoro::Task<std::set<QString>> TaskService::getImportedExternalIds(QString provider) {
    const SharedPtr shared = m_shared;
    const std::optional<QString> userId = shared->currentUserId();
    const LocalQuery fromProvider = LocalQuery::whereEquals(QStringLiteral("externalProvider"), provider);
    const std::vector<Task> tasks =
        ownedBy(co_await shared->repository->get<Task>(ReadPolicy::localOnly, fromProvider), userId);
    // A set, so a card that stands in several rows is reported once.
    std::set<QString> ids;
    for (const Task& task : tasks)
        if (task.externalProvider == provider && task.externalEventId)
            ids.insert(*task.externalEventId);
    co_return ids;
}

// --- pure helpers ----------------------------------------------------------------------

Task TaskService::withSchedule(const Task& task, const DateTime& start, const DateTime& end) {
    // The id stays the same, so storing the result updates the existing row, whereas
    // `withScheduledCopy` makes a separate one.
    Task copy = withStatus(task, kScheduled);
    copy.scheduledStart = start;
    copy.scheduledEnd = end;
    return copy;
}

Task TaskService::withScheduledCopy(const Task& task, const DateTime& start, const DateTime& end,
                                    const QString& id, const DateTime& now) {
    // Built from fresh parameters, not by copying the task, so the external provider and id stay
    // unset. `cardTask` therefore does not take the new copy for the source card's task.
    Task::Params params;
    params.id = id;
    params.userId = task.userId;
    params.title = task.title;
    params.notes = task.notes;
    params.status = kScheduled;
    params.scheduledStart = start;
    params.scheduledEnd = end;
    params.estimatedDurationMinutes = task.estimatedDurationMinutes;
    params.category = task.category;
    params.categoryId = task.categoryId;
    // A snapshot of the source as it is now; later changes to the source do not show in it.
    params.sourceTask = std::make_shared<const Task>(task);
    params.sourceTaskId = task.id;
    params.createdAt = now;
    params.updatedAt = now;
    return Task(std::move(params));
}

// The id prefix alone decides; a task without an id is not a chip.
bool TaskService::isExternalCardChip(const Task& task) {
    return task.id && task.id->startsWith(kExternalCardChipPrefix);
}

ExternalTaskCard TaskService::cardFromChip(const Task& task) {
    // Both values are required because `importCard` looks a card up by them.
    if (!task.externalEventId || !task.externalProvider)
        throw std::invalid_argument("A task chip needs its external provider and id");
    ExternalTaskCard card;
    card.id = *task.externalEventId;
    card.provider = *task.externalProvider;
    card.title = task.title;
    card.description = task.notes;
    return card;
}

// Rounds down to the quarter hour, counted from local midnight. For 10:22, 622 minutes have
// passed, which hold 41 whole steps or 615 minutes, so the result is 10:15. A time already on the
// grid stays.
DateTime TaskService::snapToGrid(const DateTime& time) {
    const DateTime midnight = time.localMidnight();
    const std::int64_t elapsed = midnight.microsecondsTo(time);
    return midnight.addMicroseconds(floorDiv(elapsed, kGridUs) * kGridUs);
}

// One pass keeps two candidates: the running task that started last, and the task whose start is
// closest to `now` in either direction. A running task wins whatever the distances. The result is
// empty only when no task has both times.
std::optional<Task> TaskService::nearestTask(const std::vector<Task>& tasks, const DateTime& now) {
    const Task* running = nullptr;
    const Task* nearest = nullptr;
    std::int64_t nearestDistance = 0;
    for (const Task& task : tasks) {
        if (!task.scheduledStart || !task.scheduledEnd)
            continue;
        // The end is exclusive, so a task ending exactly at `now` is not running. At 10:30, both
        // 9:00–12:00 and 10:00–11:00 run and the second is chosen for its later start.
        if (*task.scheduledStart <= now && *task.scheduledEnd > now &&
            (!running || *task.scheduledStart > *running->scheduledStart))
            running = &task;
        const std::int64_t distance = std::abs(task.scheduledStart->microsecondsTo(now));
        // Strictly less, so the earlier entry in the list wins a tie: at 10:00, starts at 9:30 and
        // 10:30 are both 30 minutes away.
        if (!nearest || distance < nearestDistance) {
            nearest = &task;
            nearestDistance = distance;
        }
    }
    if (running)
        return *running;
    if (nearest)
        return *nearest;
    return std::nullopt;
}
