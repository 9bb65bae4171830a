/*
 * Builds the settings notifiers from the preferences store and, where a setting needs it, the user
 * preferences service, the analytics switch or the app configuration. The builders get the shared
 * objects through `ref.watch`, so notifiers work on the same store and are rebuilt when it is
 * replaced. The store and the locale source have no default, so both must be overridden before a
 * notifier that needs them is read.
 */
#include "providers/settings_providers.h"

#include "storage/preference_keys.h"
#include "providers/service_providers.h"
#include "services/shell/app_config.h"

namespace {

// Makes the builder for one screen's tour. The key is captured by value because the builder runs
// after this function has returned, when the reference may no longer be valid.
NotifierProvider<SectionTourNotifier>::Build sectionTour(const QString& key) {
    return [key](Ref& ref) { return std::make_shared<SectionTourNotifier>(ref.watch(sharedPreferencesProvider), key); };
}

} // namespace

// The throwing builder makes a forgotten override show up at the first read, also when that read
// comes through `localeStateProvider`.
Provider<std::shared_ptr<LocaleSource>> localeSourceProvider{
    [](Ref&) -> std::shared_ptr<LocaleSource> {
        throw UnimplementedError(QStringLiteral("localeSourceProvider must be overridden in main"));
    },
    {.name = QStringLiteral("localeSourceProvider")}};

NotifierProvider<LocaleStateNotifier> localeStateProvider{
    [](Ref& ref) {
        return std::make_shared<LocaleStateNotifier>(ref.watch(localeSourceProvider), ref.watch(sharedPreferencesProvider),
                                                     ref.watch(userPreferencesServiceProvider));
    },
    {.name = QStringLiteral("localeStateProvider")}};

NotifierProvider<TourCompletedNotifier> tourCompletedProvider{
    [](Ref& ref) {
        return std::make_shared<TourCompletedNotifier>(ref.watch(sharedPreferencesProvider),
                                                       ref.watch(userPreferencesServiceProvider));
    },
    {.name = QStringLiteral("tourCompletedProvider")}};

// The tour providers differ only in their key. Completing the categories tour therefore leaves the
// calendar tour as it was; two providers given the same key would share one stored flag but hold
// separate states.
NotifierProvider<SectionTourNotifier> categoriesTourCompletedProvider{
    sectionTour(PreferenceKeys::hasCompletedTourCategories), {.name = QStringLiteral("categoriesTourCompletedProvider")}};
NotifierProvider<SectionTourNotifier> calendarTourCompletedProvider{
    sectionTour(PreferenceKeys::hasCompletedTourCalendar), {.name = QStringLiteral("calendarTourCompletedProvider")}};
NotifierProvider<SectionTourNotifier> integrationsTourCompletedProvider{
    sectionTour(PreferenceKeys::hasCompletedTourIntegrations),
    {.name = QStringLiteral("integrationsTourCompletedProvider")}};
NotifierProvider<SectionTourNotifier> preferencesTourCompletedProvider{
    sectionTour(PreferenceKeys::hasCompletedTourPreferences), {.name = QStringLiteral("preferencesTourCompletedProvider")}};
NotifierProvider<SectionTourNotifier> reportsTourCompletedProvider{
    sectionTour(PreferenceKeys::hasCompletedTourReports), {.name = QStringLiteral("reportsTourCompletedProvider")}};

NotifierProvider<OnboardingCompletedNotifier> onboardingCompletedProvider{
    [](Ref& ref) {
        return std::make_shared<OnboardingCompletedNotifier>(ref.watch(sharedPreferencesProvider),
                                                             ref.watch(userPreferencesServiceProvider));
    },
    {.name = QStringLiteral("onboardingCompletedProvider")}};

// Watches the switch through its provider, so an override of `analyticsSwitchProvider` reaches
// this notifier too.
NotifierProvider<AnalyticsConsentNotifier> analyticsConsentProvider{
    [](Ref& ref) {
        return std::make_shared<AnalyticsConsentNotifier>(ref.watch(sharedPreferencesProvider),
                                                          ref.watch(analyticsSwitchProvider));
    },
    {.name = QStringLiteral("analyticsConsentProvider")}};

// The configured default counts only while nothing is stored: with a default of true and a stored
// false, the server starts as disabled.
NotifierProvider<McpServerEnabledNotifier> mcpServerEnabledProvider{
    [](Ref& ref) {
        return std::make_shared<McpServerEnabledNotifier>(ref.watch(sharedPreferencesProvider),
                                                          AppConfig::instance().mcpServerEnabledByDefault);
    },
    {.name = QStringLiteral("mcpServerEnabledProvider")}};

NotifierProvider<ThemeStateNotifier> themeStateProvider{
    [](Ref& ref) { return std::make_shared<ThemeStateNotifier>(ref.watch(sharedPreferencesProvider)); },
    {.name = QStringLiteral("themeStateProvider")}};

NotifierProvider<DataPreferencesNotifier> dataPreferencesProvider{
    [](Ref& ref) {
        return std::make_shared<DataPreferencesNotifier>(ref.watch(sharedPreferencesProvider),
                                                         ref.watch(userPreferencesServiceProvider));
    },
    {.name = QStringLiteral("dataPreferencesProvider")}};

// Watches nothing and builds to false, so no stored setting changes it; a different value needs an
// override or an edit here.
Provider<bool> showMicrosoftIntegrationsProvider{[](Ref&) { return false; },
                                                 {.name = QStringLiteral("showMicrosoftIntegrationsProvider")}};
