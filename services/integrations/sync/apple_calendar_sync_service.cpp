/*
 * Carries task changes to the system calendar and calendar changes back to tasks. A pull lists the
 * events of the time window, indexes them by id and loads the user's tasks. Linked tasks are
 * brought up to date first; events without a linked task then become new tasks. Both halves work
 * from the same listing and the same set of linked ids, and they write only through persist.
 */
#include "services/integrations/sync/apple_calendar_sync_service.h"

#include "services/integrations/sync/tracker_sync.h"

#include <map>
#include <set>

namespace {

QCborValue entry(const QCborMap& event, const char* key) {
    return event.value(QLatin1String(key));
}

// A missing or non-boolean flag counts as a timed event.
bool isAllDay(const QCborMap& event) {
    return entry(event, "isAllDay").isTrue();
}

// The event's id as text (the host may send a number); none when absent.
std::optional<QString> idOf(const QCborMap& event) {
    const QCborValue id = entry(event, "id");
    if (id.isString())
        return id.toString();
    // Ids are compared as text with the task's externalEventId, so the number 42 becomes "42".
    if (id.isInteger())
        return QString::number(id.toInteger());
    return std::nullopt;
}

// None when the key is absent or holds anything but an integer, such as a decimal number or text.
std::optional<DateTime> timeAt(const QCborMap& event, const char* key) {
    const QCborValue value = entry(event, key);
    if (!value.isInteger())
        return std::nullopt;
    return AppleCalendarService::fromChannelTime(value.toInteger());
}

} // namespace

AppleCalendarSyncService::AppleCalendarSyncService(std::shared_ptr<AppleCalendarService> calendar,
                                                   std::shared_ptr<PreferencesStore> preferences,
                                                   std::shared_ptr<AppRepository> repository,
                                                   std::shared_ptr<Clock> clock, CurrentUserId currentUserId)
    : SwitchedCalendarSync(kProviderId, kEnabledKey, std::move(preferences), std::move(repository),
                           std::move(clock), std::move(currentUserId)),
      m_calendar(std::move(calendar)) {}

// The task must have an event id, a start and an end: the optionals are dereferenced without a
// check.
QCoro::Task<bool> AppleCalendarSyncService::updateEvent(Task task) {
    return m_calendar->updateEvent(*task.externalEventId, *task.scheduledStart, *task.scheduledEnd,
                                   task.title);
}

// Needs both times set. The target argument is ignored, since new events go to the default
// calendar.
QCoro::Task<std::optional<QString>> AppleCalendarSyncService::createEvent(QString, Task task) {
    return m_calendar->createEvent(*task.scheduledStart, *task.scheduledEnd, task.title);
}

QCoro::Task<bool> AppleCalendarSyncService::deleteEvent(Task task) {
    return m_calendar->deleteEvent(*task.externalEventId);
}

QCoro::Task<void> AppleCalendarSyncService::pullChanges() {
    const auto self = shared_from_this();
    if (!dualSyncEnabled())
        co_return;
    const std::shared_ptr<AppleCalendarService> calendar = m_calendar;
    const std::optional<QString> calendarId = co_await calendar->defaultCalendarId();
    if (!calendarId)
        co_return;
    // One reading of the clock serves both bounds: 2,592,000 seconds back and 31,536,000 ahead.
    const DateTime at = now();
    const std::optional<std::vector<QCborMap>> events = co_await calendar->fetchEventsRaw(
        *calendarId, at.addSeconds(-kPastSeconds), at.addSeconds(kAheadSeconds));
    // No listing is not the same as an empty one. An empty list sends each linked task to the
    // backlog, so a failed fetch must end the pull here.
    if (!events)
        co_return;
    std::map<QString, QCborMap> byId;
    // Events without a usable id are left out, and of two events with the same id the first is
    // kept.
    for (const QCborMap& event : *events)
        if (const std::optional<QString> id = idOf(event))
            byId.emplace(*id, event);

    const std::optional<std::vector<Task>> tasks = co_await ownTasks();
    if (!tasks)
        co_return;
    // Taken before any task changes: an event whose task is unlinked now becomes a task next time.
    std::set<QString> linkedIds;
    std::vector<Task> linked;
    for (const Task& task : *tasks)
        if (isLinked(task)) {
            // Relies on isLinked being true only for tasks that have an event id.
            linkedIds.insert(*task.externalEventId);
            linked.push_back(task);
        }
    for (const Task& task : linked) {
        const auto event = byId.find(*task.externalEventId);
        // An event can be absent because it was deleted or because it lies outside the window;
        // either way the task loses its link and its place in the plan. A listed event that brings
        // nothing new gives none, and the task is not written.
        std::optional<Task> changed = event == byId.end()
                                          ? std::optional<Task>(withoutLink(TaskRebuild::toBacklog(task)))
                                          : applyRemoteEvent(task, event->second);
        if (changed)
            co_await persist(std::move(*changed));
    }
    for (const QCborMap& event : *events) {
        const std::optional<QString> id = idOf(event);
        if (!id || linkedIds.count(*id))
            continue;
        if (std::optional<Task> created = taskFromUnlinkedEvent(event)) {
            linkedIds.insert(*id); // an event listed twice makes one task
            co_await persist(std::move(*created));
        }
    }
}

std::optional<Task> AppleCalendarSyncService::applyRemoteEvent(const Task& task,
                                                               const QCborMap& event) const {
    // An all-day event has no hours to plan by. The linked task keeps its times and its link,
    // because the event is still listed.
    if (isAllDay(event))
        return std::nullopt;
    // Only a change strictly later than the last sync is taken: with a sync at 1000 ms, an event
    // modified at 1000 is skipped and one at 1001 is applied. If either time is unknown, the event
    // is applied.
    if (const std::optional<DateTime> modified = timeAt(event, "lastModifiedMs"))
        if (task.externalSyncedAt && !(*modified > *task.externalSyncedAt))
            return std::nullopt;
    const std::optional<DateTime> start = timeAt(event, "startMs");
    const std::optional<DateTime> end = timeAt(event, "endMs");
    if (!start || !end)
        return std::nullopt;
    // Without a text title the task keeps its own.
    const QCborValue title = entry(event, "title");
    return takingEvent(task, QString(), *task.externalEventId,
                       title.isString() ? title.toString() : task.title, *start, *end);
}

std::optional<Task> AppleCalendarSyncService::taskFromUnlinkedEvent(const QCborMap& event) const {
    if (isAllDay(event))
        return std::nullopt;
    const std::optional<QString> id = idOf(event);
    const std::optional<DateTime> start = timeAt(event, "startMs");
    const std::optional<DateTime> end = timeAt(event, "endMs");
    // An event lacking its id or either time cannot be linked or planned, so it makes no task.
    if (!id || !start || !end)
        return std::nullopt;
    // There is no earlier title to fall back on here, so a missing one becomes empty.
    const QCborValue title = entry(event, "title");
    return taskFromEvent(*id, QString(), title.isString() ? title.toString() : QString(), *start, *end);
}
