#pragma once

#include "services/integrations/outlook_calendar_service.h"
#include "services/integrations/sync/calendar_sync.h"

#include <map>

// Two-way sync of planned tasks with the connected Outlook calendar, while the preference
// "outlook_dual_sync_enabled" is true: new tasks become events of the account's default calendar,
// and the pull reads the calendar's changes through Graph's delta link (the first pull covers the
// last 30 days and the next 365).
class OutlookCalendarSyncService final : public SwitchedCalendarSync {
  public:
    static inline const QString kProviderId = QStringLiteral("outlook_calendar");
    static inline const QString kEnabledKey = QStringLiteral("outlook_dual_sync_enabled");
    static inline const QString kDeltaLinkKey = QStringLiteral("outlook_calendar_delta_link");
    static constexpr qint64 kPastSeconds = 30 * 86400;
    static constexpr qint64 kAheadSeconds = 365 * 86400;

    OutlookCalendarSyncService(std::shared_ptr<OutlookCalendarService> calendar,
                               std::shared_ptr<PreferencesStore> preferences,
                               std::shared_ptr<AppRepository> repository, std::shared_ptr<Clock> clock,
                               CurrentUserId currentUserId);

    QCoro::Task<void> pullRemoteChanges() override;

  private:
    QCoro::Task<bool> updateEvent(Task task) override;
    QCoro::Task<std::optional<QString>> createEvent(QString target, Task task) override;
    QCoro::Task<bool> deleteEvent(Task task) override;

    // The task to store for one changed event, or none. `linked`: the tasks linked here by event id.
    std::optional<Task> applyRemoteEvent(const nlohmann::ordered_json& event,
                                         const std::map<QString, Task>& linked) const;

    std::shared_ptr<OutlookCalendarService> m_calendar;
};
