/*
 * Wires one provider container for tests out of fakes that the tests can still reach. The member
 * initialisers create the fakes in declaration order; the constructor then sets the storage
 * preference, opens the repository and passes everything to the container as overrides. Test and
 * providers hold the same shared pointers, so a change made to a fake in a test is seen through
 * the container. The destructor takes the container down first and puts the preference back last.
 */
#pragma once

#include "fakes/await_task.h"
#include "fakes/cloud_stack.h"
#include "fakes/fake_launch_at_login.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/recording_analytics_switch.h"
#include "fakes/scripted_window_probe.h"
#include "platform/providers/provider_container.h"
#include "providers/backup_provider.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/mcp_providers.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/startup_providers.h"
#include "providers/tracking_providers.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/supabase_service.h"
#include "services/shell/startup_service.h"
#include "services/toast/toast_service.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The provider graph the preferences and settings screens run on: a repository in a temporary
// folder, the given preferences store, the fake backend's cloud account, a manual clock, a scripted
// foreground window, a start-at-login library in memory and a locale source in memory. Records the
// toasts the screens ask for. Restores the process-wide storage preference afterwards.
struct SettingsScreensGraph {
    // Declared first, so it reads the preference before the constructor body overwrites it.
    DataStoragePreference savedPreference = DataPreferences::current();
    CloudStack cloud;
    // The same clock goes to the clock and timer overrides, the Supabase service and the user
    // preferences service, so one step moves them together. `cloud` has to be declared above it.
    std::shared_ptr<ManualClock> clock = cloud.clock;
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<SupabaseService> supabase = std::make_shared<SupabaseService>(cloud.cloud, clock, clock);
    std::shared_ptr<FakeLocaleSource> locales = std::make_shared<FakeLocaleSource>();
    std::shared_ptr<FakeUserPreferencesRemote> remote = std::make_shared<FakeUserPreferencesRemote>();
    std::shared_ptr<RecordingAnalyticsSwitch> analytics = std::make_shared<RecordingAnalyticsSwitch>();
    std::shared_ptr<FakeLaunchAtLogin> launchAtLogin = std::make_shared<FakeLaunchAtLogin>();
    std::shared_ptr<ScriptedWindowProbe> probe = std::make_shared<ScriptedWindowProbe>();
    std::shared_ptr<AppRepository> repository;
    std::vector<ToastRequest> toasts;
    // Chosen once per graph; it is 0 when no port could be opened.
    qint64 mcpPort = freeLoopbackPort();
    std::unique_ptr<ProviderContainer> container;

    // A loopback port nobody listens on right now.
    static qint64 freeLoopbackPort() {
        // Listening on port 0 lets the system pick a free port. The server closes when the
        // function returns, which frees that port for the agent server.
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

    // `configuredRepository`: the graph reads the process-wide repository, as the application does.
    explicit SettingsScreensGraph(std::shared_ptr<PreferencesStore> store = nullptr,
                                  std::vector<Override> extra = {}, bool configuredRepository = false) {
        // Set before the repository and the container exist, so whatever reads the preference
        // while they are built finds `cloudSync`.
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        // A null store means a fresh one in memory.
        preferences = store ? std::move(store) : std::make_shared<InMemoryPreferencesStore>();
        repository = std::make_shared<AppRepository>(dir.filePath(QStringLiteral("db")));
        probe->show(QStringLiteral("Code"), QStringLiteral("main.cpp"));
        std::vector<Override> o{
            clockProvider.overrideWithValue(clock),
            timerFactoryProvider.overrideWithValue(clock),
            sharedPreferencesProvider.overrideWithValue(preferences),
            supabaseServiceProvider.overrideWithValue(supabase),
            localeSourceProvider.overrideWithValue(locales),
            analyticsSwitchProvider.overrideWithValue(analytics),
            userPreferencesServiceProvider.overrideWithValue(std::make_shared<UserPreferencesService>(
                remote, clock, [] { return QStringLiteral("Europe/Paris"); })),
            startupServiceProvider.overrideWithValue(std::make_shared<StartupService>(
                launchAtLogin,
                [] {
                    return LaunchAtLoginOptions{QStringLiteral("Quarn"), QStringLiteral("/opt/quarn"),
                                                QStringLiteral("io.quarn")};
                })),
            activeWindowProbeProvider.overrideWithValue(probe),
            // The agent server on a free port, with its access key in memory.
            credentialStoreProvider.overrideWithValue(cloud.credentials),
            mcpServerPortProvider.overrideWithValue(mcpPort),
        };
        // With `configuredRepository` the override is left out and the provider builds its own
        // value, although `repository` is still created.
        if (!configuredRepository)
            o.push_back(appRepositoryProvider.overrideWith([this](Ref&) { return repository; }));
        o.insert(o.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
    // Members are destroyed after this body, so without the explicit reset the providers would be
    // torn down with the old preference already back in place.
    ~SettingsScreensGraph() {
        container.reset();
        DataPreferences::setCurrent(savedPreference);
    }

    // The returned function points at this graph and must not outlive it.
    std::function<void(ToastRequest)> toastRecorder() {
        return [this](ToastRequest request) { toasts.push_back(std::move(request)); };
    }
    QStringList toastTexts() const {
        QStringList out;
        for (const ToastRequest& toast : toasts)
            out << toast.message;
        return out;
    }
};
