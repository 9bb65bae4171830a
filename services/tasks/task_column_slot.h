#pragma once

#include "models/task.h"

// Where a timed task stands in its day column: column `column` (0-based) of the `columnCount`
// columns that its cluster of overlapping tasks uses.
struct TaskColumnSlot {
    Task task;
    int column = 0;
    int columnCount = 1;
};
