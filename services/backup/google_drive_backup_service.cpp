#include "services/backup/google_drive_backup_service.h"

GoogleDriveBackupService::GoogleDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                                                   std::shared_ptr<CredentialStore> credentials,
                                                   std::shared_ptr<HttpClient> http, QString apiUrl)
    : HttpBackupDestination(QStringLiteral("gdrive"), QStringLiteral("Google Drive"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)) {}

QByteArray GoogleDriveBackupService::buildMultipartBody(const QByteArray& metadata, const QByteArray& bytes) {
    QByteArray body;
    body.reserve(bytes.size() + metadata.size() + 200);
    body += "--" + kBoundary + "\r\n";
    body += "Content-Type: application/json; charset=UTF-8\r\n\r\n";
    body += metadata;
    body += "\r\n--" + kBoundary + "\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + kBoundary + "--";
    return body;
}

HttpRequest GoogleDriveBackupService::accountRequest() const {
    return request("GET", m_apiUrl + QStringLiteral("/drive/v3/about?fields=user"));
}

std::optional<QString> GoogleDriveBackupService::accountName(const Json& about) const {
    const auto user = about.find("user");
    if (user == about.end() || !user->is_object())
        return std::nullopt;
    if (std::optional<QString> name = optionalText(*user, "displayName"))
        return name;
    return optionalText(*user, "emailAddress");
}

HttpRequest GoogleDriveBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    const Json metadata{{"name", name.toStdString()}, {"parents", Json::array({"appDataFolder"})}};
    HttpRequest upload = request(
        "POST", m_apiUrl + QStringLiteral("/upload/drive/v3/files?uploadType=multipart&fields=id,name,"
                                          "createdTime,size"));
    upload.headers = {{"Content-Type", "multipart/related; boundary=" + kBoundary}};
    upload.body = buildMultipartBody(compact(metadata), bytes);
    return upload;
}

HttpRequest GoogleDriveBackupService::listRequest() const {
    return request(
        "GET", m_apiUrl + QStringLiteral(
                              "/drive/v3/files?spaces=appDataFolder&fields=files(id,name,createdTime,size)"));
}

std::vector<BackupEntry> GoogleDriveBackupService::listedFiles(const Json& listing) const {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("files"); it != listing.end())
        for (const Json& file : *it)
            entries.push_back(entryFromFile(file));
    return entries;
}

BackupEntry GoogleDriveBackupService::entryFromFile(const Json& file) const {
    return BackupEntry{text(file, "id"), text(file, "name"), dateTime(text(file, "createdTime"))};
}

HttpRequest GoogleDriveBackupService::downloadRequest(const BackupEntry& entry) const {
    return request("GET", m_apiUrl + QStringLiteral("/drive/v3/files/") + pathSegment(entry.id) +
                              QStringLiteral("?alt=media"));
}

HttpRequest GoogleDriveBackupService::deleteRequest(const BackupEntry& entry) const {
    return request("DELETE", m_apiUrl + QStringLiteral("/drive/v3/files/") + pathSegment(entry.id));
}
