#pragma once

#include "models/task.h"
#include "services/tasks/task_column_slot.h"

#include <vector>

// Side-by-side placement of timed tasks in a day column: tasks that overlap, directly or
// through a chain of overlaps, form a cluster; each gets a column and all share the cluster's
// column count.
class TaskLayoutHelper {
  public:
    // One slot per task with both times, by cluster and inside a cluster by start, then end.
    // A task that starts exactly when a cluster ends starts a new cluster.
    static std::vector<TaskColumnSlot> layout(const std::vector<Task>& tasks);

  private:
    // Assigns the columns of the collected cluster, appends their slots and empties it.
    static void flushCluster(std::vector<const Task*>& cluster, std::vector<TaskColumnSlot>& placed);
};
