#include "services/integrations/sync/monday_sync_service.h"

#include "platform/log/app_logger.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kBoardItems =
    QStringLiteral("query Items($boardId: ID!) { boards(ids: [$boardId]) { "
                   "items_page(limit: %1) { cursor items { id name updated_at } } } }")
        .arg(MondaySyncService::kItemLimit);
const QString kNextItems = QStringLiteral("query NextItems($cursor: String!) { next_items_page(limit: %1, "
                                          "cursor: $cursor) { cursor items { id name updated_at } } }")
                               .arg(MondaySyncService::kItemLimit);
const QString kCreateItem = QStringLiteral("mutation CreateItem($boardId: ID!, $itemName: String!) { "
                                           "create_item(board_id: $boardId, item_name: $itemName) { id } }");
const QString kRename = QStringLiteral(
    "mutation Rename($boardId: ID!, $itemId: ID!, $columnId: String!, $value: String!) { "
    "change_simple_column_value(board_id: $boardId, item_id: $itemId, column_id: $columnId, value: $value) "
    "{ id } }");
const QString kDeleteItem =
    QStringLiteral("mutation DeleteItem($itemId: ID!) { delete_item(item_id: $itemId) { id } }");

} // namespace

MondaySyncService::MondaySyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::monday(), {QStringLiteral("monday_token")}, std::move(context)) {}

std::optional<std::pair<QString, QString>> MondaySyncService::parseEventId(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('#'));
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1));
}

QCoro::Task<std::optional<TrackerSyncBackend::Json>> MondaySyncService::request(QString token, QString query,
                                                                                Json variables) {
    co_return co_await graphql(api(), QStringLiteral("/v2"), token, query, std::move(variables));
}

QCoro::Task<std::optional<QString>> MondaySyncService::createItem(QStringList credentials, QString target,
                                                                  Task task) {
    Json variables = Json::object();
    variables["boardId"] = target.toStdString();
    variables["itemName"] = task.title.toStdString();
    const std::optional<Json> data = co_await request(credentials.at(0), kCreateItem, variables);
    if (!data)
        co_return std::nullopt;
    const std::optional<Json> id = ApiJson::at(*data, {"create_item", "id"});
    const std::optional<QString> itemId = id ? ApiJson::idText(*id) : std::nullopt;
    if (!itemId)
        co_return std::nullopt;
    co_return target + QLatin1Char('#') + *itemId;
}

QCoro::Task<bool> MondaySyncService::updateItem(QStringList credentials, Task task) {
    const auto parsed = parseEventId(*task.externalEventId);
    if (!parsed)
        co_return false;
    Json variables = Json::object();
    variables["boardId"] = parsed->first.toStdString();
    variables["itemId"] = parsed->second.toStdString();
    variables["columnId"] = "name";
    variables["value"] = task.title.toStdString();
    const std::optional<Json> data = co_await request(credentials.at(0), kRename, variables);
    co_return data && data->contains("change_simple_column_value");
}

QCoro::Task<void> MondaySyncService::removeItem(QStringList credentials, Task task) {
    const auto parsed = parseEventId(*task.externalEventId);
    if (!parsed)
        co_return;
    Json variables = Json::object();
    variables["itemId"] = parsed->second.toStdString();
    co_await request(credentials.at(0), kDeleteItem, variables);
}

// Keyed by the board as it is chosen now: items of a former board count as vanished. The items are
// read page by page along the board's cursor; a board that is not answered (deleted, or no longer
// shared with the user), a page that cannot be read or a board longer than the page bound make the
// fetch fail, so that no linked task is taken for vanished on a partial read.
QCoro::Task<std::optional<TrackerSyncBackend::Items>> MondaySyncService::fetchItems(QStringList credentials,
                                                                                    QString target) {
    Json variables = Json::object();
    variables["boardId"] = target.toStdString();
    const std::optional<Json> data = co_await request(credentials.at(0), kBoardItems, variables);
    if (!data)
        co_return std::nullopt;
    const Json& boards = ApiJson::requiredArray(*data, "boards", QStringLiteral("monday.com boards"));
    if (boards.empty())
        co_return std::nullopt;
    Json page = ApiJson::at(boards.at(0), {"items_page"}).value_or(Json::object());
    Items items;
    for (int pages = 1;; ++pages) {
        for (const Json& item : ApiJson::requiredArray(page, "items", QStringLiteral("monday.com items")))
            if (const std::optional<QString> id = ApiJson::idAt(item, "id"))
                items.emplace(target + QLatin1Char('#') + *id, item);
        // A null cursor: the last page was read. A page without one may have more behind it.
        const std::optional<Json> cursorValue = ApiJson::at(page, {"cursor"});
        if (!cursorValue)
            co_return std::nullopt;
        // Only null or an empty text ends the read; a cursor of another shape is an answer not understood.
        const std::optional<QString> cursor = ApiJson::text(page, "cursor");
        if (!cursor && !cursorValue->is_null())
            co_return std::nullopt;
        if (!cursor || cursor->isEmpty())
            co_return items;
        if (pages == kPageLimit) {
            AppLogger::warning(kTag, QStringLiteral("Board %1 has more than %2 items; it is not pulled")
                                         .arg(target)
                                         .arg(kPageLimit * kItemLimit));
            co_return std::nullopt;
        }
        Json next = Json::object();
        next["cursor"] = cursor->toStdString();
        const std::optional<Json> more = co_await request(credentials.at(0), kNextItems, next);
        if (!more)
            co_return std::nullopt;
        page = ApiJson::at(*more, {"next_items_page"}).value_or(Json::object());
    }
}

std::optional<Task> MondaySyncService::applyItem(const Task& task, const Json& item) const {
    if (!remoteWins(task, item.value("updated_at", Json())))
        return std::nullopt;
    return TaskRebuild::withTitle(task, ApiJson::text(item, "name").value_or(task.title));
}
