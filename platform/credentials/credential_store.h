#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

// The OS credential store, one entry per key. Reads are answered from a cache
// that `load` fills; writes go to the store and update the cache at once.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The cached value; none when missing or not loaded yet.
    std::optional<QString> cached(const QString& key) const;
    // Reads through to the store when the key is not cached.
    virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
    // Fills the cache for these keys so later `cached` calls see them.
    QCoro::Task<void> load(QStringList keys);
    virtual QCoro::Task<void> write(const QString& key, const QString& value) = 0;
    virtual QCoro::Task<void> remove(const QString& key) = 0;

    // Hears of every write a store of the process could not make (the key), whoever asked for it: what
    // was to be kept across starts (a sign-in) will not be, and the user is to hear that. One listener
    // for the process; none: nothing is told.
    static void setWriteFailureListener(std::function<void(const QString& key)> listener);

protected:
    static void reportWriteFailure(const QString& key);

    std::map<QString, std::optional<QString>> m_cache;
};

// Kept in memory only (tests).
class InMemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<void> write(const QString& key, const QString& value) override;
    QCoro::Task<void> remove(const QString& key) override;
    // Synchronous seeding for tests.
    void seed(const QString& key, const QString& value) { m_cache[key] = value; }
};

class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
