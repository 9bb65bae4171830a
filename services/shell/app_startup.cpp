#include "services/shell/app_startup.h"

#include "platform/async/fire_and_forget.h"
#include "platform/prefs/preferences_store.h"
#include "platform/log/app_logger.h"

QCoro::Task<void> runAppStartup(AppStartupSteps steps, QString environment, QString supabaseUrl) {
    const QString tag = QStringLiteral("Main");
    // Crash reporting first, so the launch line already becomes a breadcrumb.
    co_await steps.initializeCrashReporting(environment);
    AppLogger::info(tag, QStringLiteral("--- Launching Quarn ---"));
    AppLogger::debug(tag, QStringLiteral("Supabase Server URL: ") + supabaseUrl);
    co_await steps.initializeFirebase();
    steps.startRemoteConfig();
    // The repository applies a staged restore, resets once and migrates before anything reads data.
    co_await steps.configureRepository();
    const std::shared_ptr<PreferencesStore> preferences = steps.openPreferences();
    steps.initializeStoragePreference(*preferences);
    steps.restoreAnalytics(preferences->getBool(QStringLiteral("analytics_enabled")).value_or(true));
    fireAndForget(steps.startAnalytics(), tag, QStringLiteral("Analytics start-up failed"));
    co_await steps.applyLanguage(preferences);
    steps.runRootView(preferences);
}
