#include "services/backup/google_drive_backup_service.h"

GoogleDriveBackupService::GoogleDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                                                   std::shared_ptr<CredentialStore> credentials,
                                                   std::shared_ptr<HttpClient> http, QString apiUrl)
    : HttpBackupDestination(QStringLiteral("gdrive"), QStringLiteral("Google Drive"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)) {}

HttpRequest GoogleDriveBackupService::get(const QString& pathAndQuery) const {
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(m_apiUrl + pathAndQuery);
    return request;
}

BackupEntry GoogleDriveBackupService::entryFromFileJson(const Json& json) {
    return BackupEntry{text(json, "id"), text(json, "name"), dateTime(text(json, "createdTime"))};
}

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

QCoro::Task<bool> GoogleDriveBackupService::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(get(QStringLiteral("/drive/v3/about?fields=user")), token);
    if (response.status != 200)
        co_return false;
    const Json about = parseObject(response.body);
    std::optional<QString> name;
    if (const auto it = about.find("user"); it != about.end() && it->is_object()) {
        name = optionalText(*it, "displayName");
        if (!name)
            name = optionalText(*it, "emailAddress");
    }
    co_await storeConnection(token, name);
    co_return true;
}

QCoro::Task<BackupEntry> GoogleDriveBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const QByteArray metadata = compact(Json{{"name", name.toStdString()}, {"parents", Json::array({"appDataFolder"})}});
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_apiUrl +
                       QStringLiteral("/upload/drive/v3/files?uploadType=multipart&fields=id,name,createdTime,size"));
    request.headers = {{"Content-Type", "multipart/related; boundary=" + kBoundary}};
    request.body = buildMultipartBody(metadata, bytes);
    const HttpResponse response = co_await send(std::move(request), token);
    co_await throwOnFailure(response);
    const Json file = parseObject(response.body);
    BackupEntry entry = entryFromFileJson(file);
    HttpRequest remove = get(QStringLiteral("/drive/v3/files/") + pathSegment(entry.id));
    remove.method = "DELETE";
    co_await requireCompleteUpload(file, bytes.size(), token, std::move(remove));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> GoogleDriveBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(
        get(QStringLiteral("/drive/v3/files?spaces=appDataFolder&fields=files(id,name,createdTime,size)")), token);
    co_await throwOnFailure(response);
    const Json listing = parseObject(response.body);
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("files"); it != listing.end())
        for (const Json& file : *it)
            entries.push_back(entryFromFileJson(file));
    BackupEntries::sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<QByteArray> GoogleDriveBackupService::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response =
        co_await send(get(QStringLiteral("/drive/v3/files/") + pathSegment(entry.id) + QStringLiteral("?alt=media")),
                      token);
    co_await throwOnFailure(response);
    co_return response.body;
}
