#include "services/integrations/sync/todoist_sync_service.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/integrations/net/iso_time.h"

#include <map>

namespace {

using Json = nlohmann::ordered_json;

// Start and end must both be set. The length is cut down to whole minutes: 09:00 to 10:30 is
// 5,400,000,000 microseconds, divided by 60,000,000 gives 90, and a length of 150 seconds gives 2.
Json taskBody(const Task& task) {
    Json body = Json::object();
    body["content"] = task.title.toStdString();
    body["due_datetime"] = IsoTime::utc(*task.scheduledStart).toStdString();
    const std::int64_t micros = task.scheduledStart->microsecondsTo(*task.scheduledEnd);
    body["duration"] = micros / (60LL * 1000 * 1000);
    body["duration_unit"] = "minute";
    return body;
}

// The id is encoded as a path segment, so no character in it can change the path. The task must be
// linked.
QString taskPath(const Task& task) {
    return QStringLiteral("/rest/v2/tasks/") + ApiClient::pathSegment(*task.externalEventId);
}

// The item's length in minutes; a duration that is not a whole number is an answer of another shape.
qint64 lengthMinutes(const Json& item, const Task& task) {
    const std::optional<Json> duration = ApiJson::at(item, {"duration"});
    // Without a duration the task's own estimate decides, and 30 minutes if it has none.
    if (!duration || !duration->is_object())
        return task.estimatedDurationMinutes.value_or(30);
    const std::optional<Json> amount = ApiJson::at(*duration, {"amount"});
    if (!amount || !amount->is_number_integer())
        throw ApiFormatError("Todoist item: duration amount is not an integer");
    const qint64 minutes = amount->get<qint64>();
    // Any unit other than "day" is read as minutes: an amount of 2 gives 2880 with "day" and 2
    // with "minute".
    return ApiJson::text(*duration, "unit") == QStringLiteral("day") ? minutes * 1440 : minutes;
}

} // namespace

// The single key listed here is why the other methods read the token as credentials.at(0).
TodoistSyncService::TodoistSyncService(TrackerSyncContext context)
    : TrackerSync(ImportServices::todoist(), {QStringLiteral("todoist_token")}, std::move(context)) {}

// A JSON body takes precedence; the form is sent only when there is none. None as the result means
// the request got no answer, so callers still have to check the status.
QCoro::Task<std::optional<HttpResponse>>
TodoistSyncService::post(QString path, QString token, std::optional<Json> jsonBody, FormFields form) {
    const std::shared_ptr<ApiClient> client = api();
    HttpRequest request =
        jsonBody ? jsonRequest("POST", client->url(path), *jsonBody) : formRequest(client->url(path), form);
    const QByteArray authorization = "Bearer " + token.toUtf8();
    co_return co_await sendOrNone(client, std::move(request), authorization);
}

// The target is unused because the switch stands in for one. Only status 200 with a readable id
// yields a link.
QCoro::Task<std::optional<QString>> TodoistSyncService::createItem(QStringList credentials, QString,
                                                                   Task task) {
    const std::optional<HttpResponse> response =
        co_await post(QStringLiteral("/rest/v2/tasks"), credentials.at(0), taskBody(task));
    const std::optional<QString> created = createdId(response, {200}, QStringLiteral("Todoist task"), {"id"});
    co_return created;
}

QCoro::Task<bool> TodoistSyncService::updateItem(QStringList credentials, Task task) {
    const std::optional<HttpResponse> response =
        co_await post(taskPath(task), credentials.at(0), taskBody(task));
    co_return response && response->status == 200;
}

// Keeps the item and removes just its due date, so the task's link stays valid for a later push.
QCoro::Task<bool> TodoistSyncService::clearSchedule(QStringList credentials, Task task) {
    Json body = Json::object();
    body["due_string"] = "no date";
    const std::optional<HttpResponse> response = co_await post(taskPath(task), credentials.at(0), body);
    co_return response && response->status == 200;
}

