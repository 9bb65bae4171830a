/*
 * Runs runAppStartup() with recording steps and checks their order, the store they share and what
 * happens when one fails. Recorder fills an AppStartupSteps with callbacks that append a label to
 * a single list, so the order of that list is the order of the run. What the steps receive, such
 * as the language or the analytics switch, is written into the label and checked with it.
 */
#include "services/shell/app_startup.h"

#include "platform/prefs/preferences_store.h"
#include "storage/preference_keys.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

namespace app_startup_test {

namespace {

struct Recorder {
    QStringList steps;
    bool failConfigure = false;
    // Tests put preferences in here before the run. openPreferences hands out this same store, and
    // the root step compares pointers with it.
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();

    // The callbacks hold a pointer to this Recorder, so it has to stay alive until the run has
    // been awaited.
    AppStartupSteps build() {
        AppStartupSteps s;
        s.initializeCrashReporting = [this](const QString& env) -> QCoro::Task<void> {
            steps << QStringLiteral("crash:") + env;
            // Makes the lambda a coroutine. Without a co_return the body would be an ordinary
            // function that returns no task.
            co_return;
        };
        s.initializeFirebase = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("firebase");
            co_return;
        };
        s.startRemoteConfig = [this] { steps << QStringLiteral("remoteConfig"); };
        s.configureRepository = [this]() -> QCoro::Task<void> {
            // Recorded before the throw, so a failing configure step still appears, as the last
            // label.
            steps << QStringLiteral("configure");
            if (failConfigure)
                throw std::runtime_error("migration failed");
            co_return;
        };
        s.openPreferences = [this] {
            steps << QStringLiteral("preferences");
            return preferences;
        };
        s.initializeStoragePreference = [this](const PreferencesStore&) { steps << QStringLiteral("storage"); };
        // The bool is formatted as a number, so the label reads "analytics:0" or "analytics:1".
        s.restoreAnalytics = [this](bool on) { steps << QStringLiteral("analytics:%1").arg(on); };
        s.startAnalytics = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("startAnalytics");
            co_return;
        };
        // What the language step finds in the store it is handed.
        s.applyLanguage = [this](std::shared_ptr<PreferencesStore> store) -> QCoro::Task<void> {
            // "device" is this recorder's own label for a store without a chosen language.
            steps << QStringLiteral("language:") + store->getString(PreferenceKeys::selectedLanguage)
                                                       .value_or(QStringLiteral("device"));
            co_return;
        };
        s.runRootView = [this](std::shared_ptr<PreferencesStore> p) {
            // Compares the pointers, so a second store with equal contents would be noticed.
            steps << (p == preferences ? QStringLiteral("root") : QStringLiteral("root with another store"));
        };
        return s;
    }
};

TEST(AppStartup, RunsTheStepsInOrderWithTheOneStore) {
    Recorder recorder;
    // Both values must be stored before the run: startup reads them on the way, giving
    // "analytics:0" and "language:de" in the list below.
    recorder.preferences->setString(PreferenceKeys::selectedLanguage, QStringLiteral("de"));
    recorder.preferences->setBool(QStringLiteral("analytics_enabled"), false);
    LogCapture log;
    awaitTask(runAppStartup(recorder.build(), QStringLiteral("prod"), QStringLiteral("http://localhost:54321")));
    EXPECT_EQ(recorder.steps,
              (QStringList{QStringLiteral("crash:prod"), QStringLiteral("firebase"), QStringLiteral("remoteConfig"),
                           QStringLiteral("configure"), QStringLiteral("preferences"), QStringLiteral("storage"),
                           QStringLiteral("analytics:0"), QStringLiteral("startAnalytics"), QStringLiteral("language:de"),
                           QStringLiteral("root")}));
    // value(0) gives an empty string when nothing was logged, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(log.at(AppLogger::Level::info).value(0), QStringLiteral("[Main] --- Launching Quarn ---"));
}

TEST(AppStartup, EmptyPreferencesMeanAnalyticsOnAndTheDeviceLocale) {
    Recorder recorder;
    awaitTask(runAppStartup(recorder.build(), QStringLiteral("prod"), QString()));
    // With no analytics_enabled entry the switch counts as on. It is off only when false was
    // stored.
    EXPECT_TRUE(recorder.steps.contains(QStringLiteral("analytics:1")));
    EXPECT_TRUE(recorder.steps.contains(QStringLiteral("language:device")));
}

TEST(AppStartup, AFailingConfigureNeverRunsTheRootView) {
    Recorder recorder;
    recorder.failConfigure = true;
    // The error passes through runAppStartup() to the caller.
    EXPECT_THROW(awaitTask(runAppStartup(recorder.build(), QStringLiteral("prod"), QString())), std::runtime_error);
    // The last label is the failing step, so neither the preferences nor the root view came after
    // it.
    EXPECT_EQ(recorder.steps.last(), QStringLiteral("configure"));
}

} // namespace

} // namespace app_startup_test
