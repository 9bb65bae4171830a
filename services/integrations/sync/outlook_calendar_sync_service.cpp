/*
 * Feeds Outlook events into the calendar sync: three thin overrides send a task to the calendar
 * service, and the pull brings the calendar's changes back. The pull runs in a fixed order: fetch
 * the changes since the stored delta link, index the user's linked tasks by event id, turn each
 * event into at most one task to persist, then store the new link. The stored delta link and each
 * task's link and sync time are the state that carries over from one pull to the next.
 */
#include "services/integrations/sync/outlook_calendar_sync_service.h"

#include "services/integrations/sync/tracker_sync.h"

namespace {

using Json = nlohmann::ordered_json;

// Graph's modification time, up to seven fractional digits; none when absent or unreadable.
std::optional<DateTime> modifiedAt(const Json& event) {
    // An unreadable time becomes none here instead of an exception, so one odd timestamp does not
    // end the pull; the caller then applies the event without comparing times.
    const std::optional<QString> text = ApiJson::text(event, "lastModifiedDateTime");
    if (!text)
        return std::nullopt;
    try {
        return OutlookCalendarService::parseGraphDateTime(*text, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

OutlookCalendarSyncService::OutlookCalendarSyncService(std::shared_ptr<OutlookCalendarService> calendar,
                                                       std::shared_ptr<PreferencesStore> preferences,
                                                       std::shared_ptr<AppRepository> repository,
                                                       std::shared_ptr<Clock> clock,
                                                       CurrentUserId currentUserId)
    : SwitchedCalendarSync(kProviderId, kEnabledKey, std::move(preferences), std::move(repository),
                           std::move(clock), std::move(currentUserId)),
      m_calendar(std::move(calendar)) {}

// The task must have an event id, a start and an end: the optionals are dereferenced without a
// check.
QCoro::Task<bool> OutlookCalendarSyncService::updateEvent(Task task) {
    return m_calendar->updateEvent(*task.externalEventId, *task.scheduledStart, *task.scheduledEnd,
                                   task.title);
}

// The target is ignored, as the calendar service is given no calendar to choose. Start and end
// must be set.
QCoro::Task<std::optional<QString>> OutlookCalendarSyncService::createEvent(QString, Task task) {
    return m_calendar->createEvent(*task.scheduledStart, *task.scheduledEnd, task.title);
}

QCoro::Task<bool> OutlookCalendarSyncService::deleteEvent(Task task) {
    return m_calendar->deleteEvent(*task.externalEventId);
}

QCoro::Task<void> OutlookCalendarSyncService::pullChanges() {
    // Holds the object alive while the coroutine is suspended.
    const auto self = shared_from_this();
    if (!dualSyncEnabled())
        co_return;
    const std::optional<QString> deltaLink = preferences()->getString(OutlookCalendarService::kDeltaLinkKey);
    const DateTime at = now();
    const std::shared_ptr<OutlookCalendarService> calendar = m_calendar;
    const std::optional<OutlookEventChanges> changes = co_await calendar->fetchChangedEvents(
        deltaLink, at.addSeconds(-kPastSeconds), at.addSeconds(kAheadSeconds));
    // A failed fetch leaves the stored delta link as it was, so the next pull asks for the same
    // changes.
    if (!changes)
        co_return;
    const std::optional<std::vector<Task>> tasks = co_await ownTasks();
    if (!tasks)
        co_return;
    std::map<QString, Task> linked;
    for (const Task& task : *tasks)
        if (isLinked(task))
            linked.insert_or_assign(*task.externalEventId, task);
    for (const Json& event : changes->events)
        if (std::optional<Task> changed = applyRemoteEvent(event, linked))
            co_await persist(std::move(*changed));
    // Stored last on purpose: if persisting a task throws, the old link stays and the next pull
    // reads these events again.
    if (changes->deltaLink)
        preferences()->setString(OutlookCalendarService::kDeltaLinkKey, *changes->deltaLink);
}

std::optional<Task>
OutlookCalendarSyncService::applyRemoteEvent(const Json& event, const std::map<QString, Task>& linked) const {
    const std::optional<QString> eventId = ApiJson::text(event, "id");
    if (!eventId)
        return std::nullopt;
    const auto linkedTask = linked.find(*eventId);
    // Checked before the times, which a removed entry need not carry. The linked task survives: it
    // goes back to the backlog without its link. A removed event that no task is linked to is
    // ignored.
    if (event.contains("@removed")) {
        if (linkedTask == linked.end())
            return std::nullopt;
        return withoutLink(TaskRebuild::toBacklog(linkedTask->second));
    }
    const auto allDay = event.find("isAllDay");
    if (allDay != event.end() && allDay->is_boolean() && allDay->get<bool>())
        return std::nullopt;
    const std::optional<QString> startText = ApiJson::textAt(event, {"start", "dateTime"});
    const std::optional<QString> endText = ApiJson::textAt(event, {"end", "dateTime"});
    if (!startText || !endText)
        return std::nullopt;
    const DateTime start = OutlookCalendarService::parseGraphDateTime(*startText, false);
    const DateTime end = OutlookCalendarService::parseGraphDateTime(*endText, false);
    const QString title = ApiJson::text(event, "subject").value_or(QString());
    if (linkedTask == linked.end())
        return taskFromEvent(*eventId, QString(), title, start, end);
    const Task& task = linkedTask->second;
    const std::optional<DateTime> modified = modifiedAt(event);
    // An event no newer than the last sync is skipped, which keeps a push from coming back as a
    // remote change: synced at 10:00:05 and modified at 10:00:05 gives none, modified at 10:00:06
    // is taken. If either time is missing, the event is applied.
    if (modified && task.externalSyncedAt && !(*modified > *task.externalSyncedAt))
        return std::nullopt;
    return takingEvent(task, QString(), *eventId, title, start, end);
}
