#pragma once

#include "platform/async/clock.h"
#include "platform/http/background_poster.h"
#include "platform/http/http_client.h"

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>

// Event properties in the order they were added; values are texts, numbers or booleans.
using AnalyticsProperties = nlohmann::ordered_json;

// Our client of the hosted usage-analytics service. The app key "A-" region "-" id chooses
// the regional endpoint. Events are kept in memory with the session and the system's
// properties, and posted in batches in the background on the event loop; a batch that meets
// no answer or a server error is kept for the next round. Nothing here throws to the
// caller of trackEvent or waits for the network.
class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    // Sent with every event: which build on which system.
    struct SystemProperties {
        bool isDebug = false;
        QString locale;
        QString osName;
        QString osVersion;
        QString appVersion;
        QString appBuildNumber;
        QString sdkVersion;

        static SystemProperties current();
    };

    struct Options {
        QString appKey;
        // Region part of the key → base URL of the service.
        std::map<QString, QString> regionHosts = defaultRegionHosts();
        SystemProperties system = SystemProperties::current();
        std::chrono::milliseconds flushInterval{60000};
        int batchSize = 25;
        int maxQueuedEvents = 1000; // beyond this the oldest are dropped
        std::chrono::seconds sessionTimeout{3600};
    };

    static std::map<QString, QString> defaultRegionHosts();
    // The events endpoint of the key's region; std::invalid_argument for a key that is not
    // "A-<region>-<id>" or names a region without a known host.
    static QUrl eventsEndpoint(const QString& appKey, const std::map<QString, QString>& regionHosts);

    // Throws std::invalid_argument as eventsEndpoint does; an empty key is refused too.
    AnalyticsClient(Options options, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                    std::shared_ptr<TimerFactory> timers);
    ~AnalyticsClient() override;

    void trackEvent(const QString& name, const AnalyticsProperties& properties);
    // Posts what is queued now; completes when the round ends (delivered or kept for later).
    QCoro::Task<void> flush();
    int queuedCount() const { return m_poster->queuedCount(); }
    QString sessionId() const { return m_sessionId; }

private:
    void scheduleFlush(std::chrono::milliseconds delay);
    QString currentSession(const DateTime& now);

    Options m_options;
    QUrl m_endpoint;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<TimerHandle> m_flushTimer;
    QString m_sessionId;
    std::optional<DateTime> m_lastEventAt;
    // Its callbacks reach into this client: declared last, so it goes first.
    std::unique_ptr<BackgroundPoster> m_poster;
};
