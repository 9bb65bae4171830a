/*
 * Converts between times and positions in a day column, and finds what lies under a point. The
 * functions keep no state. yOf() sets the vertical scale for blocks and the now marker alike. The
 * split between tasks and events is computed in both taskBlock() and eventBlock(), so a change to
 * the 0.55 share or the margins has to be made in both.
 */
#include "widgets/time_grid_geometry.h"

#include "services/metrics/chart_data_helper.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace TimeGridGeometry {

double yOf(const DateTime& day, const DateTime& time) {
    return ChartDataHelper::minutesFromDayStart(day, time);
}

DateTime timeAt(const DateTime& day, double y) {
    const double minutes = std::clamp(y, 0.0, kDayHeight);
    const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
    // Works in whole seconds: y = 90.5 gives 5430 seconds after midnight, and the bottom edge
    // gives 86400.
    return midnight.addSeconds(std::int64_t(std::floor(minutes * 60)));
}

int snapMinutes(double minutes, int step) {
    // Floors rather than truncates, so negative moves snap evenly too: with step 15, 22 gives 15
    // and -7 gives -15.
    return int(std::floor(minutes / step)) * step;
}

QString hourLabel(int hour) {
    if (hour == 0)
        return QStringLiteral("12 AM");
    if (hour < 12)
        return QString::number(hour) + QStringLiteral(" AM");
    if (hour == 12)
        return QStringLiteral("Noon");
    return QString::number(hour - 12) + QStringLiteral(" PM");
}

QRectF taskBlock(const DateTime& day, const TaskColumnSlot& slot, double width, bool hasEvents,
                 std::optional<DateTime> shownEnd) {
    const Task& task = slot.task;
    if (!task.scheduledStart || !task.scheduledEnd)
        return {};
    const double usable = width - 6;
    // For a width of 206 with events, usable is 200 and the task area 108. Two sub-columns are
    // then 54 apart: the second starts at 56, is 52 wide and ends at 108.
    const double taskArea = usable * 0.55 - 2;
    const double top = yOf(day, *task.scheduledStart);
    // The minimum also covers an end at or before the start, where the difference is zero or
    // negative.
    const double height = std::max(kMinBlockHeight, yOf(day, shownEnd.value_or(*task.scheduledEnd)) - top);
    if (slot.columnCount > 1) {
        const double sub = (hasEvents ? taskArea : usable) / slot.columnCount;
        return {slot.column * sub + 2, top, sub - 2, height};
    }
    if (hasEvents)
        return {2, top, taskArea, height};
    return {2, top, width - 6, height};
}

QRectF eventBlock(const DateTime& day, const ExternalCalendarEvent& event, double width) {
    // At width 206 this is 114, 4 px past a single task block, which ends at 110; the event is
    // then 88 wide.
    const double left = (width - 6) * 0.55 + 4;
    const double top = yOf(day, event.start);
    const double height = std::max(kMinBlockHeight, yOf(day, event.end) - top);
    return {left, top, std::max(0.0, width - 4 - left), height};
}

double nowMarkerTop(const DateTime& day, const DateTime& now) {
    return yOf(day, now) - 4;
}

bool showsTimeRange(double height) {
    return height >= kTimeLineMinHeight;
}

bool showsTracked(double height, qint64 trackedSeconds) {
    return trackedSeconds > 0 && height >= kTrackedLineMinHeight;
}

std::optional<QString> taskAt(const std::vector<PlacedBlock>& blocks, const QPointF& point) {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if (it->rect.contains(point))
            return it->taskId;
    return std::nullopt;
}

bool onResizeHandle(const QRectF& rect, const QPointF& point) {
    // The handle reaches 2 px below the block: for a bottom edge at 100 it spans 92 to 102.
    return point.x() >= rect.left() && point.x() <= rect.right() && point.y() <= rect.bottom() + 2 &&
           point.y() >= rect.bottom() - kResizeHandleHeight;
}

std::optional<QColor> parseHexColor(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QString digits = *text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    if (digits.size() != 6)
        return std::nullopt;
    // toUInt() alone would also accept surrounding spaces, so each character is checked first.
    for (const QChar c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

double scrollToNow(const DateTime& now, double viewportHeight, double maxOffset) {
    // At 14:30 with a 600 px viewport this is 870 - 300 = 570.
    const double target = now.hour() * 60 + now.minute() - viewportHeight / 2;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

} // namespace TimeGridGeometry
