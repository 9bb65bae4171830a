#include "services/backup/http_backup_destination.h"

#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_write_error.h"

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("BackupDestination");

std::pair<QByteArray, QByteArray> bearer(const QString& token) {
    return {QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()};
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

QCoro::Task<QString> HttpBackupDestination::requireToken() {
    const auto self = shared_from_this();
    const std::optional<QString> token = co_await m_credentials->read(tokenKey());
    if (!token)
        throw BackupException(BackupErrorType::unauthorized, m_displayName + QStringLiteral(" is not connected"));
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
            AppLogger::warning(kTag, m_displayName + QStringLiteral(": could not forget the revoked credentials"),
                               ErrorInfo::fromCurrentException());
        }
        throw BackupException(BackupErrorType::unauthorized,
                              m_displayName + QStringLiteral(" authorization was revoked"));
    }
    throw BackupException(BackupErrorType::api, m_displayName + QStringLiteral(" API error ") + QString::number(status));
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
            AppLogger::warning(kTag, m_displayName + QStringLiteral(": could not delete an incomplete backup (status ") +
                                         QString::number(removed.status) + QLatin1Char(')'));
    } catch (...) {
        AppLogger::warning(kTag, m_displayName + QStringLiteral(": could not delete an incomplete backup"),
                           ErrorInfo::fromCurrentException());
    }
    throw BackupException(BackupErrorType::api,
                          m_displayName + QStringLiteral(" stored an incomplete backup (%1 of %2 bytes)")
                                              .arg(*size)
                                              .arg(sent));
}

std::optional<qint64> HttpBackupDestination::reportedSize(const Json& answer) {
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

QString HttpBackupDestination::pathSegment(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$&'()*+,;=:@"));
}

DateTime HttpBackupDestination::dateTime(const QString& text) {
    const std::optional<DateTime> parsed = DateTime::parse(text);
    if (!parsed)
        throw std::runtime_error("Not an ISO-8601 date-time: " + text.left(64).toStdString());
    return *parsed;
}
