#include "providers/tracking_providers.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/worker_providers.h"
#include "services/toast/app_toast.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QTimer>

Provider<std::shared_ptr<ActiveWindowProbe>> activeWindowProbeProvider{
    [](Ref&) -> std::shared_ptr<ActiveWindowProbe> { return std::make_shared<ChannelActiveWindowProbe>(); },
    {.name = QStringLiteral("activeWindowProbeProvider")}};

Provider<std::shared_ptr<AggregationService>> aggregationServiceProvider{
    [](Ref& ref) {
        auto repository = ref.watch(appRepositoryProvider);
        auto preferences = ref.watch(sharedPreferencesProvider);
        auto clock = ref.watch(clockProvider);
        // The service holds references: its owners stay alive as long as it does.
        auto service = std::shared_ptr<AggregationService>(
            new AggregationService(*repository, *preferences, *clock),
            [repository, preferences, clock](AggregationService* s) { delete s; });
        service->setReadWorker(ref.watch(aggregationReadWorkerProvider));
        return service;
    },
    {.name = QStringLiteral("aggregationServiceProvider")}};

Provider<std::shared_ptr<TrackingService>> trackingServiceProvider{
    [](Ref& ref) {
        auto repository = ref.watch(appRepositoryProvider);
        auto aggregation = ref.watch(aggregationServiceProvider);
        auto preferences = ref.watch(sharedPreferencesProvider);
        auto probe = ref.watch(activeWindowProbeProvider);
        auto supabase = ref.watch(supabaseServiceProvider);
        auto clock = ref.watch(clockProvider);
        auto timers = ref.watch(timerFactoryProvider);
        TrackingService::Dependencies deps{
            *repository, *aggregation, *preferences, *probe, [supabase] { return signedInUserId(*supabase); },
            *clock,      *timers};
        auto service = std::shared_ptr<TrackingService>(
            new TrackingService(std::move(deps)),
            [repository, aggregation, preferences, probe, clock, timers](TrackingService* s) { delete s; });
        service->setRulesWorker(ref.watch(rulesReadWorkerProvider));
        service->keepUnsavedIn(std::make_shared<UnsavedSessionsFile>(UnsavedSessionsFile::ofRecordsIn(
            repository->databaseFolder(), repository->longJobs().writableCheck())));
        // Said once, over whatever screen is up: kept time that failed its check is set aside, not lost.
        service->onKeptTimeSetAside = [](const UnsavedSessions::SetAside& setAside) {
            if (ToastService* messenger = AppToast::messengerKey().current())
                AppToast::show(*messenger, setAside.message(),
                               AppToast::Options{.variant = AppToastVariant::error,
                                                 .duration = std::chrono::seconds(20)});
        };
        service->onRulesUpdated = [ref]() mutable {
            if (ref.mounted())
                ref.read(dashboardRefreshProvider.notifier())->triggerRefresh();
        };
        ref.onDispose([weak = std::weak_ptr<TrackingService>(service)] {
            if (auto s = weak.lock())
                s->dispose();
        });
        return service;
    },
    {.name = QStringLiteral("trackingServiceProvider")}};

Provider<std::shared_ptr<TrackingStateNotifier::Wish>> trackingWishProvider{
    [](Ref&) { return std::make_shared<TrackingStateNotifier::Wish>(); },
    {.name = QStringLiteral("trackingWishProvider")}};

NotifierProvider<TrackingStateNotifier> trackingStateProvider{
    [](Ref& ref) {
        auto service = ref.watch(trackingServiceProvider);
        auto supabase = ref.watch(supabaseServiceProvider);
        auto wish = ref.read(trackingWishProvider);
        auto notifier = std::make_shared<TrackingStateNotifier>(
            service, [supabase] { return signedInUserId(*supabase); },
            [ref]() mutable {
                if (!ref.mounted())
                    return;
                // The session read models derive from these (ending a session may change one that
                // began before midnight).
                ref.invalidate(localTodaySessionsProvider);
                ref.invalidate(localEarlierSessionsProvider);
                ref.invalidate(weeklyStatsProvider);
                ref.invalidate(dailySummariesProvider);
            },
            wish);
        if (wish->on && signedInUserId(*supabase)) {
            // Not while the graph builds: on the next turn, if this tracker is still the one.
            QTimer::singleShot(0, [weak = std::weak_ptr<TrackingStateNotifier>(notifier)] {
                if (const auto n = weak.lock(); n && n->mounted())
                    fireAndForget(n->resumeIfWanted(), QStringLiteral("Providers"),
                                  QStringLiteral("Resuming tracking failed"));
            });
        }
        return notifier;
    },
    {.name = QStringLiteral("trackingStateProvider")}};

Subscription listenToTracking(ProviderContainer& container, std::function<void(bool)> listener) {
    auto subscription = std::make_shared<ProviderSubscription>(container.listen(
        trackingStateProvider,
        [listener = std::move(listener)](const std::optional<bool>&, const bool& on) { listener(on); }));
    return Subscription([subscription] { subscription->close(); });
}
