#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QCoroTask>

#include <vector>

// What the tray needs of the task service, named as the service's own operations.
class TrayTaskOperations {
  public:
    virtual ~TrayTaskOperations() = default;
    // Tasks with both times that overlap [start, end), any status.
    virtual QCoro::Task<std::vector<Task>> getTasksInRange(DateTime start, DateTime end) = 0;
    // Marks the task completed and stores it.
    virtual QCoro::Task<void> completeTask(Task task) = 0;
};
