#pragma once

#include "services/backup/http_backup_destination.h"

// Backups as files in "/quarn_backups" of the user's Dropbox (API version 2): JSON calls go to the
// RPC host, file bytes to the content host with their arguments in "Dropbox-API-Arg".
class DropboxBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://api.dropboxapi.com");
    static inline const QString kDefaultContentUrl = QStringLiteral("https://content.dropboxapi.com");
    static inline const QString kFolder = QStringLiteral("/quarn_backups");

    DropboxBackupService(std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<CredentialStore> credentials,
                         std::shared_ptr<HttpClient> http = nullptr, QString apiUrl = kDefaultApiUrl,
                         QString contentUrl = kDefaultContentUrl);

  protected:
    HttpRequest accountRequest() const override;
    std::optional<QString> accountName(const Json& account) const override;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const override;
    HttpRequest listRequest() const override;
    // A Dropbox without the folder holds no backups.
    std::optional<int> missingFolderStatus() const override { return 409; }
    std::vector<BackupEntry> listedFiles(const Json& listing) const override;
    BackupEntry entryFromFile(const Json& file) const override;
    HttpRequest downloadRequest(const BackupEntry& entry) const override;
    HttpRequest deleteRequest(const BackupEntry& entry) const override;

  private:
    HttpRequest rpc(const char* path, const Json& body) const;
    HttpRequest content(const char* path, const Json& arg) const;

    QString m_apiUrl;
    QString m_contentUrl;
};
