/*
 * Holds what the tracker services share: small functions that rebuild a task, a backend base with
 * preferences, credentials and requests, and the push and pull sequences that drive a backend. A
 * push gets the credentials, calls the service and, only if that succeeds, stores the task with a
 * fresh link and sync time. A pull fetches the target's items and walks the user's linked tasks
 * against them. An empty optional is the usual sign for "not available, do nothing", so callers
 * must keep it apart from an empty list or map.
 */
#include "services/integrations/sync/tracker_sync.h"

#include "platform/log/app_logger.h"
#include "services/integrations/net/iso_time.h"

namespace TaskRebuild {

// Replaces all three link fields together. The sync time is what remoteWins later compares a
// remote change with, so it has to be renewed after every successful exchange.
Task withLink(Task task, const QString& providerId, std::optional<QString> remoteId,
              std::optional<DateTime> syncedAt) {
    task.externalProvider = providerId;
    task.externalEventId = std::move(remoteId);
    task.externalSyncedAt = syncedAt;
    return task;
}

// Clears the provider as well as the id: pushScheduled refuses a task that still names another
// service, so a leftover provider would keep other services from taking it.
Task unlinked(Task task) {
    task.externalProvider.reset();
    task.externalEventId.reset();
    task.externalSyncedAt.reset();
    return task;
}

Task withTitle(Task task, QString title) {
    task.title = std::move(title);
    return task;
}

// Both times are overwritten, so passing none clears them. The status is stored by its name, not
// as the enum value.
Task withSchedule(Task task, std::optional<DateTime> start, std::optional<DateTime> end, TaskStatus status) {
    task.scheduledStart = start;
    task.scheduledEnd = end;
    task.status = status.name();
    return task;
}

// Leaves the schedule and the link as they are.
Task withCompletion(Task task, DateTime at) {
    task.status = TaskStatus(TaskStatus::completed).name();
    task.completedAt = at;
    return task;
}

// Touches only times and status; a task that should also lose its remote item must go through
// unlinked too.
Task toBacklog(Task task) {
    return withSchedule(std::move(task), std::nullopt, std::nullopt, TaskStatus::backlog);
}

} // namespace TaskRebuild

// The client reads m_context, not the parameter, which has been moved from by then. Members are
// initialised in the order of their declaration, so m_context has to be declared before m_api. An
// API base in the context replaces the descriptor's.
TrackerSyncBackend::TrackerSyncBackend(const ImportServiceDescriptor& descriptor, QStringList credentialKeys,
                                       TrackerSyncContext context)
    : m_descriptor(descriptor), m_credentialKeys(std::move(credentialKeys)), m_context(std::move(context)),
      m_api(std::make_shared<ApiClient>(m_context.http, m_context.apiBase.value_or(descriptor.apiBase))) {}

// Empty text counts as not set. A whole number is returned as decimal text, so a stored 42 reads
// as "42"; a value of another type gives none.
std::optional<QString> TrackerSyncBackend::preferenceText(const QString& key) const {
    const std::optional<PreferencesStore::Value> value = m_context.preferences->get(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&*value))
        return text->isEmpty() ? std::nullopt : std::optional<QString>(*text);
    if (const auto* number = std::get_if<qint64>(&*value))
        return QString::number(*number);
    return std::nullopt;
}

// Returns the values in the order of m_credentialKeys, which lets services read them by position.
// It is all or nothing: one missing or empty value makes the whole result none.
QCoro::Task<std::optional<QStringList>> TrackerSyncBackend::credentials() {
    const std::shared_ptr<TokenStore> tokens = m_context.tokens;
    QStringList secretKeys;
    for (const QString& key : m_credentialKeys)
        if (m_descriptor.isCredential(key))
            secretKeys << key;
    // Secrets are loaded before the loop below reads them from the token store; the other keys
    // come from the preferences.
    co_await tokens->load(secretKeys);
    QStringList values;
    for (const QString& key : m_credentialKeys) {
        const std::optional<QString> value =
            m_descriptor.isCredential(key) ? tokens->value(key) : preferenceText(key);
        if (!value || value->isEmpty())
            co_return std::nullopt;
        values << *value;
    }
    co_return values;
}

HttpRequest TrackerSyncBackend::buildRequest(const QByteArray& method, QUrl url,
                                             const std::optional<Json>& body) {
    if (body)
        return jsonRequest(method, std::move(url), *body);
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    return request;
}

