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
    // Requests are built outside the coroutines: GCC 12 mishandles braced lists of literals in them.
    HttpRequest request(const QByteArray& method, const QString& path) const;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const;
    // The pre-authenticated address a content request redirected to, or none.
    static std::optional<HttpRequest> redirectTarget(const HttpResponse& response, const QUrl& from);
    static std::optional<QString> accountName(const Json& me);
    static std::vector<BackupEntry> entriesOf(const Json& listing);
    static BackupEntry entryFromItemJson(const Json& json);

    QString m_apiUrl;
};
