#pragma once

#include "services/backup/http_backup_destination.h"

// Backups in the application's own folder ("approot") of the user's OneDrive, through Microsoft
// Graph version 1.0.
class OneDriveBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://graph.microsoft.com");

    OneDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                          std::shared_ptr<CredentialStore> credentials,
                          std::shared_ptr<HttpClient> http = nullptr, QString apiUrl = kDefaultApiUrl);

  protected:
    HttpRequest accountRequest() const override;
    std::optional<QString> accountName(const Json& me) const override;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const override;
    // A new item answers 201.
    int uploadAlsoAccepted() const override { return 201; }
    HttpRequest listRequest() const override;
    // Without the application folder there are no backups.
    std::optional<int> missingFolderStatus() const override { return 404; }
    std::vector<BackupEntry> listedFiles(const Json& listing) const override;
    BackupEntry entryFromFile(const Json& item) const override;
    HttpRequest downloadRequest(const BackupEntry& entry) const override;
    HttpRequest deleteRequest(const BackupEntry& entry) const override;

  private:
    HttpRequest graph(const QByteArray& method, const QString& path) const;

    QString m_apiUrl;
};
