#pragma once

#include "services/mcp/mcp_task.h"

#include <QCoroTask>

#include <vector>

// The task operations the agent tools need. The app adapts its task service to this; every
// read is local-only and every change stores the task and returns it as stored.
class McpTaskBackend {
  public:
    virtual ~McpTaskBackend() = default;

    // Whether a user is signed in: the tasks are that user's, and without one there are none.
    virtual bool isSignedIn() const = 0;

    // The first task with that id, or none.
    virtual QCoro::Task<std::optional<McpTask>> getTaskById(QString id) = 0;
    // Tasks with both times that overlap [start, end) strictly, any status, in store order.
    virtual QCoro::Task<std::vector<McpTask>> getTasksInRange(DateTime start, DateTime end) = 0;
    // Tasks whose status reads as backlog, in store order.
    virtual QCoro::Task<std::vector<McpTask>> getBacklog() = 0;

    // A new backlog task; the title is stored as given.
    virtual QCoro::Task<McpTask> createTask(QString title, std::optional<QString> notes,
                                            std::optional<int> estimatedDurationMinutes) = 0;
    // Status scheduled with the given times, everything else kept; passed through the sync integrations.
    virtual QCoro::Task<McpTask> scheduleTask(McpTask task, DateTime start, DateTime end) = 0;
    // A new scheduled copy with the given id whose source is `task`; the source stays as it is.
    virtual QCoro::Task<McpTask> scheduleTaskCopy(McpTask task, DateTime start, DateTime end, QString id) = 0;
    // Status completed, completion time now, everything else kept.
    virtual QCoro::Task<McpTask> completeTask(McpTask task) = 0;
    // Status scheduled, completion time cleared, times kept.
    virtual QCoro::Task<McpTask> reopenTask(McpTask task) = 0;
    // Status backlog, completion time cleared, everything else kept; no sync integration is told.
    virtual QCoro::Task<McpTask> reopenToBacklog(McpTask task) = 0;
    // Status backlog, both times cleared; passed through the sync integrations.
    virtual QCoro::Task<McpTask> unscheduleTask(McpTask task) = 0;
    // Tells the sync integrations, then deletes the task.
    virtual QCoro::Task<void> deleteTask(McpTask task) = 0;
};
