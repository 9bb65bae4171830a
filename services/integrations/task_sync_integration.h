#pragma once

#include "models/task.h"

#include <QCoroTask>
#include <QString>

// Two-way synchronisation of the user's planned tasks with one outside service.
//
// A task is linked to a service when its `externalProvider` equals the service's
// `providerId()` and its `externalEventId` is set. A service links a task only when no
// service links it yet, so of several services called in turn the first one that links a
// task keeps it. A failed request to the service is absorbed inside it: the push answers
// the task unchanged (or completes without effect).
class TaskSyncIntegration {
  public:
    virtual ~TaskSyncIntegration() = default;

    // "google_calendar", "outlook_calendar", "apple_calendar", "todoist", "trello", "github",
    // "asana", "jira", "linear", "monday" or "notion".
    virtual QString providerId() const = 0;

    // For a task with both times: updates the remote item of a task linked here, or creates
    // one for a task that no service links while a two-way target is configured. Answers the
    // task as stored afterwards, or unchanged when this service does not handle it.
    virtual QCoro::Task<Task> pushScheduledTask(Task task) = 0;
    // A linked task went back to the backlog; answers the task as stored afterwards or unchanged.
    virtual QCoro::Task<Task> pushUnscheduledTask(Task task) = 0;
    // Removes, closes or archives the remote item of a linked task that is being deleted.
    virtual QCoro::Task<void> pushDeletedTask(Task task) = 0;
    // Applies remote changes to the linked local tasks. May fail; the caller catches and logs.
    virtual QCoro::Task<void> pullRemoteChanges() = 0;
    // Whether a pull now has a service's side to read: someone signed in, and the service connected
    // with a two-way target. Without one a pull does nothing, and a periodic one need not be run.
    virtual bool hasPullTarget() const { return true; }
};
