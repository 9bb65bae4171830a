#include "services/integrations/sync/linear_sync_service.h"

#include "services/integrations/sync/due_date.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kIssueCreate =
    QStringLiteral("mutation IssueCreate($input: IssueCreateInput!) { issueCreate(input: $input) { success "
                   "issue { id } } }");
const QString kIssueUpdate = QStringLiteral(
    "mutation IssueUpdate($id: String!, $input: IssueUpdateInput!) { issueUpdate(id: $id, input: $input) { "
    "success } }");
const QString kViewerId = QStringLiteral("query { viewer { id } }");
const QString kIssueDelete =
    QStringLiteral("mutation IssueDelete($id: String!) { issueDelete(id: $id) { success } }");

// The page after `cursor` (none: the first) of the issues assigned to the user. The cursor is written
// as a quoted, escaped string: it comes from the server and never ends the string early.
QString assignedIssuesQuery(const std::optional<QString>& cursor) {
    const QString after =
        cursor ? QString::fromStdString(Json(cursor->toStdString()).dump()) : QStringLiteral("null");
    return QStringLiteral("query { viewer { assignedIssues(first: %1, after: %2) { nodes { id title dueDate "
                          "updatedAt state { type } } pageInfo { hasNextPage endCursor } } } }")
        .arg(LinearSyncService::kPageSize)
        .arg(after);
}

Json issueInput(const Task& task) {
    Json input = Json::object();
    input["title"] = task.title.toStdString();
    if (task.notes)
        input["description"] = task.notes->toStdString();
    input["dueDate"] = DueDate::of(*task.scheduledEnd).toStdString();
    return input;
}

bool succeeded(const std::optional<Json>& data, const char* operation) {
    return data && ApiJson::at(*data, {operation, "success"}) == Json(true);
}

} // namespace

LinearSyncService::LinearSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::linear(), {QStringLiteral("linear_token")}, std::move(context)) {}

QCoro::Task<std::optional<TrackerSyncBackend::Json>>
LinearSyncService::mutate(QString token, QString query, std::optional<Json> variables) {
    co_return co_await graphql(api(), QStringLiteral("/graphql"), token, query, std::move(variables));
}

QCoro::Task<bool> LinearSyncService::updateIssue(QString token, QString id, Json input) {
    Json variables = Json::object();
    variables["id"] = id.toStdString();
    variables["input"] = std::move(input);
    const std::optional<Json> data = co_await mutate(token, kIssueUpdate, variables);
    co_return succeeded(data, "issueUpdate");
}

QCoro::Task<std::optional<QString>> LinearSyncService::createItem(QStringList credentials, QString target,
                                                                  Task task) {
    Json input = Json::object();
    input["teamId"] = target.toStdString();
    input.update(issueInput(task));
    // The pull reads the issues assigned to the user: an unassigned issue would count as gone.
    const std::optional<Json> viewer = co_await mutate(credentials.at(0), kViewerId, std::nullopt);
    if (const std::optional<QString> viewerId =
            viewer ? ApiJson::textAt(*viewer, {"viewer", "id"}) : std::nullopt)
        input["assigneeId"] = viewerId->toStdString();
    Json variables = Json::object();
    variables["input"] = input;
    const std::optional<Json> data = co_await mutate(credentials.at(0), kIssueCreate, variables);
    if (!succeeded(data, "issueCreate"))
        co_return std::nullopt;
    const std::optional<QString> created = ApiJson::textAt(*data, {"issueCreate", "issue", "id"});
    co_return created;
}

QCoro::Task<bool> LinearSyncService::updateItem(QStringList credentials, Task task) {
    co_return co_await updateIssue(credentials.at(0), *task.externalEventId, issueInput(task));
}

QCoro::Task<bool> LinearSyncService::clearSchedule(QStringList credentials, Task task) {
    Json input = Json::object();
    input["dueDate"] = nullptr;
    co_return co_await updateIssue(credentials.at(0), *task.externalEventId, input);
}

QCoro::Task<void> LinearSyncService::removeItem(QStringList credentials, Task task) {
    Json variables = Json::object();
    variables["id"] = task.externalEventId->toStdString();
    co_await mutate(credentials.at(0), kIssueDelete, variables);
}

QCoro::Task<std::optional<TrackerSyncBackend::Items>> LinearSyncService::fetchItems(QStringList credentials,
                                                                                    QString) {
    Items items;
    std::optional<QString> cursor;
    for (;;) {
        const std::optional<Json> data =
            co_await mutate(credentials.at(0), assignedIssuesQuery(cursor), std::nullopt);
        if (!data)
            co_return std::nullopt;
        const Json issues = ApiJson::at(*data, {"viewer", "assignedIssues"}).value_or(Json::object());
        for (const Json& issue : ApiJson::requiredArray(issues, "nodes", QStringLiteral("Linear issues")))
            if (const std::optional<QString> id = ApiJson::idAt(issue, "id"))
                items.emplace(*id, issue);
        if (ApiJson::at(issues, {"pageInfo", "hasNextPage"}) != Json(true))
            co_return items;
        // A next page that cannot be asked for: its issues must not count as vanished.
        cursor = ApiJson::textAt(issues, {"pageInfo", "endCursor"});
        if (!cursor)
            co_return std::nullopt;
    }
}

std::optional<Task> LinearSyncService::applyItem(const Task& task, const Json& issue) const {
    const std::optional<QString> state = ApiJson::textAt(issue, {"state", "type"});
    if (state == QStringLiteral("completed") || state == QStringLiteral("canceled"))
        return completedRemotely(task);
    if (!remoteWins(task, issue.value("updatedAt", Json())))
        return std::nullopt;
    return TaskRebuild::withTitle(task, ApiJson::text(issue, "title").value_or(task.title));
}
