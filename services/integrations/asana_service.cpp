/*
 * Connects to Asana with a personal access token and turns open tasks into importable cards.
 * Connecting proves the token with a profile request before storing it. Importing reads that
 * stored token back, requests the profile again for its workspace list, then asks for the tasks of
 * one workspace after another. Each request goes through one private helper that attaches the
 * token as a bearer credential.
 */
#include "services/integrations/asana_service.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kProfilePath = QStringLiteral("/api/1.0/users/me");

} // namespace

AsanaService::AsanaService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                           std::shared_ptr<HttpClient> http, QUrl apiBase)
    : ImportService(ImportServices::asana(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

QCoro::Task<HttpResponse> AsanaService::get(QUrl url, QString token) {
    HttpRequest request;
    request.url = std::move(url);
    return sendBearer(std::move(request), std::move(token));
}

QCoro::Task<bool> AsanaService::connect(QString, QString token) {
    // Holds a shared reference for the whole coroutine, because the caller may drop the service
    // while a request is still awaited. The instance must therefore already be owned by a
    // shared_ptr.
    const auto self = shared_from_this();
    const HttpResponse response = co_await get(api()->url(kProfilePath), token);
    // Any other status ends here before anything is stored, so a token saved earlier stays as it
    // was.
    if (response.status != 200)
        co_return false;
    const Json profile = object(response);
    co_await store(QStringLiteral("asana_token"), token);
    // The name is optional: a profile without data.name still counts as connected.
    const std::optional<QString> name = ApiJson::textAt(profile, {"data", "name"});
    co_await storeAccountName(name);
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> AsanaService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QString token = co_await requireOne(QStringLiteral("asana_token"));
    const HttpResponse profile = co_await get(api()->url(kProfilePath), token);
    // The flag is true here and false for the task requests below: a refusal of the profile does
    // speak against the token.
    co_await expectOk(profile.status, true);
    const Json me = object(profile);
    const Json data = ApiJson::at(me, {"data"}).value_or(Json::object());
    std::vector<ExternalTaskCard> cards;
    for (const Json& workspace : ApiJson::array(data, "workspaces", descriptor().name)) {
        // Completed tasks are excluded by completed_since=now. The opt_fields list has to name
        // what the card conversion needs, since Asana otherwise returns only compact task records.
        const QueryItems query{
            {QStringLiteral("assignee"), QStringLiteral("me")},
            {QStringLiteral("workspace"), ApiJson::requiredText(workspace, "gid", descriptor().name)},
            {QStringLiteral("completed_since"), QStringLiteral("now")},
            {QStringLiteral("opt_fields"), QStringLiteral("name,notes,due_on,permalink_url,projects.name")}};
        const HttpResponse tasks = co_await get(
            api()->url(QStringLiteral("/api/1.0/tasks"), query, ApiClient::QueryEncoding::form), token);
        // A refusal here says nothing about the token, which the profile has just accepted.
        co_await expectOk(tasks.status, false);
        const Json page = object(tasks);
        // Cards gather across workspaces and are returned only at the end, so an exception in a
        // later workspace yields no partial list.
        for (const Json& task : ApiJson::array(page, "data", descriptor().name))
            cards.push_back(ExternalTaskCard::fromAsanaJson(task));
    }
    co_return cards;
}
