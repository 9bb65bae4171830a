#include "services/integrations/linear_service.h"

namespace {
using Json = nlohmann::ordered_json;
} // namespace

LinearService::LinearService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : GraphqlImportService(ImportServices::linear(), QStringLiteral("/graphql"), std::move(preferences),
                           std::move(tokens), std::move(http), std::move(apiBase)) {}

QString LinearService::issuesQuery(const std::optional<QString>& cursor) {
    // The cursor comes from the answer: written as a JSON string, which is a GraphQL string too, so
    // no text of it can change the query.
    const QString after =
        cursor ? QString::fromStdString(Json(cursor->toStdString()).dump()) : QStringLiteral("null");
    return QStringLiteral("query { viewer { assignedIssues(first: 50, after: %1, "
                          "filter: { state: { type: { nin: [\"completed\", \"canceled\"] } } }) { "
                          "nodes { id identifier title description url dueDate team { name } } "
                          "pageInfo { hasNextPage endCursor } } } }")
        .arg(after);
}

QCoro::Task<bool> LinearService::connect(QString, QString token) {
    const auto self = shared_from_this();
    const HttpResponse response = co_await graphql(QStringLiteral("query { viewer { id name } }"), token);
    const std::optional<Json> data = profileData(response);
    if (!data)
        co_return false;
    co_await store(QStringLiteral("linear_token"), token);
    const std::optional<QString> name = ApiJson::textAt(*data, {"viewer", "name"});
    co_await storeAccountName(name);
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> LinearService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QString token = co_await requireOne(QStringLiteral("linear_token"));
    std::vector<ExternalTaskCard> cards;
    std::optional<QString> cursor;
    for (;;) {
        const HttpResponse response = co_await graphql(issuesQuery(cursor), token);
        const Json data = co_await listingData(response);
        const Json issues = ApiJson::at(data, {"viewer", "assignedIssues"}).value_or(Json::object());
        for (const Json& issue : ApiJson::array(issues, "nodes", descriptor().name))
            cards.push_back(ExternalTaskCard::fromLinearJson(issue));
        const std::optional<QString> next = ApiJson::textAt(issues, {"pageInfo", "endCursor"});
        // Without a new cursor a next page could only be this one again.
        if (ApiJson::at(issues, {"pageInfo", "hasNextPage"}) != Json(true) || !next || next == cursor)
            break;
        cursor = next;
    }
    co_return cards;
}
