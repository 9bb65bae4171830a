/*
 * Signs a user in through the browser, which Google sends back to a listener on this machine.
 * `begin` returns the address to open while a background coroutine waits for the redirect, trades
 * its code for tokens and completes the shared `tokens` result. `refresh` and `revoke` need no
 * listener and only post to the token host.
 */
#include "services/integrations/google_oauth_loopback.h"

#include "platform/log/app_logger.h"
#include "platform/oauth/loopback_redirect_listener.h"
#include "platform/oauth/pkce.h"

#include <stdexcept>

namespace {

const QString kGoogleOauthLoopbackTag = QStringLiteral("GoogleOAuthLoopback");
const QString kTokenPath = QStringLiteral("/token");

QByteArray resultPage(bool codeCame) {
    return signInResultPage(
        codeCame ? QStringLiteral("You can close this tab and return to Quarn.")
                 : QStringLiteral("Sign-in was cancelled. You can close this tab and return to Quarn."));
}

} // namespace

// What one sign-in needs while it waits in the background.
struct GoogleOAuthLoopback::Flow {
    // The flow keeps the listener alive for the whole wait; the `cancel` function holds it only
    // weakly.
    std::shared_ptr<LoopbackRedirectListener> listener;
    std::shared_ptr<ApiClient> tokenApi;
    GoogleOAuthClient client;
    std::shared_ptr<TimerFactory> timers;
    // Goes out twice, in the authorization address and in the code exchange, and Google requires
    // both to be identical.
    QString redirectUri;
    // Only its challenge is in the browser's address; the verifier itself is first sent with the
    // code exchange.
    QString codeVerifier;
    // Completed once when the flow ends, with no value if the sign-in gave no tokens.
    std::shared_ptr<AsyncResult<std::optional<GoogleOAuthTokens>>> tokens;
};

// `m_tokenApi` has to be initialised before `m_endpoints`, because it reads `endpoints.oauth2` and
// the next initialiser moves `endpoints` away.
GoogleOAuthLoopback::GoogleOAuthLoopback(std::shared_ptr<HttpClient> http, GoogleEndpoints endpoints,
                                         GoogleOAuthClient client, std::shared_ptr<TimerFactory> timers)
    : m_tokenApi(std::make_shared<ApiClient>(std::move(http), endpoints.oauth2)),
      m_endpoints(std::move(endpoints)), m_client(std::move(client)),
      m_timers(timers ? std::move(timers) : QtTimerFactory::shared()) {}

QCoro::Task<PendingGoogleAuthorization> GoogleOAuthLoopback::begin(QString scope) {
    const PkcePair pkce = PkcePair::generate();
    // Sent with the address and required back, so that only this sign-in's redirect is taken.
    const QString state = Pkce::generateState();
    auto listener =
        std::make_shared<LoopbackRedirectListener>(QStringLiteral("/"), [state](const QUrlQuery& query) {
            return query.queryItemValue(QStringLiteral("state")) == state;
        });
    // Must come before the redirect address is built, since that contains the port the listener
    // got. A failure throws before any flow has started.
    if (!listener->listen())
        throw std::runtime_error("Could not open the sign-in listener on 127.0.0.1");

    auto flow = std::make_shared<Flow>();
    flow->listener = listener;
    flow->tokenApi = m_tokenApi;
    flow->client = m_client;
    flow->timers = m_timers;
    flow->redirectUri = QStringLiteral("http://127.0.0.1:%1").arg(listener->port());
    flow->codeVerifier = pkce.codeVerifier;
    flow->tokens = std::make_shared<AsyncResult<std::optional<GoogleOAuthTokens>>>();

    // `access_type=offline` asks for a refresh token, and `prompt=consent` makes Google issue one
    // again for a user who has already agreed. `S256` says that the challenge is a SHA-256 hash of
    // the verifier.
    const QUrl authorizeUrl =
        ApiClient::address(m_endpoints.accounts, QStringLiteral("/o/oauth2/v2/auth"),
                           {{QStringLiteral("client_id"), m_client.clientId},
                            {QStringLiteral("redirect_uri"), flow->redirectUri},
                            {QStringLiteral("response_type"), QStringLiteral("code")},
                            {QStringLiteral("scope"), scope},
                            {QStringLiteral("code_challenge"), pkce.codeChallenge},
                            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                            {QStringLiteral("access_type"), QStringLiteral("offline")},
                            {QStringLiteral("prompt"), QStringLiteral("consent")},
                            {QStringLiteral("state"), state}});
    // Not awaited, so that the caller gets the address while the wait goes on. The coroutine holds
    // `flow` by value, which keeps all it needs alive after `begin` returns.
    awaitRedirectAndExchange(flow); // runs on by itself; its end completes `tokens`
    std::weak_ptr<LoopbackRedirectListener> weakListener = listener;
    // Built before the co_return: GCC 12 destroys a braced temporary there twice.
    PendingGoogleAuthorization pending;
    pending.authorizeUrl = authorizeUrl;
    pending.tokens = flow->tokens;
    // With a weak pointer, a `cancel` kept after the flow has ended does nothing and does not hold
    // the listener open.
    pending.cancel = [weakListener] {
        if (auto open = weakListener.lock())
            open->close();
    };
    co_return pending;
}

