#include "providers/task_read_models.h"

#include "providers/activity_days.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/worker_providers.h"
#include "services/repository/app_repository.h"

namespace {

struct Tasks {
    std::shared_ptr<TaskService> service;
    std::optional<QString> userId;
};

Tasks watchTasks(Ref& ref) {
    ref.watch(dashboardRefreshProvider);
    Tasks tasks;
    tasks.service = ref.watch(taskServiceProvider);
    tasks.userId = signedInUserId(*ref.watch(supabaseServiceProvider));
    return tasks;
}

// `service` stays alive while its read runs.
QCoro::Task<std::vector<Task>> ownTasks(std::shared_ptr<TaskService> service, std::optional<QString> userId,
                                        QCoro::Task<std::vector<Task>> read) {
    std::vector<Task> tasks = co_await std::move(read);
    co_return ActivityDays::ownedBy(std::move(tasks), userId);
}

QCoro::Task<std::vector<Task>> inRange(Tasks tasks, DateTime start, DateTime end) {
    return ownTasks(tasks.service, tasks.userId, tasks.service->getTasksInRange(start, end));
}

// As the task service reads them (`read` over a store of the records), on the worker's own connection; the
// worker stays alive meanwhile.
QCoro::Task<std::vector<Task>> onWorker(std::shared_ptr<SqliteReadWorker> worker, QString userId,
                                        std::function<std::vector<Task>(LocalStore&, const RecordOwner&)> read) {
    // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice.
    std::function<std::vector<Task>(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [userId, read = std::move(read)](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            LocalStore store(db);
            return read(store, RecordOwner::user(userId));
        };
    // A batch of its own: the reports' next sums do not cancel it.
    std::vector<Task> tasks = co_await worker->run<std::vector<Task>>(worker->batchOfItsOwn(), std::move(job));
    co_return ActivityDays::ownedBy(std::move(tasks), userId);
}

QCoro::Task<std::vector<Task>> inRangeOnWorker(std::shared_ptr<SqliteReadWorker> worker, QString userId,
                                               DateTime start, DateTime end) {
    return onWorker(std::move(worker), std::move(userId), [start, end](LocalStore& store, const RecordOwner& owner) {
        return AppRepository::tasksOverlapping(store, start, end, owner);
    });
}

QCoro::Task<std::map<QString, int>> countCopies(QCoro::Task<std::vector<Task>> read) {
    const std::vector<Task> copies = co_await std::move(read);
    std::map<QString, int> counts;
    for (const Task& task : copies)
        if (task.sourceTaskId)
            ++counts[*task.sourceTaskId];
    co_return counts;
}

// The tasks of a status on the read worker, as the task service reads them on the window's thread; the
// service reads them while there is no worker (a store in memory) or nobody is signed in.
QCoro::Task<std::vector<Task>> withStatus(Ref& ref, TaskStatus status) {
    const Tasks tasks = watchTasks(ref);
    const std::shared_ptr<SqliteReadWorker> worker = ref.watch(localTotalsWorkerProvider);
    const bool completed = status == TaskStatus::completed;
    if (!worker || !tasks.userId)
        return ownTasks(tasks.service, tasks.userId,
                        completed ? tasks.service->getCompleted() : tasks.service->getBacklog());
    // Completed tasks come latest completion first, as the task service gives them: sorted on the
    // worker, a long history's sort would hold the window.
    return onWorker(worker, *tasks.userId, [status, completed](LocalStore& store, const RecordOwner& owner) {
        std::vector<Task> found = AppRepository::tasksWithStatus(store, status, owner);
        return completed ? TaskService::newestCompletedFirst(std::move(found)) : found;
    });
}

// How many scheduled copies each task has, the copies read as the task service reads them but on the read
// worker: there is one for every time a task was put on the calendar, a year of them takes the event loop
// tens of milliseconds. The service counts them while there is no worker or nobody is signed in.
QCoro::Task<std::map<QString, int>> copyCounts(Ref& ref) {
    const Tasks tasks = watchTasks(ref);
    const std::shared_ptr<SqliteReadWorker> worker = ref.watch(localTotalsWorkerProvider);
    if (!worker || !tasks.userId)
        return tasks.service->scheduledCopyCounts();
    return countCopies(onWorker(worker, *tasks.userId, [](LocalStore& store, const RecordOwner&) {
        return store.get<Task>(LocalQuery{.where = {{.field = QStringLiteral("sourceTaskId"),
                                                     .compare = LocalQuery::Compare::notEquals,
                                                     .value = SqlValue{}}}});
    }));
}

} // namespace

ProviderFamily<FutureProvider<std::vector<Task>>, DateTime> tasksForDayProvider{
    [](Ref& ref, const DateTime& day) {
        // To the next local midnight: a day the clock changes on lasts 23 or 25 hours.
        const DateTime midnight = day.toLocal().startOfDay();
        return inRange(watchTasks(ref), midnight, midnight.addDays(1));
    },
    {.name = QStringLiteral("tasksForDayProvider")}};

ProviderFamily<FutureProvider<std::vector<Task>>, DateTimeRange> tasksForRangeProvider{
    [](Ref& ref, const DateTimeRange& range) { return inRange(watchTasks(ref), range.first, range.second); },
    {.name = QStringLiteral("tasksForRangeProvider")}};

ProviderFamily<FutureProvider<std::vector<Task>>, DateTimeRange> tasksForRangeOffThreadProvider{
    [](Ref& ref, const DateTimeRange& range) {
        const Tasks tasks = watchTasks(ref);
        const std::shared_ptr<SqliteReadWorker> worker = ref.watch(localTotalsWorkerProvider);
        // Signed out the service reads nothing, at once.
        if (!worker || !tasks.userId)
            return inRange(tasks, range.first, range.second);
        return inRangeOnWorker(worker, *tasks.userId, range.first, range.second);
    },
    {.name = QStringLiteral("tasksForRangeOffThreadProvider")}};

FutureProvider<std::map<QString, int>> taskCopyCountsProvider{
    [](Ref& ref) { return copyCounts(ref); },
    {.name = QStringLiteral("taskCopyCountsProvider")}};

FutureProvider<std::vector<Task>> completedTasksProvider{
    [](Ref& ref) { return withStatus(ref, TaskStatus::completed); },
    {.name = QStringLiteral("completedTasksProvider")}};

FutureProvider<std::vector<Task>> backlogTasksProvider{
    [](Ref& ref) { return withStatus(ref, TaskStatus::backlog); },
    {.name = QStringLiteral("backlogTasksProvider")}};
