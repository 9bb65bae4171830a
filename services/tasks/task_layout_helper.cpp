/*
 * Places timed tasks in one sweep over them in order of start. `layout` collects a cluster until a
 * task starts at or after the latest end seen so far. `flushCluster` then gives each task the
 * first free column and writes the slots once the cluster's column count is known.
 */
#include "services/tasks/task_layout_helper.h"

#include <algorithm>

std::vector<TaskColumnSlot> TaskLayoutHelper::layout(const std::vector<Task>& tasks) {
    // Pointers into `tasks`, valid for the whole call; a task lacking either time gets no slot.
    std::vector<const Task*> timed;
    for (const Task& task : tasks)
        if (task.scheduledStart && task.scheduledEnd)
            timed.push_back(&task);
    std::stable_sort(timed.begin(), timed.end(), [](const Task* a, const Task* b) {
        if (*a->scheduledStart != *b->scheduledStart)
            return *a->scheduledStart < *b->scheduledStart;
        return *a->scheduledEnd < *b->scheduledEnd;
    });

    std::vector<TaskColumnSlot> placed;
    std::vector<const Task*> cluster;
    DateTime clusterEnd;
    for (const Task* task : timed) {
        if (cluster.empty()) {
            cluster.push_back(task);
            clusterEnd = *task->scheduledEnd;
        } else if (*task->scheduledStart >= clusterEnd) {
            flushCluster(cluster, placed);
            cluster.push_back(task);
            clusterEnd = *task->scheduledEnd;
        } else {
            cluster.push_back(task);
            // The maximum matters: after 9:00–12:00 and 10:00–11:00 the end stays 12:00, so a task
            // starting at 11:30 still joins.
            clusterEnd = std::max(clusterEnd, *task->scheduledEnd);
        }
    }
    // No later task triggers the flush of the last cluster.
    flushCluster(cluster, placed);
    return placed;
}

void TaskLayoutHelper::flushCluster(std::vector<const Task*>& cluster, std::vector<TaskColumnSlot>& placed) {
    if (cluster.empty())
        return;
    std::vector<DateTime> columnEnds;
    std::vector<int> columns;
    // For 9:00–12:00, 10:00–11:00 and 11:00–12:00 the columns are 0, 1 and 1, and all three slots
    // get a count of 2.
    for (const Task* task : cluster) {
        // A column is free again exactly at its end.
        const auto free = std::find_if(columnEnds.begin(), columnEnds.end(),
                                       [&](const DateTime& end) { return !(end > *task->scheduledStart); });
        if (free != columnEnds.end()) {
            *free = *task->scheduledEnd;
            columns.push_back(int(free - columnEnds.begin()));
        } else {
            columnEnds.push_back(*task->scheduledEnd);
            columns.push_back(int(columnEnds.size()) - 1);
        }
    }
    const int columnCount = int(columnEnds.size());
    for (size_t i = 0; i < cluster.size(); ++i)
        placed.push_back(TaskColumnSlot{*cluster[i], columns[i], columnCount});
    cluster.clear();
}
