#include "platform/http/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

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

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QNetworkRequest req(request.url);
    for (const auto& [k, v] : request.headers)
        req.setRawHeader(k, v);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(static_cast<int>(request.timeout.count()));
    QNetworkReply* reply = m_manager->sendCustomRequest(req, request.method, request.body);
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
    response.body = reply->readAll();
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
    static const QRegularExpression queryValue(
        QStringLiteral("((?:access_token|refresh_token|id_token|token|apikey|api_key|key|client_secret|"
                       "password|code|code_verifier|secret|signature|sig)=)[^&\\s\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic|token)\\s+[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral("(://)[^/@\\s]+@"));
    static const QRegularExpression jsonSecret(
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