QCoro::Task<std::optional<HttpResponse>>
TrackerSyncBackend::sendOrNone(std::shared_ptr<ApiClient> api, HttpRequest request,
                               std::optional<QByteArray> authorization) {
    // The awaits must stay inside the try block: a transport error is thrown when the request is
    // awaited, so returning the task unawaited would let it escape. Other exceptions pass through,
    // and an HTTP error status is still returned as a response.
    try {
        if (authorization)
            co_return co_await api->sendAuthorized(std::move(request), *authorization);
        co_return co_await api->send(std::move(request));
    } catch (const HttpTransportError&) {
        co_return std::nullopt;
    }
}

// None covers no response, a status outside the accepted list and an answer without a usable id.
// The status is tested before the body is parsed, so an error page is not read as JSON.
std::optional<QString> TrackerSyncBackend::createdId(const std::optional<HttpResponse>& response,
                                                     std::initializer_list<int> ok, const QString& what,
                                                     std::initializer_list<const char*> path) {
    if (!response || std::find(ok.begin(), ok.end(), response->status) == ok.end())
        return std::nullopt;
    const std::optional<Json> id = ApiJson::at(ApiClient::jsonObject(*response, what), path);
    return id ? ApiJson::idText(*id) : std::nullopt;
}

// The key is sent as the whole authorization value, with no "Bearer " prefix added.
QCoro::Task<std::optional<TrackerSyncBackend::Json>>
TrackerSyncBackend::graphql(std::shared_ptr<ApiClient> api, QString path, QString key, QString query,
                            std::optional<Json> variables) {
    Json body = Json::object();
    body["query"] = query.toStdString();
    if (variables)
        body["variables"] = *variables;
    HttpRequest request = jsonRequest("POST", api->url(path), body);
    const std::optional<HttpResponse> response = co_await sendOrNone(api, std::move(request), key.toUtf8());
    if (!response || response->status != 200)
        co_return std::nullopt;
    const Json answer = ApiClient::jsonObject(*response, QStringLiteral("GraphQL answer"));
    // GraphQL can report errors with status 200, so the status alone proves nothing. An answer
    // with an "errors" member is dropped even if it also holds partial data.
    if (answer.contains("errors"))
        co_return std::nullopt;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        co_return std::nullopt;
    co_return *data;
}

// None for a task already completed, which preserves its first completion time and avoids a
// needless write.
std::optional<Task> TrackerSyncBackend::completedRemotely(const Task& task) const {
    if (task.statusEnum() == TaskStatus::completed)
        return std::nullopt;
    return TaskRebuild::withCompletion(task, now());
}

// Without a readable remote time or an earlier sync the remote side wins. Otherwise it must be
// strictly newer: with a sync at 12:00:00, a change at 12:00:00 loses and one at 12:00:01 wins.
bool TrackerSyncBackend::remoteWins(const Task& task, const Json& modifiedAt) {
    const std::optional<DateTime> modified = IsoTime::read(modifiedAt);
    return !modified || !task.externalSyncedAt || *modified > *task.externalSyncedAt;
}

