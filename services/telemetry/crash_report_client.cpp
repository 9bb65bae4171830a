#include "services/telemetry/crash_report_client.h"

#include "platform/log/app_logger.h"
#include "utils/uuid.h"

#include "quarn_build_config.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <stdexcept>

namespace {

const QString kCrashReportClientTag = QStringLiteral("CrashReportClient");
constexpr const char* kClientName = "quarn-crash";

std::string reportText(const QString& text) {
    return text.toStdString();
}

// Texts from logs and errors, without secrets and cut.
QString scrub(const QString& text) {
    return Http::redactForLog(text, CrashReportClient::kMaxTextLength);
}

const char* levelName(CrashReportClient::Level level) {
    switch (level) {
    case CrashReportClient::Level::error:
        return "error";
    case CrashReportClient::Level::fatal:
        return "fatal";
    }
    return "error";
}

QString timestampText(const DateTime& time) {
    return time.toUtc().toIso8601();
}

} // namespace

std::optional<CrashReportDsn> CrashReportDsn::parse(const QString& dsn) {
    const QString text = dsn.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // The message names no part of the DSN: it is a deployment value.
    const auto malformed = [] { return std::invalid_argument("crash reporting: malformed DSN"); };
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty() || url.userName().isEmpty() || url.hasQuery() || url.hasFragment())
        throw malformed();
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString projectId = path.mid(slash + 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (slash < 0 || !digits.match(projectId).hasMatch())
        throw malformed();

    CrashReportDsn out;
    out.publicKey = url.userName();
    out.projectId = projectId;
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    endpoint.setPort(url.port());
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    out.envelopeUrl = endpoint;
    return out;
}

