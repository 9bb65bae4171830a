#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/single_flight.h"
#include "platform/prefs/preferences_store.h"
#include "services/integrations/task_sync_integration.h"
#include "services/repository/app_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// What the two-way sync of the three calendars shares. A scheduled task becomes one event: its
// calendar updates the event of a task linked to it, and creates one for a task that no service
// links yet while the calendar has a two-way target. A task back in the backlog loses its event and
// its link. A push never fails its caller: whatever goes wrong, the task is handed on as it came,
// and the next push of the task tries again. Pulls apply the calendar's changes to the linked tasks
// and turn unknown timed events into scheduled tasks.
//
// Instances live in shared_ptr: an operation keeps its service alive until it ends.
class CalendarSyncService : public TaskSyncIntegration,
                            public std::enable_shared_from_this<CalendarSyncService> {
  public:
    using CurrentUserId = std::function<std::optional<QString>()>;

    QString providerId() const override { return m_providerId; }
    QCoro::Task<Task> pushScheduledTask(Task task) override;
    QCoro::Task<Task> pushUnscheduledTask(Task task) override;
    // Deletes the linked task's event, whatever the two-way target; the outcome is not used, and a
    // failure the calendar's client does not absorb reaches the caller (the task is then kept).
    QCoro::Task<void> pushDeletedTask(Task task) override;
    // One pull at a time (the timer, the calendar screen and a target choice each ask for one): a pull
    // asked for while one runs awaits that one, so that no new event is taken in twice. Only for the
    // signed-in user's tasks: with nobody signed in it does nothing.
    QCoro::Task<void> pullRemoteChanges() final;
    bool hasPullTarget() const final { return m_currentUserId && m_currentUserId() && pullsFromCalendar(); }

    // Linked here: this provider and an event id.
    virtual bool isLinked(const Task& task) const;

  protected:
    CalendarSyncService(QString providerId, std::shared_ptr<AppRepository> repository,
                        std::shared_ptr<Clock> clock, CurrentUserId currentUserId);

    // One pull of the calendar's changes.
    virtual QCoro::Task<void> pullChanges() = 0;
    // Whether a pull has a calendar to read now (its two-way sync on).
    virtual bool pullsFromCalendar() const = 0;
    // Where a new event of `task` goes (read afresh at every push); none: nothing is created.
    virtual std::optional<QString> pushTarget(const Task& task) const = 0;
    // Whether the linked task's event took its title and times.
    virtual QCoro::Task<bool> updateEvent(Task task) = 0;
    // The new event's id, or none.
    virtual QCoro::Task<std::optional<QString>> createEvent(QString target, Task task) = 0;
    // Whether the linked task's event is gone.
    virtual QCoro::Task<bool> deleteEvent(Task task) = 0;

    // The task linked to an event (of `target`) as of now; every other field kept.
    virtual Task withLink(Task task, const QString& target, const QString& eventId) const;
    // The task without its link; every other field kept.
    virtual Task withoutLink(Task task) const;

    // A new scheduled task for an event nobody planned here, linked to it.
    Task taskFromEvent(const QString& eventId, const QString& target, QString title, DateTime start,
                       DateTime end) const;
    // The linked task as the event has it now: its title and times, scheduled (a completed task
    // keeps its completion time), linked anew.
    Task takingEvent(Task task, const QString& target, const QString& eventId, QString title, DateTime start,
                     DateTime end) const;
    QCoro::Task<Task> persist(Task task) const;
    // The tasks a pull may read and change: the signed-in user's (and nobody's); none while nobody is
    // signed in.
    QCoro::Task<std::optional<std::vector<Task>>> ownTasks() const;

    const std::shared_ptr<AppRepository>& repository() const { return m_repository; }
    DateTime now() const { return m_clock->now(); }

  private:
    QString m_providerId;
    std::shared_ptr<AppRepository> m_repository;
    std::shared_ptr<Clock> m_clock;
    CurrentUserId m_currentUserId;
    SingleFlight<void> m_pull;
};

// A calendar whose two-way sync is switched on by a boolean preference (absent: off); its new events
// go to the account's default calendar.
class SwitchedCalendarSync : public CalendarSyncService {
  public:
    bool dualSyncEnabled() const;

  protected:
    SwitchedCalendarSync(QString providerId, QString switchKey, std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<AppRepository> repository, std::shared_ptr<Clock> clock,
                         CurrentUserId currentUserId);

    // The default calendar while switched on.
    std::optional<QString> pushTarget(const Task& task) const override;
    bool pullsFromCalendar() const override { return dualSyncEnabled(); }
    const std::shared_ptr<PreferencesStore>& preferences() const { return m_preferences; }

  private:
    QString m_switchKey;
    std::shared_ptr<PreferencesStore> m_preferences;
};
