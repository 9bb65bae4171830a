#pragma once

#include "services/backup/http_backup_destination.h"

// Backups in the application's own folder ("approot") of the user's OneDrive, through Microsoft
// Graph version 1.0.
class OneDriveBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://graph.microsoft.com");

    OneDriveBackupService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<CredentialStore> credentials,
                          std::shared_ptr<HttpClient> http = nullptr, QString apiUrl = kDefaultApiUrl);

    QCoro::Task<bool> connect(QString token) override;
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override;
    // Without the application folder (404) there are no backups. Only the first page is read.
    QCoro::Task<std::vector<BackupEntry>> listBackups() override;
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override;

  private:
    HttpRequest request(const QByteArray& method, const QString& path) const;
    static BackupEntry entryFromItemJson(const Json& json);

    QString m_apiUrl;
};
