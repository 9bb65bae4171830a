#pragma once

#include "platform/prefs/preferences_store.h"
#include "services/backup/backup_destination.h"

#include <functional>
#include <memory>

// Backups as files in "Quarn Backups" inside the local iCloud Drive folder, which the system's cloud
// client keeps in step. No token and no request: where the folder does not exist the destination is
// unavailable.
class ICloudBackupService final : public BackupDestination {
  public:
    static inline const QString kConnectedKey = QStringLiteral("icloud_backup_connected");
    static inline const QString kFolderName = QStringLiteral("Quarn Backups");

    // `container` yields the iCloud Drive folder; it is asked anew on every operation.
    ICloudBackupService(std::shared_ptr<PreferencesStore> preferences,
                        std::function<QString()> container = &ICloudBackupService::defaultContainer);

    // "$HOME/Library/Mobile Documents/com~apple~CloudDocs" (HOME unset counts as empty).
    static QString defaultContainer();
    QString backupDir() const;

    QString providerId() const override { return QStringLiteral("icloud"); }
    // Never a name: the row shows its plain connected label.
    std::optional<QString> connectedAccountName() const override { return std::nullopt; }
    // Connected and the container is there now.
    QCoro::Task<bool> isConnected() override;
    // The token is ignored. False when the container does not exist.
    QCoro::Task<bool> connect(QString token) override;
    // The backup files stay where they are.
    QCoro::Task<void> disconnect() override;
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override;
    // Every file of the backup folder, newest first by modification time; sub-folders and hidden
    // files are left out.
    QCoro::Task<std::vector<BackupEntry>> listBackups() override;
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override;

  private:
    bool containerExists() const;

    std::shared_ptr<PreferencesStore> m_preferences;
    std::function<QString()> m_container;
};
