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

BackupEntry DropboxBackupService::entryFromFileJson(const Json& json) {
    return BackupEntry{text(json, "path_lower"), text(json, "name"), dateTime(text(json, "server_modified"))};
}

QCoro::Task<bool> DropboxBackupService::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(rpc("/2/users/get_current_account", nullptr), token);
    if (response.status != 200)
        co_return false;
    const Json account = parseObject(response.body);
    std::optional<QString> name;
    if (const auto it = account.find("name"); it != account.end() && it->is_object())
        name = optionalText(*it, "display_name");
    co_await storeConnection(token, name);
    co_return true;
}

QCoro::Task<BackupEntry> DropboxBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const QString path = kFolder + QLatin1Char('/') + name;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_contentUrl + QStringLiteral("/2/files/upload"));
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Dropbox-API-Arg",
                        compactAscii(Json{{"path", path.toStdString()}, {"mode", "overwrite"}, {"mute", true}})}};
    request.body = bytes;
    const HttpResponse response = co_await send(std::move(request), token);
    co_await throwOnFailure(response);
    const Json file = parseObject(response.body);
    BackupEntry entry = entryFromFileJson(file);
    co_await requireCompleteUpload(file, bytes.size(), token,
                                   rpc("/2/files/delete_v2", Json{{"path", entry.id.toStdString()}}));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> DropboxBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response =
        co_await send(rpc("/2/files/list_folder", Json{{"path", kFolder.toStdString()}}), token);
    std::vector<BackupEntry> entries;
    if (response.status == 409)
        co_return entries;
    co_await throwOnFailure(response);
    const Json listing = parseObject(response.body);
    if (const auto it = listing.find("entries"); it != listing.end())
        for (const Json& item : *it)
            if (item.value(".tag", Json()) == "file")
                entries.push_back(entryFromFileJson(item));
    BackupEntries::sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<QByteArray> DropboxBackupService::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_contentUrl + QStringLiteral("/2/files/download"));
    request.headers = {{"Dropbox-API-Arg", compactAscii(Json{{"path", entry.id.toStdString()}})}};
    const HttpResponse response = co_await send(std::move(request), token);
    co_await throwOnFailure(response);
    co_return response.body;
}
