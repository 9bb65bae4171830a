/*
 * Converts pixel distances and drop positions on the time grid into new task times, without
 * keeping state or storing anything. Resizing snaps its distance here, while the move functions
 * apply the minutes they are given as they are. Changed tasks are built by TaskService and
 * returned as new values.
 */
#include "controllers/calendar/calendar_drag_drop.h"

#include "services/tasks/task_service.h"
#include "utils/us_date_format.h"

#include <algorithm>
#include <cmath>

namespace CalendarDragDrop {

int snapMinutes(double dy) {
    return int(std::round(dy / kMoveStep)) * kMoveStep;
}

DateTime movedStart(const DateTime& dropDay, const DateTime& start, int deltaMinutes) {
    const DateTime local = start.toLocal();
    // Clamping the minute of the day keeps the block on the dropped day: 23:30 moved by 60 is
    // 1470, cut to 1435, so 23:55.
    const int minute = std::clamp(local.hour() * 60 + local.minute() + deltaMinutes, 0, kLatestMoveMinute);
    const DateTime day = dropDay.toLocal();
    return DateTime::local(day.year(), day.month(), day.day(), minute / 60, minute % 60);
}

Task movedTask(const Task& task, const DateTime& dropDay, int deltaMinutes) {
    if (!task.scheduledStart || !task.scheduledEnd)
        return task;
    const DateTime start = movedStart(dropDay, *task.scheduledStart, deltaMinutes);
    // The end follows from the elapsed length, so a start held back by the clamp keeps the full
    // length and the end may pass midnight.
    const DateTime end = start.addMicroseconds(task.scheduledStart->microsecondsTo(*task.scheduledEnd));
    return TaskService::withSchedule(task, start, end);
}

DateTime dropTime(const DateTime& day, double localY) {
    return day.localMidnight().addMinutes(std::int64_t(std::round(localY)));
}

Task droppedCopy(const Task& task, const QString& newId, const DateTime& dropTime, const DateTime& now) {
    const DateTime start = TaskService::snapToGrid(dropTime);
    // The length comes from the estimate, even when the task already has scheduled times.
    const DateTime end = start.addMinutes(task.estimatedDurationMinutes.value_or(30));
    return TaskService::withScheduledCopy(task, start, end, newId, now);
}

int resizeDeltaMinutes(const Task& task, double dy) {
    if (!task.scheduledStart || !task.scheduledEnd)
        return 0;
    const int length = int(task.scheduledStart->secondsTo(*task.scheduledEnd) / 60);
    // The lower bound depends on the current length: a 60-minute task dragged up 58 px snaps to
    // -60 but stops at -45, leaving 15 minutes.
    return std::clamp(snapMinutes(dy), kMinLengthMinutes - length, kMaxResizeMinutes);
}

std::optional<DateTime> resizedEnd(const Task& task, int deltaMinutes) {
    if (!task.scheduledEnd || deltaMinutes == 0)
        return std::nullopt;
    return task.scheduledEnd->addMinutes(deltaMinutes);
}

QString pillText(const DateTime& start, const DateTime& end, int deltaMinutes) {
    const QString pattern = QStringLiteral("h:mm AP");
    return formatUsTime(start.addMinutes(deltaMinutes), pattern) + QStringLiteral(" \u2013 ") +
           formatUsTime(end.addMinutes(deltaMinutes), pattern);
}

} // namespace CalendarDragDrop
