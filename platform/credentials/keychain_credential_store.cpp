#include "platform/credentials/keychain_credential_store.h"

#include "platform/credentials/split_credential_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

struct JobResult {
    QKeychain::Error error;
    QString errorString;
    QString text;
};

// Runs a keychain job to its end and reads what it left before letting it go.
QCoro::Task<JobResult> run(QKeychain::Job* job) {
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    JobResult result{job->error(), job->errorString(), {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        result.text = read->textData();
    job->deleteLater();
    co_return result;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(const QString& key) {
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        // A copy: GCC 12 would move a member named in co_return out of the cache.
        const std::optional<QString> cachedValue = it->second;
        co_return cachedValue;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobResult r = co_await run(job);
    std::optional<QString> value;
    if (r.error == QKeychain::NoError)
        value = r.text;
    else if (r.error != QKeychain::EntryNotFound)
        throw CredentialStoreError("credential store read failed: " + r.errorString.toStdString());
    m_cache[key] = value;
    co_return value;
}

QCoro::Task<void> KeychainCredentialStore::write(const QString& key, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobResult r = co_await run(job);
    if (r.error != QKeychain::NoError) {
        reportWriteFailure(key);
        throw CredentialStoreError("credential store write failed: " + r.errorString.toStdString());
    }
    m_cache[key] = value;
}

QCoro::Task<void> KeychainCredentialStore::remove(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobResult r = co_await run(job);
    if (r.error != QKeychain::NoError && r.error != QKeychain::EntryNotFound)
        throw CredentialStoreError("credential store delete failed: " + r.errorString.toStdString());
    m_cache[key] = std::nullopt;
}

std::shared_ptr<CredentialStore> systemCredentialStore() {
#ifdef Q_OS_WIN
    return std::make_shared<SplitCredentialStore>(std::make_shared<KeychainCredentialStore>());
#else
    return std::make_shared<KeychainCredentialStore>();
#endif
}
