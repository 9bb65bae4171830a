#include "services/integrations/trello_service.h"

namespace {
using Json = nlohmann::ordered_json;
} // namespace

TrelloService::TrelloService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : ImportService(ImportServices::trello(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

QCoro::Task<HttpResponse> TrelloService::get(QString path, QueryItems query, QString apiKey, QString token) {
    QueryItems withCredentials{{QStringLiteral("key"), apiKey}, {QStringLiteral("token"), token}};
    withCredentials.insert(withCredentials.end(), query.begin(), query.end());
    HttpRequest request;
    request.url = api()->url(path, withCredentials, ApiClient::QueryEncoding::form);
    const QStringList secrets{apiKey, token};
    co_return co_await sendVia(api(), std::move(request), std::nullopt, secrets);
}

QCoro::Task<bool> TrelloService::connect(QString apiKey, QString token) {
    const auto self = shared_from_this();
    const QueryItems query{{QStringLiteral("fields"), QStringLiteral("username")}};
    const HttpResponse response = co_await get(QStringLiteral("/1/members/me"), query, apiKey, token);
    if (response.status != 200)
        co_return false;
    const Json member = object(response);
    co_await store(QStringLiteral("trello_api_key"), apiKey);
    co_await store(QStringLiteral("trello_token"), token);
    co_await storeAccountName(ApiJson::text(member, "username"));
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> TrelloService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QStringList keys{QStringLiteral("trello_api_key"), QStringLiteral("trello_token")};
    const QStringList credentials = co_await require(keys);
    const QueryItems query{{QStringLiteral("board"), QStringLiteral("true")},
                           {QStringLiteral("list"), QStringLiteral("true")},
                           {QStringLiteral("fields"), QStringLiteral("name,desc,due,shortUrl,closed")}};
    const HttpResponse response =
        co_await get(QStringLiteral("/1/members/me/cards"), query, credentials.at(0), credentials.at(1));
    co_await expectOk(response.status, true);
    std::vector<ExternalTaskCard> cards;
    for (const Json& card : list(response))
        if (ApiJson::at(card, {"closed"}) != Json(true))
            cards.push_back(ExternalTaskCard::fromTrelloJson(card));
    co_return cards;
}
