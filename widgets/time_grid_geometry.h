#pragma once

#include "models/date_time.h"
#include "models/task.h"
#include "services/integrations/external_calendar_event.h"
#include "services/tasks/task_column_slot.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// The geometry of the calendar's time grid, apart from its widgets. One pixel stands for one minute:
// a day column is 1440 px high; x counts from the column's left edge.
namespace TimeGridGeometry {

inline constexpr double kHourHeight = 60;
inline constexpr double kDayHeight = 1440;
inline constexpr double kHourLabelWidth = 56;
inline constexpr double kMinBlockHeight = 4;
inline constexpr double kTimeLineMinHeight = 22;
inline constexpr double kTrackedLineMinHeight = 34;
inline constexpr double kResizeHandleHeight = 8;

// Minutes from the local midnight of `day`'s date to `time`, clamped to 0..1440.
double yOf(const DateTime& day, const DateTime& time);
// The time at `y` px of the column of `day`, clamped to the day.
DateTime timeAt(const DateTime& day, double y);
// `minutes` floored to a multiple of `step` (a drop snaps to 15, a move to 5).
int snapMinutes(double minutes, int step);

// "12 AM", "1 AM" … "Noon", "1 PM" … "11 PM".
QString hourLabel(int hour);

// The block of a task in a column `width` wide: sub-columns start 2 px from the left with 2 px between
// them; when the column has events, the tasks keep 55 % of the usable width (width − 6) less 2 px.
// `shownEnd` is the end to draw (a resize in progress moves it). Empty for a task without both times.
QRectF taskBlock(const DateTime& day, const TaskColumnSlot& slot, double width, bool hasEvents,
                 std::optional<DateTime> shownEnd = std::nullopt);
// An event stands right of the tasks' area, 4 px from the right edge.
QRectF eventBlock(const DateTime& day, const ExternalCalendarEvent& event, double width);
// The top of the now marker: 4 px above the current minute, so its 8 px dot centres on it.
double nowMarkerTop(const DateTime& day, const DateTime& now);

// Which lines a block of `height` px shows beside its title.
bool showsTimeRange(double height);
bool showsTracked(double height, qint64 trackedSeconds);

// The task under `point` in a column: the last block drawn there wins. Events are not tappable.
struct PlacedBlock {
    QString taskId;
    QRectF rect;
};
std::optional<QString> taskAt(const std::vector<PlacedBlock>& blocks, const QPointF& point);
// Whether `point` is on the resize handle along the bottom of `rect`.
bool onResizeHandle(const QRectF& rect, const QPointF& point);

// An opaque colour from "#rrggbb" or "rrggbb"; none for anything else.
std::optional<QColor> parseHexColor(const std::optional<QString>& text);

// The scroll offset that centres `now`, within 0..maxOffset.
double scrollToNow(const DateTime& now, double viewportHeight, double maxOffset);

} // namespace TimeGridGeometry
