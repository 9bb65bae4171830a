#pragma once

#include "models/task.h"
#include "services/mcp/mcp_task_backend.h"
#include "services/tasks/task_service.h"

#include <memory>

// The task service as the agent tools see it: each operation is the task service's operation of
// the same name, and every task handed out carries its Task record, so a change works on exactly
// what was read.
class TaskServiceMcpBackend final : public McpTaskBackend {
  public:
    explicit TaskServiceMcpBackend(std::shared_ptr<TaskService> service);

    // The agent's view of a task; the task itself is kept in `record`.
    static McpTask fromTask(Task task);
    // The Task a view was made from; throws std::invalid_argument for a view made elsewhere.
    static Task recordOf(const McpTask& task);

    bool isSignedIn() const override;
    QCoro::Task<std::optional<McpTask>> getTaskById(QString id) override;
    QCoro::Task<std::vector<McpTask>> getTasksInRange(DateTime start, DateTime end) override;
    QCoro::Task<std::vector<McpTask>> getBacklog() override;
    QCoro::Task<McpTask> createTask(QString title, std::optional<QString> notes,
                                    std::optional<int> estimatedDurationMinutes) override;
    QCoro::Task<McpTask> scheduleTask(McpTask task, DateTime start, DateTime end) override;
    QCoro::Task<McpTask> scheduleTaskCopy(McpTask task, DateTime start, DateTime end, QString id) override;
    QCoro::Task<McpTask> completeTask(McpTask task) override;
    QCoro::Task<McpTask> reopenTask(McpTask task) override;
    QCoro::Task<McpTask> reopenToBacklog(McpTask task) override;
    QCoro::Task<McpTask> unscheduleTask(McpTask task) override;
    QCoro::Task<void> deleteTask(McpTask task) override;

  private:
    using Change = QCoro::Task<Task> (TaskService::*)(Task);
    // One change of the record behind `task`; the task service is held for the whole wait.
    static QCoro::Task<McpTask> applied(std::shared_ptr<TaskService> service, Change change, McpTask task);

    std::shared_ptr<TaskService> m_service;
};
