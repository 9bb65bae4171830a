#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// The one snapshot the tray menu and title are built from.
struct TrayMenuData {
    bool isTracking = false;
    std::vector<Task> tasks{}; // today's tasks, any status
    DateTime now{};            // local
    qint64 trackedSeconds = 0;
    double focusPercent = 0; // 0 to 100

    // Tasks with an id that are not completed, by scheduled start; a task without a start sorts as if it
    // started now.
    std::vector<Task> openTasks() const;
    // The first open task with both times for which start <= now < end.
    std::optional<Task> currentTask() const;
    // The first open task that starts after now.
    std::optional<Task> nextTask() const;
};
