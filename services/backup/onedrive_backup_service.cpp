#include "services/backup/onedrive_backup_service.h"

#include <set>

OneDriveBackupService::OneDriveBackupService(std::shared_ptr<PreferencesStore> preferences,
                                             std::shared_ptr<CredentialStore> credentials,
                                             std::shared_ptr<HttpClient> http, QString apiUrl)
    : HttpBackupDestination(QStringLiteral("onedrive"), QStringLiteral("OneDrive"), std::move(preferences),
                            std::move(credentials), std::move(http)),
      m_apiUrl(std::move(apiUrl)) {}

HttpRequest OneDriveBackupService::request(const QByteArray& method, const QString& path) const {
    HttpRequest request;
    request.method = method;
    request.url = QUrl(m_apiUrl + QStringLiteral("/v1.0") + path);
    return request;
}

HttpRequest OneDriveBackupService::uploadRequest(const QString& name, const QByteArray& bytes) const {
    HttpRequest upload =
        request("PUT", QStringLiteral("/me/drive/special/approot:/") + pathSegment(name) + QStringLiteral(":/content"));
    upload.headers = {{"Content-Type", "application/octet-stream"}};
    upload.body = bytes;
    return upload;
}

std::optional<HttpRequest> OneDriveBackupService::redirectTarget(const HttpResponse& response, const QUrl& from) {
    static const std::set<int> redirects = {301, 302, 303, 307, 308};
    if (!redirects.count(response.status))
        return std::nullopt;
    const std::optional<QByteArray> location = response.header("Location");
    const QUrl target = location ? from.resolved(QUrl::fromEncoded(*location)) : QUrl();
    // Never from https down to plain http.
    if (!target.isValid() || (target.scheme() != QLatin1String("https") && target.scheme() != from.scheme()))
        return std::nullopt;
    HttpRequest follow;
    follow.url = target;
    return follow;
}

std::optional<QString> OneDriveBackupService::accountName(const Json& me) {
    if (std::optional<QString> name = optionalText(me, "displayName"))
        return name;
    return optionalText(me, "userPrincipalName");
}

std::vector<BackupEntry> OneDriveBackupService::entriesOf(const Json& listing) {
    std::vector<BackupEntry> entries;
    if (const auto it = listing.find("value"); it != listing.end())
        for (const Json& item : *it)
            if (item.contains("file"))
                entries.push_back(entryFromItemJson(item));
    BackupEntries::sortNewestFirst(entries);
    return entries;
}

BackupEntry OneDriveBackupService::entryFromItemJson(const Json& json) {
    const std::optional<QString> created = optionalText(json, "createdDateTime");
    return BackupEntry{text(json, "id"), text(json, "name"),
                       dateTime(created ? *created : text(json, "lastModifiedDateTime"))};
}

QCoro::Task<bool> OneDriveBackupService::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(request("GET", QStringLiteral("/me")), token);
    if (response.status != 200)
        co_return false;
    co_await storeConnection(token, accountName(parseObject(response.body)));
    co_return true;
}

QCoro::Task<BackupEntry> OneDriveBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(uploadRequest(name, bytes), token);
    co_await throwOnFailure(response.status, 201);
    const Json item = parseObject(response.body);
    const BackupEntry entry = entryFromItemJson(item);
    co_await requireCompleteUpload(reportedSize(item), bytes.size(), token,
                                   request("DELETE", QStringLiteral("/me/drive/items/") + pathSegment(entry.id)));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> OneDriveBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response =
        co_await send(request("GET", QStringLiteral("/me/drive/special/approot/children")), token);
    if (response.status == 404)
        co_return std::vector<BackupEntry>();
    co_await throwOnFailure(response.status);
    co_return entriesOf(parseObject(response.body));
}

QCoro::Task<QByteArray> OneDriveBackupService::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    // The content lives behind a redirect to a pre-authenticated address, often on another host:
    // that address is fetched without the bearer token, which belongs to Graph alone.
    HttpRequest content =
        request("GET", QStringLiteral("/me/drive/items/") + pathSegment(entry.id) + QStringLiteral("/content"));
    content.followRedirects = false;
    const QUrl from = content.url;
    HttpResponse response = co_await send(std::move(content), token);
    if (std::optional<HttpRequest> follow = redirectTarget(response, from))
        response = co_await send(std::move(*follow), std::nullopt);
    co_await throwOnFailure(response.status);
    co_return response.body;
}
