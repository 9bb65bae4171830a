#include "providers/tracking_providers.h"

#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"

Provider<std::shared_ptr<ActiveWindowProbe>> activeWindowProbeProvider{
    [](Ref&) -> std::shared_ptr<ActiveWindowProbe> { return std::make_shared<ChannelActiveWindowProbe>(); },
    {.name = QStringLiteral("activeWindowProbeProvider")}};

Provider<std::shared_ptr<AggregationService>> aggregationServiceProvider{
    [](Ref& ref) {
        auto repository = ref.watch(appRepositoryProvider);
        auto preferences = ref.watch(sharedPreferencesProvider);
        auto clock = ref.watch(clockProvider);
        // The service holds references: its owners stay alive as long as it does.
        return std::shared_ptr<AggregationService>(new AggregationService(*repository, *preferences, *clock),
                                                   [repository, preferences, clock](AggregationService* s) { delete s; });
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
        TrackingService::Dependencies deps{*repository, *aggregation, *preferences, *probe,
                                           [supabase] { return signedInUserId(*supabase); }, *clock, *timers};
        auto service = std::shared_ptr<TrackingService>(
            new TrackingService(std::move(deps)),
            [repository, aggregation, preferences, probe, clock, timers](TrackingService* s) { delete s; });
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

NotifierProvider<TrackingStateNotifier> trackingStateProvider{
    [](Ref& ref) {
        auto service = ref.watch(trackingServiceProvider);
        auto supabase = ref.watch(supabaseServiceProvider);
        return std::make_shared<TrackingStateNotifier>(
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
            });
    },
    {.name = QStringLiteral("trackingStateProvider")}};
