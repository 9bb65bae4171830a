/*
 * Maps local tasks to Trello cards and back, and takes a board's open cards in as new tasks. Every
 * HTTP call goes through `request`, which puts both credentials into the query. `setDualSyncBoard`
 * stores the board that pulls read and the list that new cards go to. A pull fetches all cards of
 * the board once, lets the shared frame settle the linked tasks against them, and then imports the
 * open cards left over.
 */
#include "services/integrations/sync/trello_sync_service.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/integrations/net/iso_time.h"
#include "services/integrations/task_import_exception.h"
#include "utils/uuid.h"

namespace {

using Json = nlohmann::ordered_json;

QString cardPath(const QString& cardId) {
    return QStringLiteral("/1/cards/") + ApiClient::pathSegment(cardId);
}

// Both times must be set, since they are dereferenced unchecked. Creation and update share these
// fields, so a push writes the title and both dates together.
QueryItems cardSchedule(const Task& task) {
    return {{QStringLiteral("name"), task.title},
            {QStringLiteral("start"), IsoTime::utc(*task.scheduledStart)},
            {QStringLiteral("due"), IsoTime::utc(*task.scheduledEnd)}};
}

// Cards without an id are left out, and of two cards with the same id the first stays, because
// `emplace` does not overwrite. The map loses the board's order.
TrackerSyncBackend::Items byId(const std::vector<Json>& cards) {
    TrackerSyncBackend::Items items;
    for (const Json& card : cards)
        if (const std::optional<QString> id = ApiJson::idAt(card, "id"))
            items.emplace(*id, card);
    return items;
}

// A card without the field counts as open; a null or other non-boolean value throws.
bool isClosed(const Json& card) {
    return card.value("closed", false) == true;
}

std::optional<DateTime> cardTime(const Json& card, const char* key) {
    const std::optional<QString> text = ApiJson::text(card, key);
    if (!text)
        return std::nullopt;
    return IsoTime::parse(*text, QStringLiteral("Trello card")).toLocal();
}

} // namespace

// The order of the keys matters: `request` reads the API key at index 0 and the token at index 1.
TrelloSyncService::TrelloSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::trello(),
                  {QStringLiteral("trello_api_key"), QStringLiteral("trello_token")}, std::move(context)) {}

QCoro::Task<std::optional<HttpResponse>>
TrelloSyncService::request(QByteArray method, QString path, QStringList credentials, QueryItems query) {
    const std::shared_ptr<ApiClient> client = api();
    // `query` is this coroutine's own copy, so the credentials never end up in the caller's list.
    // No "Authorization" value is passed on, as these two parameters identify the user.
    query.emplace_back(QStringLiteral("key"), credentials.at(0));
    query.emplace_back(QStringLiteral("token"), credentials.at(1));
    HttpRequest request = buildRequest(method, client->url(path, query), std::nullopt);
    co_return co_await sendOrNone(client, std::move(request), std::nullopt);
}

// Failures are thrown here, unlike in the card requests below, which answer none or false when
// Trello is not reached or refuses.
QCoro::Task<std::vector<TrelloBoard>> TrelloSyncService::fetchSyncTargets() {
    const auto self = this->shared_from_this();
    const std::optional<QStringList> credentials = co_await this->credentials();
    if (!credentials)
        throw TaskImportException(TaskImportErrorType::unauthorized,
                                  QStringLiteral("Trello is not connected"));
    const QueryItems query{{QStringLiteral("fields"), QStringLiteral("name")},
                           {QStringLiteral("filter"), QStringLiteral("open")},
                           {QStringLiteral("lists"), QStringLiteral("open")},
                           {QStringLiteral("list_fields"), QStringLiteral("name")}};
    const std::optional<HttpResponse> response =
        co_await request("GET", QStringLiteral("/1/members/me/boards"), *credentials, query);
    if (!response)
        throw TaskImportException(TaskImportErrorType::offline, QStringLiteral("Trello is unreachable"));
    if (response->status != 200)
        throw TaskImportException(TaskImportErrorType::api,
                                  QStringLiteral("Trello API error ") + QString::number(response->status));
    std::vector<TrelloBoard> boards;
    for (const Json& board : ApiClient::jsonArray(*response, QStringLiteral("Trello boards"))) {
        TrelloBoard entry;
        entry.id = ApiJson::idAt(board, "id").value_or(QString());
        entry.name = ApiJson::text(board, "name").value_or(QString());
        const Json& lists = ApiJson::array(board, "lists", QStringLiteral("Trello boards"));
        // Only open lists were asked for, so index 0 is the first open one. A board whose lists
        // are all archived gets no `firstListId`.
        if (!lists.empty())
            entry.firstListId = ApiJson::idAt(lists.at(0), "id");
        boards.push_back(std::move(entry));
    }
    co_return boards;
}

