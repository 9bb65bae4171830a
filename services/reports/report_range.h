#pragma once

#include "models/date_time.h"

#include <QString>

#include <array>
#include <vector>

// How far the reports look back: one day, the seven days ending with the selected day, the selected
// calendar month, or the twelve calendar months ending with the selected month.
enum class ReportInterval { daily, weekly, monthly, yearly };

inline constexpr std::array<ReportInterval, 4> kReportIntervals{
    ReportInterval::daily, ReportInterval::weekly, ReportInterval::monthly, ReportInterval::yearly};

// "daily", "weekly", …
QString reportIntervalName(ReportInterval interval);
// "ReportInterval.daily", …
QString toString(ReportInterval interval);
// The selector's caption: the name with its first letter in upper case ("Daily"); not translated.
QString reportIntervalTitle(ReportInterval interval);

// A span of local time; both ends belong to it (a day ends at 23:59:59.999).
struct ReportRange {
    DateTime start;
    DateTime end;
    friend bool operator==(const ReportRange&, const ReportRange&) = default;
};

// The date arithmetic of the reports. Every step is a step of local calendar days, months or years:
// a day with a clock change has 23 or 25 hours and still counts as one day.
namespace ReportRanges {

// The range the reports show for the selected date (its local fields) and interval.
ReportRange getRange(const DateTime& selectedDate, ReportInterval interval);
// The range the current one is compared with.
ReportRange getPreviousRange(const ReportRange& current, ReportInterval interval);
// The selected date one interval back (step -1) or forward (step +1). Days and weeks keep the time of
// day; a month step clamps the day to the target month and a year step rolls a missing day over
// (29 February becomes 1 March), both at 00:00.
DateTime shiftedDate(const DateTime& selectedDate, ReportInterval interval, int step);
// The range selector's label, with English (United States) month and weekday names.
QString formatRangeLabel(const ReportRange& range, ReportInterval interval);

// The local midnights of the calendar days from the start's date to the end's date, both included.
std::vector<DateTime> calendarDays(const DateTime& start, const DateTime& end);
// Days in the month `month` (1 to 12) of `year`.
int daysInMonth(int year, int month);

// What the daily interval's date picker opens with: the first and last date it offers and the date it
// shows first (the selected date, moved into the offered span when the chevrons took it outside).
struct DatePickerBounds {
    DateTime first;
    DateTime last;
    DateTime initial;
};
DatePickerBounds datePickerBounds(const DateTime& selectedDate, const DateTime& now);

} // namespace ReportRanges
