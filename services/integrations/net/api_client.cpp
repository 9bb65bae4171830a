#include "services/integrations/net/api_client.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

ApiClient::ApiClient(std::shared_ptr<HttpClient> http, QUrl base)
    : m_http(std::move(http)), m_base(std::move(base)) {}

QUrl ApiClient::address(const QUrl& base, const QString& path, const QueryItems& query,
                        QueryEncoding encoding) {
    QString text = base.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + path;
    if (encoding == QueryEncoding::form && !query.empty())
        text += QLatin1Char('?') + QString::fromLatin1(Http::formEncode(query));
    else
        for (std::size_t i = 0; i < query.size(); ++i)
            text += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + Http::encodeComponent(query[i].first) +
                    QLatin1Char('=') + Http::encodeComponent(query[i].second);
    return QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
}

bool ApiClient::isOwnAddress(const QUrl& url) const {
    return url.scheme().compare(m_base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(m_base.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(url) == effectivePort(m_base);
}

QCoro::Task<HttpResponse> ApiClient::send(HttpRequest request, std::optional<QString> bearer) {
    if (bearer) {
        const QByteArray authorization = "Bearer " + bearer->toUtf8();
        co_return co_await sendAuthorized(std::move(request), authorization);
    }
    co_return co_await sendOwn(std::move(request));
}

QCoro::Task<HttpResponse> ApiClient::sendAuthorized(HttpRequest request, QByteArray authorization) {
    if (!isOwnAddress(request.url))
        throw ForeignAddressError("refused to send credentials to another address than the service's own");
    request.headers.emplace_back("Authorization", authorization);
    co_return co_await sendOwn(std::move(request));
}

QCoro::Task<HttpResponse> ApiClient::sendOwn(HttpRequest request) {
    request.followRedirects = false;
    const std::shared_ptr<HttpClient> http = m_http;
    for (int hop = 0;; ++hop) {
        HttpResponse response = co_await http->send(request);
        const std::optional<QByteArray> location = response.header("Location");
        if (!isRedirect(response.status) || !location || hop == kMaxRedirects)
            co_return response;
        const QUrl next = request.url.resolved(QUrl::fromEncoded(*location));
        if (!isOwnAddress(next))
            co_return response;
        request.url = next;
        if (response.status == 303) {
            request.method = "GET";
            request.body.clear();
        }
    }
}

QCoro::Task<HttpResponse> ApiClient::get(QUrl url, QString bearer) {
    HttpRequest request;
    request.url = std::move(url);
    return send(std::move(request), std::move(bearer));
}

QCoro::Task<HttpResponse> ApiClient::postForm(QString path, FormFields fields) {
    return send(formRequest(url(path), fields));
}

QString ApiClient::pathSegment(const QString& id) {
    return Http::encodeComponent(id);
}

Json ApiClient::jsonObject(const HttpResponse& response, const QString& what) {
    // Parsed without exceptions: a parse error's text quotes the body, which may hold a token.
    Json json = Json::parse(response.body.constData(), response.body.constData() + response.body.size(),
                            nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw ApiFormatError((what + QStringLiteral(": the answer is not a JSON object")).toStdString());
    return json;
}

Json ApiClient::jsonArray(const HttpResponse& response, const QString& what) {
    Json json = Json::parse(response.body.constData(), response.body.constData() + response.body.size(),
                            nullptr, false);
    if (json.is_discarded() || !json.is_array())
        throw ApiFormatError((what + QStringLiteral(": the answer is not a JSON list")).toStdString());
    return json;
}

HttpRequest jsonRequest(const QByteArray& method, QUrl url, const Json& body) {
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    return request;
}

HttpRequest formRequest(QUrl url, const FormFields& fields) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = Http::formEncode(fields);
    return request;
}

namespace ApiJson {

std::optional<QString> text(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString requiredText(const Json& object, const char* key, const QString& what) {
    if (std::optional<QString> value = text(object, key))
        return *value;
    throw ApiFormatError(
        QStringLiteral("%1: \"%2\" is missing or not text").arg(what, QLatin1String(key)).toStdString());
}

const Json& requiredArray(const Json& object, const char* key, const QString& what) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end() || !it->is_array())
        throw ApiFormatError(
            QStringLiteral("%1: \"%2\" is not a list").arg(what, QLatin1String(key)).toStdString());
    return *it;
}

const Json& array(const Json& object, const char* key, const QString& what) {
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return empty;
    return requiredArray(object, key, what);
}

std::optional<Json> at(const Json& object, std::initializer_list<const char*> path) {
    const Json* current = &object;
    for (const char* key : path) {
        if (!current->is_object())
            return std::nullopt;
        const auto it = current->find(key);
        if (it == current->end())
            return std::nullopt;
        current = &*it;
    }
    return *current;
}

std::optional<QString> textAt(const Json& object, std::initializer_list<const char*> path) {
    const std::optional<Json> value = at(object, path);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> idText(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return std::nullopt;
}

std::optional<QString> idAt(const Json& object, const char* key) {
    const std::optional<Json> value = at(object, {key});
    return value ? idText(*value) : std::nullopt;
}

} // namespace ApiJson
