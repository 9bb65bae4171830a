#pragma once

#include "services/backup/http_backup_destination.h"

// Backups in the application-data space ("appDataFolder") of the user's Google Drive (API version 3).
// Every file of that space counts as a backup.
class GoogleDriveBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://www.googleapis.com");
    static inline const QByteArray kBoundary = "quarn_backup_boundary";

    GoogleDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<CredentialStore> credentials,
                             std::shared_ptr<HttpClient> http = nullptr, QString apiUrl = kDefaultApiUrl);

    // The multipart/related body of an upload: the metadata part, then the file's bytes, closed by
    // the final delimiter with no line break after it.
    static QByteArray buildMultipartBody(const QByteArray& metadata, const QByteArray& bytes);

  protected:
    HttpRequest accountRequest() const override;
    std::optional<QString> accountName(const Json& about) const override;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const override;
    HttpRequest listRequest() const override;
    std::vector<BackupEntry> listedFiles(const Json& listing) const override;
    BackupEntry entryFromFile(const Json& file) const override;
    HttpRequest downloadRequest(const BackupEntry& entry) const override;
    HttpRequest deleteRequest(const BackupEntry& entry) const override;

  private:
    QString m_apiUrl;
};
