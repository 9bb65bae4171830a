#pragma once

#include "platform/credentials/credential_store.h"

#include <memory>

// Keeps values longer than one entry of the underlying store may hold: such a value goes into
// numbered entries ("key#1", "key#2" …) and the entry of the key itself only says how many there
// are; a read joins them again. Values that fit are stored as they are.
class SplitCredentialStore final : public CredentialStore {
  public:
    // Windows' Credential Manager keeps at most 2,560 bytes in one entry.
    static constexpr int kWindowsEntryBytes = 2560;

    explicit SplitCredentialStore(std::shared_ptr<CredentialStore> inner,
                                  int maxEntryBytes = kWindowsEntryBytes);

    // A split value with a missing part reads as none.
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<void> write(const QString& key, const QString& value) override;
    QCoro::Task<void> remove(const QString& key) override;

    static QString partKey(const QString& key, int number);

  private:
    // How many parts the stored entry of `key` points to (0 for a plain value or none).
    QCoro::Task<int> storedPartCount(QString key);
    QCoro::Task<void> removeParts(QString key, int from, int to);

    std::shared_ptr<CredentialStore> m_inner;
    int m_maxEntryBytes;
};
