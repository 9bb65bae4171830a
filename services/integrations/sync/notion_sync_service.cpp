#include "services/integrations/sync/notion_sync_service.h"

#include "services/integrations/net/iso_time.h"

namespace {

using Json = nlohmann::ordered_json;

Json pageProperties(const NotionSyncService::Schema& schema, const Task& task) {
    Json text = Json::object();
    text["content"] = task.title.toStdString();
    Json piece = Json::object();
    piece["text"] = text;
    Json title = Json::object();
    title["title"] = Json::array({piece});
    Json properties = Json::object();
    properties[schema.titleProperty.toStdString()] = title;
    if (schema.dateProperty) {
        Json range = Json::object();
        range["start"] = IsoTime::utc(*task.scheduledStart).toStdString();
        range["end"] = IsoTime::utc(*task.scheduledEnd).toStdString();
        Json date = Json::object();
        date["date"] = range;
        properties[schema.dateProperty->toStdString()] = date;
    }
    return properties;
}

QString pagePath(const QString& pageId) {
    return QStringLiteral("/v1/pages/") + ApiClient::pathSegment(pageId);
}

// A date property's time: only a text with a time of day counts, a bare date does not.
std::optional<DateTime> timeOfDay(const Json& range, const char* key) {
    const std::optional<QString> text = ApiJson::text(range, key);
    if (!text || !text->contains(QLatin1Char('T')))
        return std::nullopt;
    return IsoTime::parse(*text, QStringLiteral("Notion date")).toLocal();
}

} // namespace

NotionSyncService::NotionSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::notion(), {QStringLiteral("notion_token")}, std::move(context)) {}

QCoro::Task<std::optional<HttpResponse>> NotionSyncService::request(QByteArray method, QString path,
                                                                    QString token, std::optional<Json> body) {
    const std::shared_ptr<ApiClient> client = api();
    if (method != "GET" && !body)
        body = Json::object();
    HttpRequest request = buildRequest(method, client->url(path), body);
    request.headers.emplace_back("Notion-Version", "2022-06-28");
    if (!body)
        request.headers.emplace_back("Content-Type", "application/json");
    const QByteArray authorization = "Bearer " + token.toUtf8();
    co_return co_await sendOrNone(client, std::move(request), authorization);
}

QCoro::Task<std::optional<NotionSyncService::Schema>> NotionSyncService::databaseSchema(QString token,
                                                                                        QString databaseId) {
    const std::optional<HttpResponse> response = co_await request(
        "GET", QStringLiteral("/v1/databases/") + ApiClient::pathSegment(databaseId), token, std::nullopt);
    if (!response || response->status != 200)
        co_return std::nullopt;
    const Json database = ApiClient::jsonObject(*response, QStringLiteral("Notion database"));
    std::optional<QString> title;
    std::optional<QString> date;
    const Json properties = ApiJson::at(database, {"properties"}).value_or(Json::object());
    if (properties.is_object())
        for (const auto& [name, property] : properties.items()) {
            const std::optional<QString> type = ApiJson::text(property, "type");
            if (type == QStringLiteral("title"))
                title = QString::fromStdString(name);
            else if (type == QStringLiteral("date") && !date)
                date = QString::fromStdString(name);
        }
    if (!title)
        co_return std::nullopt;
    Schema schema{*title, date};
    co_return schema;
}

QCoro::Task<bool> NotionSyncService::patchPage(QString token, QString pageId, Json body) {
    const std::optional<HttpResponse> response = co_await request("PATCH", pagePath(pageId), token, body);
    co_return response && response->status == 200;
}

QCoro::Task<std::optional<QString>> NotionSyncService::createItem(QStringList credentials, QString target,
                                                                  Task task) {
    const QString token = credentials.at(0);
    const std::optional<Schema> schema = co_await databaseSchema(token, target);
    if (!schema)
        co_return std::nullopt;
    Json parent = Json::object();
    parent["database_id"] = target.toStdString();
    Json body = Json::object();
    body["parent"] = parent;
    body["properties"] = pageProperties(*schema, task);
    const std::optional<HttpResponse> response =
        co_await request("POST", QStringLiteral("/v1/pages"), token, body);
    const std::optional<QString> created = createdId(response, {200}, QStringLiteral("Notion page"), {"id"});
    co_return created;
}

