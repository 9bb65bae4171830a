/*
 * Signs a user in to the account backend over HTTP and keeps the one current session in memory and
 * in the credential store. The sign-in paths end alike: request fetches JSON,
 * CloudSession::fromTokenResponse reads it, and setSession stores and announces the session. OAuth
 * sign-ins keep their PKCE verifier in memory only, while e-mail links keep theirs in the store
 * too, so that they can outlast a restart. Refreshes run through m_refresh and back off after
 * failures. The coroutines hold shared_from_this to stay alive while suspended, so the object must
 * be owned by a shared_ptr.
 */
#include "platform/cloud/cloud_auth_client.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/monotonic_clock.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/credentials/credential_store.h"
#include "platform/log/app_logger.h"
#include "platform/oauth/pkce.h"

#include <algorithm>

namespace {

const QString kCloudAuthClientTag = QStringLiteral("CloudAuthClient");

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString redirectQuery(const QString& redirectTo) {
    return redirectTo.isEmpty() ? QString()
                                : QStringLiteral("?redirect_to=") + Http::encodeComponent(redirectTo);
}

} // namespace

CloudAuthClient::CloudAuthClient(QString baseUrl, QString publishableKey, std::shared_ptr<HttpSender> sender,
                                 std::shared_ptr<CredentialStore> credentials, std::shared_ptr<Clock> clock)
    : m_baseUrl(std::move(baseUrl)), m_publishableKey(std::move(publishableKey)), m_sender(std::move(sender)),
      m_credentials(std::move(credentials)), m_clock(std::move(clock)) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

std::optional<CloudUser> CloudAuthClient::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QCoro::Task<void> CloudAuthClient::restoreSession() {
    auto self = shared_from_this();
    if (!m_session) {
        std::optional<QString> stored;
        try {
            stored = co_await m_credentials->read(kSessionKey);
        } catch (...) {
            AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not read the stored session"),
                               ErrorInfo::fromCurrentException());
        }
        // m_session is tested again because a sign-in may have finished during the read; the
        // stored session must not replace it.
        if (stored && !m_session) {
            // The flag carries the failure out of the handler, since C++ does not allow co_await
            // inside a catch block.
            bool unreadable = false;
            try {
                m_session = CloudSession::fromTokenResponse(
                    nlohmann::ordered_json::parse(stored->toStdString()), m_clock->nowUtc());
            } catch (...) {
                unreadable = true;
            }
            if (unreadable) {
                AppLogger::warning(kCloudAuthClientTag,
                                   QStringLiteral("Discarding an unreadable stored session"));
                co_await removeSession();
            }
        }
    }
    // Reached with or without a session, so the event marks the end of the restore and not a
    // sign-in.
    announce(AuthChangeEvent::initialSession);
}

// Uses the publishable key as the bearer when no access token is given. A status of 400 or more
// throws CloudAuthError; exceptions from the sender and the JSON parser pass through unchanged.
QCoro::Task<nlohmann::ordered_json> CloudAuthClient::request(const char* method, QString pathAndQuery,
                                                             std::optional<nlohmann::ordered_json> body,
                                                             std::optional<QString> accessToken) {
    auto self = shared_from_this();
    HttpRequest req;
    req.method = method;
    req.url = QUrl(m_baseUrl + QStringLiteral("/auth/v1") + pathAndQuery, QUrl::StrictMode);
    req.headers = {{"apikey", m_publishableKey.toUtf8()},
                   {"Authorization", "Bearer " + accessToken.value_or(m_publishableKey).toUtf8()}};
    if (body) {
        req.headers.emplace_back("Content-Type", "application/json;charset=UTF-8");
        req.body = QByteArray::fromStdString(body->dump());
    }
    const std::shared_ptr<HttpSender> sender = m_sender;
    const HttpResponse response = co_await sender->send(std::move(req));
    if (response.status >= 400) {
        const CloudErrors::ErrorBody error =
            CloudErrors::readErrorBody(response.status, response.body, "error_code", "error");
        throw CloudAuthError(response.status, error.message, error.code);
    }
    // A blank body gives a null JSON value, which is why signUp and signInWithLinkTokens test
    // is_object before looking for keys.
    if (response.body.trimmed().isEmpty())
        co_return nlohmann::ordered_json();
    co_return nlohmann::ordered_json::parse(response.body.constBegin(), response.body.constEnd());
}

