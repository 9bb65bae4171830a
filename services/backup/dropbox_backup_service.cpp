#include "services/backup/dropbox_backup_service.h"

DropboxBackupService::DropboxBackupService(std::shared_ptr<PreferencesStore> preferences,
                                           std::shared_ptr<CredentialStore> credentials,
                                           std::shared_ptr<HttpClient> http, QString apiUrl,
                                           QString contentUrl)
    : HttpBackupDestination(QStringLiteral("dropbox"), QStringLiteral("Dropbox"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)), m_contentUrl(std::move(contentUrl)) {}

HttpRequest DropboxBackupService::rpc(const char* path, const Json& body) const {
    HttpRequest rpc = request("POST", m_apiUrl + QLatin1String(path));
    rpc.headers = {{"Content-Type", "application/json"}};
    rpc.body = compact(body);
    return rpc;
}

HttpRequest DropboxBackupService::content(const char* path, const Json& arg) const {
    HttpRequest content = request("POST", m_contentUrl + QLatin1String(path));
    content.headers = {{"Dropbox-API-Arg", compactAscii(arg)}};
    return content;
}

HttpRequest DropboxBackupService::accountRequest() const {
    return rpc("/2/users/get_current_account", Json());
}

std::optional<QString> DropboxBackupService::accountName(const Json& account) const {
    const auto it = account.find("name");
    return it != account.end() && it->is_object() ? optionalText(*it, "display_name") : std::nullopt;
}

HttpRequest DropboxBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    const QString path = kFolder + QLatin1Char('/') + name;
    HttpRequest upload =
        content("/2/files/upload", Json{{"path", path.toStdString()}, {"mode", "overwrite"}, {"mute", true}});
    upload.headers.insert(upload.headers.begin(), {"Content-Type", "application/octet-stream"});
    upload.body = bytes;
    return upload;
}

HttpRequest DropboxBackupService::listRequest() const {
    return rpc("/2/files/list_folder", Json{{"path", kFolder.toStdString()}});
}

std::vector<BackupEntry> DropboxBackupService::listedFiles(const Json& listing) const {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("entries"); it != listing.end())
        for (const Json& item : *it)
            if (item.value(".tag", Json()) == "file")
                entries.push_back(entryFromFile(item));
    return entries;
}

BackupEntry DropboxBackupService::entryFromFile(const Json& file) const {
    return BackupEntry{text(file, "path_lower"), text(file, "name"), dateTime(text(file, "server_modified"))};
}

HttpRequest DropboxBackupService::downloadRequest(const BackupEntry& entry) const {
    return content("/2/files/download", Json{{"path", entry.id.toStdString()}});
}

HttpRequest DropboxBackupService::deleteRequest(const BackupEntry& entry) const {
    return rpc("/2/files/delete_v2", Json{{"path", entry.id.toStdString()}});
}
