#pragma once

#include "fakes/manual_gate.h"
#include "services/backup/backup_destination.h"

#include <exception>
#include <optional>
#include <vector>

// A destination that keeps its backups in memory. Each operation can be made to fail, and uploads
// can be held in flight on a gate.
class MemoryBackupDestination : public BackupDestination {
  public:
    explicit MemoryBackupDestination(QString providerId = QStringLiteral("memory"))
        : m_id(std::move(providerId)) {}

    struct Stored {
        BackupEntry entry;
        QByteArray bytes;
    };
    std::vector<Stored> stored;
    bool connected = false;
    std::optional<QString> accountName;
    // Failures thrown by the next calls, when set.
    std::exception_ptr connectFailure, uploadFailure, listFailure, downloadFailure, isConnectedFailure;
    // What `connect` answers for a token that does not fail.
    bool acceptsTokens = true;
    // When set, uploads wait on it before they store anything.
    ManualGate* uploadGate = nullptr;
    // When set, downloads yield this instead of the stored bytes.
    std::optional<QByteArray> downloadOverride;
    std::vector<QString> connectedWith;
    DateTime nextTime = DateTime::utc(2026, 3, 5, 12, 0, 0);

    QString providerId() const override { return m_id; }
    std::optional<QString> connectedAccountName() const override { return accountName; }
    QCoro::Task<bool> isConnected() override {
        if (isConnectedFailure)
            std::rethrow_exception(isConnectedFailure);
        co_return connected;
    }
    QCoro::Task<bool> connect(QString token) override {
        connectedWith.push_back(token);
        if (connectFailure)
            std::rethrow_exception(connectFailure);
        connected = acceptsTokens;
        if (connected)
            accountName = QStringLiteral("Account of ") + m_id;
        co_return connected;
    }
    QCoro::Task<void> disconnect() override {
        connected = false;
        accountName.reset();
        co_return;
    }
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override {
        const auto self = shared_from_this();
        if (uploadGate)
            co_await uploadGate->wait();
        if (uploadFailure)
            std::rethrow_exception(uploadFailure);
        BackupEntry entry{QStringLiteral("id-") + name, name, nextTime};
        nextTime = nextTime.addSeconds(1);
        stored.push_back({entry, bytes});
        co_return entry;
    }
    QCoro::Task<std::vector<BackupEntry>> listBackups() override {
        if (listFailure)
            std::rethrow_exception(listFailure);
        std::vector<BackupEntry> entries;
        for (const Stored& s : stored)
            entries.push_back(s.entry);
        BackupEntries::sortNewestFirst(entries);
        co_return entries;
    }
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override {
        if (downloadFailure)
            std::rethrow_exception(downloadFailure);
        if (downloadOverride)
            co_return *downloadOverride;
        for (const Stored& s : stored)
            if (s.entry.id == entry.id)
                co_return s.bytes;
        throw BackupException(BackupErrorType::api, QStringLiteral("missing"));
    }

  private:
    QString m_id;
};
