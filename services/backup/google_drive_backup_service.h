#pragma once

#include "services/backup/http_backup_destination.h"

// Backups in the application-data space ("appDataFolder") of the user's Google Drive (API version 3).
class GoogleDriveBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://www.googleapis.com");
    static inline const QByteArray kBoundary = "quarn_backup_boundary";

    GoogleDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<CredentialStore> credentials, std::shared_ptr<HttpClient> http = nullptr,
                             QString apiUrl = kDefaultApiUrl);

    QCoro::Task<bool> connect(QString token) override;
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override;
    // Every file of the space counts as a backup. Only the first page is read.
    QCoro::Task<std::vector<BackupEntry>> listBackups() override;
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override;

    // The multipart/related body of an upload: the metadata part, then the file's bytes, closed by
    // the final delimiter with no line break after it.
    static QByteArray buildMultipartBody(const QByteArray& metadata, const QByteArray& bytes);

  private:
    // Requests are built outside the coroutines: GCC 12 mishandles braced lists of literals in them.
    HttpRequest get(const QString& pathAndQuery) const;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const;
    HttpRequest deleteRequest(const QString& id) const;
    static std::optional<QString> accountName(const Json& about);
    static std::vector<BackupEntry> entriesOf(const Json& listing);
    static BackupEntry entryFromFileJson(const Json& json);

    QString m_apiUrl;
};
