#pragma once

#include "services/integrations/account_connection_attempt.h"
#include "services/integrations/google_oauth_loopback.h"
#include "services/integrations/integration_account_store.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/token_session.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <type_traits>

// What the Google Calendar and Gmail services share: connecting an account through Google's
// loopback sign-in, disconnecting it, and reading Google's APIs with an account's tokens.
class GoogleAccountAccess {
  public:
    // The texts of one service's read failures.
    struct ReadTexts {
        QString notConnected; // no stored token, or an expired one that cannot be renewed
        QString revoked;      // still 401 after one refresh: the account has been removed
        QString apiError;     // followed by the status number
    };

    // `scope`: the Google scopes a connection asks for, space-separated.
    GoogleAccountAccess(std::shared_ptr<IntegrationAccountStore> store, std::shared_ptr<HttpClient> http,
                        const GoogleEndpoints& endpoints, GoogleOAuthClient client,
                        std::shared_ptr<TimerFactory> timers, std::shared_ptr<Clock> clock, QString scope);

    // Starts a sign-in; when it ends with tokens, reads the account's e-mail address and adds the
    // account with it (no address: no account, the tokens are dropped).
    QCoro::Task<AccountConnectionAttempt> beginConnect();
    // Revokes the stored refresh token (its answer and failure ignored), then removes the account.
    QCoro::Task<void> disconnect(QString accountId);

    // The account's tokens as a session that renews them through Google.
    TokenSession session(const QString& accountId, TokenSession::Expiry expiry) const;

    // A GET of `url` with the account's token, a refresh and one retry after a 401. No token:
    // `unauthorized` with `notConnected`; no answer: `offline` with the failure's text; still 401:
    // the account is removed, then `unauthorized` with `revoked`; another status than 200: `api`.
    // `Exception` is CalendarIntegrationException or TaskImportException.
    template <class Exception>
    QCoro::Task<nlohmann::ordered_json> readJson(QString accountId, std::shared_ptr<ApiClient> api, QUrl url,
                                                 TokenSession::Expiry expiry, ReadTexts texts);

    const std::shared_ptr<IntegrationAccountStore>& store() const { return m_store; }

  private:
    template <class Exception>
    static QCoro::Task<std::optional<HttpResponse>> readAttempt(std::shared_ptr<ApiClient> api, QUrl url,
                                                                QString token);
    static QCoro::Task<void>
    completeConnection(std::shared_ptr<IntegrationAccountStore> store, std::shared_ptr<ApiClient> userInfo,
                       PendingGoogleAuthorization pending,
                       std::shared_ptr<AsyncResult<std::optional<IntegrationAccount>>> account);
    static QCoro::Task<std::optional<QString>> fetchEmail(std::shared_ptr<ApiClient> userInfo,
                                                          QString accessToken);

    std::shared_ptr<IntegrationAccountStore> m_store;
    std::shared_ptr<GoogleOAuthLoopback> m_loopback;
    std::shared_ptr<ApiClient> m_userInfo;
    std::shared_ptr<Clock> m_clock;
    QString m_scope;
};

template <class Exception>
QCoro::Task<std::optional<HttpResponse>> GoogleAccountAccess::readAttempt(std::shared_ptr<ApiClient> api,
                                                                          QUrl url, QString token) {
    using Kind = std::remove_cvref_t<decltype(std::declval<const Exception&>().type())>;
    try {
        co_return co_await api->get(url, token);
    } catch (const HttpTransportError& e) {
        throw Exception(Kind::offline, QString::fromUtf8(e.what()));
    }
}

template <class Exception>
QCoro::Task<nlohmann::ordered_json>
GoogleAccountAccess::readJson(QString accountId, std::shared_ptr<ApiClient> api, QUrl url,
                              TokenSession::Expiry expiry, ReadTexts texts) {
    using Kind = std::remove_cvref_t<decltype(std::declval<const Exception&>().type())>;
    const std::shared_ptr<IntegrationAccountStore> store = m_store;
    TokenSession session = this->session(accountId, expiry);
    // A named function object: GCC 12 mishandles a temporary one inside the co_await.
    const TokenSession::Attempt attempt = [api, url](QString token) { return readAttempt<Exception>(api, url, token); };
    const std::optional<HttpResponse> response = co_await session.authorized(attempt);
    if (!response)
        throw Exception(Kind::unauthorized, texts.notConnected);
    if (response->status == 401) {
        co_await store->removeAccount(accountId);
        throw Exception(Kind::unauthorized, texts.revoked);
    }
    if (response->status != 200)
        throw Exception(Kind::api, texts.apiError + QString::number(response->status));
    co_return ApiClient::jsonObject(*response, texts.apiError.trimmed());
}
