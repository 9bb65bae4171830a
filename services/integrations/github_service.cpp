/*
 * Reads the user's GitHub issues with a bearer token. connect() tries a token on the profile and
 * stores it under "github_token"; fetchImportableCards() later requires that same key, so the two
 * names must stay equal. Both send through get().
 */
#include "services/integrations/github_service.h"

namespace {
using Json = nlohmann::ordered_json;
} // namespace

GithubService::GithubService(std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                             QUrl apiBase)
    : ImportService(ImportServices::github(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

// GitHub's API refuses requests that carry no User-Agent, so every request needs this header.
QCoro::Task<HttpResponse> GithubService::get(QUrl url, QString token) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"Accept", "application/vnd.github+json"}, {"User-Agent", "quarn-app"}};
    return sendBearer(std::move(request), std::move(token));
}

QCoro::Task<bool> GithubService::connect(QString, QString token) {
    // Holds the service alive across the awaits below, which still use its members.
    const auto self = shared_from_this();
    const HttpResponse response = co_await get(api()->url(QStringLiteral("/user")), token);
    if (response.status != 200)
        co_return false;
    // The profile is read before anything is stored, so a refused token or a failure here leaves
    // the stored token as it was.
    const Json profile = object(response);
    co_await store(QStringLiteral("github_token"), token);
    co_await storeAccountName(ApiJson::text(profile, "login"));
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> GithubService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QString token = co_await requireOne(QStringLiteral("github_token"));
    const QueryItems query{{QStringLiteral("filter"), QStringLiteral("assigned")},
                           {QStringLiteral("state"), QStringLiteral("open")}};
    const HttpResponse response =
        co_await get(api()->url(QStringLiteral("/issues"), query, ApiClient::QueryEncoding::form), token);
    co_await expectOk(response.status, true);
    std::vector<ExternalTaskCard> cards;
    // GitHub lists pull requests among the issues and marks them with this key. An entry that is
    // no object is not dropped but goes on to fromGithubJson().
    for (const Json& issue : list(response))
        if (!issue.is_object() || !issue.contains("pull_request"))
            cards.push_back(ExternalTaskCard::fromGithubJson(issue));
    co_return cards;
}