bool CloudAuthClient::isSessionExpired() const {
    if (!m_session)
        return false;
    // Counted from the arrival on the monotonic clock, so a change of the system time does not
    // matter. With a lifetime of 40 s the margin is at most 20 s, so the session expires here no
    // sooner than 20,000 ms after it arrived. Without a lifetime the wall clock decides.
    if (const std::optional<std::int64_t> lifetime = m_session->lifetimeSeconds) {
        // A short-lived token keeps at least half its life.
        const std::int64_t margin = std::min(CloudSession::kExpiryMarginSeconds, *lifetime / 2);
        return MonotonicClock::of(*m_clock) - m_sessionArrivedMs >= (*lifetime - margin) * 1000;
    }
    return m_session->isExpired(m_clock->nowUtc());
}

QCoro::Task<void> CloudAuthClient::setSession(CloudSession session, AuthChangeEvent event) {
    auto self = shared_from_this();
    // Memory comes first: code that runs while the store is still writing already sees the new
    // session. The event goes out after the write has ended, whether it succeeded or failed.
    m_session = session;
    m_sessionArrivedMs = MonotonicClock::of(*m_clock);
    try {
        co_await m_credentials->write(kSessionKey, QString::fromStdString(session.toJson().dump()));
    } catch (...) {
        // The session still holds for this run; the next start asks to sign in again.
        AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not store the session"),
                           ErrorInfo::fromCurrentException());
    }
    announce(event);
}

// Announces nothing; the caller picks the event. A failed delete is only logged, so a sign-out
// goes on regardless.
QCoro::Task<void> CloudAuthClient::removeSession() {
    auto self = shared_from_this();
    m_session.reset();
    try {
        co_await m_credentials->remove(kSessionKey);
    } catch (...) {
        AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not remove the stored session"),
                           ErrorInfo::fromCurrentException());
    }
}

QCoro::Task<CloudSession> CloudAuthClient::signInWithPassword(QString email, QString password) {
    auto self = shared_from_this();
    nlohmann::ordered_json body;
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    const auto json = co_await request("POST", QStringLiteral("/token?grant_type=password"), body);
    CloudSession session = CloudSession::fromTokenResponse(json, m_clock->nowUtc());
    co_await setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

QCoro::Task<SignUpResult> CloudAuthClient::signUp(QString email, QString password, QString redirectTo,
                                                  nlohmann::ordered_json data) {
    auto self = shared_from_this();
    nlohmann::ordered_json body;
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    body["data"] = data;
    // Awaited before the request goes out, so the verifier is in place by the time the e-mail
    // arrives.
    body["code_challenge"] = utf8(co_await newEmailLinkChallenge(email));
    body["code_challenge_method"] = "s256";
    const auto json = co_await request("POST", QStringLiteral("/signup") + redirectQuery(redirectTo), body);
    SignUpResult result;
    // The answer has two shapes. With an access_token the account is signed in at once; otherwise
    // it carries only the user, either under "user" or as the object itself, and result.session
    // stays empty.
    if (json.is_object() && json.contains("access_token")) {
        result.session = CloudSession::fromTokenResponse(json, m_clock->nowUtc());
        result.user = result.session->user;
        co_await setSession(*result.session, AuthChangeEvent::signedIn);
    } else if (json.is_object()) {
        result.user = CloudUser::fromJson(json.contains("user") ? json["user"] : json);
    }
    co_return result;
}

QCoro::Task<void> CloudAuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    auto self = shared_from_this();
    nlohmann::ordered_json body;
    body["email"] = utf8(email);
    body["code_challenge"] = utf8(co_await newEmailLinkChallenge(email));
    body["code_challenge_method"] = "s256";
    co_await request("POST", QStringLiteral("/recover") + redirectQuery(redirectTo), body);
}

QUrl CloudAuthClient::getOAuthSignInUrl(const QString& provider, const QString& redirectTo) {
    const QString verifier = Pkce::generateVerifier();
    // One slot, held in memory: a second call replaces it, so only the sign-in started last can be
    // completed, and only in this run.
    m_codeVerifier = verifier;
    return QUrl(m_baseUrl + QStringLiteral("/auth/v1/authorize?provider=") + Http::encodeComponent(provider) +
                    QStringLiteral("&redirect_to=") + Http::encodeComponent(redirectTo) +
                    QStringLiteral("&code_challenge=") + Pkce::challengeS256(verifier) +
                    QStringLiteral("&code_challenge_method=s256"),
                QUrl::StrictMode);
}

