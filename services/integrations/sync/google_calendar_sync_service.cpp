#include "services/integrations/sync/google_calendar_sync_service.h"

#include "services/integrations/net/api_client.h"
#include "services/integrations/net/iso_time.h"
#include "services/integrations/sync/tracker_sync.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kGoogleEventWhat = QStringLiteral("Google event");

} // namespace

GoogleCalendarSyncService::GoogleCalendarSyncService(
    std::shared_ptr<GoogleCalendarMultiAccountService> calendar, std::shared_ptr<GoogleAccountStore> accounts,
    std::shared_ptr<AppRepository> repository, std::shared_ptr<Clock> clock, CurrentUserId currentUserId)
    : CalendarSyncService(kProviderId, std::move(repository), std::move(clock), std::move(currentUserId)),
      m_calendar(std::move(calendar)), m_accounts(std::move(accounts)) {}

bool GoogleCalendarSyncService::isLinked(const Task& task) const {
    return CalendarSyncService::isLinked(task) && task.externalAccountId &&
           !task.externalAccountId->isEmpty();
}

std::optional<QString> GoogleCalendarSyncService::pushTarget(const Task& task) const {
    if (!task.id)
        return std::nullopt;
    return m_accounts->primaryDualSyncAccountId();
}

QCoro::Task<bool> GoogleCalendarSyncService::updateEvent(Task task) {
    return m_calendar->updateEvent(*task.externalAccountId, *task.externalEventId, *task.scheduledStart,
                                   *task.scheduledEnd, task.title);
}

QCoro::Task<std::optional<QString>> GoogleCalendarSyncService::createEvent(QString accountId, Task task) {
    return m_calendar->createEvent(accountId, *task.scheduledStart, *task.scheduledEnd, *task.id, task.title);
}

QCoro::Task<bool> GoogleCalendarSyncService::deleteEvent(Task task) {
    return m_calendar->deleteEvent(*task.externalAccountId, *task.externalEventId);
}

Task GoogleCalendarSyncService::withLink(Task task, const QString& accountId, const QString& eventId) const {
    task = CalendarSyncService::withLink(std::move(task), accountId, eventId);
    task.externalAccountId = accountId;
    return task;
}

Task GoogleCalendarSyncService::withoutLink(Task task) const {
    task = CalendarSyncService::withoutLink(std::move(task));
    task.externalAccountId.reset();
    return task;
}

QCoro::Task<void> GoogleCalendarSyncService::pullChanges() {
    const auto self = shared_from_this();
    const std::optional<QString> accountId = m_accounts->primaryDualSyncAccountId();
    if (!accountId)
        co_return;
    co_await pullForAccount(*accountId, true, m_accounts->syncToken(*accountId));
}

QCoro::Task<void> GoogleCalendarSyncService::pullForAccount(QString accountId, bool retry,
                                                            std::optional<QString> syncToken) {
    std::optional<DateTime> earliest;
    if (!syncToken)
        earliest = now().addSeconds(-kFirstPullSeconds);
    const std::shared_ptr<GoogleCalendarMultiAccountService> calendar = m_calendar;
    const std::optional<GoogleEventChanges> changes =
        co_await calendar->fetchChangedEvents(accountId, syncToken, earliest);
    if (!changes)
        co_return;
    if (changes->syncTokenExpired) {
        m_accounts->clearSyncToken(accountId);
        if (retry)
            co_await pullForAccount(accountId, false, std::nullopt);
        co_return;
    }
    const std::optional<std::vector<Task>> tasks = co_await ownTasks();
    if (!tasks)
        co_return;
    std::map<QString, Task> linked;
    std::map<QString, Task> byId;
    for (const Task& task : *tasks) {
        if (task.externalProvider == kProviderId && task.externalEventId)
            linked.insert_or_assign(*task.externalEventId, task);
        if (task.id)
            byId.insert_or_assign(*task.id, task);
    }
    for (const Json& event : changes->events)
        if (std::optional<Task> changed = applyRemoteEvent(accountId, event, linked, byId))
            co_await persist(std::move(*changed));
    if (changes->nextSyncToken)
        m_accounts->saveSyncToken(accountId, *changes->nextSyncToken);
}

std::optional<Task> GoogleCalendarSyncService::applyRemoteEvent(const QString& accountId, const Json& event,
                                                                const std::map<QString, Task>& linked,
                                                                const std::map<QString, Task>& byId) const {
    const std::optional<QString> eventId = ApiJson::text(event, "id");
    if (!eventId)
        return std::nullopt;
    const auto linkedTask = linked.find(*eventId);
    if (ApiJson::text(event, "status") == QStringLiteral("cancelled")) {
        if (linkedTask == linked.end())
            return std::nullopt;
        return withoutLink(TaskRebuild::toBacklog(linkedTask->second));
    }
    const std::optional<QString> startText = ApiJson::textAt(event, {"start", "dateTime"});
    const std::optional<QString> endText = ApiJson::textAt(event, {"end", "dateTime"});
    if (!startText || !endText)
        return std::nullopt; // all-day, or without times
    const DateTime start = IsoTime::parse(*startText, kGoogleEventWhat).toLocal();
    const DateTime end = IsoTime::parse(*endText, kGoogleEventWhat).toLocal();
    const QString title = ApiJson::text(event, "summary").value_or(QString());

    if (linkedTask == linked.end()) {
        const std::optional<QString> taskId =
            ApiJson::textAt(event, {"extendedProperties", "private", "quarnTaskId"});
        const auto own = taskId ? byId.find(*taskId) : byId.end();
        if (own == byId.end())
            return taskFromEvent(*eventId, accountId, title, start, end);
        if (own->second.externalProvider && !own->second.externalProvider->isEmpty())
            return std::nullopt;                           // another service keeps it
        return withLink(own->second, accountId, *eventId); // its own title and times stay
    }
    const Task& task = linkedTask->second;
    const std::optional<DateTime> updated = IsoTime::read(event.value("updated", Json()));
    if (updated && task.externalSyncedAt && !(*updated > *task.externalSyncedAt))
        return std::nullopt;
    return takingEvent(task, accountId, *eventId, title, start, end);
}
