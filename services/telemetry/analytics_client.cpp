/*
 * Turns tracked events into JSON texts and queues them in a BackgroundPoster, which calls back
 * here to build each request and to decide what to retry. The constructor resolves the app key to
 * an endpoint and fails on a bad key, so a constructed client has a destination. Each tracked
 * event gets a session id, is queued and makes sure a one-shot timer is running; when that fires,
 * the poster starts. If events are left after a round, the timer is armed again.
 */
#include "services/telemetry/analytics_client.h"

#include "platform/log/app_logger.h"

#include "quarn_build_config.h"

#include <QByteArrayList>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>

#include <stdexcept>

namespace {

const QString kAnalyticsClientTag = QStringLiteral("AnalyticsClient");

std::string clientText(const QString& text) {
    return text.toStdString();
}

// Any type not matched here counts as Linux, because Qt reports the distribution there, such as
// "ubuntu" or "fedora", rather than one common name.
QString systemOsName() {
    const QString type = QSysInfo::productType();
    if (type == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (type == QLatin1String("macos") || type == QLatin1String("osx"))
        return QStringLiteral("macOS");
    return QStringLiteral("Linux");
}

} // namespace

AnalyticsClient::SystemProperties AnalyticsClient::SystemProperties::current() {
    SystemProperties props;
    props.isDebug = QUARN_DEVELOPMENT_BUILD;
    props.locale = QLocale::system().bcp47Name();
    props.osName = systemOsName();
    props.osVersion = QSysInfo::productVersion();
    props.appVersion = QStringLiteral(QUARN_APP_VERSION);
    props.appBuildNumber = QString();
    // The literals are joined at compile time, so QUARN_APP_VERSION has to be a string literal.
    props.sdkVersion = QStringLiteral("quarn-analytics@" QUARN_APP_VERSION);
    return props;
}

std::map<QString, QString> AnalyticsClient::defaultRegionHosts() {
    return {
        {QStringLiteral("US"), QStringLiteral("https://us.aptabase.com")},
        {QStringLiteral("EU"), QStringLiteral("https://eu.aptabase.com")},
        {QStringLiteral("DEV"), QStringLiteral("http://localhost:3000")},
    };
}

// Takes the region from the middle part of the key: "A-EU-123" splits into "A", "EU" and "123" and
// gives the EU host plus the events path. "A-EU-1-2" has four parts and throws. The region lookup
// is case-sensitive, so "eu" is not found in the default hosts.
QUrl AnalyticsClient::eventsEndpoint(const QString& appKey, const std::map<QString, QString>& regionHosts) {
    // The messages never repeat the key.
    const QStringList parts = appKey.split(QLatin1Char('-'));
    if (parts.size() != 3 || parts[0] != QLatin1String("A") || parts[1].isEmpty() || parts[2].isEmpty())
        throw std::invalid_argument("analytics app key is not of the form A-<region>-<id>");
    const auto it = regionHosts.find(parts[1]);
    if (it == regionHosts.end() || it->second.isEmpty())
        throw std::invalid_argument("analytics app key names a region without a known host: " +
                                    clientText(parts[1]));
    QString base = it->second;
    // A configured host may end in slashes; without this the path would begin with a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/v0/events"));
}

// m_endpoint is computed from m_options, not from the moved-from parameter, so the class must
// declare m_options before m_endpoint. The callbacks below capture this, which ties them to this
// object's address.
AnalyticsClient::AnalyticsClient(Options options, std::shared_ptr<HttpClient> http,
                                 std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers)
    : m_options(std::move(options)), m_endpoint(eventsEndpoint(m_options.appKey, m_options.regionHosts)),
      m_clock(std::move(clock)), m_timers(std::move(timers)) {
    // Zero or negative limits become 1, before they are copied to the poster.
    m_options.batchSize = std::max(1, m_options.batchSize);
    m_options.maxQueuedEvents = std::max(1, m_options.maxQueuedEvents);
    BackgroundPoster::Options poster;
    poster.tag = kAnalyticsClientTag;
    poster.failureText = QStringLiteral("Events not delivered: ");
    poster.batchSize = m_options.batchSize;
    poster.maxQueued = m_options.maxQueuedEvents;
    // The events are queued as JSON texts; a batch is their JSON array.
    poster.buildRequest = [this](const std::vector<QByteArray>& batch) {
        HttpRequest request;
        request.url = m_endpoint;
        request.headers = {{"App-Key", m_options.appKey.toUtf8()}, {"Content-Type", "application/json"}};
        request.body = '[' + QByteArrayList(batch.begin(), batch.end()).join(',') + ']';
        return request;
    };
    // No answer, throttled or a server fault: the events are fine, try again later.
    poster.keepForRetry = [](std::optional<int> status) {
        return !status || *status >= 500 || *status == 429;
    };
    poster.onRoundEnd = [this] {
        if (m_poster->queuedCount() > 0)
            scheduleFlush(m_options.flushInterval);
    };
    m_poster = std::make_unique<BackgroundPoster>(std::move(poster), std::move(http));
}

AnalyticsClient::~AnalyticsClient() = default;

// The timeout measures idle time, not session length: with a timeout of 3600, events at 0, 3000
// and 6000 seconds share one session. A gap of exactly the timeout starts a new one, as does a
// clock that went backwards.
QString AnalyticsClient::currentSession(const DateTime& now) {
    const bool expired = !m_lastEventAt ||
                         m_lastEventAt->secondsTo(now) >= m_options.sessionTimeout.count() ||
                         now < *m_lastEventAt;
    if (m_sessionId.isEmpty() || expired) {
        // Seconds since the epoch then eight random digits: sortable and unique enough per install.
        const quint32 random = QRandomGenerator::global()->bounded(100000000u);
        // The random part is zero-padded to a fixed width: second 1700000000 with random 42 gives
        // "170000000000000042".
        m_sessionId = QString::number(now.millisecondsSinceEpoch() / 1000) +
                      QStringLiteral("%1").arg(random, 8, 10, QLatin1Char('0'));
    }
    m_lastEventAt = now;
    return m_sessionId;
}

// Standard exceptions end here, so a failed event costs the caller nothing but a debug line.
// dump() throws on text that is not valid UTF-8, for instance inside the properties; by then
// currentSession has already counted the event as activity.
void AnalyticsClient::trackEvent(const QString& name, const AnalyticsProperties& properties) {
    try {
        const DateTime now = m_clock->now();
        const SystemProperties& sys = m_options.system;
        nlohmann::ordered_json event{
            {"timestamp", clientText(now.toUtc().toIso8601())},
            {"sessionId", clientText(currentSession(now))},
            {"eventName", clientText(name)},
            {"systemProps",
             {{"isDebug", sys.isDebug},
              {"locale", clientText(sys.locale)},
              {"osName", clientText(sys.osName)},
              {"osVersion", clientText(sys.osVersion)},
              {"appVersion", clientText(sys.appVersion)},
              {"appBuildNumber", clientText(sys.appBuildNumber)},
              {"sdkVersion", clientText(sys.sdkVersion)}}},
            {"props", properties.is_object() ? properties : nlohmann::ordered_json::object()},
        };
        m_poster->enqueue(QByteArray::fromStdString(event.dump()));
    } catch (const std::exception& e) {
        AppLogger::debug(kAnalyticsClientTag,
                         QStringLiteral("Event dropped: ") + QString::fromUtf8(e.what()));
        return;
    }
    scheduleFlush(m_options.flushInterval);
}

void AnalyticsClient::scheduleFlush(std::chrono::milliseconds delay) {
    // A pending timer is kept, so the delay runs from the first event and a steady stream cannot
    // postpone sending: with a 60 s delay, events at 0 and 50 s both wait for the expiry at 60 s.
    if (m_flushTimer && m_flushTimer->isActive())
        return;
    m_flushTimer = m_timers->singleShot(delay, [this] { m_poster->start(); });
}

// Bypasses the delay but leaves a pending timer armed, so the poster is still started when it
// expires.
QCoro::Task<void> AnalyticsClient::flush() {
    return m_poster->flush();
}
