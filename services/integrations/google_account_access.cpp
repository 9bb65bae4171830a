/*
 * Connects and disconnects Google accounts and supplies token sessions for reading them.
 * beginConnect() returns as soon as the sign-in address is known, while completeConnection() runs
 * on, waits for the tokens, asks Google for the email address and adds the account to the store.
 * The two share one AsyncResult, through which the caller learns the outcome. The coroutines work
 * on copies of the shared pointers, so they can finish after this object is gone.
 */
#include "services/integrations/google_account_access.h"

#include "platform/log/app_logger.h"

namespace {
const QString kGoogleAccountAccessTag = QStringLiteral("GoogleAccountAccess");
} // namespace

// `http` is copied into both clients, so neither depends on which is built first. A null `clock`
// is replaced by the system clock.
GoogleAccountAccess::GoogleAccountAccess(std::shared_ptr<IntegrationAccountStore> store,
                                         std::shared_ptr<HttpClient> http, const GoogleEndpoints& endpoints,
                                         GoogleOAuthClient client, std::shared_ptr<TimerFactory> timers,
                                         std::shared_ptr<Clock> clock, QString scope)
    : m_store(std::move(store)), m_loopback(std::make_shared<GoogleOAuthLoopback>(
                                     http, endpoints, std::move(client), std::move(timers))),
      m_userInfo(std::make_shared<ApiClient>(http, endpoints.api)),
      m_clock(clock ? std::move(clock) : SystemClock::shared()), m_scope(std::move(scope)) {}

QCoro::Task<AccountConnectionAttempt> GoogleAccountAccess::beginConnect() {
    const std::shared_ptr<IntegrationAccountStore> store = m_store;
    const std::shared_ptr<ApiClient> userInfo = m_userInfo;
    const std::shared_ptr<GoogleOAuthLoopback> loopback = m_loopback;
    PendingGoogleAuthorization pending = co_await loopback->begin(m_scope);
    auto account = std::make_shared<AsyncResult<std::optional<IntegrationAccount>>>();
    completeConnection(store, userInfo, pending, account); // runs on by itself until the sign-in ends
    // Built before the co_return: GCC 12 destroys a braced temporary there twice.
    AccountConnectionAttempt attempt;
    attempt.authorizeUrl = pending.authorizeUrl;
    attempt.account = account;
    attempt.cancel = pending.cancel;
    co_return attempt;
}

// Ends in one of three ways: the added account, no account when the sign-in gave no tokens or no
// address could be read, or an error. `pending` is taken by value, which keeps its token result
// alive while it is awaited.
QCoro::Task<void> GoogleAccountAccess::completeConnection(
    std::shared_ptr<IntegrationAccountStore> store, std::shared_ptr<ApiClient> userInfo,
    PendingGoogleAuthorization pending,
    std::shared_ptr<AsyncResult<std::optional<IntegrationAccount>>> account) {
    try {
        const std::optional<GoogleOAuthTokens> tokens = co_await *pending.tokens;
        std::optional<QString> email;
        if (tokens)
            email = co_await fetchEmail(userInfo, tokens->accessToken);
        // Without tokens the address was never asked for, so this one check covers both cases, and
        // nothing is stored.
        if (!email) {
            account->setValue(std::optional<IntegrationAccount>());
            co_return;
        }
        const IntegrationAccount added =
            co_await store->addAccount(tokens->accessToken, *email, tokens->expiresIn, tokens->refreshToken);
        // Set only after addAccount() has finished, so whoever waits for the result is told of an
        // account whose storing has succeeded.
        account->setValue(std::optional<IntegrationAccount>(added));
    } catch (...) {
        // beginConnect() does not await this coroutine, so the shared result is the only way for a
        // failure to reach the caller.
        account->setError(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> GoogleAccountAccess::fetchEmail(std::shared_ptr<ApiClient> userInfo,
                                                                    QString accessToken) {
    const HttpResponse response =
        co_await userInfo->get(userInfo->url(QStringLiteral("/oauth2/v2/userinfo")), accessToken);
    // A refusal by Google counts as no address and so ends the attempt without an account, not
    // with an error.
    if (response.status != 200)
        co_return std::nullopt;
    const nlohmann::ordered_json info = ApiClient::jsonObject(response, QStringLiteral("Google user info"));
    co_return ApiJson::text(info, "email");
}

// The tokens are loaded first, since the refresh token is then read without waiting, and the
// account is removed last, after its token has been used for the revocation. An account without a
// refresh token is simply removed.
QCoro::Task<void> GoogleAccountAccess::disconnect(QString accountId) {
    const std::shared_ptr<IntegrationAccountStore> store = m_store;
    const std::shared_ptr<GoogleOAuthLoopback> loopback = m_loopback;
    co_await store->loadTokens(accountId);
    if (const std::optional<QString> refreshToken = store->refreshToken(accountId)) {
        try {
            co_await loopback->revoke(*refreshToken);
        } catch (const std::exception& e) {
            // The account goes all the same; Google forgets an unused token by itself.
            AppLogger::debug(kGoogleAccountAccessTag,
                             QStringLiteral("Token revocation failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    co_await store->removeAccount(accountId);
}

// The refresh callback captures the loopback client and not `this`, so a session can still refresh
// its token after this object is gone.
TokenSession GoogleAccountAccess::session(const QString& accountId, TokenSession::Expiry expiry) const {
    const std::shared_ptr<GoogleOAuthLoopback> loopback = m_loopback;
    return TokenSession(
        m_store->tokens(accountId),
        [loopback](QString refreshToken) { return loopback->refresh(refreshToken); }, m_clock, expiry);
}
