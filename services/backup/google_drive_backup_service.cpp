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

HttpRequest GoogleDriveBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    const Json metadata{{"name", name.toStdString()}, {"parents", Json::array({"appDataFolder"})}};
    HttpRequest request;
    request.method = "POST";
    request.url =
        QUrl(m_apiUrl + QStringLiteral("/upload/drive/v3/files?uploadType=multipart&fields=id,name,createdTime,size"));
    request.headers = {{"Content-Type", "multipart/related; boundary=" + kBoundary}};
    request.body = buildMultipartBody(compact(metadata), bytes);
    return request;
}

HttpRequest GoogleDriveBackupService::deleteRequest(const QString& id) const {
    HttpRequest request = get(QStringLiteral("/drive/v3/files/") + pathSegment(id));
    request.method = "DELETE";
    return request;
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

std::optional<QString> GoogleDriveBackupService::accountName(const Json& about) {
    const auto user = about.find("user");
    if (user == about.end() || !user->is_object())
        return std::nullopt;
    if (std::optional<QString> name = optionalText(*user, "displayName"))
        return name;
    return optionalText(*user, "emailAddress");
}

std::vector<BackupEntry> GoogleDriveBackupService::entriesOf(const Json& listing) {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("files"); it != listing.end())
        for (const Json& file : *it)
            entries.push_back(entryFromFileJson(file));
    BackupEntries::sortNewestFirst(entries);
    return entries;
}

BackupEntry GoogleDriveBackupService::entryFromFileJson(const Json& json) {
    return BackupEntry{text(json, "id"), text(json, "name"), dateTime(text(json, "createdTime"))};
}

QCoro::Task<bool> GoogleDriveBackupService::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(get(QStringLiteral("/drive/v3/about?fields=user")), token);
    if (response.status != 200)
        co_return false;
    co_await storeConnection(token, accountName(parseObject(response.body)));
    co_return true;
}

QCoro::Task<BackupEntry> GoogleDriveBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(uploadRequest(name, bytes), token);
    co_await throwOnFailure(response.status);
    const Json file = parseObject(response.body);
    const BackupEntry entry = entryFromFileJson(file);
    co_await requireCompleteUpload(reportedSize(file), bytes.size(), token, deleteRequest(entry.id));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> GoogleDriveBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(
        get(QStringLiteral("/drive/v3/files?spaces=appDataFolder&fields=files(id,name,createdTime,size)")), token);
    co_await throwOnFailure(response.status);
    co_return entriesOf(parseObject(response.body));
}

QCoro::Task<QByteArray> GoogleDriveBackupService::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response =
        co_await send(get(QStringLiteral("/drive/v3/files/") + pathSegment(entry.id) + QStringLiteral("?alt=media")),
                      token);
    co_await throwOnFailure(response.status);
    co_return response.body;
}