QCoro::Task<CloudSession> CloudAuthClient::exchangeCodeForSession(QString authCode) {
    auto self = shared_from_this();
    // A verifier serves one exchange, whatever its outcome.
    const std::optional<QString> verifier = std::exchange(m_codeVerifier, std::nullopt);
    // Also reached by a second call with the same code, because the verifier is taken before the
    // first suspension.
    if (!verifier)
        throw CloudAuthError(400, QStringLiteral("No sign-in is waiting for this code"),
                             QStringLiteral("no_verifier"));
    CloudSession session = co_await exchangePkceCode(authCode, *verifier);
    co_await setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

// Leaves m_session alone, so that exchangeEmailLinkCode can still refuse the new session before it
// is put in use.
QCoro::Task<CloudSession> CloudAuthClient::exchangePkceCode(QString authCode, QString verifier) {
    auto self = shared_from_this();
    nlohmann::ordered_json body;
    body["auth_code"] = utf8(authCode);
    body["code_verifier"] = utf8(verifier);
    const auto json = co_await request("POST", QStringLiteral("/token?grant_type=pkce"), body);
    co_return CloudSession::fromTokenResponse(json, m_clock->nowUtc());
}

QCoro::Task<QString> CloudAuthClient::newEmailLinkChallenge(QString email) {
    auto self = shared_from_this();
    const QString verifier = Pkce::generateVerifier();
    // Replaces the link of an earlier e-mail. The address is trimmed because signInWithLinkTokens
    // compares it with the trimmed address from the backend, and the time lets it work out the
    // link's age.
    m_emailLink = EmailLink{verifier, email.trimmed(), m_clock->nowUtc().millisecondsSinceEpoch()};
    nlohmann::ordered_json kept;
    kept["verifier"] = utf8(verifier);
    kept["email"] = utf8(m_emailLink->email);
    kept["started_at_ms"] = m_emailLink->startedAtMs;
    try {
        co_await m_credentials->write(kEmailLinkVerifierKey, QString::fromStdString(kept.dump()));
    } catch (...) {
        // The link still works in this run; after a restart it asks to sign in with the password.
        AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not keep the e-mail link verifier"),
                           ErrorInfo::fromCurrentException());
    }
    co_return Pkce::challengeS256(verifier);
}

QCoro::Task<std::optional<CloudAuthClient::EmailLink>> CloudAuthClient::awaitedEmailLink() {
    auto self = shared_from_this();
    // A copy: QCoro's co_return of an lvalue moves from it.
    if (m_emailLink)
        co_return std::optional<EmailLink>(*m_emailLink);
    std::optional<QString> stored;
    try {
        stored = co_await m_credentials->read(kEmailLinkVerifierKey);
    } catch (...) {
        AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not read the e-mail link verifier"),
                           ErrorInfo::fromCurrentException());
    }
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // object and so takes the branch for a bare verifier. That link has no address, so
    // exchangeEmailLinkCode can use it but signInWithLinkTokens refuses it.
    const auto kept = nlohmann::ordered_json::parse(stored->toStdString(), nullptr, false);
    if (!kept.is_object())
        co_return EmailLink{*stored, {}, 0}; // an earlier version kept the verifier alone
    const auto text = [&kept](const char* key) {
        const auto it = kept.find(key);
        return it != kept.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                   : QString();
    };
    // A missing or mistyped field becomes an empty string or 0 instead of an error; 0 makes the
    // link's age count from 1970.
    const auto started = kept.find("started_at_ms");
    EmailLink link{text("verifier"), text("email"),
                   started != kept.end() && started->is_number_integer() ? started->get<std::int64_t>() : 0};
    if (link.verifier.isEmpty())
        co_return std::nullopt;
    co_return link;
}

QCoro::Task<void> CloudAuthClient::forgetEmailLink(QString verifier) {
    auto self = shared_from_this();
    // Another e-mail asked for meanwhile: its link is the one awaited now, here and in the store.
    if (m_emailLink && m_emailLink->verifier != verifier)
        co_return;
    m_emailLink.reset();
    try {
        co_await m_credentials->remove(kEmailLinkVerifierKey);
    } catch (...) {
        AppLogger::warning(kCloudAuthClientTag, QStringLiteral("Could not remove the e-mail link verifier"),
                           ErrorInfo::fromCurrentException());
    }
}

