#include "services/backup/http_backup_destination.h"

#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_write_error.h"

#include <set>

namespace {

const QString kHttpBackupDestinationTag = QStringLiteral("BackupDestination");

std::pair<QByteArray, QByteArray> bearer(const QString& token) {
    return {QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()};
}

// The size the service reports for a stored file: a number, or a decimal text (Google Drive).
std::optional<qint64> reportedSize(const nlohmann::ordered_json& answer) {
    const auto it = answer.find("size");
    if (it == answer.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 size = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return size;
    }
    return std::nullopt;
}

std::optional<HttpRequest> redirectTarget(const HttpResponse& response, const QUrl& from) {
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

} // namespace

HttpBackupDestination::HttpBackupDestination(QString providerId, QString displayName,
                                             std::shared_ptr<PreferencesStore> preferences,
                                             std::shared_ptr<CredentialStore> credentials,
                                             std::shared_ptr<HttpClient> http)
    : m_providerId(std::move(providerId)), m_displayName(std::move(displayName)),
      m_preferences(std::move(preferences)), m_credentials(std::move(credentials)),
      m_http(http ? std::move(http) : std::make_shared<HttpClient>()) {}

std::optional<QString> HttpBackupDestination::connectedAccountName() const {
    return m_preferences->getString(accountNameKey());
}

QCoro::Task<bool> HttpBackupDestination::isConnected() {
    const auto self = shared_from_this();
    const std::optional<QString> token = co_await m_credentials->read(tokenKey());
    co_return token.has_value();
}

QCoro::Task<void> HttpBackupDestination::disconnect() {
    const auto self = shared_from_this();
    co_await m_credentials->remove(tokenKey());
    requireSaved(m_preferences->remove(accountNameKey()), accountNameKey());
}

QCoro::Task<bool> HttpBackupDestination::connect(QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await send(accountRequest(), token);
    if (response.status != 200)
        co_return false;
    co_await storeConnection(token, accountName(parseObject(response.body)));
    co_return true;
}

QCoro::Task<BackupEntry> HttpBackupDestination::uploadBackup(QByteArray bytes, QString name) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(uploadRequest(name, bytes), token);
    co_await throwOnFailure(response.status, uploadAlsoAccepted());
    const Json file = parseObject(response.body);
    const BackupEntry entry = entryFromFile(file);
    co_await requireCompleteUpload(reportedSize(file), bytes.size(), token, deleteRequest(entry));
    co_return entry;
}

QCoro::Task<std::vector<BackupEntry>> HttpBackupDestination::listBackups() {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    const HttpResponse response = co_await send(listRequest(), token);
    if (response.status == missingFolderStatus())
        co_return std::vector<BackupEntry>();
    co_await throwOnFailure(response.status);
    std::vector<BackupEntry> entries = listedFiles(parseObject(response.body));
    BackupEntries::sortNewestFirst(entries);
    co_return entries;
}

QCoro::Task<QByteArray> HttpBackupDestination::downloadBackup(BackupEntry entry) {
    const auto self = shared_from_this();
    const QString token = co_await requireToken();
    HttpRequest content = downloadRequest(entry);
    content.followRedirects = false;
    const QUrl from = content.url;
    HttpResponse response = co_await send(std::move(content), token);
    if (std::optional<HttpRequest> follow = redirectTarget(response, from))
        response = co_await send(std::move(*follow), std::nullopt);
    co_await throwOnFailure(response.status);
    co_return response.body;
}

QCoro::Task<QString> HttpBackupDestination::requireToken() {
    const auto self = shared_from_this();
    const std::optional<QString> token = co_await m_credentials->read(tokenKey());
    if (!token)
        throw BackupException(BackupErrorType::unauthorized,
                              m_displayName + QStringLiteral(" is not connected"));
    co_return *token;
}

QCoro::Task<HttpResponse> HttpBackupDestination::send(HttpRequest request, std::optional<QString> token) {
    const auto self = shared_from_this();
    if (token)
        request.headers.insert(request.headers.begin(), bearer(*token));
    try {
        co_return co_await m_http->send(std::move(request));
    } catch (const HttpTransportError& e) {
        throw BackupException(BackupErrorType::offline, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> HttpBackupDestination::throwOnFailure(int status, int alsoAccepted) {
    const auto self = shared_from_this();
    if (status == 200 || status == alsoAccepted)
        co_return;
    if (status == 401) {
        try {
            co_await disconnect();
        } catch (...) {
            // The refusal is what the caller must hear about, not the clean-up.
            AppLogger::warning(kHttpBackupDestinationTag,
                               m_displayName + QStringLiteral(": could not forget the revoked credentials"),
                               ErrorInfo::fromCurrentException());
        }
        throw BackupException(BackupErrorType::unauthorized,
                              m_displayName + QStringLiteral(" authorization was revoked"));
    }
    throw BackupException(BackupErrorType::api,
                          m_displayName + QStringLiteral(" API error ") + QString::number(status));
}

QCoro::Task<void> HttpBackupDestination::storeConnection(QString token, std::optional<QString> accountName) {
    const auto self = shared_from_this();
    co_await m_credentials->write(tokenKey(), token);
    if (accountName)
        requireSaved(m_preferences->setString(accountNameKey(), *accountName), accountNameKey());
}

QCoro::Task<void> HttpBackupDestination::requireCompleteUpload(std::optional<qint64> size, qsizetype sent,
                                                               QString token, HttpRequest deleteRequest) {
    const auto self = shared_from_this();
    if (!size || *size == sent)
        co_return;
    try {
        const HttpResponse removed = co_await send(std::move(deleteRequest), token);
        if (removed.status >= 300)
            AppLogger::warning(kHttpBackupDestinationTag,
                               m_displayName +
                                   QStringLiteral(": could not delete an incomplete backup (status ") +
                                   QString::number(removed.status) + QLatin1Char(')'));
    } catch (...) {
        AppLogger::warning(kHttpBackupDestinationTag,
                           m_displayName + QStringLiteral(": could not delete an incomplete backup"),
                           ErrorInfo::fromCurrentException());
    }
    throw BackupException(
        BackupErrorType::api,
        m_displayName + QStringLiteral(" stored an incomplete backup (%1 of %2 bytes)").arg(*size).arg(sent));
}

HttpBackupDestination::Json HttpBackupDestination::parseObject(const QByteArray& body) {
    Json json = Json::parse(body.constBegin(), body.constEnd());
    if (!json.is_object())
        throw std::runtime_error("The answer is not a JSON object");
    return json;
}

QString HttpBackupDestination::text(const Json& object, const char* member) {
    return QString::fromStdString(object.at(member).get<std::string>());
}

std::optional<QString> HttpBackupDestination::optionalText(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

HttpRequest HttpBackupDestination::request(const QByteArray& method, const QString& url) {
    HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    return request;
}

QString HttpBackupDestination::pathSegment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$&'()*+,;=:@"));
}

DateTime HttpBackupDestination::dateTime(const QString& text) {
    const std::optional<DateTime> parsed = DateTime::parse(text);
    if (!parsed)
        throw std::runtime_error("Not an ISO-8601 date-time: " + text.left(64).toStdString());
    return *parsed;
}
