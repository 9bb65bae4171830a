#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QString>

#include <optional>
#include <vector>

class Translations;

// The calendar's four views, in the order of its view switcher.
enum class CalendarViewMode { day, week, month, year };

// Date arithmetic and texts of the calendar screens. Weeks run Sunday to Saturday; week numbers are
// ISO 8601; days, weeks, months and years are stepped in local calendar days, so a change of
// daylight-saving time never shifts a day.
namespace CalendarDates {

// The local midnight of the value's date.
DateTime dayStart(const DateTime& day);
// The local midnight of the Sunday on or before `day`.
DateTime weekStart(const DateTime& day);
int isoWeekNumber(const DateTime& day);
// "9:00 – 10:30 AM", "11:30 AM – 1:00 PM".
QString formatTimeRange(const DateTime& start, const DateTime& end);
bool isSameDay(const DateTime& a, const DateTime& b);
// A task as assistive technology reads it: "Write report, 9:00 AM – 10:30 AM", the title alone without
// both times.
QString spokenTask(const Task& task);
// A day as assistive technology reads it: "Monday, March 2, 2026".
QString spokenDay(const DateTime& day);
int daysInMonth(int year, int month);
// The empty cells before the 1st in a grid of weeks that start on Sunday: 0 for a Sunday, 6 for a
// Saturday.
int leadingBlankDays(int year, int month);

// The days the time grid shows: one in the day view, seven from the week's Sunday in the week view,
// none in the month and year views.
std::vector<DateTime> visibleDays(CalendarViewMode mode, const DateTime& dayStart);
// [first, end) of the tasks a view reads; none for the year view, which reads no tasks.
struct Range {
    DateTime start;
    DateTime end;
};
std::optional<Range> taskRange(CalendarViewMode mode, const DateTime& dayStart);
// The day selected by the previous (-1) or next (+1) button.
DateTime navigate(CalendarViewMode mode, const DateTime& dayStart, int delta);

// The header's title: the period in bold, the year in light type, and an optional subtitle.
struct HeaderTitle {
    QString period;
    QString year;
    QString subtitle;
};
HeaderTitle headerTitle(CalendarViewMode mode, const DateTime& selectedDay, const Translations& texts);

} // namespace CalendarDates
