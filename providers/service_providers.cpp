#include "providers/service_providers.h"

#include "platform/async/clock.h"
#include "services/supabase_user_preferences_remote.h"

Provider<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider{
    [](Ref&) -> std::shared_ptr<PreferencesStore> {
        throw UnimplementedError(QStringLiteral("sharedPreferencesProvider must be overridden in main"));
    },
    {.name = QStringLiteral("sharedPreferencesProvider")}};

NotifierProvider<DashboardRefreshNotifier> dashboardRefreshProvider{
    [](Ref&) { return std::make_shared<DashboardRefreshNotifier>(); }, {.name = QStringLiteral("dashboardRefreshProvider")}};

Provider<std::shared_ptr<UserPreferencesRemote>> userPreferencesRemoteProvider{
    [](Ref&) -> std::shared_ptr<UserPreferencesRemote> {
        return std::make_shared<SupabaseUserPreferencesRemote>(std::make_shared<SupabaseService>());
    },
    {.name = QStringLiteral("userPreferencesRemoteProvider")}};

Provider<std::shared_ptr<UserPreferencesService>> userPreferencesServiceProvider{
    [](Ref& ref) {
        return std::make_shared<UserPreferencesService>(ref.watch(userPreferencesRemoteProvider), SystemClock::shared());
    },
    {.name = QStringLiteral("userPreferencesServiceProvider")}};

Provider<std::shared_ptr<AnalyticsSwitch>> analyticsSwitchProvider{
    [](Ref&) { return std::shared_ptr<AnalyticsSwitch>(); }, {.name = QStringLiteral("analyticsSwitchProvider")}};
