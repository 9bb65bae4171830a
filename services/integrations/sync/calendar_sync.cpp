#include "services/integrations/sync/calendar_sync.h"

#include "services/integrations/sync/tracker_sync.h"
#include "utils/uuid.h"

CalendarSyncService::CalendarSyncService(QString providerId, std::shared_ptr<AppRepository> repository,
                                         std::shared_ptr<Clock> clock, CurrentUserId currentUserId)
    : m_providerId(std::move(providerId)), m_repository(std::move(repository)),
      m_clock(clock ? std::move(clock) : SystemClock::shared()), m_currentUserId(std::move(currentUserId)) {}

bool CalendarSyncService::isLinked(const Task& task) const {
    return TrackerSyncFrame::isLinked(task, m_providerId);
}

QCoro::Task<Task> CalendarSyncService::pushScheduledTask(Task task) {
    const auto self = shared_from_this();
    if (!task.scheduledStart || !task.scheduledEnd)
        co_return task;
    if (isLinked(task)) {
        if (!co_await TrackerSyncFrame::absorbFailure(m_providerId, updateEvent(task), false))
            co_return task;
        const QString eventId = *task.externalEventId;
        co_return co_await persist(withLink(task, task.externalAccountId.value_or(QString()), eventId));
    }
    if (task.externalProvider && !task.externalProvider->isEmpty())
        co_return task; // another service keeps it
    const std::optional<QString> target = pushTarget(task);
    if (!target)
        co_return task;
    const std::optional<QString> eventId = co_await TrackerSyncFrame::absorbFailure(
        m_providerId, createEvent(*target, task), std::optional<QString>());
    if (!eventId || eventId->isEmpty())
        co_return task;
    co_return co_await persist(withLink(task, *target, *eventId));
}

QCoro::Task<Task> CalendarSyncService::pushUnscheduledTask(Task task) {
    const auto self = shared_from_this();
    if (!isLinked(task))
        co_return task;
    if (!co_await TrackerSyncFrame::absorbFailure(m_providerId, deleteEvent(task), false))
        co_return task; // still linked: the next schedule updates the same event
    co_return co_await persist(withoutLink(task));
}

QCoro::Task<void> CalendarSyncService::pushDeletedTask(Task task) {
    const auto self = shared_from_this();
    if (isLinked(task))
        co_await deleteEvent(task);
}

QCoro::Task<void> CalendarSyncService::pullRemoteChanges() {
    const auto self = shared_from_this();
    if (!m_currentUserId || !m_currentUserId())
        co_return;
    const std::function<QCoro::Task<void>()> pull = [self] { return self->pullChanges(); };
    co_await m_pull.run(pull);
}

Task CalendarSyncService::withLink(Task task, const QString&, const QString& eventId) const {
    return TaskRebuild::withLink(std::move(task), m_providerId, eventId, now());
}

Task CalendarSyncService::withoutLink(Task task) const {
    return TaskRebuild::unlinked(std::move(task));
}

Task CalendarSyncService::taskFromEvent(const QString& eventId, const QString& target, QString title,
                                        DateTime start, DateTime end) const {
    const DateTime at = now();
    Task task({.id = Uuid::v4(),
               .userId = m_currentUserId ? m_currentUserId() : std::nullopt,
               .title = std::move(title),
               .status = TaskStatus(TaskStatus::scheduled).name(),
               .scheduledStart = start,
               .scheduledEnd = end,
               .createdAt = at,
               .updatedAt = at});
    return withLink(std::move(task), target, eventId);
}

Task CalendarSyncService::takingEvent(Task task, const QString& target, const QString& eventId, QString title,
                                      DateTime start, DateTime end) const {
    Task updated = TaskRebuild::withSchedule(TaskRebuild::withTitle(std::move(task), std::move(title)), start,
                                             end, TaskStatus::scheduled);
    return withLink(std::move(updated), target, eventId);
}

QCoro::Task<std::optional<std::vector<Task>>> CalendarSyncService::ownTasks() const {
    return TrackerSyncFrame::ownTasks(m_repository, m_currentUserId ? m_currentUserId() : std::nullopt);
}

QCoro::Task<Task> CalendarSyncService::persist(Task task) const {
    const std::shared_ptr<AppRepository> repository = m_repository;
    co_return co_await repository->upsert(std::move(task));
}

SwitchedCalendarSync::SwitchedCalendarSync(QString providerId, QString switchKey,
                                           std::shared_ptr<PreferencesStore> preferences,
                                           std::shared_ptr<AppRepository> repository,
                                           std::shared_ptr<Clock> clock, CurrentUserId currentUserId)
    : CalendarSyncService(std::move(providerId), std::move(repository), std::move(clock),
                          std::move(currentUserId)),
      m_switchKey(std::move(switchKey)), m_preferences(std::move(preferences)) {}

bool SwitchedCalendarSync::dualSyncEnabled() const {
    return m_preferences->getBool(m_switchKey).value_or(false);
}

std::optional<QString> SwitchedCalendarSync::pushTarget(const Task&) const {
    if (!dualSyncEnabled())
        return std::nullopt;
    return QStringLiteral("default");
}
