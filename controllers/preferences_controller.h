#pragma once

#include "controllers/screen_toast.h"
#include "i18n/app_locale.h"
#include "models/data_storage_preference.h"
#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif
#include "providers/data_preferences_state.h"
#include "providers/mcp_server_status.h"
#include "services/mcp/agent_connector.h"
#include "services/shell/app_config.h"
#include "services/theme/desktop_theme_state.h"
#include "services/tour/tour_target.h"
#include "services/tray/menu_bar_display_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Translations;

// The logic of the preferences screen: every row reads the app-wide setting it shows and writes
// through the notifier that owns it; the screen keeps no setting of its own. Changes of any watched
// setting are announced with `changed`, so the screen redraws from the present state; a change of the
// theme mode alone with `themeModeChanged`, which redraws nothing. Work that goes
// on after a wait shows its toast only while this controller (its screen) still exists.
class PreferencesController : public QObject {
    Q_OBJECT
  public:
    // The tour's anchors: object names of the screen parts it highlights.
    static inline const QString kStorageCardKey = QStringLiteral("preferences-storage-card");
    static inline const QString kAiCardKey = QStringLiteral("preferences-ai-card");
    static inline const QString kAppearanceCardKey = QStringLiteral("preferences-appearance-card");
    static inline const QString kLanguageRowKey = QStringLiteral("preferences-language-row");
    static inline const QString kPrivacyCardKey = QStringLiteral("preferences-privacy-card");
    static constexpr std::array<McpAgent, 4> kAgents{McpAgent::claudeCode, McpAgent::codex, McpAgent::cursor,
                                                     McpAgent::gemini};

    struct Hooks {
        ToastPresenter toast;
        // The question before switching to cloud sync: true only when the user confirmed.
        std::function<QCoro::Task<bool>()> confirmCloudSwitch;
        std::function<void(const QString&)> copyToClipboard;               // the system clipboard when unset
        std::function<std::shared_ptr<const Translations>()> translations; // the current locale's when unset
    };

    PreferencesController(ProviderContainer& container, Hooks hooks, QObject* parent = nullptr);
    ~PreferencesController() override;

    // --- values ---
    DesktopThemeState themeState() const;
    // The look the cards are drawn in: the chosen one, `system` read as Windows.
    DesktopThemePlatform cardPlatform() const;
    AppLocale locale() const;
    MenuBarDisplayMode menuBarMode() const;
    bool isTracking() const;
    bool startsAtLogin() const;
    DataPreferencesState dataPreferences() const;
    bool showsBackupCard() const;
    bool mcpServerEnabled() const;
    // Whether the agent server listens at `mcpEndpoint`, or why it does not.
    McpServerStatus mcpServerStatus() const;
    bool analyticsConsent() const;
    bool canEnableAiMailSummary() const;
    // Off whenever it may not be switched on, whatever is stored.
    bool aiMailSummaryShownOn() const;
    // "http://127.0.0.1:<agent port>/mcp".
    QString mcpEndpoint() const;
    // "quarn" in production, "quarn-dev" elsewhere.
    QString mcpServerName() const;
    bool isConnectingAgent(McpAgent agent) const { return m_connectingAgents.contains(int(agent)); }

    // --- the rows' changes ---
    void setPlatform(DesktopThemePlatform platform);
    void setThemeMode(ThemeMode mode);
    QCoro::Task<void> setLocale(AppLocale locale);
    QCoro::Task<void> toggleTracking();
    // A platform that cannot start the app at login shows the error toast and keeps the switch.
    QCoro::Task<void> setStartAtLogin(bool enabled);
    void setMenuBarMode(MenuBarDisplayMode mode);
    QCoro::Task<void> setAnalyticsConsent(bool consent);
    QCoro::Task<void> setMcpServerEnabled(bool enabled);
    QCoro::Task<void> setAiMailSummary(bool enabled);
    // The same mode again does nothing; switching to cloud sync asks first.
    QCoro::Task<void> selectStorage(DataStoragePreference mode);
    // Registers the agent server with one agent and tells the outcome in a toast. Only a server
    // this app runs is registered: nothing happens while it does not listen.
    QCoro::Task<void> connectAgent(McpAgent agent);

    // --- tour ---
    // Read once after the first frame.
    bool isTourDue() const;
    void completeTour();
    static std::vector<TourTarget> tourTargets(bool isDark);

  signals:
    // A watched setting changed: redraw.
    void changed();
    // The theme mode alone changed (the look's platform did not): the choice shows `mode`; the rest of
    // the screen follows the application's look without a redraw.
    void themeModeChanged(ThemeMode mode);

  private:
    std::shared_ptr<const Translations> texts() const;
    void toast(ToastRequest request) const;

    ProviderContainer& m_container;
    Hooks m_hooks;
    std::vector<ProviderSubscription> m_subscriptions;
    QSet<int> m_connectingAgents;
};
