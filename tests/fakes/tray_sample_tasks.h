#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <optional>

// A time on the day the tray tests play on (Monday, 2 March 2026, local).
inline DateTime trayTestDay(int hour, int minute = 0) {
    return DateTime::local(2026, 3, 2, hour, minute);
}

// A task as the tray sees it: an id, a title, its times and its status.
inline Task trayTask(std::optional<QString> id, QString title, std::optional<DateTime> start = std::nullopt,
                     std::optional<DateTime> end = std::nullopt,
                     QString status = QStringLiteral("scheduled")) {
    return Task({.id = std::move(id),
                 .title = std::move(title),
                 .status = std::move(status),
                 .scheduledStart = start,
                 .scheduledEnd = end});
}
