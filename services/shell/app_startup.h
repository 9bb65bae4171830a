#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PreferencesStore;

// The start-up order of the application code, each step a seam so the order can be
// checked with fakes. The production steps are built by the entry.
struct AppStartupSteps {
    std::function<QCoro::Task<void>(const QString& environment)> initializeCrashReporting;
    std::function<QCoro::Task<void>()> initializeFirebase;
    std::function<void()> startRemoteConfig;                 // not awaited
    std::function<QCoro::Task<void>()> configureRepository;  // failure ends start-up
    std::function<std::shared_ptr<PreferencesStore>()> openPreferences;
    std::function<void(const PreferencesStore&)> initializeStoragePreference;
    std::function<void(bool enabled)> restoreAnalytics;
    std::function<QCoro::Task<void>()> startAnalytics;       // not awaited; handles its own failures
    // The stored language choice, else the operating system's locale.
    std::function<QCoro::Task<void>(std::shared_ptr<PreferencesStore>)> applyLanguage;
    std::function<void(std::shared_ptr<PreferencesStore>)> runRootView;
};

// Runs the steps in order; a failing step ends start-up before the root view runs.
QCoro::Task<void> runAppStartup(AppStartupSteps steps, QString environment, QString supabaseUrl);
