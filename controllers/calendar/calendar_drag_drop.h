#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QString>

#include <optional>

// The arithmetic of moving, dropping and resizing tasks on the time grid, apart from its widgets.
// One pixel is one minute. Moves and resizes step by 5 minutes; a drop from elsewhere lands on the
// 15-minute slot under the drag image's top edge.
namespace CalendarDragDrop {

inline constexpr int kMoveStep = 5;
inline constexpr int kLatestMoveMinute = 1435; // 23:55
inline constexpr int kMinLengthMinutes = 15;
inline constexpr int kMaxResizeMinutes = 1440;
inline constexpr double kPillOffset = 22; // the time label stands this far above the block
inline constexpr double kGripWidth = 36;
inline constexpr double kGripHeight = 6;
inline constexpr double kGripBandHeight = 14;
inline constexpr double kGripBandBelow = 5; // the band ends this far below the block's bottom edge

// Whole minutes from a vertical distance: the nearest multiple of 5, halves away from zero
// (2.4 px gives 0, 2.5 px gives 5, -2.5 px gives -5).
int snapMinutes(double dy);

// Where a block of the grid lands: its time of day moved by `deltaMinutes`, on the day of the column
// it was dropped on, never later than 23:55 nor before midnight of that day. The time of day is kept
// as the clock shows it, so a block dragged sideways keeps its time even across a clock change.
DateTime movedStart(const DateTime& dropDay, const DateTime& start, int deltaMinutes);
// The task as the grid shows it after that move: the same length, to the microsecond.
Task movedTask(const Task& task, const DateTime& dropDay, int deltaMinutes);

// The unsnapped time of a drop at `localY` px of the column of `day`: the column's top is its local
// midnight and y counts elapsed minutes, rounded to a whole minute (the bottom edge is the next day's
// midnight).
DateTime dropTime(const DateTime& day, double localY);
// The scheduled copy a drop makes: from the 15-minute slot of `dropTime` for the task's estimate,
// else 30 minutes.
Task droppedCopy(const Task& task, const QString& newId, const DateTime& dropTime, const DateTime& now);

// How far a resize moves the end: snapped to 5 minutes, keeping at least 15 minutes of length and
// moving at most a day later.
int resizeDeltaMinutes(const Task& task, double dy);
// The new end of a resize, or none when it does not change the end.
std::optional<DateTime> resizedEnd(const Task& task, int deltaMinutes);

// The drag and resize label: start and end moved by `deltaMinutes`, "9:05 AM – 10:05 AM".
QString pillText(const DateTime& start, const DateTime& end, int deltaMinutes);

} // namespace CalendarDragDrop
