#pragma once

#include "services/integrations/google_calendar_multi_account_service.h"
#include "services/integrations/sync/calendar_sync.h"

// Two-way sync of planned tasks with the primary calendar of the Google account chosen for it. A
// linked task remembers the account whose calendar holds its event, so it stays in step with that
// event after another account has been chosen. The pull reads the chosen account's changes since
// its stored sync token (the last 30 days on the first pull, or after Google refused the token).
class GoogleCalendarSyncService final : public CalendarSyncService {
  public:
    static inline const QString kProviderId = QStringLiteral("google_calendar");
    static constexpr qint64 kFirstPullSeconds = 30 * 86400;

    GoogleCalendarSyncService(std::shared_ptr<GoogleCalendarMultiAccountService> calendar,
                              std::shared_ptr<GoogleAccountStore> accounts,
                              std::shared_ptr<AppRepository> repository, std::shared_ptr<Clock> clock,
                              CurrentUserId currentUserId);

    // Linked also needs the account.
    bool isLinked(const Task& task) const override;

  private:
    QCoro::Task<void> pullChanges() override;
    bool pullsFromCalendar() const override { return m_accounts->primaryDualSyncAccountId().has_value(); }
    std::optional<QString> pushTarget(const Task& task) const override;
    QCoro::Task<bool> updateEvent(Task task) override;
    QCoro::Task<std::optional<QString>> createEvent(QString accountId, Task task) override;
    QCoro::Task<bool> deleteEvent(Task task) override;
    Task withLink(Task task, const QString& accountId, const QString& eventId) const override;
    Task withoutLink(Task task) const override;

    QCoro::Task<void> pullForAccount(QString accountId, bool retry, std::optional<QString> syncToken);
    // The task to store for one changed event of the account, or none when nothing changes.
    // `linked`: the tasks linked here by event id; `byId`: every task by id.
    std::optional<Task> applyRemoteEvent(const QString& accountId, const nlohmann::ordered_json& event,
                                         const std::map<QString, Task>& linked,
                                         const std::map<QString, Task>& byId) const;

    std::shared_ptr<GoogleCalendarMultiAccountService> m_calendar;
    std::shared_ptr<GoogleAccountStore> m_accounts;
};
