#pragma once

#include "models/date_time.h"
#include "models/task_status.h"

#include <QString>

#include <any>
#include <optional>

// What the agent tools read of a task. The backend builds it from its own record and
// keeps that record in `record`, so a change operation gets back exactly what it handed out.
struct McpTask {
    QString id;
    QString title;
    std::optional<QString> notes;
    QString status; // stored text: the name of a TaskStatus
    std::optional<DateTime> scheduledStart;
    std::optional<DateTime> scheduledEnd;
    std::optional<int> estimatedDurationMinutes;
    std::optional<DateTime> completedAt;
    std::optional<QString> categoryName; // the category's display name
    std::optional<QString> sourceTaskId;
    std::optional<QString> externalProvider;
    std::any record;

    // A status text that names no status reads as backlog, as it does for a stored Task.
    TaskStatus statusEnum() const { return TaskStatus::fromName(status); }
    bool hasTimeBlock() const { return scheduledStart.has_value() && scheduledEnd.has_value(); }
};
