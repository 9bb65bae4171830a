/*
 * Holds the cache lookups of the credential store, the process-wide listener for failed writes,
 * and a store that lives in its cache alone.
 */
#include "platform/credentials/credential_store.h"

namespace {

// Constructed on first use, so it is ready even when called during static initialisation.
std::function<void(const QString&)>& writeFailureListener() {
    static std::function<void(const QString&)> listener;
    return listener;
}

} // namespace

void CredentialStore::setWriteFailureListener(std::function<void(const QString& key)> listener) {
    writeFailureListener() = std::move(listener);
}

void CredentialStore::reportWriteFailure(const QString& key) {
    if (const auto& listener = writeFailureListener())
        listener(key);
}

std::optional<QString> CredentialStore::cached(const QString& key) const {
    // Gives nullopt both for a key never cached and for one cached as absent.
    auto it = m_cache.find(key);
    return it == m_cache.end() ? std::nullopt : it->second;
}

QCoro::Task<void> CredentialStore::load(QStringList keys) {
    // Keys are read one after another and the values dropped, so the cache gains only what read
    // itself puts there.
    for (const auto& key : keys)
        co_await read(key);
}

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(const QString& key) {
    co_return cached(key);
}

QCoro::Task<void> InMemoryCredentialStore::write(const QString& key, const QString& value) {
    m_cache[key] = value;
    co_return;
}

QCoro::Task<void> InMemoryCredentialStore::remove(const QString& key) {
    m_cache.erase(key);
    co_return;
}
