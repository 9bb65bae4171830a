#pragma once

#include "services/backup/http_backup_destination.h"

// Backups as files in "/quarn_backups" of the user's Dropbox (API version 2): JSON calls go to the
// RPC host, file bytes to the content host with their arguments in "Dropbox-API-Arg".
class DropboxBackupService final : public HttpBackupDestination {
  public:
    static inline const QString kDefaultApiUrl = QStringLiteral("https://api.dropboxapi.com");
    static inline const QString kDefaultContentUrl = QStringLiteral("https://content.dropboxapi.com");
    static inline const QString kFolder = QStringLiteral("/quarn_backups");

    DropboxBackupService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<CredentialStore> credentials,
                         std::shared_ptr<HttpClient> http = nullptr, QString apiUrl = kDefaultApiUrl,
                         QString contentUrl = kDefaultContentUrl);

    QCoro::Task<bool> connect(QString token) override;
    QCoro::Task<BackupEntry> uploadBackup(QByteArray bytes, QString name) override;
    // A Dropbox without the folder (409) holds no backups. Only the first page is read.
    QCoro::Task<std::vector<BackupEntry>> listBackups() override;
    QCoro::Task<QByteArray> downloadBackup(BackupEntry entry) override;

  private:
    // Requests are built outside the coroutines: GCC 12 mishandles braced lists of literals in them.
    HttpRequest rpc(const char* path, const Json& body) const;
    HttpRequest content(const char* path, const QString& filePath) const;
    HttpRequest uploadRequest(const QString& name, const QByteArray& bytes) const;
    HttpRequest listRequest() const;
    HttpRequest deleteRequest(const QString& filePath) const;
    static std::optional<QString> accountName(const Json& account);
    static std::vector<BackupEntry> entriesOf(const Json& listing);
    static BackupEntry entryFromFileJson(const Json& json);

    QString m_apiUrl;
    QString m_contentUrl;
};
