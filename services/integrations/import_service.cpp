#include "services/integrations/import_service.h"

#include "platform/prefs/preferences_write_error.h"

namespace {

using Json = nlohmann::ordered_json;

// The transport failure's text without the credentials that travelled with the request: Qt's own
// texts may quote the whole address, query string included.
QString withoutSecrets(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, QStringLiteral("[redacted]"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("[redacted]"));
        text.replace(QString::fromLatin1(Http::formEncode({{QString(), secret}}).mid(1)),
                     QStringLiteral("[redacted]"));
    }
    return Http::redactSecrets(text);
}

} // namespace

ImportService::ImportService(const ImportServiceDescriptor& descriptor,
                             std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : m_descriptor(descriptor), m_preferences(std::move(preferences)), m_tokens(std::move(tokens)),
      m_http(http ? std::move(http) : std::make_shared<HttpClient>()),
      m_api(
          std::make_shared<ApiClient>(m_http, apiBase.isEmpty() ? descriptor.apiBase : std::move(apiBase))) {}

QCoro::Task<bool> ImportService::isConnected() {
    const auto self = shared_from_this();
    const std::shared_ptr<TokenStore> tokens = m_tokens;
    const QStringList keys = m_descriptor.connectedWhen;
    co_await tokens->load(keys);
    for (const QString& key : keys)
        if (!tokens->value(key))
            co_return false;
    co_return true;
}

std::optional<QString> ImportService::connectedAccountName() const {
    return m_preferences->getString(m_descriptor.accountNameKey);
}

QCoro::Task<void> ImportService::disconnect() {
    const auto self = shared_from_this();
    for (const ImportServiceDescriptor::Entry& entry : m_descriptor.entries) {
        if (entry.store == ImportServiceDescriptor::Store::credentials)
            co_await m_tokens->remove(entry.key);
        else if (m_preferences->containsKey(entry.key))
            requireSaved(m_preferences->remove(entry.key), entry.key);
    }
}

QCoro::Task<std::optional<QString>> ImportService::stored(QString key) {
    if (!m_descriptor.isCredential(key)) {
        // Ids are kept as text; an older version may have kept a number.
        if (const std::optional<PreferencesStore::Value> value = m_preferences->get(key)) {
            if (const auto* text = std::get_if<QString>(&*value))
                co_return *text;
            if (const auto* number = std::get_if<qint64>(&*value))
                co_return QString::number(*number);
        }
        co_return std::nullopt;
    }
    const std::shared_ptr<TokenStore> tokens = m_tokens;
    const QStringList keys{key};
    co_await tokens->load(keys);
    co_return tokens->value(key);
}

QCoro::Task<QStringList> ImportService::require(QStringList keys) {
    QStringList values;
    for (const QString& key : keys) {
        const std::optional<QString> value = co_await stored(key);
        if (!value)
            throw TaskImportException(TaskImportErrorType::unauthorized,
                                      m_descriptor.name + QStringLiteral(" is not connected"));
        values << *value;
    }
    co_return values;
}

QCoro::Task<QString> ImportService::requireOne(QString key) {
    const QStringList keys{key};
    const QStringList values = co_await require(keys);
    co_return values.at(0);
}

QCoro::Task<void> ImportService::store(QString key, QString value) {
    if (m_descriptor.isCredential(key))
        co_await m_tokens->write(key, value);
    else
        requireSaved(m_preferences->setString(key, value), key);
}

QCoro::Task<void> ImportService::storeAccountName(std::optional<QString> name) {
    if (name)
        co_await store(m_descriptor.accountNameKey, *name);
}

QCoro::Task<HttpResponse> ImportService::sendVia(std::shared_ptr<ApiClient> api, HttpRequest request,
                                                 std::optional<QByteArray> authorization,
                                                 QStringList secrets) {
    try {
        if (authorization)
            co_return co_await api->sendAuthorized(std::move(request), *authorization);
        co_return co_await api->send(std::move(request));
    } catch (const HttpTransportError& e) {
        throw TaskImportException(TaskImportErrorType::offline,
                                  withoutSecrets(QString::fromUtf8(e.what()), secrets));
    }
}

QCoro::Task<HttpResponse> ImportService::sendBearer(HttpRequest request, QString token) {
    const QByteArray authorization = "Bearer " + token.toUtf8();
    const QStringList secrets{token};
    co_return co_await sendVia(m_api, std::move(request), authorization, secrets);
}

QCoro::Task<void> ImportService::expectOk(int status, bool revocationCheck) {
    if (status == 200)
        co_return;
    if (status == 401 && revocationCheck)
        co_await revoked();
    throw apiError(status);
}

QCoro::Task<void> ImportService::revoked() {
    co_await disconnect();
    throw TaskImportException(TaskImportErrorType::unauthorized,
                              m_descriptor.name + QStringLiteral(" authorization was revoked"));
}

TaskImportException ImportService::apiError(int status) const {
    return TaskImportException(TaskImportErrorType::api,
                               m_descriptor.name + QStringLiteral(" API error ") + QString::number(status));
}

TaskImportException ImportService::apiError(const QString& detail) const {
    return TaskImportException(TaskImportErrorType::api,
                               m_descriptor.name + QStringLiteral(" API error: ") + detail);
}

Json ImportService::object(const HttpResponse& response) const {
    return ApiClient::jsonObject(response, m_descriptor.name);
}

Json ImportService::list(const HttpResponse& response) const {
    return ApiClient::jsonArray(response, m_descriptor.name);
}
