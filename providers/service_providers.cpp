/*
 * Builds the services that other providers depend on and joins them through `ref.watch`: the
 * preferences service is built on the remote, and the remote on the cloud service. The cloud
 * account's state reaches `authStateProvider` through a small bridge that starts listening late
 * and stops on disposal. The preferences store has to be overridden before it is read, and the
 * repository has to exist before its provider is built.
 */
#include "providers/service_providers.h"

#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/cloud/cloud_client.h"
#include "services/telemetry/analytics_service_switch.h"
#include "services/repository/supabase_user_preferences_remote.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The account's state stream as a provider stream. The state stream hands its latest state to a new
// listener at once, while the provider listens only after its builder has returned, so the bridge
// attaches on the next turn of the event loop.
Stream<AuthState> authStates(Ref& ref, std::shared_ptr<SupabaseService> service) {
    // Shared by the dispose callback and the queued call, so it is still alive for whichever of
    // them runs last.
    struct Bridge {
        StreamController<AuthState> controller;
        StreamSubscription subscription;
        bool closed = false;
    };
    auto bridge = std::make_shared<Bridge>();
    // Covers both orders: a disposal before the queued call sets `closed`, so that call attaches
    // nothing; a later one cancels the subscription.
    ref.onDispose([bridge] {
        bridge->closed = true;
        bridge->subscription.cancel();
    });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bridge, service] {
            if (bridge->closed)
                return;
            // The bridge owns the subscription, so a strong pointer in the listener could form a
            // cycle that keeps both alive.
            std::weak_ptr<Bridge> weak = bridge;
            try {
                bridge->subscription = service->authStateChanges().listen([weak](const AuthState& state) {
                    if (auto b = weak.lock())
                        b->controller.add(state);
                });
            } catch (...) {
                // Passes the failure to the provider's listeners as a stream error; an exception
                // must not escape into Qt's event loop.
                bridge->controller.addError(std::current_exception()); // no cloud client yet
            }
        },
        Qt::QueuedConnection);
    return bridge->controller.stream();
}

} // namespace

std::optional<QString> currentCloudUserId() {
    const std::shared_ptr<CloudClient> client = CloudClient::shared();
    if (!client)
        return std::nullopt;
    const std::optional<CloudUser> user = client->auth().currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

Provider<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider{
    [](Ref&) -> std::shared_ptr<PreferencesStore> {
        throw UnimplementedError(QStringLiteral("sharedPreferencesProvider must be overridden in main"));
    },
    {.name = QStringLiteral("sharedPreferencesProvider")}};

// The shared instance is looked up on each build, so a rebuild after a reset gets the one current
// then. Having none throws here rather than giving readers a null pointer.
Provider<std::shared_ptr<AppRepository>> appRepositoryProvider{
    [](Ref&) {
        std::shared_ptr<AppRepository> repository = AppRepository::sharedInstance();
        if (!repository)
            throw AppRepositoryNotConfigured();
        return repository;
    },
    {.name = QStringLiteral("appRepositoryProvider")}};

Provider<std::shared_ptr<SupabaseService>> supabaseServiceProvider{
    [](Ref&) { return std::make_shared<SupabaseService>(); },
    {.name = QStringLiteral("supabaseServiceProvider")}};

StreamProvider<AuthState> authStateProvider{
    [](Ref& ref) { return authStates(ref, ref.watch(supabaseServiceProvider)); },
    {.name = QStringLiteral("authStateProvider")}};

NotifierProvider<DashboardRefreshNotifier> dashboardRefreshProvider{
    [](Ref&) { return std::make_shared<DashboardRefreshNotifier>(); },
    {.name = QStringLiteral("dashboardRefreshProvider")}};

Provider<std::shared_ptr<FeedbackService>> feedbackServiceProvider{
    [](Ref& ref) {
        // Passes the function itself, not an id read now, so the service can ask for the user
        // later and see a sign-in or sign-out that came after this build.
        return std::make_shared<FeedbackService>(ref.watch(appRepositoryProvider), &currentCloudUserId);
    },
    {.name = QStringLiteral("feedbackServiceProvider")}};

// The explicit return type turns the concrete pointer into the interface pointer that the provider
// is declared with, so readers do not depend on the Supabase class.
Provider<std::shared_ptr<UserPreferencesRemote>> userPreferencesRemoteProvider{
    [](Ref& ref) -> std::shared_ptr<UserPreferencesRemote> {
        return std::make_shared<SupabaseUserPreferencesRemote>(ref.watch(supabaseServiceProvider));
    },
    {.name = QStringLiteral("userPreferencesRemoteProvider")}};

Provider<std::shared_ptr<UserPreferencesService>> userPreferencesServiceProvider{
    [](Ref& ref) {
        return std::make_shared<UserPreferencesService>(ref.watch(userPreferencesRemoteProvider),
                                                        SystemClock::shared());
    },
    {.name = QStringLiteral("userPreferencesServiceProvider")}};

Provider<std::shared_ptr<AnalyticsSwitch>> analyticsSwitchProvider{
    [](Ref&) -> std::shared_ptr<AnalyticsSwitch> { return std::make_shared<AnalyticsServiceSwitch>(); },
    {.name = QStringLiteral("analyticsSwitchProvider")}};
