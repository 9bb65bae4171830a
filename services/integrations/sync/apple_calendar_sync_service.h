#pragma once

#include "services/integrations/apple_calendar_service.h"
#include "services/integrations/sync/calendar_sync.h"

#include <QCborMap>

// Two-way sync of planned tasks with the system calendar, while the preference
// "apple_calendar_dual_sync_enabled" is true: new tasks become events of the default calendar, and
// every pull lists that calendar from 30 days back to 365 days ahead. A linked task whose event is
// no longer listed goes back to the backlog.
class AppleCalendarSyncService final : public SwitchedCalendarSync {
  public:
    static inline const QString kProviderId = QStringLiteral("apple_calendar");
    static inline const QString kEnabledKey = QStringLiteral("apple_calendar_dual_sync_enabled");
    static constexpr qint64 kPastSeconds = 30 * 86400;
    static constexpr qint64 kAheadSeconds = 365 * 86400;

    AppleCalendarSyncService(std::shared_ptr<AppleCalendarService> calendar,
                             std::shared_ptr<PreferencesStore> preferences,
                             std::shared_ptr<AppRepository> repository, std::shared_ptr<Clock> clock,
                             CurrentUserId currentUserId);

    QCoro::Task<void> pullRemoteChanges() override;

  private:
    QCoro::Task<bool> updateEvent(Task task) override;
    QCoro::Task<std::optional<QString>> createEvent(QString target, Task task) override;
    QCoro::Task<bool> deleteEvent(Task task) override;

    // The linked task as its event has it now, or none when it stays.
    std::optional<Task> applyRemoteEvent(const Task& task, const QCborMap& event) const;
    // A new task for an event nobody planned here, or none.
    std::optional<Task> taskFromUnlinkedEvent(const QCborMap& event) const;

    std::shared_ptr<AppleCalendarService> m_calendar;
};
