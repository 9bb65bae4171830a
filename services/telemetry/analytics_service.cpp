#include "services/telemetry/analytics_service.h"

#include "platform/log/fatal_trace.h"

#include <cmath>

namespace {

std::string str(const QString& text) { return text.toStdString(); }

const char* boolText(bool value) { return value ? "true" : "false"; }

// Extra properties go after the fixed ones; one of the same name replaces it in place.
void addAll(AnalyticsProperties& into, const AnalyticsProperties& extra) {
    if (!extra.is_object())
        return;
    for (const auto& [key, value] : extra.items())
        into[key] = value;
}

} // namespace

namespace {
std::unique_ptr<AnalyticsService>& instanceHolder() {
    static std::unique_ptr<AnalyticsService> service;
    return service;
}
} // namespace

AnalyticsService& AnalyticsService::instance() {
    auto& service = instanceHolder();
    if (!service)
        service = std::make_unique<AnalyticsService>(std::make_shared<AptabaseAnalyticsClient>(), SystemClock::shared());
    return *service;
}

void AnalyticsService::setInstance(std::unique_ptr<AnalyticsService> service) {
    instanceHolder() = std::move(service);
}

AnalyticsService::AnalyticsService(std::shared_ptr<AptabaseAnalyticsClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client)), m_clock(std::move(clock)) {}

QString AnalyticsService::truncate(const QString& text, int max) {
    return text.size() <= max ? text : text.left(max);
}

void AnalyticsService::sendEvent(const QString& name, const AnalyticsProperties& properties) {
    if (!m_enabled)
        return;
    try {
        AnalyticsProperties copy = AnalyticsProperties::object();
        for (const auto& [key, value] : properties.items()) {
            if (value.is_string())
                copy[key] = str(truncate(QString::fromStdString(value.get<std::string>()), kMaxPropertyLength));
            else
                copy[key] = value;
        }
        m_client->sendEvent(name, copy);
    } catch (...) {
        // Usage reporting never disturbs the caller.
    }
}

QString AnalyticsService::joinedFlow() const {
    for (qsizetype i = 0; i + 1 < m_recentScreens.size(); ++i) {
        const QString flow = m_recentScreens.mid(i).join(QLatin1Char('>'));
        if (flow.size() <= kMaxScreenFlowLength)
            return flow;
    }
    return m_recentScreens.isEmpty() ? QString() : m_recentScreens.last();
}

void AnalyticsService::trackScreen(const QString& screenName) {
    // Named in the log's last line should the process die here, whether analytics are on or not.
    FatalTrace::noteSection(screenName);
    if (m_lastScreenName == screenName)
        return;
    const DateTime now = m_clock->now();
    const qint64 timeOnPrevious = m_lastScreenEnteredAt ? m_lastScreenEnteredAt->secondsTo(now) : 0;
    ++m_screenSequence;
    if (m_recentScreens.size() >= kMaxRecentScreens)
        m_recentScreens.removeFirst();
    m_recentScreens.append(screenName);
    sendEvent(QStringLiteral("screen_view_cust"),
              {{"screen_name", str(screenName)},
               {"previous_screen", str(m_lastScreenName.value_or(QStringLiteral("none")))},
               {"time_on_previous_screen_sec", timeOnPrevious},
               {"screen_sequence", m_screenSequence},
               {"screen_flow", str(joinedFlow())}});
    m_lastScreenName = screenName;
    m_lastScreenEnteredAt = now;
}

void AnalyticsService::startFunnel(const QString& funnelName) {
    m_openFunnels[funnelName] = FunnelState{m_clock->now(), 0, std::nullopt};
    sendEvent(QStringLiteral("funnel_start"), {{"funnel_name", str(funnelName)}});
}

void AnalyticsService::trackFunnelStep(const QString& funnelName, const QString& stepName) {
    if (!m_openFunnels.count(funnelName))
        startFunnel(funnelName);
    FunnelState& funnel = m_openFunnels[funnelName];
    ++funnel.stepsCount;
    funnel.lastStepName = stepName;
    sendEvent(QStringLiteral("funnel_step"), {{"funnel_name", str(funnelName)},
                                              {"step_name", str(stepName)},
                                              {"step_index", funnel.stepsCount},
                                              {"elapsed_sec", funnel.startedAt.secondsTo(m_clock->now())}});
}