CrashReportClient::CrashReportClient(Options options, std::shared_ptr<HttpClient> http,
                                     std::shared_ptr<Clock> clock)
    : m_options(std::move(options)), m_dsn(CrashReportDsn::parse(m_options.dsn)), m_clock(std::move(clock)) {
    if (m_options.release.isEmpty())
        m_options.release = QStringLiteral("quarn@" QUARN_APP_VERSION);
    if (m_options.maxBreadcrumbs < 0)
        m_options.maxBreadcrumbs = 0;
    BackgroundPoster::Options poster;
    poster.tag = kCrashReportClientTag;
    poster.failureText = QStringLiteral("Report not delivered: ");
    poster.batchSize = 1;
    poster.maxQueued = kMaxQueuedReports;
    // Only called for reports, which are only queued with a DSN.
    poster.buildRequest = [this](const std::vector<QByteArray>& batch) {
        HttpRequest request;
        request.url = m_dsn->envelopeUrl;
        const QByteArray auth = QByteArray("Sentry sentry_version=7, sentry_client=") + kClientName + '/' +
                                QUARN_APP_VERSION + ", sentry_key=" + m_dsn->publicKey.toUtf8();
        request.headers = {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", auth}};
        request.body = batch.front();
        return request;
    };
    // A failed report is dropped; a crash record stays on disk until its report was delivered.
    m_poster = std::make_unique<BackgroundPoster>(std::move(poster), std::move(http));
}

CrashReportClient::~CrashReportClient() = default;

void CrashReportClient::addBreadcrumb(const QString& message) {
    if (!isEnabled() || m_options.maxBreadcrumbs == 0)
        return;
    while (static_cast<int>(m_breadcrumbs.size()) >= m_options.maxBreadcrumbs)
        m_breadcrumbs.pop_front();
    m_breadcrumbs.push_back({m_clock->now(), scrub(message)});
}

void CrashReportClient::captureError(const ErrorInfo& error, const QString& stackTrace,
                                     const QString& message) {
    if (!isEnabled())
        return;
    enqueue(Event{Level::error, error, stackTrace, message, m_clock->now(), true, QString()});
}

void CrashReportClient::captureFatal(const FatalErrorRecord& record, std::function<void()> delivered) {
    if (!isEnabled())
        return;
    ErrorInfo error;
    QString mechanism;
    switch (record.kind) {
    case FatalErrorRecord::Kind::signal:
        error = ErrorInfo(FatalErrorRecord::signalName(record.signalNumber),
                          QStringLiteral("Fatal signal %1").arg(record.signalNumber));
        mechanism = QStringLiteral("signalhandler");
        break;
    case FatalErrorRecord::Kind::exception:
        error = ErrorInfo(record.type.isEmpty() ? QStringLiteral("UncaughtException") : record.type,
                          record.message);
        mechanism = QStringLiteral("terminate");
        break;
    case FatalErrorRecord::Kind::fatalMessage:
        error = ErrorInfo(QStringLiteral("FatalError"), record.message);
        mechanism = QStringLiteral("fatal_message");
        break;
    }
    // A time beyond any instant (a damaged record) counts as unknown, as a missing one does.
    const bool knownTime =
        record.unixTime > 0 && record.unixTime <= DateTime::kMaxMillisecondsSinceEpoch / 1000;
    const DateTime when =
        knownTime ? DateTime::fromMillisecondsSinceEpoch(record.unixTime * 1000, true) : m_clock->now();
    // Where the user was: the section shown last and the last action before the end.
    QString message = error.toString();
    if (!record.section.isEmpty() || !record.action.isEmpty())
        message += QStringLiteral(" (section: %1; last action: %2)")
                       .arg(record.section.isEmpty() ? QStringLiteral("none") : record.section,
                            record.action.isEmpty() ? QStringLiteral("none") : record.action);
    enqueue(Event{Level::fatal, error, record.stackTrace, message, when, false, mechanism},
            std::move(delivered));
}

void CrashReportClient::setUser(const QString& userId) {
    m_userId = userId;
}

void CrashReportClient::clearUser() {
    m_userId.reset();
}

nlohmann::ordered_json CrashReportClient::eventJson(const Event& event, const QString& eventId) const {
    nlohmann::ordered_json exception{
        {"type", reportText(scrub(event.error.type.isEmpty() ? QStringLiteral("Error") : event.error.type))},
        {"value", reportText(scrub(event.error.message))},
    };
    if (!event.mechanism.isEmpty())
        exception["mechanism"] = {{"type", reportText(event.mechanism)}, {"handled", event.handled}};
    // The service lists frames outermost first; traces are written innermost first.
    QStringList lines = event.stackTrace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > kMaxStackFrames)
        lines = lines.mid(0, kMaxStackFrames);
    if (!lines.isEmpty()) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            frames.push_back({{"function", reportText(scrub(it->trimmed()))}});
        exception["stacktrace"] = {{"frames", frames}};
    }

    nlohmann::ordered_json crumbs = nlohmann::ordered_json::array();
    for (const Breadcrumb& crumb : m_breadcrumbs)
        crumbs.push_back({{"timestamp", reportText(timestampText(crumb.timestamp))},
                          {"type", "default"},
                          {"category", "log"},
                          {"level", "info"},
                          {"message", reportText(crumb.message)}});

    nlohmann::ordered_json out{
        {"event_id", reportText(eventId)},
        {"timestamp", reportText(timestampText(event.timestamp))},
        {"platform", "native"},
        {"level", levelName(event.level)},
        {"release", reportText(m_options.release)},
        {"environment", reportText(m_options.environment)},
        {"message", {{"formatted", reportText(scrub(event.message))}}},
        {"exception", {{"values", nlohmann::ordered_json::array({exception})}}},
        {"breadcrumbs", {{"values", crumbs}}},
    };
    // Only the id: no e-mail, name or address ever goes with a report.
    if (m_userId)
        out["user"] = {{"id", reportText(*m_userId)}};
    out["contexts"] = {{"os",
                        {{"name", reportText(QSysInfo::productType())},
                         {"version", reportText(QSysInfo::productVersion())},
                         {"kernel_version", reportText(QSysInfo::kernelVersion())}}}};
    out["sdk"] = {{"name", kClientName}, {"version", QUARN_APP_VERSION}};
    return out;
}

QByteArray CrashReportClient::envelope(const nlohmann::ordered_json& event, const QString& eventId) const {
    const nlohmann::ordered_json header{
        {"event_id", reportText(eventId)},
        {"sent_at", reportText(timestampText(m_clock->now()))},
        {"sdk", {{"name", kClientName}, {"version", QUARN_APP_VERSION}}},
    };
    const std::string payload = event.dump();
    const nlohmann::ordered_json itemHeader{
        {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    QByteArray out;
    out += QByteArray::fromStdString(header.dump()) + '\n';
    out += QByteArray::fromStdString(itemHeader.dump()) + '\n';
    out += QByteArray::fromStdString(payload) + '\n';
    return out;
}

void CrashReportClient::enqueue(const Event& event, std::function<void()> delivered) {
    try {
        const QString eventId = Uuid::v4().remove(QLatin1Char('-'));
        m_poster->enqueue(envelope(eventJson(event, eventId), eventId), std::move(delivered));
    } catch (const std::exception& e) {
        // A report that cannot be built is dropped; the caller never sees it.
        AppLogger::debug(kCrashReportClientTag,
                         QStringLiteral("Report dropped: ") + QString::fromUtf8(e.what()));
        return;
    }
    m_poster->start();
}

QCoro::Task<void> CrashReportClient::flush() {
    return m_poster->flush();
}
