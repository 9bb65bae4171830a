#include "services/backup/dropbox_backup_service.h"

DropboxBackupService::DropboxBackupService(std::shared_ptr<PreferencesStore> preferences,
                                           std::shared_ptr<CredentialStore> credentials,
                                           std::shared_ptr<HttpClient> http, QString apiUrl, QString contentUrl)
    : HttpBackupDestination(QStringLiteral("dropbox"), QStringLiteral("Dropbox"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)), m_contentUrl(std::move(contentUrl)) {}

HttpRequest DropboxBackupService::rpc(const char* path, const Json& body) const {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_apiUrl + QLatin1String(path));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = compact(body);
    return request;
}

HttpRequest DropboxBackupService::content(const char* path, const QString& filePath) const {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_contentUrl + QLatin1String(path));
    request.headers = {{"Dropbox-API-Arg", compactAscii(Json{{"path", filePath.toStdString()}})}};
    return request;
}

HttpRequest DropboxBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_contentUrl + QStringLiteral("/2/files/upload"));
    const Json arg{{"path", (kFolder + QLatin1Char('/') + name).toStdString()}, {"mode", "overwrite"}, {"mute", true}};
    request.headers = {{"Content-Type", "application/octet-stream"}, {"Dropbox-API-Arg", compactAscii(arg)}};
    request.body = bytes;
    return request;
}

HttpRequest DropboxBackupService::listRequest() const {
    return rpc("/2/files/list_folder", Json{{"path", kFolder.toStdString()}});
}

HttpRequest DropboxBackupService::deleteRequest(const QString& filePath) const {
    return rpc("/2/files/delete_v2", Json{{"path", filePath.toStdString()}});
}

std::optional<QString> DropboxBackupService::accountName(const Json& account) {
    const auto it = account.find("name");
    return it != account.end() && it->is_object() ? optionalText(*it, "display_name") : std::nullopt;
}

std::vector<BackupEntry> DropboxBackupService::entriesOf(const Json& listing) {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("entries"); it != listing.end())
        for (const Json& item : *it)
            if (item.value(".tag", Json()) == "file")
                entries.push_back(entryFromFileJson(item));
    BackupEntries::sortNewestFirst(entries);
    return entries;
}

BackupEntry DropboxBackupService::entryFromFileJson(const Json& json) {
    return BackupEntry{text(json, "path_lower"), text(json, "name"), dateTime(text(json, "server_modified"))};
}

QCoro::Task<bool> DropboxBackupService::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(rpc("/2/users/get_current_account", Json()), token);
    if (response.status != 200)
        co_return false;
    co_await storeConnection(token, accountName(parseObject(response.body)));
    co_return true;
}

QCoro::Task<BackupEntry> DropboxBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(uploadRequest(name, bytes), token);
    co_await throwOnFailure(response.status);
    const Json file = parseObject(response.body);
    const BackupEntry entry = entryFromFileJson(file);
    co_await requireCompleteUpload(reportedSize(file), bytes.size(), token, deleteRequest(entry.id));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> DropboxBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(listRequest(), token);
    if (response.status == 409)
        co_return std::vector<BackupEntry>();
    co_await throwOnFailure(response.status);
    co_return entriesOf(parseObject(response.body));
}

QCoro::Task<QByteArray> DropboxBackupService::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(content("/2/files/download", entry.id), token);
    co_await throwOnFailure(response.status);
    co_return response.body;
}
