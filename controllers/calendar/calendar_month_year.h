#pragma once

#include "models/date_time.h"
#include "models/task.h"

#include <QString>

#include <map>
#include <vector>

// What the calendar's month and year views show, apart from their widgets. Weeks start on Sunday.
namespace CalendarMonthYear {

inline constexpr int kPillsPerDay = 3;

// The rows of weeks of a month: four to six.
int weekRows(int year, int month);
// The day number cell `index` (0 at the top left) shows; below 1 or past the month's end for a filler.
int dayOfCell(int year, int month, int index);

// The tasks starting in the month, by day of the month, each day's list earliest first. Tasks
// without a start are left out; a task that runs into the month from the one before is not shown.
std::map<int, std::vector<Task>> tasksByDay(const std::vector<Task>& tasks, int year, int month);

// The largest value of a year's activity, 0 when there is none.
qint64 maxCount(const std::map<DateTime, qint64>& activity);
// The shade of a day of the year view: 0.12 + 0.68 of its share of the busiest day, 0 without activity.
double heatOpacity(qint64 count, qint64 maxCount);

// The keys' moves of the year view's focused day. They stay within the day's year.
enum class YearStep { previousDay, nextDay, previousWeek, nextWeek, monthStart, monthEnd, previousMonth, nextMonth };
// The day `step` moves to from `day` (a local midnight): a month's move keeps the day of the month where
// the other month has it, else takes its last day; a move past the year's first or last day stops there.
DateTime yearStep(const DateTime& day, YearStep step);

// A day of the year view as assistive technology reads it: "Tuesday, March 3, 2026", `todayText` when
// it is today, then its first three tasks ("Write report, 9:00 – 11:00 AM; …") and `moreText` for
// the rest.
QString spokenYearDay(const DateTime& day, bool today, const std::vector<Task>& tasks, const QString& todayText,
                      const QString& moreText);

} // namespace CalendarMonthYear
