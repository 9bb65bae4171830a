/*
 * Writes current credentials into a request just before handing it to the inner sender, and sends
 * it at most twice: a 401 can lead to one refresh and one repeat, whose answer is final. The plain
 * path tolerates a missing session or a failed refresh and sends the request with the headers it
 * came with. The path for a named account throws NoAccountToken instead, before anything goes out.
 * No session is kept here: both paths ask m_auth for the auth client and share the header writing
 * and the error logging.
 */
#include "services/repository/authenticated_http_client.h"

#include "platform/cloud/cloud_client.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"

namespace {

const QString kAuthenticatedHttpClientTag = QStringLiteral("AuthenticatedHttpClient");

// Replaces the value of a header the request already has; adds it only with `add`.
void replaceHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value, bool add = false) {
    bool found = false;
    // No early exit: names match in any case, so "authorization" and "Authorization" in one list
    // both get the new value and no stale one stays behind.
    for (auto& [key, current] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            current = value;
            found = true;
        }
    if (!found && add)
        headers.emplace_back(name, value);
}

// Matches on the path alone, so "/auth/" in a query does not count. Such requests keep the
// credentials they came with.
bool isAuthPath(const HttpRequest& request) {
    return request.url.path().contains(QLatin1String("/auth/"));
}

} // namespace

AuthenticatedHttpClient::AuthenticatedHttpClient(std::shared_ptr<HttpSender> inner, QString publishableKey,
                                                 AuthSource auth)
    : m_inner(std::move(inner)), m_publishableKey(std::move(publishableKey)), m_auth(std::move(auth)) {
    // The lookup runs at each call, not once here, so a shared client set or replaced later is
    // picked up. No client yields null, which the callers treat as signed out.
    if (!m_auth)
        m_auth = [] {
            auto client = CloudClient::shared();
            return client ? client->authClient() : nullptr;
        };
}

void AuthenticatedHttpClient::setCredentials(HttpRequest& request, const QString& accessToken, bool add) const {
    replaceHeader(request.headers, "Authorization", "Bearer " + accessToken.toUtf8(), add);
    replaceHeader(request.headers, "apikey", m_publishableKey.toUtf8(), add);
}

// The request is held by reference across the refresh, so the caller must keep it alive until this
// ends. If the refresh throws, the headers are still untouched.
QCoro::Task<QString> AuthenticatedHttpClient::refreshHeaders(HttpRequest& request) {
    std::shared_ptr<CloudAuthClient> auth = m_auth();
    if (!auth || !auth->currentSession() || isAuthPath(request))
        co_return QString();
    CloudSession session = *auth->currentSession();
    if (auth->isSessionExpired())
        session = co_await auth->refreshSession();
    if (session.accessToken.isEmpty())
        co_return QString();
    setCredentials(request, session.accessToken, false);
    co_return session.accessToken;
}

QCoro::Task<HttpResponse> AuthenticatedHttpClient::sendLogged(std::shared_ptr<HttpSender> inner,
                                                              HttpRequest request) const {
    // Method and URL are copied first because the request is moved into the send and the log line
    // needs them afterwards.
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

QCoro::Task<HttpResponse> AuthenticatedHttpClient::send(HttpRequest request) {
    // The client may be replaced while a request is on its way; the request keeps what it needs.
    const std::shared_ptr<HttpSender> inner = m_inner;
    QString token;
    try {
        // A failure here leaves the token empty, which also rules out the repeat after a 401
        // below.
        token = co_await refreshHeaders(request);
    } catch (...) {
        AppLogger::warning(kAuthenticatedHttpClientTag,
                           QStringLiteral("Error updating offline request auth headers"),
                           ErrorInfo::fromCurrentException());
    }
    // Passed as a copy: the original is needed again if the answer is a 401.
    HttpResponse response = co_await sendLogged(inner, request);
    if (response.status != 401 || token.isEmpty())
        co_return response;
    // The backend says the token is spent, whatever the clocks said: refreshed once, sent again.
    const std::shared_ptr<CloudAuthClient> auth = m_auth();
    if (!auth)
        co_return response;
    QString fresh;
    try {
        QCoro::Task<CloudSession> refreshing = auth->refreshAfterRefused(token);
        fresh = (co_await std::move(refreshing)).accessToken;
    } catch (...) {
        AppLogger::warning(kAuthenticatedHttpClientTag, QStringLiteral("Error updating offline request auth headers"),
                           ErrorInfo::fromCurrentException());
    }
    // After a failed refresh, or one that gave the same token, a repeat would gain nothing; the
    // caller gets the first 401.
    if (fresh.isEmpty() || fresh == token)
        co_return response;
    setCredentials(request, fresh, false);
    co_return co_await sendLogged(inner, std::move(request));
}

QString AuthenticatedHttpClient::signedInAccount() const {
    const std::shared_ptr<CloudAuthClient> auth = m_auth();
    if (!auth || !auth->currentSession())
        return {};
    return auth->currentSession()->user.id;
}

QCoro::Task<QString> AuthenticatedHttpClient::tokenOf(std::shared_ptr<CloudAuthClient> auth, QString account,
                                                     QString refused) {
    if (!auth || !auth->currentSession() || auth->currentSession()->user.id != account)
        throw NoAccountToken();
    CloudSession session = *auth->currentSession();
    bool waits = false;
    try {
        // A refused token is renewed even if the session does not count as expired.
        if (!refused.isEmpty())
            session = co_await auth->refreshAfterRefused(refused);
        else if (auth->isSessionExpired())
            session = co_await auth->refreshSession();
    } catch (...) {
        AppLogger::warning(kAuthenticatedHttpClientTag, QStringLiteral("No valid token for a queued write"),
                           ErrorInfo::fromCurrentException());
        waits = true;
    }
    // The account is compared again because another user may have signed in while the refresh was
    // awaited.
    if (waits || session.user.id != account || session.accessToken.isEmpty())
        throw NoAccountToken();
    co_return session.accessToken;
}

QCoro::Task<HttpResponse> AuthenticatedHttpClient::sendAs(HttpRequest request, QString account) {
    if (account.isEmpty() || isAuthPath(request))
        co_return co_await send(std::move(request));
    const std::shared_ptr<HttpSender> inner = m_inner;
    const std::shared_ptr<CloudAuthClient> auth = m_auth();
    // The token of the account now, refreshed when it has run out; none (signed out, another account,
    // a refresh that failed or waits): nothing goes out.
    QCoro::Task<QString> current = tokenOf(auth, account, QString());
    const QString token = co_await std::move(current);
    // Adds the headers where missing, unlike the plain path, so a write queued without them still
    // goes out as its account.
    setCredentials(request, token, true);
    HttpResponse response = co_await sendLogged(inner, request);
    if (response.status != 401)
        co_return response;
    // Refused: the token is spent whatever the clocks said. Refreshed once and sent again; without a
    // new token the write waits, unanswered.
    QCoro::Task<QString> renewed = tokenOf(auth, account, token);
    // If this throws, the caller sees NoAccountToken and not the 401.
    const QString fresh = co_await std::move(renewed);
    if (fresh == token)
        co_return response;
    setCredentials(request, fresh, true);
    co_return co_await sendLogged(inner, std::move(request));
}
