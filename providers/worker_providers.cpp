#include "providers/worker_providers.h"

#include "platform/async/fire_and_forget.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"

#include <chrono>

namespace {

template <class Service>
Provider<std::shared_ptr<TaskSyncCoordinator>>::Build coordinator(const Provider<std::shared_ptr<Service>>& syncService) {
    return [&syncService](Ref& ref) {
        std::shared_ptr<TaskSyncIntegration> integration = ref.watch(syncService);
        auto coordinator = std::make_shared<TaskSyncCoordinator>(
            std::move(integration),
            [ref]() mutable {
                if (ref.mounted())
                    ref.read(dashboardRefreshProvider.notifier())->triggerRefresh();
            },
            ref.watch(timerFactoryProvider));
        coordinator->start();
        ref.onDispose([coordinator] { coordinator->stop(); });
        return coordinator;
    };
}

ProviderOptions worker(const char* name) { return {.name = QString::fromLatin1(name), .eager = true}; }

// Yesterday's sessions alone, picked by their own wall-clock fields as the reporter picks them: the whole
// history read on the window's thread would hold it for a second.
QCoro::Task<std::vector<AppSession>> yesterdaysSessions(std::shared_ptr<AppRepository> repository,
                                                        std::shared_ptr<Clock> clock) {
    const DateTime today = clock->now().toLocal().startOfDay();
    co_return co_await repository->localSessionsStartingBetween(today.addDays(-1), today, RecordOwner::anyone());
}

} // namespace

Provider<std::shared_ptr<TaskSyncCoordinator>> googleCalendarSyncCoordinatorProvider{
    coordinator(googleCalendarSyncServiceProvider), worker("googleCalendarSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> outlookCalendarSyncCoordinatorProvider{
    coordinator(outlookCalendarSyncServiceProvider), worker("outlookCalendarSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> appleCalendarSyncCoordinatorProvider{
    coordinator(appleCalendarSyncServiceProvider), worker("appleCalendarSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> todoistSyncCoordinatorProvider{
    coordinator(todoistSyncServiceProvider), worker("todoistSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> trelloSyncCoordinatorProvider{
    coordinator(trelloSyncServiceProvider), worker("trelloSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> githubSyncCoordinatorProvider{
    coordinator(githubSyncServiceProvider), worker("githubSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> asanaSyncCoordinatorProvider{
    coordinator(asanaSyncServiceProvider), worker("asanaSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> jiraSyncCoordinatorProvider{
    coordinator(jiraSyncServiceProvider), worker("jiraSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> linearSyncCoordinatorProvider{
    coordinator(linearSyncServiceProvider), worker("linearSyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> mondaySyncCoordinatorProvider{
    coordinator(mondaySyncServiceProvider), worker("mondaySyncCoordinatorProvider")};
Provider<std::shared_ptr<TaskSyncCoordinator>> notionSyncCoordinatorProvider{
    coordinator(notionSyncServiceProvider), worker("notionSyncCoordinatorProvider")};

const std::vector<const Provider<std::shared_ptr<TaskSyncCoordinator>>*>& syncCoordinatorProviders() {
    static const std::vector<const Provider<std::shared_ptr<TaskSyncCoordinator>>*> all = [] {
        std::vector<const Provider<std::shared_ptr<TaskSyncCoordinator>>*> list;
        for (auto* p : {&googleCalendarSyncCoordinatorProvider, &outlookCalendarSyncCoordinatorProvider,
                        &appleCalendarSyncCoordinatorProvider, &todoistSyncCoordinatorProvider,
                        &trelloSyncCoordinatorProvider, &githubSyncCoordinatorProvider, &asanaSyncCoordinatorProvider,
                        &jiraSyncCoordinatorProvider, &linearSyncCoordinatorProvider, &mondaySyncCoordinatorProvider,
                        &notionSyncCoordinatorProvider})
            list.push_back(p);
        return list;
    }();
    return all;
}

Provider<std::shared_ptr<DailyUsageReporter>> dailyUsageReporterProvider{
    [](Ref& ref) {
        auto repository = ref.watch(appRepositoryProvider);
        auto preferences = ref.watch(sharedPreferencesProvider);
        auto reporter = std::make_shared<DailyUsageReporter>(
            preferences, [repository, clock = ref.watch(clockProvider)] { return yesterdaysSessions(repository, clock); },
            [ref]() mutable { return ref.readFuture(effectiveCategoriesProvider); },
            ref.watch(clockProvider));
        auto timer = std::shared_ptr<TimerHandle>(ref.watch(timerFactoryProvider)->periodic(
            std::chrono::hours(1), [weak = std::weak_ptr<DailyUsageReporter>(reporter)] {
                if (auto r = weak.lock())
                    fireAndForget(r->reportYesterday(), DailyUsageReporter::kLogTag);
            }));
        ref.onDispose([timer] { timer->cancel(); });
        return reporter;
    },
    worker("dailyUsageReporterProvider")};

namespace {

std::shared_ptr<SqliteReadWorker> recordsReadWorker(Ref& ref) {
    const QString path = ref.watch(appRepositoryProvider)->database().path();
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("file:")))
        return nullptr;
    auto worker = std::make_shared<SqliteReadWorker>(path);
    ref.onDispose([worker] { worker->stop(); });
    return worker;
}

} // namespace

Provider<std::shared_ptr<SqliteReadWorker>> localTotalsWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("localTotalsWorkerProvider")}};

Provider<std::shared_ptr<SqliteReadWorker>> localSessionTotalsWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("localSessionTotalsWorkerProvider")}};

Provider<std::shared_ptr<SqliteReadWorker>> sessionNamesWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("sessionNamesWorkerProvider")}};

Provider<std::shared_ptr<SqliteReadWorker>> rulesReadWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("rulesReadWorkerProvider")}};

Provider<std::shared_ptr<SqliteReadWorker>> aggregationReadWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("aggregationReadWorkerProvider")}};

Provider<std::shared_ptr<SqliteReadWorker>> earlierSessionsWorkerProvider{
    recordsReadWorker, {.name = QStringLiteral("earlierSessionsWorkerProvider")}};
