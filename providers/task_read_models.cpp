#include "providers/task_read_models.h"

#include "providers/activity_days.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"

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

FutureProvider<std::map<QString, int>> taskCopyCountsProvider{
    [](Ref& ref) { return watchTasks(ref).service->scheduledCopyCounts(); },
    {.name = QStringLiteral("taskCopyCountsProvider")}};

FutureProvider<std::vector<Task>> completedTasksProvider{
    [](Ref& ref) {
        const Tasks tasks = watchTasks(ref);
        return ownTasks(tasks.service, tasks.userId, tasks.service->getCompleted());
    },
    {.name = QStringLiteral("completedTasksProvider")}};

FutureProvider<std::vector<Task>> backlogTasksProvider{
    [](Ref& ref) {
        const Tasks tasks = watchTasks(ref);
        return ownTasks(tasks.service, tasks.userId, tasks.service->getBacklog());
    },
    {.name = QStringLiteral("backlogTasksProvider")}};
