#include "services/integrations/sync/github_sync_service.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/integrations/task_import_exception.h"

namespace {

using Json = nlohmann::ordered_json;

// "/repos/owner/name": each part of the full name one path segment.
QString repoPath(const QString& fullName) {
    const qsizetype slash = fullName.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("/repos/") + ApiClient::pathSegment(fullName);
    return QStringLiteral("/repos/") + ApiClient::pathSegment(fullName.left(slash)) + QLatin1Char('/') +
           ApiClient::pathSegment(fullName.mid(slash + 1));
}

} // namespace

GithubSyncService::GithubSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::github(), {QStringLiteral("github_token")}, std::move(context)) {}

QCoro::Task<std::optional<HttpResponse>> GithubSyncService::request(QByteArray method, QString path,
                                                                    QString token, std::optional<Json> body,
                                                                    QueryItems query) {
    const std::shared_ptr<ApiClient> client = api();
    HttpRequest request = buildRequest(method, client->url(path, query), body);
    request.headers.emplace_back("Accept", "application/vnd.github+json");
    request.headers.emplace_back("User-Agent", "quarn-app");
    const QByteArray authorization = "Bearer " + token.toUtf8();
    co_return co_await sendOrNone(client, std::move(request), authorization);
}

std::optional<std::pair<QString, qint64>> GithubSyncService::parseEventId(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('#'));
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 number = parts.at(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::make_pair(parts.at(0), number);
}

QCoro::Task<QStringList> GithubSyncService::fetchSyncTargets() {
    const std::optional<QStringList> credentials = co_await this->credentials();
    if (!credentials)
        throw TaskImportException(TaskImportErrorType::unauthorized,
                                  QStringLiteral("GitHub is not connected"));
    const QueryItems query{{QStringLiteral("per_page"), QStringLiteral("100")},
                           {QStringLiteral("sort"), QStringLiteral("updated")},
                           {QStringLiteral("affiliation"), QStringLiteral("owner,collaborator")}};
    const std::optional<HttpResponse> response =
        co_await request("GET", QStringLiteral("/user/repos"), credentials->at(0), std::nullopt, query);
    if (!response)
        throw TaskImportException(TaskImportErrorType::offline, QStringLiteral("GitHub is unreachable"));
    if (response->status != 200)
        throw TaskImportException(TaskImportErrorType::api,
                                  QStringLiteral("GitHub API error ") + QString::number(response->status));
    QStringList names;
    for (const Json& repo : ApiClient::jsonArray(*response, QStringLiteral("GitHub repositories")))
        if (const std::optional<QString> name = ApiJson::text(repo, "full_name"))
            names << *name;
    co_return names;
}

QCoro::Task<void> GithubSyncService::setDualSyncRepo(QString repo) {
    requireSaved(settings()->setString(kRepoKey, repo), kRepoKey);
    co_return;
}

QCoro::Task<std::optional<QString>> GithubSyncService::createItem(QStringList credentials, QString target,
                                                                  Task task) {
    Json body = Json::object();
    body["title"] = task.title.toStdString();
    if (task.notes)
        body["body"] = task.notes->toStdString();
    const std::optional<HttpResponse> response =
        co_await request("POST", repoPath(target) + QStringLiteral("/issues"), credentials.at(0), body);
    if (!response || (response->status != 200 && response->status != 201))
        co_return std::nullopt;
    const Json issue = ApiClient::jsonObject(*response, QStringLiteral("GitHub issue"));
    const auto number = issue.find("number");
    if (number == issue.end() || !number->is_number_integer())
        co_return std::nullopt;
    co_return target + QLatin1Char('#') + QString::number(number->get<qint64>());
}

QCoro::Task<bool> GithubSyncService::updateItem(QStringList credentials, Task task) {
    const auto parsed = parseEventId(*task.externalEventId);
    if (!parsed)
        co_return false;
    Json body = Json::object();
    body["title"] = task.title.toStdString();
    const QString path =
        repoPath(parsed->first) + QStringLiteral("/issues/") + QString::number(parsed->second);
    const std::optional<HttpResponse> response = co_await request("PATCH", path, credentials.at(0), body);
    co_return response && response->status == 200;
}

// Closed, not deleted: GitHub keeps the issue's history.
QCoro::Task<void> GithubSyncService::removeItem(QStringList credentials, Task task) {
    const auto parsed = parseEventId(*task.externalEventId);
    if (!parsed)
        co_return;
    Json body = Json::object();
    body["state"] = "closed";
    const QString path =
        repoPath(parsed->first) + QStringLiteral("/issues/") + QString::number(parsed->second);
    co_await request("PATCH", path, credentials.at(0), body);
}

QCoro::Task<std::optional<TrackerSyncBackend::Items>> GithubSyncService::fetchItems(QStringList credentials,
                                                                                    QString) {
    Items items;
    for (int page = 1; page <= kMaxIssuePages; ++page) {
        const QueryItems query{{QStringLiteral("filter"), QStringLiteral("assigned")},
                               {QStringLiteral("state"), QStringLiteral("all")},
                               {QStringLiteral("per_page"), QString::number(kPageSize)},
                               {QStringLiteral("page"), QString::number(page)}};
        const std::optional<HttpResponse> response =
            co_await request("GET", QStringLiteral("/issues"), credentials.at(0), std::nullopt, query);
        if (!response || response->status != 200)
            co_return std::nullopt;
        const Json issues = ApiClient::jsonArray(*response, QStringLiteral("GitHub issues"));
        for (const Json& issue : issues) {
            if (!issue.is_object() || issue.contains("pull_request"))
                continue;
            const std::optional<QString> repo = ApiJson::textAt(issue, {"repository", "full_name"});
            const auto number = issue.find("number");
            if (!repo || number == issue.end() || !number->is_number_integer())
                continue;
            items.emplace(*repo + QLatin1Char('#') + QString::number(number->get<qint64>()), issue);
        }
        if (static_cast<int>(issues.size()) < kPageSize)
            co_return items;
    }
    co_return std::nullopt;
}

std::optional<Task> GithubSyncService::applyItem(const Task& task, const Json& issue) const {
    if (ApiJson::text(issue, "state") == QStringLiteral("closed"))
        return TaskRebuild::withCompletion(task, now());
    if (!remoteWins(task, issue.value("updated_at", Json())))
        return std::nullopt;
    return TaskRebuild::withTitle(task, ApiJson::text(issue, "title").value_or(task.title));
}
