#include "services/backup/onedrive_backup_service.h"

OneDriveBackupService::OneDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                                             std::shared_ptr<CredentialStore> credentials,
                                             std::shared_ptr<HttpClient> http, QString apiUrl)
    : HttpBackupDestination(QStringLiteral("onedrive"), QStringLiteral("OneDrive"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)) {}

HttpRequest OneDriveBackupService::graph(const QByteArray& method, const QString& path) const {
    return request(method, m_apiUrl + QStringLiteral("/v1.0") + path);
}

HttpRequest OneDriveBackupService::accountRequest() const {
    return graph("GET", QStringLiteral("/me"));
}

std::optional<QString> OneDriveBackupService::accountName(const Json& me) const {
    if (std::optional<QString> name = optionalText(me, "displayName"))
        return name;
    return optionalText(me, "userPrincipalName");
}

HttpRequest OneDriveBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    HttpRequest upload = graph("PUT", QStringLiteral("/me/drive/special/approot:/") + pathSegment(name) +
                                          QStringLiteral(":/content"));
    upload.headers = {{"Content-Type", "application/octet-stream"}};
    upload.body = bytes;
    return upload;
}

HttpRequest OneDriveBackupService::listRequest() const {
    return graph("GET", QStringLiteral("/me/drive/special/approot/children"));
}

std::vector<BackupEntry> OneDriveBackupService::listedFiles(const Json& listing) const {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("value"); it != listing.end())
        for (const Json& item : *it)
            if (item.contains("file")) // folders have none
                entries.push_back(entryFromFile(item));
    return entries;
}

BackupEntry OneDriveBackupService::entryFromFile(const Json& item) const {
    const std::optional<QString> created = optionalText(item, "createdDateTime");
    return BackupEntry{text(item, "id"), text(item, "name"),
                       dateTime(created ? *created : text(item, "lastModifiedDateTime"))};
}

HttpRequest OneDriveBackupService::downloadRequest(const BackupEntry& entry) const {
    return graph("GET",
                 QStringLiteral("/me/drive/items/") + pathSegment(entry.id) + QStringLiteral("/content"));
}

HttpRequest OneDriveBackupService::deleteRequest(const BackupEntry& entry) const {
    return graph("DELETE", QStringLiteral("/me/drive/items/") + pathSegment(entry.id));
}