QCoro::Task<void> GoogleOAuthLoopback::awaitRedirectAndExchange(std::shared_ptr<Flow> flow) {
    std::optional<GoogleOAuthTokens> tokens;
    // Nobody awaits this coroutine, so an exception that left it would leave `tokens` incomplete
    // and its waiter hanging.
    try {
        const std::optional<QUrlQuery> query = co_await flow->listener->waitForRequest(
            std::chrono::duration_cast<std::chrono::milliseconds>(kRedirectWait), *flow->timers);
        // No request and a redirect without a code, as when the user declines, both give an empty
        // code. Full decoding turns an escaped `%2F` back into a slash, as the form field needs
        // the plain code.
        const QString code =
            query ? query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded) : QString();
        // The browser is answered before the exchange, so its page tells only whether a code came,
        // not whether tokens followed.
        if (query)
            flow->listener->respond("text/html; charset=utf-8", resultPage(!code.isEmpty()));
        if (!code.isEmpty())
            tokens = co_await exchangeCode(flow, code);
    } catch (const std::exception& e) {
        AppLogger::warning(kGoogleOauthLoopbackTag, QStringLiteral("Google sign-in failed"),
                           ErrorInfo::fromException(e));
    }
    // Runs on every outcome. The listener is closed first, so the port is no longer in use when
    // whoever waits for `tokens` continues.
    flow->listener->close();
    flow->tokens->setValue(tokens);
}

// A refusal is logged and gives no tokens; an exception goes up to the catch in
// `awaitRedirectAndExchange`, so both end as a sign-in without tokens.
QCoro::Task<std::optional<GoogleOAuthTokens>> GoogleOAuthLoopback::exchangeCode(std::shared_ptr<Flow> flow,
                                                                                QString code) {
    // Built before the co_await: GCC 12 mishandles a braced list inside one.
    const FormFields fields{{QStringLiteral("client_id"), flow->client.clientId},
                            {QStringLiteral("client_secret"), flow->client.clientSecret},
                            {QStringLiteral("code"), code},
                            {QStringLiteral("code_verifier"), flow->codeVerifier},
                            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                            {QStringLiteral("redirect_uri"), flow->redirectUri}};
    const HttpResponse response = co_await flow->tokenApi->postForm(kTokenPath, fields);
    if (response.status != 200) {
        AppLogger::warning(
            kGoogleOauthLoopbackTag,
            QStringLiteral("Google refused the sign-in code with status %1").arg(response.status));
        co_return std::nullopt;
    }
    co_return GoogleOAuthTokens::fromTokenAnswer(response, QStringLiteral("Google token answer"));
}

QCoro::Task<std::optional<GoogleOAuthTokens>> GoogleOAuthLoopback::refresh(QString refreshToken) {
    // The local copy keeps the client alive during the request, and no member is read after the
    // await.
    const std::shared_ptr<ApiClient> api = m_tokenApi;
    const FormFields fields{{QStringLiteral("client_id"), m_client.clientId},
                            {QStringLiteral("client_secret"), m_client.clientSecret},
                            {QStringLiteral("refresh_token"), refreshToken},
                            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    const HttpResponse response = co_await api->postForm(kTokenPath, fields);
    // An empty result means Google answered and refused; an exception from the request itself goes
    // on to the caller, which can tell the two apart.
    if (response.status != 200)
        co_return std::nullopt;
    GoogleOAuthTokens tokens =
        GoogleOAuthTokens::fromTokenAnswer(response, QStringLiteral("Google token answer"));
    // Google usually leaves the refresh token out of this answer. The old one is carried over, as
    // a caller storing the result would otherwise lose the means to renew again.
    if (!tokens.refreshToken)
        tokens.refreshToken = refreshToken;
    co_return tokens;
}

QCoro::Task<void> GoogleOAuthLoopback::revoke(QString token) {
    const std::shared_ptr<ApiClient> api = m_tokenApi;
    const FormFields fields{{QStringLiteral("token"), token}};
    // The status is not looked at, so a refused revocation ends like a successful one; exceptions
    // reach the caller.
    co_await api->postForm(QStringLiteral("/revoke"), fields);
}
