#pragma once

#include "platform/http/http_client.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using QueryItems = std::vector<std::pair<QString, QString>>;
using FormFields = std::vector<std::pair<QString, QString>>;

// A request with credentials to another address than the service's own.
class ForeignAddressError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An answer whose body is not what the service promises (no JSON object, a required field missing).
class ApiFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The HTTP API of one outside service at a base address: the real service's by default, a local
// fake in tests. A request that got no answer throws HttpTransportError; an answer of any status is
// returned. Credentials go to the base address's own scheme, host and port only: a request
// elsewhere with a bearer token is refused, and redirects are followed only within that address (a
// redirect elsewhere is answered as it came). Its error texts carry no token, query or body.
class ApiClient {
  public:
    // How query items are written: every character but the unreserved ones percent-encoded, or as
    // an HTML form does (a blank as "+").
    enum class QueryEncoding { percent, form };

    ApiClient(std::shared_ptr<HttpClient> http, QUrl base);

    const QUrl& base() const { return m_base; }
    // The base address followed by `path` (whose outside ids went through `pathSegment`) and the
    // query items in their order.
    QUrl url(const QString& path, const QueryItems& query = {},
             QueryEncoding encoding = QueryEncoding::percent) const {
        return address(m_base, path, query, encoding);
    }
    // The same for any base address (a page the user opens, not requested here).
    static QUrl address(const QUrl& base, const QString& path, const QueryItems& query = {},
                        QueryEncoding encoding = QueryEncoding::percent);
    // Same scheme, host and port as the base address.
    bool isOwnAddress(const QUrl& url) const;

    // Sends the request, with "Authorization: Bearer <token>" when a token is given.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::optional<QString> bearer = std::nullopt);
    // Sends the request with this "Authorization" value (any scheme, or a bare key), under the same
    // rule: to the base address's own scheme, host and port only.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request, QByteArray authorization);
    // A GET with the bearer token.
    QCoro::Task<HttpResponse> get(QUrl url, QString bearer);
    // A POST of a URL-encoded form to a path of the base address, without credentials in headers.
    QCoro::Task<HttpResponse> postForm(QString path, FormFields fields);

    // An outside id percent-encoded as one path segment ("/" and "?" included).
    static QString pathSegment(const QString& id);
    // The body as a JSON object; anything else throws ApiFormatError naming `what`, not the body.
    static nlohmann::ordered_json jsonObject(const HttpResponse& response, const QString& what);
    // The body as a JSON array, the same way.
    static nlohmann::ordered_json jsonArray(const HttpResponse& response, const QString& what);

  private:
    // Sends without adding credentials; redirects are followed within the base address only.
    QCoro::Task<HttpResponse> sendOwn(HttpRequest request);

    std::shared_ptr<HttpClient> m_http;
    QUrl m_base;
};

// A request whose body is the JSON text of `body`.
HttpRequest jsonRequest(const QByteArray& method, QUrl url, const nlohmann::ordered_json& body);
// A POST whose body is the URL-encoded form ("+" for a blank).
HttpRequest formRequest(QUrl url, const FormFields& fields);

// Reading fields of a service's JSON answers.
namespace ApiJson {
// The text at `key`; none when absent, null or not text.
std::optional<QString> text(const nlohmann::ordered_json& object, const char* key);
// The text at `key`; throws ApiFormatError naming `what` and the key when it is absent or not text.
QString requiredText(const nlohmann::ordered_json& object, const char* key, const QString& what);
// The array at `key`; an empty one when absent or null; throws ApiFormatError for another kind.
const nlohmann::ordered_json& array(const nlohmann::ordered_json& object, const char* key,
                                    const QString& what);
// The array at `key`; throws ApiFormatError for anything else, absent and null included. For the
// reads whose missing list must not pass for an empty one (a pull takes an absent item for gone).
const nlohmann::ordered_json& requiredArray(const nlohmann::ordered_json& object, const char* key,
                                            const QString& what);
// The value at a path of keys through nested objects; none when an object on the way or the value
// is missing (null counts as a value).
std::optional<nlohmann::ordered_json> at(const nlohmann::ordered_json& object,
                                         std::initializer_list<const char*> path);
// The text at a path of keys; none when missing, null or not text.
std::optional<QString> textAt(const nlohmann::ordered_json& object, std::initializer_list<const char*> path);
// An identifier that services send as text or as an integer, as text; none for anything else.
std::optional<QString> idText(const nlohmann::ordered_json& value);
// The identifier at `key` of an object, the same way; none when absent.
std::optional<QString> idAt(const nlohmann::ordered_json& object, const char* key);
} // namespace ApiJson
