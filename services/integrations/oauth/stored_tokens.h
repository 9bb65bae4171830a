#pragma once

#include "models/date_time.h"
#include "platform/async/clock.h"
#include "services/integrations/oauth/oauth_tokens.h"
#include "services/integrations/oauth/token_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The token-store keys of one set of OAuth tokens.
struct TokenKeys {
    QString accessToken;
    QString refreshToken;
    QString expiresAt; // milliseconds since the epoch, as decimal text

    QStringList all() const { return {accessToken, refreshToken, expiresAt}; }
};

// One account's (or one service's) OAuth tokens in the token store.
class StoredTokens {
  public:
    StoredTokens(std::shared_ptr<TokenStore> store, TokenKeys keys, std::shared_ptr<Clock> clock);

    // Reads the three entries into the store's cache; the synchronous reads below need it.
    QCoro::Task<void> load();
    std::optional<QString> accessToken() const;
    std::optional<QString> refreshToken() const;
    // Local; none when absent or unreadable.
    std::optional<DateTime> expiresAt() const;

    // Stores the access token, then the refresh token when one is given (otherwise the stored one
    // stays), then the expiry: now plus the lifetime, in whole milliseconds.
    QCoro::Task<void> save(QString accessToken, qint64 lifetimeSeconds, std::optional<QString> refreshToken);
    QCoro::Task<void> save(OAuthTokens tokens) {
        return save(tokens.accessToken, tokens.expiresIn, tokens.refreshToken);
    }
    // Deletes the access token, the refresh token and the expiry, in that order.
    QCoro::Task<void> clear();

    const TokenKeys& keys() const { return m_keys; }

  private:
    std::shared_ptr<TokenStore> m_store;
    TokenKeys m_keys;
    std::shared_ptr<Clock> m_clock;
};