QCoro::Task<void> TrelloSyncService::setDualSyncBoard(QString boardId, std::optional<QString> listId) {
    requireSaved(settings()->setString(kBoardIdKey, boardId), kBoardIdKey);
    // Without a list the old entry is removed; otherwise `pushTarget` would still name a list of
    // the previously chosen board and new cards would land there.
    if (listId)
        requireSaved(settings()->setString(kListIdKey, *listId), kListIdKey);
    else
        requireSaved(settings()->remove(kListIdKey), kListIdKey);
    co_return;
}

QCoro::Task<std::optional<QString>> TrelloSyncService::createItem(QStringList credentials, QString target,
                                                                  Task task) {
    // `target` is a list id from `pushTarget`, not the board id that `fetchItems` is given.
    QueryItems query{{QStringLiteral("idList"), target}};
    const QueryItems schedule = cardSchedule(task);
    query.insert(query.end(), schedule.begin(), schedule.end());
    const std::optional<HttpResponse> response =
        co_await request("POST", QStringLiteral("/1/cards"), credentials, query);
    const std::optional<QString> created = createdId(response, {200}, QStringLiteral("Trello card"), {"id"});
    co_return created;
}

// The task must be linked and have both times: the card id and the schedule are dereferenced
// unchecked.
QCoro::Task<bool> TrelloSyncService::updateItem(QStringList credentials, Task task) {
    const std::optional<HttpResponse> response =
        co_await request("PUT", cardPath(*task.externalEventId), credentials, cardSchedule(task));
    co_return response && response->status == 200;
}

QCoro::Task<bool> TrelloSyncService::clearSchedule(QStringList credentials, Task task) {
    // Empty values clear the dates on the card, while leaving the parameters out would keep them.
    // The title is not sent, so the card's name stays.
    const QueryItems query{{QStringLiteral("start"), QString()}, {QStringLiteral("due"), QString()}};
    const std::optional<HttpResponse> response =
        co_await request("PUT", cardPath(*task.externalEventId), credentials, query);
    co_return response && response->status == 200;
}

// The card is deleted, not archived.
QCoro::Task<void> TrelloSyncService::removeItem(QStringList credentials, Task task) {
    co_await request("DELETE", cardPath(*task.externalEventId), credentials);
}

QCoro::Task<std::optional<std::vector<TrackerSyncBackend::Json>>>
TrelloSyncService::fetchBoardCards(QStringList credentials, QString boardId) {
    // These are the fields that `applyItem` and `importedCard` read; a new one must be added here
    // too or it will look missing on every card. Trello sends the id without being asked.
    const QueryItems query{
        {QStringLiteral("fields"), QStringLiteral("name,due,start,closed,dateLastActivity")}};
    // Archived cards have to be in the answer. An archived card then completes its task, whereas a
    // card absent from the answer sends its task back to the backlog unlinked.
    const QString path =
        QStringLiteral("/1/boards/") + ApiClient::pathSegment(boardId) + QStringLiteral("/cards/all");
    const std::optional<HttpResponse> response = co_await request("GET", path, credentials, query);
    // A failed read must stay distinct from an empty board, since an empty result would unlink
    // every linked task.
    if (!response || response->status != 200)
        co_return std::nullopt;
    const Json cards = ApiClient::jsonArray(*response, QStringLiteral("Trello cards"));
    co_return std::vector<Json>(cards.begin(), cards.end());
}

