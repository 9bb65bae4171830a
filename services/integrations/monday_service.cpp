#include "services/integrations/monday_service.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kItemsQuery =
    QStringLiteral("query { boards (limit: 50) { id name items_page (limit: 100) { items { id name url "
                   "column_values { id type text value } } } } }");

} // namespace

MondayService::MondayService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : GraphqlImportService(ImportServices::monday(), QStringLiteral("/v2"), std::move(preferences),
                           std::move(tokens), std::move(http), std::move(apiBase)) {}

bool MondayService::isAssignedTo(const Json& item, const QString& userId) {
    for (const Json& column : ApiJson::array(item, "column_values", QStringLiteral("Monday item"))) {
        const std::optional<QString> value = ApiJson::text(column, "value");
        if (ApiJson::text(column, "type") != QStringLiteral("people") || !value || value->isEmpty())
            continue;
        const std::string text = value->toStdString();
        const Json people = Json::parse(text, nullptr, false);
        if (people.is_discarded())
            throw ApiFormatError("Monday item: a people column's value is not JSON");
        for (const Json& entry : ApiJson::array(people, "personsAndTeams", QStringLiteral("Monday item")))
            if (ApiJson::idAt(entry, "id") == userId)
                return true;
    }
    return false;
}

QCoro::Task<bool> MondayService::connect(QString, QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await graphql(QStringLiteral("query { me { id name } }"), token);
    const std::optional<Json> data = profileData(response);
    if (!data)
        co_return false;
    const std::optional<QString> userId = ApiJson::idText(ApiJson::at(*data, {"me", "id"}).value_or(Json()));
    if (!userId)
        throw ApiFormatError("Monday: the user has no id");
    co_await store(QStringLiteral("monday_token"), token);
    co_await store(QStringLiteral("monday_user_id"), *userId);
    const std::optional<QString> name = ApiJson::textAt(*data, {"me", "name"});
    co_await storeAccountName(name);
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> MondayService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QStringList keys{QStringLiteral("monday_token"), QStringLiteral("monday_user_id")};
    const QStringList stored = co_await require(keys);
    const HttpResponse response = co_await graphql(kItemsQuery, stored.at(0));
    const Json data = co_await listingData(response);
    std::vector<ExternalTaskCard> cards;
    for (const Json& board : ApiJson::array(data, "boards", descriptor().name)) {
        const QString boardName = ApiJson::text(board, "name").value_or(QString());
        const Json page = ApiJson::at(board, {"items_page"}).value_or(Json::object());
        for (const Json& item : ApiJson::array(page, "items", descriptor().name))
            if (isAssignedTo(item, stored.at(1)))
                cards.push_back(ExternalTaskCard::fromMondayJson(item, boardName));
    }
    co_return cards;
}
