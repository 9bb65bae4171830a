/*
 * Turns a selected date and an interval into the range to report, the range to compare it with,
 * the next selected date and the label. The work is done on local calendar fields, and many calls
 * pass a month or day outside its usual limits, relying on DateTime::local to carry it into the
 * neighbouring month or year. getPreviousRange expects a range as getRange builds it for the same
 * interval. In most of the switches daily breaks out to the final return, which therefore also
 * serves as the default.
 */
#include "services/reports/report_range.h"

#include "utils/us_date_format.h"

#include <algorithm>

namespace {

// The day may be out of range, as in getPreviousRange, where day 0 means the last day of the month
// before.
DateTime endOfDay(int year, int month, int day) {
    return DateTime::local(year, month, day, 23, 59, 59, 999);
}

// Strictly later by date, with the time of day ignored. Equal dates give false, which is what
// keeps the last day in calendarDays.
bool dateAfter(const DateTime::Fields& a, const DateTime::Fields& b) {
    if (a.year != b.year)
        return a.year > b.year;
    if (a.month != b.month)
        return a.month > b.month;
    return a.day > b.day;
}

} // namespace

QString reportIntervalName(ReportInterval interval) {
    switch (interval) {
    case ReportInterval::weekly:
        return QStringLiteral("weekly");
    case ReportInterval::monthly:
        return QStringLiteral("monthly");
    case ReportInterval::yearly:
        return QStringLiteral("yearly");
    case ReportInterval::daily:
        break;
    }
    return QStringLiteral("daily");
}

QString toString(ReportInterval interval) {
    return QStringLiteral("ReportInterval.") + reportIntervalName(interval);
}

QString reportIntervalTitle(ReportInterval interval) {
    QString name = reportIntervalName(interval);
    // Indexing is valid because reportIntervalName returns a non-empty name for any value.
    name[0] = name[0].toUpper();
    return name;
}

namespace ReportRanges {

ReportRange getRange(const DateTime& selectedDate, ReportInterval interval) {
    const DateTime::Fields f = selectedDate.toLocal().fields();
    switch (interval) {
    case ReportInterval::weekly:
        // Six days back plus the selected day make seven. For 3 March 2024 the start is day -3 of
        // March, which is 26 February.
        return {DateTime::local(f.year, f.month, f.day - 6), endOfDay(f.year, f.month, f.day)};
    case ReportInterval::monthly:
        // One millisecond before the next month begins, so the length of the month need not be
        // known.
        return {DateTime::local(f.year, f.month, 1),
                DateTime::local(f.year, f.month + 1, 1).addMilliseconds(-1)};
    // For a date in May 2024 the range runs from 1 June 2023 to the end of 31 May 2024.
    case ReportInterval::yearly:
        // Month 13 of the year before is January of the selected year.
        return {DateTime::local(f.year - 1, f.month + 1, 1),
                DateTime::local(f.year, f.month + 1, 1).addMilliseconds(-1)};
    case ReportInterval::daily:
        break;
    }
    return {DateTime::local(f.year, f.month, f.day), endOfDay(f.year, f.month, f.day)};
}

ReportRange getPreviousRange(const ReportRange& current, ReportInterval interval) {
    const DateTime::Fields s = current.start.toLocal().fields();
    switch (interval) {
    case ReportInterval::weekly:
        // Both ends move by the length of the range, so the previous week ends on the day before
        // the current one starts.
        return {current.start.toLocal().addDays(-7), current.end.toLocal().addDays(-7)};
    case ReportInterval::monthly:
        // January asks for month 0, which is December of the year before. The end lies one
        // millisecond before the current start, so the two ranges neither overlap nor leave out a
        // day.
        return {DateTime::local(s.year, s.month - 1, 1), current.start.addMilliseconds(-1)};
    case ReportInterval::yearly:
        // 365 calendar days, not 365 × 24 hours: the start stays at 00:00 whatever clock changes lie between.
        return {current.start.toLocal().addDays(-365), current.start.addMilliseconds(-1)};
    case ReportInterval::daily:
        break;
    }
    return {DateTime::local(s.year, s.month, s.day - 1), endOfDay(s.year, s.month, s.day - 1)};
}

DateTime shiftedDate(const DateTime& selectedDate, ReportInterval interval, int step) {
    const DateTime local = selectedDate.toLocal();
    const DateTime::Fields f = local.fields();
    switch (interval) {
    case ReportInterval::weekly:
        return local.addDays(7 * step);
    case ReportInterval::monthly: {
        // Months are numbered from 0 across years, which makes a step plain addition: January 2024
        // with step -1 gives 24287, that is year 2023 and month 12.
        const int index = f.year * 12 + (f.month - 1) + step;
        // Integer division rounds towards zero, so a negative index is shifted first to round
        // down: -1 gives year -1 and month 12.
        const int year = index >= 0 ? index / 12 : (index - 11) / 12;
        const int month = index - year * 12 + 1;
        // Without the limit 31 March would step back into a day February lacks and roll over into
        // March again.
        return DateTime::local(year, month, std::min(f.day, daysInMonth(year, month)));
    }
    case ReportInterval::yearly:
        return DateTime::local(f.year + step, f.month, f.day); // 29 February rolls over into March
    case ReportInterval::daily:
        break;
    }
    return local.addDays(step);
}

QString formatRangeLabel(const ReportRange& range, ReportInterval interval) {
    const DateTime start = range.start.toLocal();
    const DateTime end = range.end.toLocal();
    switch (interval) {
    case ReportInterval::weekly:
        // The year appears once, after the end date, as in "Feb 26 - Mar 3, 2024".
        return formatUsDate(start, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
               formatUsDate(end, QStringLiteral("MMM d, yyyy"));
    case ReportInterval::monthly:
        return formatUsDate(start, QStringLiteral("MMMM yyyy"));
    case ReportInterval::yearly:
        return formatUsDate(start, QStringLiteral("MMM yyyy")) + QStringLiteral(" - ") +
               formatUsDate(end, QStringLiteral("MMM yyyy"));
    case ReportInterval::daily:
        break;
    }
    return formatUsDate(start, QStringLiteral("dddd, MMM d, yyyy"));
}

std::vector<DateTime> calendarDays(const DateTime& start, const DateTime& end) {
    std::vector<DateTime> days;
    const DateTime::Fields first = start.toLocal().fields();
    const DateTime::Fields last = end.toLocal().fields();
    // Each day is built from the start's fields, so clock changes cannot shift it off midnight.
    // The loop ends at the first date past the last one; a start date after the end date gives an
    // empty list.
    for (int offset = 0;; ++offset) {
        const DateTime day = DateTime::local(first.year, first.month, first.day + offset);
        if (dateAfter(day.fields(), last))
            break;
        days.push_back(day);
    }
    return days;
}

// UTC is enough, as only the day number is read. December asks for month 13, which rolls over to
// the next January.
int daysInMonth(int year, int month) {
    // Day 0 of the following month is the month's last day.
    return DateTime::utc(year, month + 1, 0).day();
}

DatePickerBounds datePickerBounds(const DateTime& selectedDate, const DateTime& now) {
    DatePickerBounds bounds;
    bounds.first = DateTime::local(2020, 1, 1);
    bounds.last = now.toLocal().addDays(365);
    // std::clamp requires that the first bound is not after the last, which holds for any `now`
    // from 1 January 2019 on.
    bounds.initial = std::clamp(selectedDate.toLocal(), bounds.first, bounds.last);
    return bounds;
}

} // namespace ReportRanges