QCoro::Task<std::optional<TrackerSyncBackend::Items>> TrelloSyncService::fetchItems(QStringList credentials,
                                                                                    QString target) {
    const std::optional<std::vector<Json>> cards = co_await fetchBoardCards(credentials, target);
    if (!cards)
        co_return std::nullopt;
    co_return byId(*cards);
}

std::optional<Task> TrelloSyncService::applyItem(const Task& task, const Json& card) const {
    // Checked before the conflict rule, so archiving completes the task even when the card's last
    // activity is older than the task's last sync.
    if (isClosed(card))
        return completedRemotely(task);
    // With a last sync at 10:00, activity at 10:00 leaves the task alone and activity at 10:01
    // lets the card win. A missing date is passed as null, which also counts as a win for the
    // card.
    if (!remoteWins(task, card.value("dateLastActivity", Json())))
        return std::nullopt;
    const std::optional<DateTime> start = cardTime(card, "start");
    const std::optional<DateTime> due = cardTime(card, "due");
    // A card with only one of the two dates changes nothing, not even the title. Removing the due
    // date on Trello therefore does not unschedule the task.
    if (!start || !due)
        return std::nullopt;
    Task titled = TaskRebuild::withTitle(task, ApiJson::text(card, "name").value_or(task.title));
    return TaskRebuild::withSchedule(std::move(titled), start, due, TaskStatus::scheduled);
}

Task TrelloSyncService::importedCard(const Json& card, const QString& cardId) const {
    // Read once so that the created, updated and synced times are equal. Later pulls compare the
    // card's last activity with this synced time.
    const DateTime at = now();
    const std::optional<DateTime> start = cardTime(card, "start");
    const std::optional<DateTime> due = cardTime(card, "due");
    // A card with a due date but no start becomes a backlog task, and its due date is not kept.
    const bool scheduled = start && due;
    Task::Params params;
    params.id = Uuid::v4();
    params.userId = currentUserId();
    params.title = ApiJson::text(card, "name").value_or(QString());
    params.status = TaskStatus(scheduled ? TaskStatus::scheduled : TaskStatus::backlog).name();
    if (scheduled) {
        params.scheduledStart = start;
        params.scheduledEnd = due;
    }
    // Provider and card id together make the task linked, so the next pull updates it instead of
    // importing the card again.
    params.externalProvider = provider();
    params.externalEventId = cardId;
    params.externalSyncedAt = at;
    params.createdAt = at;
    params.updatedAt = at;
    return Task(std::move(params));
}

// The shared pull over the board, then the board's open cards that no task is linked to become
// tasks, in the board's order.
QCoro::Task<void> TrelloSyncService::pullChanges() {
    const auto self = this->shared_from_this();
    const std::optional<QString> board = syncTarget();
    if (!board)
        co_return;
    const std::optional<QStringList> credentials = co_await this->credentials();
    if (!credentials)
        co_return;
    const std::optional<std::vector<Json>> cards = co_await fetchBoardCards(*credentials, *board);
    if (!cards)
        co_return;
    // The map serves the lookup by id; the vector is kept beside it because the import below
    // follows the board's order.
    Items items = byId(*cards);
    std::optional<std::set<QString>> linked = co_await TrackerSyncFrame::applyFetched(self, std::move(items));
    // None means nobody is signed in, and importing now would create tasks without an owner.
    if (!linked)
        co_return;
    for (const Json& card : *cards) {
        const std::optional<QString> id = ApiJson::idAt(card, "id");
        // An archived card that no task is linked to is skipped, so old finished cards do not
        // arrive as tasks.
        if (!id || linked->count(*id) || isClosed(card))
            continue;
        // Noted at once, so a card listed twice in the same answer is imported once.
        linked->insert(*id);
        co_await repository()->upsert(importedCard(card, *id));
    }
}