namespace TrackerSyncFrame {

// The provider must match as well, since the id only has meaning within its own service. An empty
// id counts as no link.
bool isLinked(const Task& task, const QString& providerId) {
    return task.externalProvider == providerId && task.externalEventId && !task.externalEventId->isEmpty();
}

// None means nobody is signed in, while an empty list means a user without tasks. Callers stop on
// none.
QCoro::Task<std::optional<std::vector<Task>>> ownTasks(std::shared_ptr<AppRepository> repository,
                                                       std::optional<QString> userId) {
    if (!userId)
        co_return std::nullopt;
    co_return co_await repository->localOwnedBy<Task>(RecordOwner::user(std::move(userId)));
}

void noteFailedPush(const QString& providerId, const std::exception& e) {
    AppLogger::debug(QStringLiteral("TaskSync"),
                     providerId + QStringLiteral(" push failed: ") + QString::fromUtf8(e.what()));
}

// A push never fails its caller: the task service hands the task on to the services after this one.
QCoro::Task<Task> pushScheduled(std::shared_ptr<TrackerSyncBackend> backend, Task task) {
    // A task without both times is handed back untouched, which also guarantees the start and end
    // that services dereference when they build a request.
    if (!task.scheduledStart || !task.scheduledEnd)
        co_return task;
    const std::optional<QStringList> credentials =
        co_await absorbFailure(backend->provider(), backend->credentials(), std::optional<QStringList>());
    if (!credentials)
        co_return task;
    const QString provider = backend->provider();
    // A linked task is updated without asking for a push target; only the creation of a new item
    // depends on one.
    if (isLinked(task, provider)) {
        // On failure the task returns with its old sync time, so it is not marked as synced.
        if (!co_await absorbFailure(provider, backend->updateItem(*credentials, task), false))
            co_return task;
        Task linked = TaskRebuild::withLink(task, provider, task.externalEventId, backend->now());
        co_return co_await backend->repository()->upsert(std::move(linked));
    }
    if (task.externalProvider && !task.externalProvider->isEmpty())
        co_return task; // another service keeps it
    const std::optional<QString> target = backend->pushTarget();
    if (!target)
        co_return task;
    const std::optional<QString> remoteId = co_await absorbFailure(
        provider, backend->createItem(*credentials, *target, task), std::optional<QString>());
    if (!remoteId)
        co_return task;
    // The remote id is stored at once: without it the next push would find no link and create a
    // second item.
    Task linked = TaskRebuild::withLink(task, provider, remoteId, backend->now());
    co_return co_await backend->repository()->upsert(std::move(linked));
}

// Only a task linked to this service has anything to clear. The link is kept with a new sync time,
// so scheduling the task again updates the same item.
QCoro::Task<Task> pushUnscheduled(std::shared_ptr<TrackerSyncBackend> backend, Task task) {
    const QString provider = backend->provider();
    if (!isLinked(task, provider))
        co_return task;
    const std::optional<QStringList> credentials =
        co_await absorbFailure(backend->provider(), backend->credentials(), std::optional<QStringList>());
    if (!credentials)
        co_return task;
    if (!co_await absorbFailure(provider, backend->clearSchedule(*credentials, task), false))
        co_return task;
    Task linked = TaskRebuild::withLink(task, provider, task.externalEventId, backend->now());
    co_return co_await backend->repository()->upsert(std::move(linked));
}

// Only while the service's two-way sync is switched on: a task imported from the tracker is linked
// to its item too, and deleting it here must not delete the user's item there.
QCoro::Task<void> pushDeleted(std::shared_ptr<TrackerSyncBackend> backend, Task task) {
    if (!isLinked(task, backend->provider()) || !backend->syncTarget())
        co_return;
    const std::optional<QStringList> credentials = co_await backend->credentials();
    if (!credentials)
        co_return;
    co_await backend->removeItem(*credentials, task);
}

// Without a target, credentials or a listing the pull ends before any task is touched.
QCoro::Task<void> pull(std::shared_ptr<TrackerSyncBackend> backend) {
    const std::optional<QString> target = backend->syncTarget();
    if (!target)
        co_return;
    const std::optional<QStringList> credentials = co_await backend->credentials();
    if (!credentials)
        co_return;
    std::optional<TrackerSyncBackend::Items> items = co_await backend->fetchItems(*credentials, *target);
    if (!items)
        co_return;
    co_await applyFetched(backend, std::move(*items));
}

// The items must be the complete listing, keyed by remote id, because absence from it is taken as
// deletion. A failed fetch must therefore be reported as none and not as an empty map, which would
// unlink every linked task.
QCoro::Task<std::optional<std::set<QString>>> applyFetched(std::shared_ptr<TrackerSyncBackend> backend,
                                                           TrackerSyncBackend::Items items) {
    const QString provider = backend->provider();
    const std::optional<std::vector<Task>> tasks =
        co_await ownTasks(backend->repository(), backend->currentUserId());
    if (!tasks)
        co_return std::nullopt;
    std::set<QString> linkedIds;
    for (const Task& task : *tasks) {
        if (!isLinked(task, provider))
            continue;
        // Added before the lookup, so the returned set also holds the ids of items that have
        // vanished.
        linkedIds.insert(*task.externalEventId);
        const auto item = items.find(*task.externalEventId);
        if (item == items.end()) {
            // The task itself is kept: it loses its times and its link and waits in the backlog.
            Task vanished = TaskRebuild::unlinked(TaskRebuild::toBacklog(task));
            co_await backend->repository()->upsert(std::move(vanished));
            continue;
        }
        std::optional<Task> applied = backend->applyItem(task, item->second);
        if (!applied)
            continue;
        // The link and sync time are set here for every service, so applyItem only has to return
        // the changed content. A task it leaves alone is neither written nor given a new sync
        // time.
        Task relinked =
            TaskRebuild::withLink(std::move(*applied), provider, task.externalEventId, backend->now());
        co_await backend->repository()->upsert(std::move(relinked));
    }
    co_return linkedIds;
}

} // namespace TrackerSyncFrame