QCoro::Task<bool> NotionSyncService::updateItem(QStringList credentials, Task task) {
    const QString token = credentials.at(0);
    const std::optional<QString> database = dualSyncDatabaseId();
    if (!database)
        co_return false;
    const std::optional<Schema> schema = co_await databaseSchema(token, *database);
    if (!schema)
        co_return false;
    Json body = Json::object();
    body["properties"] = pageProperties(*schema, task);
    co_return co_await patchPage(token, *task.externalEventId, body);
}

QCoro::Task<bool> NotionSyncService::clearSchedule(QStringList credentials, Task task) {
    const QString token = credentials.at(0);
    const std::optional<QString> database = dualSyncDatabaseId();
    if (!database)
        co_return false;
    const std::optional<Schema> schema = co_await databaseSchema(token, *database);
    if (!schema || !schema->dateProperty)
        co_return false;
    Json date = Json::object();
    date["date"] = nullptr;
    Json properties = Json::object();
    properties[schema->dateProperty->toStdString()] = date;
    Json body = Json::object();
    body["properties"] = properties;
    co_return co_await patchPage(token, *task.externalEventId, body);
}

// Archived, not deleted: the page stays restorable in Notion.
QCoro::Task<void> NotionSyncService::removeItem(QStringList credentials, Task task) {
    Json body = Json::object();
    body["archived"] = true;
    co_await patchPage(credentials.at(0), *task.externalEventId, body);
}

// Every page of the query: a page that cannot be read makes the whole fetch fail, so that no task
// linked to a page beyond it counts as vanished.
QCoro::Task<std::optional<TrackerSyncBackend::Items>> NotionSyncService::fetchItems(QStringList credentials,
                                                                                    QString target) {
    const QString path =
        QStringLiteral("/v1/databases/") + ApiClient::pathSegment(target) + QStringLiteral("/query");
    Items items;
    std::optional<QString> cursor;
    for (;;) {
        Json body = Json::object();
        if (cursor)
            body["start_cursor"] = cursor->toStdString();
        const std::optional<HttpResponse> response = co_await request("POST", path, credentials.at(0), body);
        if (!response || response->status != 200)
            co_return std::nullopt;
        const Json answer = ApiClient::jsonObject(*response, QStringLiteral("Notion query"));
        for (const Json& page : ApiJson::requiredArray(answer, "results", QStringLiteral("Notion query")))
            if (const std::optional<QString> id = ApiJson::idAt(page, "id"))
                items.emplace(*id, page);
        if (ApiJson::at(answer, {"has_more"}) != Json(true))
            co_return items;
        cursor = ApiJson::text(answer, "next_cursor");
        if (!cursor)
            co_return std::nullopt;
    }
}

std::optional<Task> NotionSyncService::applyItem(const Task& task, const Json& page) const {
    if (!remoteWins(task, page.value("last_edited_time", Json())))
        return std::nullopt;
    std::optional<QString> title;
    std::optional<Json> range;
    const Json properties = ApiJson::at(page, {"properties"}).value_or(Json::object());
    if (properties.is_object())
        for (const auto& [name, property] : properties.items()) {
            const std::optional<QString> type = ApiJson::text(property, "type");
            if (type == QStringLiteral("title")) {
                QString text;
                for (const Json& piece : ApiJson::array(property, "title", QStringLiteral("Notion title")))
                    text += ApiJson::text(piece, "plain_text").value_or(QString());
                title = text;
            } else if (type == QStringLiteral("date") && !range) {
                range = ApiJson::at(property, {"date"}).value_or(Json());
            }
        }
    Task applied = title ? TaskRebuild::withTitle(task, *title) : task;
    if (range && range->is_object())
        if (const std::optional<DateTime> start = timeOfDay(*range, "start")) {
            const DateTime end = timeOfDay(*range, "end").value_or(start->addSeconds(1800));
            applied = TaskRebuild::withSchedule(std::move(applied), *start, end, TaskStatus::scheduled);
        }
    return applied;
}
