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
    const Json me = parseObject(response.body);
    std::optional<QString> name = optionalText(me, "displayName");
    if (!name)
        name = optionalText(me, "userPrincipalName");
    co_await storeConnection(token, name);
    co_return true;
}

QCoro::Task<BackupEntry> OneDriveBackupService::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    HttpRequest upload =
        request("PUT", QStringLiteral("/me/drive/special/approot:/") + pathSegment(name) + QStringLiteral(":/content"));
    upload.headers = {{"Content-Type", "application/octet-stream"}};
    upload.body = bytes;
    const HttpResponse response = co_await send(std::move(upload), token);
    co_await throwOnFailure(response, {200, 201});
    const Json item = parseObject(response.body);
    BackupEntry entry = entryFromItemJson(item);
    co_await requireCompleteUpload(item, bytes.size(), token,
                                   request("DELETE", QStringLiteral("/me/drive/items/") + pathSegment(entry.id)));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> OneDriveBackupService::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response =
        co_await send(request("GET", QStringLiteral("/me/drive/special/approot/children")), token);
    std::vector<BackupEntry> entries;
    if (response.status == 404)
        co_return entries;
    co_await throwOnFailure(response);
    const Json listing = parseObject(response.body);
    if (const auto it = listing.find("value"); it != listing.end())
        for (const Json& item : *it)
            if (item.contains("file"))
                entries.push_back(entryFromItemJson(item));
    BackupEntries::sortNewestFirst(entries);
    co_return entries;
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
    static const std::set<int> redirects = {301, 302, 303, 307, 308};
    if (redirects.count(response.status)) {
        const std::optional<QByteArray> location = response.header("Location");
        const QUrl target = location ? from.resolved(QUrl::fromEncoded(*location)) : QUrl();
        if (target.isValid() && (target.scheme() == QLatin1String("https") || target.scheme() == from.scheme())) {
            HttpRequest follow;
            follow.url = target;
            response = co_await send(std::move(follow), std::nullopt);
        }
    }
    co_await throwOnFailure(response);
    co_return response.body;
}