QCoro::Task<void> TodoistSyncService::removeItem(QStringList credentials, Task task) {
    const std::shared_ptr<ApiClient> client = api();
    HttpRequest request = buildRequest("DELETE", client->url(taskPath(task)), std::nullopt);
    const QByteArray authorization = "Bearer " + credentials.at(0).toUtf8();
    co_await sendOrNone(client, std::move(request), authorization);
}

// The order of the cases matters: deletion is tested first, then completion, and only then the due
// time. So an item both deleted and checked sends the task to the backlog and does not complete
// it. No sync time is compared here.
std::optional<Task> TodoistSyncService::applyChange(const Task& task, const Json& item) const {
    if (item.value("is_deleted", false) == true)
        return TaskRebuild::unlinked(TaskRebuild::toBacklog(task));
    const QString provider = this->provider();
    if (item.value("checked", false) == true) {
        // Falls back to the present time when the item carries no readable completion time.
        const DateTime at = IsoTime::read(item.value("date_completed", Json())).value_or(now());
        return TaskRebuild::withLink(TaskRebuild::withCompletion(task, at), provider, task.externalEventId,
                                     now());
    }
    // An item without a due date and time, such as one due on a whole day, leaves the task
    // unchanged.
    const std::optional<QString> due = ApiJson::textAt(item, {"due", "datetime"});
    if (!due)
        return std::nullopt;
    const DateTime start = IsoTime::parse(*due, QStringLiteral("Todoist due")).toLocal();
    // The end is derived from the length: a due time of 09:00 with a duration of 45 minutes ends
    // at 09:45.
    const DateTime end = start.addMinutes(lengthMinutes(item, task));
    Task scheduled = TaskRebuild::withSchedule(
        TaskRebuild::withTitle(task, ApiJson::text(item, "content").value_or(QString())), start, end,
        TaskStatus::scheduled);
    return TaskRebuild::withLink(std::move(scheduled), provider, task.externalEventId, now());
}

// Every change since the previous pull is applied, whatever its time: Todoist reports each one once.
// The sync token moves on only after the whole answer was applied, so a failed pull sees it again.
QCoro::Task<void> TodoistSyncService::pullChanges() {
    const auto self = this->shared_from_this();
    if (!dualSyncEnabled())
        co_return;
    const std::optional<QStringList> credentials = co_await this->credentials();
    if (!credentials)
        co_return;
    const FormFields form{
        {QStringLiteral("sync_token"), preferenceText(kSyncTokenKey).value_or(QStringLiteral("*"))},
        {QStringLiteral("resource_types"), QStringLiteral("[\"items\"]")}};
    const std::optional<HttpResponse> response =
        co_await post(QStringLiteral("/sync/v9/sync"), credentials->at(0), std::nullopt, form);
    if (!response || response->status != 200)
        co_return;
    const Json answer = ApiClient::jsonObject(*response, QStringLiteral("Todoist sync"));
    std::map<QString, Task> linked;
    const std::optional<std::vector<Task>> tasks =
        co_await TrackerSyncFrame::ownTasks(repository(), currentUserId());
    if (!tasks)
        co_return; // signed out meanwhile: the changes are fetched again by the next pull
    for (const Task& task : *tasks)
        if (TrackerSyncFrame::isLinked(task, provider()))
            linked.insert_or_assign(*task.externalEventId, task);
    for (const Json& item : ApiJson::requiredArray(answer, "items", QStringLiteral("Todoist sync"))) {
        const std::optional<QString> id = ApiJson::idAt(item, "id");
        // An item with no id, or with one that no task is linked to, is skipped.
        const auto task = id ? linked.find(*id) : linked.end();
        if (task == linked.end())
            continue;
        std::optional<Task> changed = applyChange(task->second, item);
        if (!changed)
            continue;
        // The map is kept in step with the repository, so an item listed again in the same answer
        // builds on the stored task. A task that lost its link is dropped from the map and later
        // entries for it are skipped.
        Task stored = co_await repository()->upsert(std::move(*changed));
        if (TrackerSyncFrame::isLinked(stored, provider()))
            task->second = std::move(stored);
        else
            linked.erase(task);
    }
    if (const std::optional<QString> token = ApiJson::text(answer, "sync_token"))
        requireSaved(settings()->setString(kSyncTokenKey, *token), kSyncTokenKey);
}
