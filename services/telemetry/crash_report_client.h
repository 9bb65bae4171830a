#pragma once

#include "platform/async/clock.h"
#include "platform/http/background_poster.h"
#include "platform/http/http_client.h"
#include "platform/log/crash_report_sink.h"
#include "services/telemetry/fatal_error_record.h"

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <optional>

// The client key of the hosted error-tracking service:
// scheme "://" public key "@" host [":" port] ["/" path] "/" numeric project id.
struct CrashReportDsn {
    QString publicKey;
    QString projectId;
    QUrl envelopeUrl; // where reports are posted

    // None for an empty text; std::invalid_argument for a text that is not a DSN.
    static std::optional<CrashReportDsn> parse(const QString& dsn);
};

// Our client of the hosted error-tracking service. It keeps the scope (user id, the latest
// breadcrumbs), turns captured errors into events, and posts each event as an envelope in the
// background on the event loop. Nothing here throws to the caller or waits for the network;
// without a DSN nothing is kept or sent.
class CrashReportClient : public QObject {
    Q_OBJECT
public:
    enum class Level { error, fatal };

    struct Options {
        QString dsn;
        QString environment;
        QString release;         // empty: "quarn@" + the application version
        int maxBreadcrumbs = 100; // the oldest are dropped first
    };

    struct Breadcrumb {
        DateTime timestamp;
        QString message;
    };

    // Texts from logs and errors are cut to this many characters after secrets are removed.
    static constexpr int kMaxTextLength = 512;
    static constexpr int kMaxStackFrames = 100;
    // Reports waiting for the network beyond this are dropped, oldest first.
    static constexpr int kMaxQueuedReports = 30;

    // Throws std::invalid_argument when the DSN is set but malformed.
    CrashReportClient(Options options, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock);
    ~CrashReportClient() override;

    bool isEnabled() const { return m_dsn.has_value(); }

    void addBreadcrumb(const QString& message);
    // Captured at level error.
    void captureError(const ErrorInfo& error, const QString& stackTrace, const QString& message);
    // A failure that ended an earlier run; sent as fatal and unhandled with the time it happened.
    // `delivered` runs once the service has taken the report (answered 2xx).
    void captureFatal(const FatalErrorRecord& record, std::function<void()> delivered = {});

    void setUser(const QString& userId);
    void clearUser();
    const std::deque<Breadcrumb>& breadcrumbs() const { return m_breadcrumbs; }

    // Completes once every report queued so far has been posted or given up.
    QCoro::Task<void> flush();

private:
    struct Event {
        Level level;
        ErrorInfo error;
        QString stackTrace;
        QString message;
        DateTime timestamp;
        bool handled = true;
        QString mechanism;
    };
    nlohmann::ordered_json eventJson(const Event& event, const QString& eventId) const;
    QByteArray envelope(const nlohmann::ordered_json& event, const QString& eventId) const;
    void enqueue(const Event& event, std::function<void()> delivered = {});

    Options m_options;
    std::optional<CrashReportDsn> m_dsn;
    std::shared_ptr<Clock> m_clock;
    std::optional<QString> m_userId;
    std::deque<Breadcrumb> m_breadcrumbs;
    // Its callbacks reach into this client: declared last, so it goes first.
    std::unique_ptr<BackgroundPoster> m_poster;
};
