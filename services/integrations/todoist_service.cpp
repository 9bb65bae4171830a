#include "services/integrations/todoist_service.h"

#include <map>

namespace {
using Json = nlohmann::ordered_json;
} // namespace

TodoistService::TodoistService(std::shared_ptr<PreferencesStore> preferences,
                               std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> http,
                               QUrl apiBase)
    : ImportService(ImportServices::todoist(), std::move(preferences), std::move(tokens), std::move(http),
                    std::move(apiBase)) {}

QCoro::Task<bool> TodoistService::connect(QString, QString token) {
    const auto self = shared_from_this();
    const FormFields fields{{QStringLiteral("sync_token"), QStringLiteral("*")},
                            {QStringLiteral("resource_types"), QStringLiteral("[\"user\"]")}};
    const HttpResponse response =
        co_await sendBearer(formRequest(api()->url(QStringLiteral("/sync/v9/sync")), fields), token);
    if (response.status != 200)
        co_return false;
    const Json answer = object(response);
    const std::optional<Json> user = ApiJson::at(answer, {"user"});
    if (!user || !user->is_object())
        co_return false;
    const std::optional<QString> userId = ApiJson::idAt(*user, "id");
    if (!userId)
        throw ApiFormatError("Todoist: the user has no id");
    co_await store(QStringLiteral("todoist_token"), token);
    co_await store(QStringLiteral("todoist_user_id"), *userId);
    co_await storeAccountName(ApiJson::text(*user, "full_name"));
    co_return true;
}

QCoro::Task<std::vector<ExternalTaskCard>> TodoistService::fetchImportableCards() {
    const auto self = shared_from_this();
    const QStringList keys{QStringLiteral("todoist_token"), QStringLiteral("todoist_user_id")};
    const QStringList stored = co_await require(keys);
    const QString& token = stored.at(0);
    const QString& userId = stored.at(1);

    HttpRequest projectsRequest;
    projectsRequest.url = api()->url(QStringLiteral("/rest/v2/projects"));
    const HttpResponse projects = co_await sendBearer(projectsRequest, token);
    co_await expectOk(projects.status, true);
    std::map<QString, QString> projectNames;
    for (const Json& project : list(projects))
        if (const std::optional<QString> id = ApiJson::idAt(project, "id"))
            projectNames[*id] = ApiJson::text(project, "name").value_or(QString());

    HttpRequest tasksRequest;
    tasksRequest.url = api()->url(QStringLiteral("/rest/v2/tasks"));
    const HttpResponse tasks = co_await sendBearer(tasksRequest, token);
    co_await expectOk(tasks.status, false);
    std::vector<ExternalTaskCard> cards;
    for (const Json& task : list(tasks)) {
        const Json responsible = ApiJson::at(task, {"responsible_uid"}).value_or(Json());
        if (!responsible.is_null() && ApiJson::idText(responsible) != userId)
            continue;
        const std::optional<QString> projectId = ApiJson::idAt(task, "project_id");
        const auto name = projectId ? projectNames.find(*projectId) : projectNames.end();
        cards.push_back(
            ExternalTaskCard::fromTodoistJson(task, name == projectNames.end() ? QString() : name->second));
    }
    co_return cards;
}
