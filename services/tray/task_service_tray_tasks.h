#pragma once

#include "services/tasks/task_service.h"
#include "services/tray/tray_task_operations.h"

#include <functional>
#include <memory>

// The tray's task operations on the task service of the moment, read at every call (it is rebuilt
// after an account reset): the signed-in account's tasks only, as the service keeps them.
class TaskServiceTrayTasks final : public TrayTaskOperations {
  public:
    using ServiceGetter = std::function<std::shared_ptr<TaskService>()>;

    explicit TaskServiceTrayTasks(ServiceGetter service) : m_service(std::move(service)) {}

    QCoro::Task<std::vector<Task>> getTasksInRange(DateTime start, DateTime end) override;
    QCoro::Task<void> completeTask(Task task) override;

  private:
    ServiceGetter m_service;
};
