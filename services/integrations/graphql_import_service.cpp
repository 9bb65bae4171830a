#include "services/integrations/graphql_import_service.h"

namespace {

using Json = nlohmann::ordered_json;

bool hasErrors(const Json& answer) {
    const std::optional<Json> errors = ApiJson::at(answer, {"errors"});
    return errors && !errors->is_null();
}

} // namespace

GraphqlImportService::GraphqlImportService(const ImportServiceDescriptor& descriptor, QString path,
                                           std::shared_ptr<PreferencesStore> preferences,
                                           std::shared_ptr<TokenStore> tokens,
                                           std::shared_ptr<HttpClient> http, QUrl apiBase)
    : ImportService(descriptor, std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)),
      m_path(std::move(path)) {}

QCoro::Task<HttpResponse> GraphqlImportService::graphql(QString query, QString token) {
    Json body = Json::object();
    body["query"] = query.toStdString();
    HttpRequest request = jsonRequest("POST", api()->url(m_path), body);
    const QByteArray authorization = token.toUtf8();
    const QStringList secrets{token};
    co_return co_await sendVia(api(), std::move(request), authorization, secrets);
}

std::optional<Json> GraphqlImportService::profileData(const HttpResponse& response) const {
    if (response.status != 200)
        return std::nullopt;
    const Json answer = object(response);
    if (hasErrors(answer))
        return std::nullopt;
    return ApiJson::at(answer, {"data"}).value_or(Json::object());
}

bool GraphqlImportService::isAuthenticationError(const Json& error) {
    static const QStringList kCodes{QStringLiteral("AUTHENTICATION_ERROR"), QStringLiteral("UNAUTHENTICATED"),
                                    QStringLiteral("INVALID_TOKEN"), QStringLiteral("UNAUTHORIZED")};
    const std::optional<QString> code = ApiJson::textAt(error, {"extensions", "code"});
    if (code && kCodes.contains(code->toUpper()))
        return true;
    const std::optional<QString> type = ApiJson::textAt(error, {"extensions", "type"});
    return type && type->compare(QLatin1String("authentication error"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<Json> GraphqlImportService::listingData(HttpResponse response) {
    co_await expectOk(response.status, true);
    const Json answer = object(response);
    if (hasErrors(answer)) {
        const Json errors = answer.at("errors");
        const Json first = errors.is_array() && !errors.empty() ? errors.front() : errors;
        bool authentication = false;
        if (errors.is_array())
            for (const Json& error : errors)
                authentication = authentication || isAuthenticationError(error);
        if (authentication)
            co_await revoked();
        const std::optional<QString> detail = ApiJson::textAt(first, {"extensions", "code"});
        throw apiError(Http::redactForLog(
            detail.value_or(
                ApiJson::text(first, "message").value_or(QStringLiteral("the query was refused"))),
            200));
    }
    const Json data = ApiJson::at(answer, {"data"}).value_or(Json::object());
    co_return data;
}
