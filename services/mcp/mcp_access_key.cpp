/*
 * Hands out the access token through one asynchronous load that callers share. The first call
 * stores a pending result and starts the load, which fills it with the stored token or a newly
 * written one. A success stays there and answers later calls without the store.
 */
#include "services/mcp/mcp_access_key.h"

#include <QRandomGenerator>

McpAccessKey::McpAccessKey(std::shared_ptr<CredentialStore> store)
    : m_shared(std::make_shared<Shared>(Shared{std::move(store), nullptr})) {}

QString McpAccessKey::generate() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    // 32 bytes are 256 bits, at 6 bits a character: 43 characters without the "=".
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<QString> McpAccessKey::token() {
    return tokenOf(m_shared);
}

// Static with its own reference, so it can resume after the object is gone.
QCoro::Task<QString> McpAccessKey::tokenOf(std::shared_ptr<Shared> shared) {
    std::shared_ptr<AsyncResult<QString>> pending = shared->pending;
    if (!pending) {
        pending = std::make_shared<AsyncResult<QString>>();
        // Set before the load starts, so overlapping calls cannot generate two tokens.
        shared->pending = pending;
        load(shared->store, pending);
    }
    std::optional<QString> failed;
    try {
        co_return co_await *pending;
    } catch (const std::exception& e) {
        failed = QString::fromUtf8(e.what());
    }
    // Forget the failure once, so the next call reads the store again.
    if (shared->pending == pending)
        shared->pending.reset();
    throw CredentialStoreError("The access key for AI agents could not be kept in the system's credential store: " +
                               failed->toStdString());
}

QCoro::Task<void> McpAccessKey::load(std::shared_ptr<CredentialStore> store,
                                     std::shared_ptr<AsyncResult<QString>> result) {
    try {
        std::optional<QString> stored = co_await store->read(kCredentialKey);
        if (!stored || stored->isEmpty()) {
            const QString made = generate();
            co_await store->write(kCredentialKey, made);
            stored = made;
        }
        result->setValue(*stored);
    } catch (...) {
        // Nobody awaits this task, so errors reach the callers only through the result.
        result->setError(std::current_exception());
    }
}
