#pragma once

#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/integrations/integration_account.h"
#include "services/integrations/oauth/stored_tokens.h"
#include "services/integrations/oauth/token_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The accounts of one multi-account service ("google_calendar" or "gmail") and the OAuth tokens of
// each. The account list holds no secret and lives in the preferences under P + "_accounts"; the
// access token, refresh token and expiry of an account live in the credential store under
// P + "_access_token_" + id, P + "_refresh_token_" + id and P + "_expires_at_" + id.
class IntegrationAccountStore {
  public:
    IntegrationAccountStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                            QString provider, std::shared_ptr<Clock> clock = SystemClock::shared());
    virtual ~IntegrationAccountStore() = default;

    const QString& provider() const { return m_provider; }

    // The stored accounts in the order they were added; a stored list that is not a JSON array of
    // well-formed accounts throws a format error.
    std::vector<IntegrationAccount> listAccounts() const;
    // Stores the tokens of a new account (random id, now as `connectedAt`), then appends it to the
    // list. Accounts are not de-duplicated.
    QCoro::Task<IntegrationAccount> addAccount(QString accessToken, QString displayName,
                                               qint64 lifetimeSeconds, std::optional<QString> refreshToken);
    // Drops every account with that id from the list, then deletes its three token entries.
    virtual QCoro::Task<void> removeAccount(QString accountId);
    QCoro::Task<void> saveTokens(QString accountId, QString accessToken, qint64 lifetimeSeconds,
                                 std::optional<QString> refreshToken);

    // Reads an account's tokens into the cache that the synchronous reads below answer from.
    QCoro::Task<void> loadTokens(QString accountId);
    std::optional<QString> accessToken(const QString& accountId) const;
    std::optional<QString> refreshToken(const QString& accountId) const;
    std::optional<DateTime> tokenExpiresAt(const QString& accountId) const;

    // The account's tokens, to read, renew or delete them.
    StoredTokens tokens(const QString& accountId) const;

  protected:
    std::shared_ptr<PreferencesStore> preferences() const { return m_preferences; }

  private:
    QString accountsKey() const { return m_provider + QStringLiteral("_accounts"); }
    TokenKeys tokenKeys(const QString& accountId) const;
    void saveAccounts(const std::vector<IntegrationAccount>& accounts);

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<TokenStore> m_tokens;
    QString m_provider;
    std::shared_ptr<Clock> m_clock;
};

// The Google Calendar accounts, with the account whose primary calendar takes part in two-way task
// sync and the incremental-sync token of each account (preferences: neither is a secret).
class GoogleAccountStore final : public IntegrationAccountStore {
  public:
    static inline const QString kPrimaryDualSyncAccountKey =
        QStringLiteral("google_calendar_primary_dual_sync_account_id");

    GoogleAccountStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                       std::shared_ptr<Clock> clock = SystemClock::shared());

    // Also deletes the account's sync token and, when it was the primary two-way sync account,
    // that choice.
    QCoro::Task<void> removeAccount(QString accountId) override;

    std::optional<QString> primaryDualSyncAccountId() const;
    void setPrimaryDualSyncAccount(const QString& accountId);
    void clearPrimaryDualSyncAccount();

    std::optional<QString> syncToken(const QString& accountId) const;
    void saveSyncToken(const QString& accountId, const QString& token);
    void clearSyncToken(const QString& accountId);

  private:
    static QString syncTokenKey(const QString& accountId) {
        return QStringLiteral("google_calendar_sync_token_") + accountId;
    }
};

// The Gmail accounts.
class GmailAccountStore final : public IntegrationAccountStore {
  public:
    GmailAccountStore(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                      std::shared_ptr<Clock> clock = SystemClock::shared())
        : IntegrationAccountStore(std::move(preferences), std::move(tokens), QStringLiteral("gmail"),
                                  std::move(clock)) {}
};
