#pragma once

#include "models/date_time.h"
#include "platform/async/clock.h"
#include "services/telemetry/aptabase_analytics_client.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

// What the application reports about its use: screens, sign-in and onboarding funnels,
// account events, the tracking switch, the user's context and a daily summary. Every event
// passes one gate that honours the user's consent and cuts texts to 100 characters.
// Events carry no user id. Nothing here throws.
class AnalyticsService {
public:
    static constexpr int kMaxPropertyLength = 100;
    static constexpr int kMaxUserPropertyNameLength = 24;
    static constexpr int kMaxUserPropertyValueLength = 36;
    static constexpr int kMaxRecentScreens = 5;
    static constexpr int kMaxScreenFlowLength = 100;

    // The process-wide instance, created on first use with the hosted client's adapter and
    // the system clock.
    static AnalyticsService& instance();
    // Replaces the process-wide instance (tests); none brings a fresh default one on next use.
    static void setInstance(std::unique_ptr<AnalyticsService> service);

    AnalyticsService(std::shared_ptr<AptabaseAnalyticsClient> client, std::shared_ptr<Clock> clock);

    void trackScreen(const QString& screenName);

    void startFunnel(const QString& funnelName);
    void trackFunnelStep(const QString& funnelName, const QString& stepName);
    void completeFunnel(const QString& funnelName, const AnalyticsProperties& extra = AnalyticsProperties::object());
    void abandonFunnel(const QString& funnelName, const QString& reason);
    bool isFunnelActive(const QString& funnelName) const;

    void trackFeatureUse(const QString& featureName,
                         const AnalyticsProperties& properties = AnalyticsProperties::object());

    struct UserContext {
        std::optional<QString> language = std::nullopt;
        std::optional<QString> platformOs = std::nullopt;
        std::optional<QString> role = std::nullopt;
    };
    QCoro::Task<void> setUserContext(UserContext context);
    QCoro::Task<void> setUserProperty(const QString& name, const QString& value);

    void trackLogin(const QString& method);
    void trackSignUp(const QString& method);
    void trackLogout();

    struct AppStart {
        bool launchAtLogin = false;
        bool signedIn = false;
    };
    void trackAppStarted(AppStart start);

    void trackDailySummary(qint64 trackedSeconds, qint64 focusSeconds, double focusScore, qint64 contextSwitches,
                           qint64 uncategorizedPct);

    // The consent switch: the change itself is reported (opt-out before, opt-in after).
    void setEnabled(bool enabled);
    // The stored consent at start-up: no event.
    void restoreEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

private:
    struct FunnelState {
        DateTime startedAt;
        int stepsCount = 0;
        std::optional<QString> lastStepName;
    };

    void sendEvent(const QString& name, const AnalyticsProperties& properties);
    QString joinedFlow() const;
    static QString truncate(const QString& text, int max);

    std::shared_ptr<AptabaseAnalyticsClient> m_client;
    std::shared_ptr<Clock> m_clock;
    std::optional<QString> m_lastScreenName;
    std::optional<DateTime> m_lastScreenEnteredAt;
    int m_screenSequence = 0;
    QStringList m_recentScreens;
    std::map<QString, FunnelState> m_openFunnels;
    bool m_enabled = true;
};
