#include "services/integrations/notion_service.h"

namespace {

using Json = nlohmann::ordered_json;

// The next page's cursor; none when the answer has no more (or names no cursor to go on with).
std::optional<QString> nextCursor(const Json& page) {
    if (ApiJson::at(page, {"has_more"}) != Json(true))
        return std::nullopt;
    return ApiJson::text(page, "next_cursor");
}

} // namespace

NotionService::NotionService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : ImportService(ImportServices::notion(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

QCoro::Task<HttpResponse> NotionService::send(HttpRequest request, QString token) {
    request.headers = {{"Notion-Version", "2022-06-28"}, {"Content-Type", "application/json"}};
    return sendBearer(std::move(request), std::move(token));
}

QCoro::Task<bool> NotionService::connect(QString, QString token) {
    const auto self = shared_from_this();
    HttpRequest request;
    request.url = api()->url(QStringLiteral("/v1/users/me"));
    const HttpResponse response = co_await send(request, token);
    if (response.status != 200)
        co_return false;
    const Json user = object(response);
    co_await store(QStringLiteral("notion_token"), token);
    co_await storeAccountName(ApiJson::text(user, "name"));
    co_return true;
}

QCoro::Task<std::vector<NotionService::Database>> NotionService::searchDatabases(QString token) {
    std::vector<Database> databases;
    std::optional<QString> cursor;
    do {
        Json body = Json::object();
        body["filter"] = Json{{"value", "database"}, {"property", "object"}};
        if (cursor)
            body["start_cursor"] = cursor->toStdString();
        const HttpResponse response =
            co_await send(jsonRequest("POST", api()->url(QStringLiteral("/v1/search")), body), token);
        co_await expectOk(response.status, true);
        const Json page = object(response);
        for (const Json& result : ApiJson::array(page, "results", descriptor().name)) {
            QString title;
            for (const Json& part : ApiJson::array(result, "title", descriptor().name))
                title += ApiJson::text(part, "plain_text").value_or(QString());
            databases.push_back(Database{ApiJson::requiredText(result, "id", descriptor().name), title});
        }
        cursor = nextCursor(page);
    } while (cursor);
    co_return databases;
}

QCoro::Task<std::vector<Json>> NotionService::queryDatabase(QString databaseId, QString token) {
    std::vector<Json> pages;
    const QUrl url = api()->url(QStringLiteral("/v1/databases/") + ApiClient::pathSegment(databaseId) +
                                QStringLiteral("/query"));
    std::optional<QString> cursor;
    do {
        Json body = Json::object();
        if (cursor)
            body["start_cursor"] = cursor->toStdString();
        const HttpResponse response = co_await send(jsonRequest("POST", url, body), token);
        // A database the integration may no longer read says nothing about the token.
        co_await expectOk(response.status, false);
        const Json page = object(response);
        for (const Json& result : ApiJson::array(page, "results", descriptor().name))
            pages.push_back(result);
        cursor = nextCursor(page);
    } while (cursor);
    co_return pages;
}

QCoro::Task<std::vector<ExternalTaskCard>> NotionService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QString token = co_await requireOne(QStringLiteral("notion_token"));
    const std::vector<Database> databases = co_await searchDatabases(token);
    std::vector<ExternalTaskCard> cards;
    for (const Database& database : databases) {
        const std::vector<Json> pages = co_await queryDatabase(database.id, token);
        for (const Json& page : pages)
            cards.push_back(ExternalTaskCard::fromNotionJson(page, database.title));
    }
    co_return cards;
}
