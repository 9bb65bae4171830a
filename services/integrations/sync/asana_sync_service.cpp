#include "services/integrations/sync/asana_sync_service.h"

#include "services/integrations/net/iso_time.h"

namespace {

using Json = nlohmann::ordered_json;

Json taskData(const Task& task) {
    Json data = Json::object();
    data["name"] = task.title.toStdString();
    if (task.notes)
        data["notes"] = task.notes->toStdString();
    return data;
}

} // namespace

AsanaSyncService::AsanaSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::asana(), {QStringLiteral("asana_token")}, std::move(context)) {}

QCoro::Task<std::optional<HttpResponse>> AsanaSyncService::request(QByteArray method, QString path,
                                                                   QString token, std::optional<Json> body,
                                                                   QueryItems query) {
    const std::shared_ptr<ApiClient> client = api();
    HttpRequest request = buildRequest(method, client->url(QStringLiteral("/api/1.0") + path, query), body);
    const QByteArray authorization = "Bearer " + token.toUtf8();
    co_return co_await sendOrNone(client, std::move(request), authorization);
}

QCoro::Task<std::optional<QString>> AsanaSyncService::createItem(QStringList credentials, QString target,
                                                                 Task task) {
    Json data = taskData(task);
    data["workspace"] = target.toStdString();
    data["assignee"] = "me";
    data["due_at"] = IsoTime::utc(*task.scheduledEnd).toStdString();
    Json body = Json::object();
    body["data"] = data;
    const std::optional<HttpResponse> response =
        co_await request("POST", QStringLiteral("/tasks"), credentials.at(0), body);
    const std::optional<QString> created =
        createdId(response, {200, 201}, QStringLiteral("Asana task"), {"data", "gid"});
    co_return created;
}

QCoro::Task<bool> AsanaSyncService::updateItem(QStringList credentials, Task task) {
    Json data = taskData(task);
    data["due_at"] = IsoTime::utc(*task.scheduledEnd).toStdString();
    Json body = Json::object();
    body["data"] = data;
    const std::optional<HttpResponse> response =
        co_await request("PUT", QStringLiteral("/tasks/") + ApiClient::pathSegment(*task.externalEventId),
                         credentials.at(0), body);
    co_return response && response->status == 200;
}

QCoro::Task<bool> AsanaSyncService::clearSchedule(QStringList credentials, Task task) {
    Json data = Json::object();
    data["due_at"] = nullptr;
    Json body = Json::object();
    body["data"] = data;
    const std::optional<HttpResponse> response =
        co_await request("PUT", QStringLiteral("/tasks/") + ApiClient::pathSegment(*task.externalEventId),
                         credentials.at(0), body);
    co_return response && response->status == 200;
}

QCoro::Task<void> AsanaSyncService::removeItem(QStringList credentials, Task task) {
    const QString path = QStringLiteral("/tasks/") + ApiClient::pathSegment(*task.externalEventId);
    co_await request("DELETE", path, credentials.at(0), std::nullopt);
}

QCoro::Task<std::optional<TrackerSyncBackend::Items>> AsanaSyncService::fetchItems(QStringList credentials,
                                                                                   QString) {
    const QString token = credentials.at(0);
    const std::optional<HttpResponse> me =
        co_await request("GET", QStringLiteral("/users/me"), token, std::nullopt);
    if (!me || me->status != 200)
        co_return std::nullopt;
    const Json profile = ApiClient::jsonObject(*me, QStringLiteral("Asana profile"));
    // A profile without its workspaces, a workspace without its id or a list of tasks with a page
    // behind it leaves tasks unread: the fetch fails rather than take them for gone.
    const Json data = ApiJson::at(profile, {"data"}).value_or(Json::object());
    const Json& workspaces = ApiJson::requiredArray(data, "workspaces", QStringLiteral("Asana profile"));
    Items items;
    for (const Json& workspace : workspaces) {
        const std::optional<QString> gid = ApiJson::idAt(workspace, "gid");
        if (!gid)
            throw ApiFormatError("Asana profile: a workspace without its \"gid\"");
        const QueryItems query{
            {QStringLiteral("assignee"), QStringLiteral("me")},
            {QStringLiteral("workspace"), *gid},
            {QStringLiteral("opt_fields"), QStringLiteral("name,completed,due_at,modified_at")}};
        const std::optional<HttpResponse> page =
            co_await request("GET", QStringLiteral("/tasks"), token, std::nullopt, query);
        if (!page || page->status != 200)
            co_return std::nullopt;
        const Json body = ApiClient::jsonObject(*page, QStringLiteral("Asana tasks"));
        for (const Json& item : ApiJson::requiredArray(body, "data", QStringLiteral("Asana tasks")))
            if (const std::optional<QString> id = ApiJson::idAt(item, "gid"))
                items.emplace(*id, item);
        if (ApiJson::at(body, {"next_page"}).value_or(Json()).is_object())
            co_return std::nullopt;
    }
    co_return items;
}

std::optional<Task> AsanaSyncService::applyItem(const Task& task, const Json& item) const {
    if (item.value("completed", false) == true)
        return completedRemotely(task);
    if (!remoteWins(task, item.value("modified_at", Json())))
        return std::nullopt;
    const std::optional<QString> dueAt = ApiJson::text(item, "due_at");
    if (!dueAt)
        return std::nullopt;
    const DateTime end = IsoTime::parse(*dueAt, QStringLiteral("Asana due_at")).toLocal();
    const DateTime start = end.addMinutes(-task.estimatedDurationMinutes.value_or(30));
    Task titled = TaskRebuild::withTitle(task, ApiJson::text(item, "name").value_or(task.title));
    return TaskRebuild::withSchedule(std::move(titled), start, end, TaskStatus::scheduled);
}
