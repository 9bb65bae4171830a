#include "platform/http/http_client.h"

#include "platform/async/worker_threads.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QPromise>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

HttpClient::HttpClient(QNetworkAccessManager* manager) : m_manager(manager) {
    if (!m_manager) {
        m_owned = std::make_unique<QNetworkAccessManager>();
        m_manager = m_owned.get();
    }
}

HttpClient::~HttpClient() = default;

namespace {

// The body's length as the server announced it, once its headers are in; below zero when it gave none.
qint64 announcedLength(const QNetworkReply& reply) {
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

// A scattered body this long is joined on a thread of its own, and its pieces are freed there.
QCoro::Task<QByteArray> gatheredAside(std::vector<QByteArray> blocks) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> joined = promise->future();
    promise->start();
    WorkerThreads::start([promise, blocks = std::move(blocks)]() mutable {
        promise->addResult(ArrivingBody::gather(std::exchange(blocks, {})));
        promise->finish();
    });
    QByteArray whole = co_await joined;
    co_return whole;
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // Held by the request: the client may be gone when the answer is in.
    const std::shared_ptr<ArrivingBody::Counts> counts = m_counts;
    QNetworkRequest req(request.url);
    for (const auto& [k, v] : request.headers)
        req.setRawHeader(k, v);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(static_cast<int>(request.timeout.count()));
    // A read without a body is sent without one: the reply then starts at once, and the read buffer set
    // below bounds what the network's thread takes from the socket too. Given an empty body to send, it
    // starts a turn later, and the network's thread takes the whole answer meanwhile and hands the rest
    // over at once at its end.
    QNetworkReply* reply = request.method == "GET" && request.body.isEmpty()
                               ? m_manager->sendCustomRequest(req, request.method)
                               : m_manager->sendCustomRequest(req, request.method, request.body);
    // A long answer (a pull of a year's rows is tens of megabytes) is taken as it arrives, a bounded piece
    // per turn of the loop: copied out whole at its end, it held this thread (the window's) for a large
    // part of a second.
    reply->setReadBufferSize(kReadPiece);
    // Made at the first piece, once the headers (the announced length) are in.
    auto body = std::make_shared<std::optional<ArrivingBody>>();
    const auto take = [reply, body] {
        if (!*body)
            body->emplace(announcedLength(*reply));
        (*body)->take(*reply, kReadPiece);
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("request timed out")
                                   : reply->errorString();
        throw HttpTransportError(
            Http::redactSecrets(QStringLiteral("%1 %2 failed: %3")
                                    .arg(QString::fromLatin1(request.method),
                                         request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), reason))
                .toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.emplace_back(pair.first, pair.second);
    take();
    ArrivingBody& arrived = **body;
    counts->regrowths += arrived.counts().regrowths;
    counts->largestPiece = std::max(counts->largestPiece, arrived.counts().largestPiece);
    if (arrived.isScattered() && arrived.size() >= kReadPiece) {
        response.body = co_await gatheredAside(arrived.takeBlocks());
    } else {
        response.body = arrived.takeWhole();
        counts->gatheredInPlace += arrived.counts().gatheredInPlace;
    }
    co_return response;
}

namespace Http {

QByteArray formEncode(const std::vector<std::pair<QString, QString>>& fields) {
    QByteArray out;
    for (const auto& [k, v] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(k, " ").replace(' ', '+');
        out += '=';
        out += QUrl::toPercentEncoding(v, " ").replace(' ', '+');
    }
    return out;
}

QString encodeComponent(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString redactSecrets(const QString& text) {
    // Never destroyed: a thread of a library (a bus closing) may log while the process exits and its
    // statics go.
    static const QRegularExpression& queryValue = *new QRegularExpression(
        QStringLiteral("((?:access_token|refresh_token|id_token|token|apikey|api_key|key|client_secret|"
                       "password|code|code_verifier|secret|signature|sig)=)[^&\\s\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& bearer = *new QRegularExpression(
        QStringLiteral("\\b(Bearer|Basic|token)\\s+[A-Za-z0-9._~+/=-]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& userInfo = *new QRegularExpression(QStringLiteral("(://)[^/@\\s]+@"));
    static const QRegularExpression& jsonSecret = *new QRegularExpression(
        QStringLiteral("(\"(?:access_token|refresh_token|id_token|token|api_key|apikey|client_secret|password)\""
                       "\\s*:\\s*\")[^\"]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(queryValue, QStringLiteral("\\1[redacted]"));
    out.replace(bearer, QStringLiteral("\\1 [redacted]"));
    out.replace(userInfo, QStringLiteral("\\1[redacted]@"));
    out.replace(jsonSecret, QStringLiteral("\\1[redacted]"));
    return out;
}

QString redactForLog(const QString& text, int limit) {
    // Redact before cutting, so a cut cannot split a secret out of reach of the patterns.
    QString out = redactSecrets(text);
    if (out.size() > limit) {
        out.truncate(limit > 0 ? limit - 1 : 0);
        out += QChar(0x2026);
    }
    return out;
}

} // namespace Http
