#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QString>

#include <vector>

// Where the time grid last put each task it moved, copied or resized, shown until the task list
// confirms it. An entry leaves when the list holds its task with the same start and end, or when its
// write is over and the list no longer holds the task at all (deleted elsewhere, or the write failed),
// so a task that is gone never stays on the grid.
class TaskOverrides {
  public:
    // Records (or replaces) the shown form of `task`; its write is under way.
    void record(const Task& task);
    // The write of `id` has ended; a failed write drops the entry at once.
    void settle(const QString& id, bool succeeded);
    // A task list delivered since the last call: confirmed entries leave, and so do entries of finished
    // writes whose task is missing. Answers whether anything changed.
    bool reconcile(const std::vector<Task>& tasks);

    // The tasks of the column of `day` (a local midnight): the list's tasks starting that day, each
    // in its shown form, then the entries not in the list that start that day, in recording order.
    std::vector<Task> columnTasks(const std::vector<Task>& tasks, const DateTime& day) const;

    bool empty() const { return m_entries.empty(); }
    bool contains(const QString& id) const;

  private:
    struct Entry {
        Task task;
        bool writing = true;
    };
    const Entry* find(const QString& id) const;

    std::vector<Entry> m_entries;
};
