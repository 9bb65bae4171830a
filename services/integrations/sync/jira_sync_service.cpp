#include "services/integrations/sync/jira_sync_service.h"

#include "services/integrations/sync/due_date.h"

namespace {

using Json = nlohmann::ordered_json;

// The notes as an Atlassian document of one paragraph.
Json notesDocument(const QString& notes) {
    Json text = Json::object();
    text["type"] = "text";
    text["text"] = notes.toStdString();
    Json paragraph = Json::object();
    paragraph["type"] = "paragraph";
    paragraph["content"] = Json::array({text});
    Json doc = Json::object();
    doc["type"] = "doc";
    doc["version"] = 1;
    doc["content"] = Json::array({paragraph});
    return doc;
}

Json issueFields(const Task& task) {
    Json fields = Json::object();
    fields["summary"] = task.title.toStdString();
    if (task.notes)
        fields["description"] = notesDocument(*task.notes);
    fields["duedate"] = DueDate::of(*task.scheduledEnd).toStdString();
    return fields;
}

QString issuePath(const Task& task) {
    return QStringLiteral("/rest/api/3/issue/") + ApiClient::pathSegment(*task.externalEventId);
}

} // namespace

JiraSyncService::JiraSyncService(TrackerSyncContext context)
    : TrackerSync(
          ImportServices::jira(),
          {QStringLiteral("jira_site_url"), QStringLiteral("jira_email"), QStringLiteral("jira_token")},
          std::move(context)) {}

QCoro::Task<std::optional<HttpResponse>> JiraSyncService::request(QByteArray method, QString path,
                                                                  QStringList credentials,
                                                                  std::optional<Json> body,
                                                                  QueryItems query) {
    // The site the user connected is the only address that gets the credentials.
    const auto client = std::make_shared<ApiClient>(http(), QUrl(credentials.at(0)));
    HttpRequest request = buildRequest(method, client->url(path, query), body);
    request.headers.emplace_back("Accept", "application/json");
    const QByteArray authorization =
        "Basic " + (credentials.at(1) + QLatin1Char(':') + credentials.at(2)).toUtf8().toBase64();
    co_return co_await sendOrNone(client, std::move(request), authorization);
}

QCoro::Task<std::optional<QString>> JiraSyncService::accountId(QStringList credentials) {
    const std::optional<HttpResponse> response =
        co_await request("GET", QStringLiteral("/rest/api/3/myself"), credentials, std::nullopt);
    if (!response || response->status != 200)
        co_return std::nullopt;
    co_return ApiJson::text(ApiClient::jsonObject(*response, QStringLiteral("Jira user")), "accountId");
}

QCoro::Task<std::optional<QString>> JiraSyncService::createItem(QStringList credentials, QString target,
                                                                Task task) {
    Json fields = Json::object();
    Json project = Json::object();
    project["key"] = target.toStdString();
    fields["project"] = project;
    fields.update(issueFields(task));
    Json issueType = Json::object();
    issueType["name"] = "Task";
    fields["issuetype"] = issueType;
    // The pull reads the issues assigned to the user: an unassigned issue would count as gone.
    if (const std::optional<QString> account = co_await accountId(credentials)) {
        Json assignee = Json::object();
        assignee["accountId"] = account->toStdString();
        fields["assignee"] = assignee;
    }
    Json body = Json::object();
    body["fields"] = fields;
    const std::optional<HttpResponse> response =
        co_await request("POST", QStringLiteral("/rest/api/3/issue"), credentials, body);
    const std::optional<QString> created =
        createdId(response, {200, 201}, QStringLiteral("Jira issue"), {"id"});
    co_return created;
}

QCoro::Task<bool> JiraSyncService::updateItem(QStringList credentials, Task task) {
    Json body = Json::object();
    body["fields"] = issueFields(task);
    const std::optional<HttpResponse> response = co_await request("PUT", issuePath(task), credentials, body);
    co_return response && (response->status == 200 || response->status == 204);
}

QCoro::Task<bool> JiraSyncService::clearSchedule(QStringList credentials, Task task) {
    Json fields = Json::object();
    fields["duedate"] = nullptr;
    Json body = Json::object();
    body["fields"] = fields;
    const std::optional<HttpResponse> response = co_await request("PUT", issuePath(task), credentials, body);
    co_return response && (response->status == 200 || response->status == 204);
}

QCoro::Task<void> JiraSyncService::removeItem(QStringList credentials, Task task) {
    co_await request("DELETE", issuePath(task), credentials, std::nullopt);
}

QCoro::Task<std::optional<TrackerSyncBackend::Items>> JiraSyncService::fetchItems(QStringList credentials,
                                                                                  QString) {
    Items items;
    qint64 count = 0;
    for (;;) {
        const QueryItems query{{QStringLiteral("jql"), QStringLiteral("assignee=currentUser()")},
                               {QStringLiteral("startAt"), QString::number(count)},
                               {QStringLiteral("fields"), QStringLiteral("summary,status,updated")}};
        const std::optional<HttpResponse> response =
            co_await request("GET", QStringLiteral("/rest/api/3/search"), credentials, std::nullopt, query);
        if (!response || response->status != 200)
            co_return std::nullopt;
        const Json page = ApiClient::jsonObject(*response, QStringLiteral("Jira search"));
        const Json& issues = ApiJson::requiredArray(page, "issues", QStringLiteral("Jira search"));
        const auto total = page.find("total");
        if (total == page.end() || !total->is_number_integer())
            throw ApiFormatError("Jira search: \"total\" is not a number");
        for (const Json& issue : issues)
            if (const std::optional<QString> id = ApiJson::idAt(issue, "id"))
                items.emplace(*id, issue);
        count += static_cast<qint64>(issues.size());
        if (count >= total->get<qint64>())
            co_return items;
        // An empty page short of the total: the issues behind it cannot be read, and must not count
        // as gone.
        if (issues.empty())
            co_return std::nullopt;
    }
}

std::optional<Task> JiraSyncService::applyItem(const Task& task, const Json& issue) const {
    const Json fields = ApiJson::at(issue, {"fields"}).value_or(Json::object());
    if (ApiJson::textAt(fields, {"status", "statusCategory", "key"}) == QStringLiteral("done"))
        return completedRemotely(task);
    if (!remoteWins(task, fields.value("updated", Json())))
        return std::nullopt;
    return TaskRebuild::withTitle(task, ApiJson::textAt(fields, {"summary"}).value_or(task.title));
}
