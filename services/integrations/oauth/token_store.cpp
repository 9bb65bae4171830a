#include "services/integrations/oauth/token_store.h"

#include "platform/prefs/preferences_write_error.h"

TokenStore::TokenStore(std::shared_ptr<CredentialStore> credentials,
                       std::shared_ptr<PreferencesStore> preferences)
    : m_credentials(std::move(credentials)), m_preferences(std::move(preferences)) {}

QCoro::Task<void> TokenStore::load(QStringList keys) {
    const std::shared_ptr<CredentialStore> credentials = m_credentials;
    const std::shared_ptr<PreferencesStore> preferences = m_preferences;
    for (const QString& key : keys) {
        const std::optional<QString> stored = co_await credentials->read(key);
        if (!preferences || !preferences->containsKey(key))
            continue;
        if (!stored) {
            if (const std::optional<QString> legacy = legacyValue(*preferences, key))
                co_await credentials->write(key, *legacy);
        }
        // Only once the value is safe in the credential store does the clear copy go.
        requireSaved(preferences->remove(key), key);
    }
}

std::optional<QString> TokenStore::value(const QString& key) const {
    return m_credentials->cached(key);
}

QCoro::Task<void> TokenStore::write(QString key, QString value) {
    co_await m_credentials->write(key, value);
}

QCoro::Task<void> TokenStore::remove(QString key) {
    const std::shared_ptr<PreferencesStore> preferences = m_preferences;
    co_await m_credentials->remove(key);
    if (preferences && preferences->containsKey(key))
        requireSaved(preferences->remove(key), key);
}

std::optional<QString> TokenStore::legacyValue(const PreferencesStore& preferences, const QString& key) {
    const std::optional<PreferencesStore::Value> value = preferences.get(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&*value))
        return *text;
    if (const auto* number = std::get_if<qint64>(&*value))
        return QString::number(*number);
    return std::nullopt;
}