void AnalyticsService::completeFunnel(const QString& funnelName, const AnalyticsProperties& extra) {
    const auto it = m_openFunnels.find(funnelName);
    if (it == m_openFunnels.end())
        return;
    const FunnelState funnel = it->second;
    m_openFunnels.erase(it);
    AnalyticsProperties props{{"funnel_name", str(funnelName)},
                              {"steps_count", funnel.stepsCount},
                              {"elapsed_sec", funnel.startedAt.secondsTo(m_clock->now())}};
    addAll(props, extra);
    sendEvent(QStringLiteral("funnel_complete"), props);
}

void AnalyticsService::abandonFunnel(const QString& funnelName, const QString& reason) {
    const auto it = m_openFunnels.find(funnelName);
    if (it == m_openFunnels.end())
        return;
    const FunnelState funnel = it->second;
    m_openFunnels.erase(it);
    sendEvent(QStringLiteral("funnel_abandon"),
              {{"funnel_name", str(funnelName)},
               {"last_step_name", str(funnel.lastStepName.value_or(QStringLiteral("none")))},
               {"steps_count", funnel.stepsCount},
               {"elapsed_sec", funnel.startedAt.secondsTo(m_clock->now())},
               {"reason", str(reason)}});
}

bool AnalyticsService::isFunnelActive(const QString& funnelName) const { return m_openFunnels.count(funnelName) != 0; }

void AnalyticsService::trackFeatureUse(const QString& featureName, const AnalyticsProperties& properties) {
    AnalyticsProperties props{{"feature_name", str(featureName)}};
    addAll(props, properties);
    sendEvent(QStringLiteral("feature_used"), props);
}

QCoro::Task<void> AnalyticsService::setUserContext(UserContext context) {
    std::vector<std::pair<QString, QString>> entries;
    if (context.language)
        entries.emplace_back(QStringLiteral("app_language"), *context.language);
    if (context.platformOs)
        entries.emplace_back(QStringLiteral("platform_os"), *context.platformOs);
    if (context.role)
        entries.emplace_back(QStringLiteral("user_role"), *context.role);
    if (entries.empty())
        co_return;
    AnalyticsProperties props = AnalyticsProperties::object();
    for (const auto& [name, value] : entries) {
        co_await setUserProperty(name, value);
        props[str(name)] = str(value);
    }
    sendEvent(QStringLiteral("user_context"), props);
}

QCoro::Task<void> AnalyticsService::setUserProperty(const QString& name, const QString& value) {
    if (m_enabled) {
        try {
            m_client->setUserProperty(truncate(name, kMaxUserPropertyNameLength),
                                      truncate(value, kMaxUserPropertyValueLength));
        } catch (...) {
        }
    }
    co_return;
}

void AnalyticsService::trackLogin(const QString& method) {
    sendEvent(QStringLiteral("login"), {{"method", str(method)}});
}

void AnalyticsService::trackSignUp(const QString& method) {
    sendEvent(QStringLiteral("sign_up"), {{"method", str(method)}});
}

void AnalyticsService::trackLogout() { sendEvent(QStringLiteral("logout"), AnalyticsProperties::object()); }

void AnalyticsService::trackAppStarted(AppStart start) {
    sendEvent(QStringLiteral("app_started"),
              {{"signed_in", boolText(start.signedIn)}, {"launch_at_login", boolText(start.launchAtLogin)}});
}

void AnalyticsService::trackDailySummary(qint64 trackedSeconds, qint64 focusSeconds, double focusScore,
                                         qint64 contextSwitches, qint64 uncategorizedPct) {
    // std::llround rounds halves away from zero; a score that is not a number counts as 0.
    const qint64 score = std::isfinite(focusScore) ? std::llround(focusScore) : 0;
    sendEvent(QStringLiteral("daily_summary"), {{"tracked_minutes", trackedSeconds / 60},
                                                {"focus_minutes", focusSeconds / 60},
                                                {"focus_score", score},
                                                {"context_switches", contextSwitches},
                                                {"uncategorized_pct", uncategorizedPct}});
}

void AnalyticsService::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    if (!enabled)
        sendEvent(QStringLiteral("analytics_consent"), {{"granted", "false"}});
    m_enabled = enabled;
    if (enabled)
        sendEvent(QStringLiteral("analytics_consent"), {{"granted", "true"}});
    m_client->setEnabled(enabled);
}

void AnalyticsService::restoreEnabled(bool enabled) {
    m_enabled = enabled;
    m_client->setEnabled(enabled);
}