// A link never replaces the account in use, even one signed in while the link was being checked.
void CloudAuthClient::refuseWhileSignedIn() const {
    if (m_session)
        throw CloudAuthError(409, QStringLiteral("Already signed in"), QStringLiteral("already_signed_in"));
}

QCoro::Task<CloudSession> CloudAuthClient::exchangeEmailLinkCode(QString authCode) {
    auto self = shared_from_this();
    const std::optional<EmailLink> link = co_await awaitedEmailLink();
    if (!link)
        throw CloudAuthError(400, QStringLiteral("No e-mail link is awaited on this computer"),
                             QStringLiteral("no_verifier"));
    CloudSession session = co_await exchangePkceCode(authCode, link->verifier);
    // Runs after the exchange, since a sign-in may have finished during the wait, and before
    // forgetEmailLink, so a refusal leaves the link awaited.
    refuseWhileSignedIn();
    // Kept until a link succeeded: a stray or forged link must not spend the verifier of the real one.
    co_await forgetEmailLink(link->verifier);
    co_await setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

// Tokens in a link are not tied to a verifier, so the link is matched by other means: an e-mail
// must be awaited, recent enough, and sent to the address that the backend reports for the access
// token.
QCoro::Task<CloudSession> CloudAuthClient::signInWithLinkTokens(QString accessToken, QString refreshToken,
                                                                std::optional<std::int64_t> expiresIn,
                                                                std::optional<std::int64_t> expiresAt) {
    auto self = shared_from_this();
    const auto notAwaited = [](const QString& why) {
        return CloudAuthError(403, why, QStringLiteral("link_not_awaited"));
    };
    // Checked before the backend is asked: a link nobody here asked for is not even looked at.
    const std::optional<EmailLink> link = co_await awaitedEmailLink();
    // A link started at 1,000,000 ms and opened at 1,060,000 ms is 60,000 ms old. The age is
    // negative when the system clock was set back, and such a link is refused.
    const std::int64_t ageMs = link ? m_clock->nowUtc().millisecondsSinceEpoch() - link->startedAtMs : 0;
    if (!link || link->email.isEmpty() || ageMs < 0 || ageMs > kEmailLinkLifetimeSeconds * 1000)
        throw notAwaited(QStringLiteral("No e-mail link is awaited on this computer"));
    const auto user = co_await request("GET", QStringLiteral("/user"), std::nullopt, accessToken);
    // Anything but a string becomes an empty address, which cannot match because link->email was
    // found not empty above.
    const QString email = user.is_object() && user.contains("email") && user["email"].is_string()
                              ? QString::fromStdString(user["email"].get<std::string>()).trimmed()
                              : QString();
    // The awaited link stays awaited: someone else's link must not spend it.
    if (email.compare(link->email, Qt::CaseInsensitive) != 0)
        throw notAwaited(QStringLiteral("The link is not for the address the e-mail was sent to"));
    // Rebuilds the shape of a token response, so fromTokenResponse reads these tokens like those
    // of the other sign-ins. Expiry fields are left out when unknown.
    nlohmann::ordered_json json;
    json["access_token"] = utf8(accessToken);
    json["refresh_token"] = utf8(refreshToken);
    json["token_type"] = "bearer";
    if (expiresAt)
        json["expires_at"] = *expiresAt;
    if (expiresIn)
        json["expires_in"] = *expiresIn;
    json["user"] = user;
    CloudSession session = CloudSession::fromTokenResponse(json, m_clock->nowUtc());
    refuseWhileSignedIn();
    co_await forgetEmailLink(link->verifier);
    co_await setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

// Several requests can be refused with the same old token. If A was refused and the session now
// holds an unexpired B, B is returned without asking the backend; if it still holds A,
// refreshSession is called. The explicit copy keeps co_return from moving out of m_session.
QCoro::Task<CloudSession> CloudAuthClient::refreshAfterRefused(QString refused) {
    auto self = shared_from_this();
    if (m_session && !m_session->accessToken.isEmpty() && m_session->accessToken != refused &&
        !isSessionExpired())
        co_return CloudSession(*m_session);
    co_return co_await refreshSession();
}

// The wait applies only when no refresh is running; a call made during one goes on to
// m_refresh.run. The 503 is made here, without a request.
QCoro::Task<CloudSession> CloudAuthClient::refreshSession() {
    auto self = shared_from_this();
    // The token endpoint failing (down, overloaded, answering 429) is asked again only after a wait.
    if (!m_refresh.isRunning() && m_failedRefreshes > 0 && MonotonicClock::of(*m_clock) < m_refreshWaitsUntilMs)
        throw CloudAuthError(503, QStringLiteral("The last refresh failed; the next one waits"),
                             QStringLiteral("refresh_waits"));
    // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice.
    std::function<QCoro::Task<CloudSession>()> start = [self] { return self->refreshOnce(); };
    co_return co_await m_refresh.run(start);
}

QCoro::Task<CloudSession> CloudAuthClient::refreshOnce() {
    auto self = shared_from_this();
    if (!m_session)
        throw CloudAuthError(401, QStringLiteral("There is no session to refresh"),
                             QStringLiteral("no_session"));
    const QString refreshToken = m_session->refreshToken;
    nlohmann::ordered_json json;
    // The count rises after the loop, so the first failure waits kFirstRefreshWaitMs, the second
    // twice and the third four times that, up to kLongestRefreshWaitMs. Stopping the loop at the
    // limit also keeps the doubling from overflowing after many failures.
    const auto failed = [this] {
        std::int64_t wait = kFirstRefreshWaitMs;
        for (int i = 0; i < m_failedRefreshes && wait < kLongestRefreshWaitMs; ++i)
            wait *= 2;
        ++m_failedRefreshes;
        m_refreshWaitsUntilMs = MonotonicClock::of(*m_clock) + std::min(wait, kLongestRefreshWaitMs);
    };
    try {
        nlohmann::ordered_json body;
        body["refresh_token"] = utf8(refreshToken);
        json = co_await request("POST", QStringLiteral("/token?grant_type=refresh_token"), body);
    } catch (const CloudAuthError& e) {
        if (e.status() != 400 && e.status() != 401 && e.status() != 403)
            failed();
        // A refused refresh token cannot become valid again: the account is signed out.
        // Network failures and server errors keep the session for a later try.
        const bool refused = e.status() == 400 || e.status() == 401 || e.status() == 403;
        // Only the session whose token was refused is ended; one signed in while the request was
        // out has another refresh token and stays.
        if (refused && m_session && m_session->refreshToken == refreshToken) {
            // Cleared before the event, so whoever handles it finds no current user.
            m_session.reset();
            announce(AuthChangeEvent::signedOut);
            // Not awaited, because co_await is not allowed in a catch block.
            fireAndForget(removeSession(), kCloudAuthClientTag,
                          QStringLiteral("Could not remove the stored session"));
        }
        throw;
    } catch (...) {
        failed();
        throw;
    }
    CloudSession session;
    try {
        // A successful status with an unusable body counts as a failure too, so the next try
        // waits.
        session = CloudSession::fromTokenResponse(json, m_clock->nowUtc());
    } catch (...) {
        failed();
        throw;
    }
    // With the count at 0 refreshSession ignores m_refreshWaitsUntilMs, so the old time need not
    // be cleared.
    m_failedRefreshes = 0;
    co_await setSession(session, AuthChangeEvent::tokenRefreshed);
    co_return session;
}

QCoro::Task<void> CloudAuthClient::signOut() {
    auto self = shared_from_this();
    // Copied first, because removeSession clears m_session and the logout request still needs the
    // token.
    const std::optional<QString> accessToken =
        m_session ? std::optional<QString>(m_session->accessToken) : std::nullopt;
    // The local sign-out comes before the request, so it holds even when the backend cannot be
    // reached; that failure still reaches the caller.
    co_await removeSession();
    announce(AuthChangeEvent::signedOut);
    if (!accessToken)
        co_return;
    try {
        co_await request("POST", QStringLiteral("/logout?scope=local"), std::nullopt, accessToken);
    } catch (const CloudAuthError& e) {
        // The session is already gone at the backend: nothing left to end.
        if (e.status() != 401 && e.status() != 403 && e.status() != 404)
            throw;
    }
}
