#include "services/integrations/integration_account_store.h"

#include "models/record_error.h"
#include "platform/prefs/preferences_write_error.h"
#include "utils/uuid.h"

IntegrationAccountStore::IntegrationAccountStore(std::shared_ptr<PreferencesStore> preferences,
                                                 std::shared_ptr<TokenStore> tokens, QString provider,
                                                 std::shared_ptr<Clock> clock)
    : m_preferences(std::move(preferences)), m_tokens(std::move(tokens)), m_provider(std::move(provider)),
      m_clock(clock ? std::move(clock) : SystemClock::shared()) {}

std::vector<IntegrationAccount> IntegrationAccountStore::listAccounts() const {
    const std::optional<QString> stored = m_preferences->getString(accountsKey());
    std::vector<IntegrationAccount> accounts;
    if (!stored)
        return accounts;
    const std::string text = stored->toStdString();
    const auto list = nlohmann::ordered_json::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        throw TypeError(QStringLiteral("%1: the stored account list is not a JSON array")
                            .arg(accountsKey())
                            .toStdString());
    for (const auto& element : list)
        accounts.push_back(IntegrationAccount::fromJson(element));
    return accounts;
}

QCoro::Task<IntegrationAccount> IntegrationAccountStore::addAccount(QString accessToken, QString displayName,
                                                                    qint64 lifetimeSeconds,
                                                                    std::optional<QString> refreshToken) {
    const IntegrationAccount account{Uuid::v4(), m_provider, displayName, m_clock->now()};
    // The tokens first: an account is listed only once it can be used.
    co_await tokens(account.id).save(accessToken, lifetimeSeconds, refreshToken);
    std::vector<IntegrationAccount> accounts = listAccounts();
    accounts.push_back(account);
    saveAccounts(accounts);
    co_return account;
}

QCoro::Task<void> IntegrationAccountStore::removeAccount(QString accountId) {
    std::vector<IntegrationAccount> accounts = listAccounts();
    std::erase_if(accounts, [&accountId](const IntegrationAccount& a) { return a.id == accountId; });
    saveAccounts(accounts);
    co_await tokens(accountId).clear();
}

QCoro::Task<void> IntegrationAccountStore::saveTokens(QString accountId, QString accessToken,
                                                      qint64 lifetimeSeconds,
                                                      std::optional<QString> refreshToken) {
    co_await tokens(accountId).save(accessToken, lifetimeSeconds, refreshToken);
}

QCoro::Task<void> IntegrationAccountStore::loadTokens(QString accountId) {
    co_await tokens(accountId).load();
}

std::optional<QString> IntegrationAccountStore::accessToken(const QString& accountId) const {
    return tokens(accountId).accessToken();
}

std::optional<QString> IntegrationAccountStore::refreshToken(const QString& accountId) const {
    return tokens(accountId).refreshToken();
}

std::optional<DateTime> IntegrationAccountStore::tokenExpiresAt(const QString& accountId) const {
    return tokens(accountId).expiresAt();
}

StoredTokens IntegrationAccountStore::tokens(const QString& accountId) const {
    return StoredTokens(m_tokens, tokenKeys(accountId), m_clock);
}

TokenKeys IntegrationAccountStore::tokenKeys(const QString& accountId) const {
    return {m_provider + QStringLiteral("_access_token_") + accountId,
            m_provider + QStringLiteral("_refresh_token_") + accountId,
            m_provider + QStringLiteral("_expires_at_") + accountId};
}

void IntegrationAccountStore::saveAccounts(const std::vector<IntegrationAccount>& accounts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const IntegrationAccount& account : accounts)
        list.push_back(account.toJson());
    requireSaved(m_preferences->setString(accountsKey(), QString::fromStdString(list.dump())), accountsKey());
}

GoogleAccountStore::GoogleAccountStore(std::shared_ptr<PreferencesStore> preferences,
                                       std::shared_ptr<TokenStore> tokens, std::shared_ptr<Clock> clock)
    : IntegrationAccountStore(std::move(preferences), std::move(tokens), QStringLiteral("google_calendar"),
                              std::move(clock)) {}

QCoro::Task<void> GoogleAccountStore::removeAccount(QString accountId) {
    co_await IntegrationAccountStore::removeAccount(accountId);
    clearSyncToken(accountId);
    if (primaryDualSyncAccountId() == accountId)
        clearPrimaryDualSyncAccount();
}

std::optional<QString> GoogleAccountStore::primaryDualSyncAccountId() const {
    return preferences()->getString(kPrimaryDualSyncAccountKey);
}

void GoogleAccountStore::setPrimaryDualSyncAccount(const QString& accountId) {
    requireSaved(preferences()->setString(kPrimaryDualSyncAccountKey, accountId), kPrimaryDualSyncAccountKey);
}

void GoogleAccountStore::clearPrimaryDualSyncAccount() {
    requireSaved(preferences()->remove(kPrimaryDualSyncAccountKey), kPrimaryDualSyncAccountKey);
}

std::optional<QString> GoogleAccountStore::syncToken(const QString& accountId) const {
    return preferences()->getString(syncTokenKey(accountId));
}

void GoogleAccountStore::saveSyncToken(const QString& accountId, const QString& token) {
    requireSaved(preferences()->setString(syncTokenKey(accountId), token), syncTokenKey(accountId));
}

void GoogleAccountStore::clearSyncToken(const QString& accountId) {
    requireSaved(preferences()->remove(syncTokenKey(accountId)), syncTokenKey(accountId));
}
