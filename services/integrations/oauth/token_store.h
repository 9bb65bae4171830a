#pragma once

#include "platform/credentials/credential_store.h"
#include "platform/prefs/preferences_store.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The secrets of the outside services (tokens, refresh tokens, API keys and their expiry times):
// one entry of the operating system's credential store per key, and nowhere else. Reads are
// synchronous, from a cache that `load` fills; writes update the cache at once.
//
// An older version kept some of these in the preferences: the first `load` of such a key moves its
// value into the credential store, and every `load` or `remove` deletes it from the preferences.
class TokenStore {
  public:
    TokenStore(std::shared_ptr<CredentialStore> credentials, std::shared_ptr<PreferencesStore> preferences);

    // Reads the keys into the cache (a key read before is not read again). A failure of the
    // credential store is thrown.
    QCoro::Task<void> load(QStringList keys);
    // The cached value; none when absent or not loaded.
    std::optional<QString> value(const QString& key) const;

    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);

  private:
    // The text of a value an older version stored in the preferences under `key`.
    static std::optional<QString> legacyValue(const PreferencesStore& preferences, const QString& key);

    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<PreferencesStore> m_preferences;
};
