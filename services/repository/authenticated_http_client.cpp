#include "services/repository/authenticated_http_client.h"

#include "platform/cloud/cloud_client.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"

namespace {

const QString kAuthenticatedHttpClientTag = QStringLiteral("AuthenticatedHttpClient");

// Replaces the value of a header the request already has; never adds one.
void replaceHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value) {
    for (auto& [key, current] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            current = value;
}

} // namespace

AuthenticatedHttpClient::AuthenticatedHttpClient(std::shared_ptr<HttpSender> inner, QString publishableKey,
                                                 AuthSource auth)
    : m_inner(std::move(inner)), m_publishableKey(std::move(publishableKey)), m_auth(std::move(auth)) {
    if (!m_auth)
        m_auth = [] {
            auto client = CloudClient::shared();
            return client ? client->authClient() : nullptr;
        };
}

QCoro::Task<void> AuthenticatedHttpClient::refreshHeaders(HttpRequest& request) {
    std::shared_ptr<CloudAuthClient> auth = m_auth();
    if (!auth || !auth->currentSession() || request.url.path().contains(QLatin1String("/auth/")))
        co_return;
    CloudSession session = *auth->currentSession();
    if (auth->isSessionExpired())
        session = co_await auth->refreshSession();
    if (session.accessToken.isEmpty())
        co_return;
    replaceHeader(request.headers, "Authorization", "Bearer " + session.accessToken.toUtf8());
    replaceHeader(request.headers, "apikey", m_publishableKey.toUtf8());
}

QCoro::Task<HttpResponse> AuthenticatedHttpClient::send(HttpRequest request) {
    // The client may be replaced while a request is on its way; the request keeps what it needs.
    const std::shared_ptr<HttpSender> inner = m_inner;
    try {
        co_await refreshHeaders(request);
    } catch (...) {
        AppLogger::warning(kAuthenticatedHttpClientTag,
                           QStringLiteral("Error updating offline request auth headers"),
                           ErrorInfo::fromCurrentException());
    }
    const QByteArray method = request.method;
    const QString url = request.url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
    HttpResponse response = co_await inner->send(std::move(request));
    if (response.status > 399) {
        // The answer is logged in part only and without credentials; the caller gets it whole.
        AppLogger::warning(kAuthenticatedHttpClientTag,
                           QStringLiteral("Supabase error response: status %1 for %2 %3\nBody: %4")
                               .arg(response.status)
                               .arg(QString::fromLatin1(method), CloudErrors::shortForLog(url, 200),
                                    CloudErrors::shortForLog(QString::fromLatin1(response.body), 300)));
    }
    co_return response;
}
