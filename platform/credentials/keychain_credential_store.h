#pragma once

#include "platform/credentials/credential_store.h"

#include <memory>

// Secret Service on Linux, Credential Manager on Windows, through qtkeychain.
// There is deliberately no plain-file fallback: without a store, writes fail.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("quarn"));
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<void> write(const QString& key, const QString& value) override;
    QCoro::Task<void> remove(const QString& key) override;

private:
    QString m_service;
};

// The desktop's credential store: the keychain, with values too long for one Windows entry split.
std::shared_ptr<CredentialStore> systemCredentialStore();
