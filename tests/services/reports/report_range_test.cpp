/*
 * Pins the date arithmetic behind reports with tables of expected local times: the range a
 * selected moment gives, the range before it, its label, the step to a neighbouring date and the
 * bounds of a date picker. The parameterised tests run once per zone in kZones, and the fixture
 * sets the zone before a test body builds its first date. Dates are compared as fixed-width local
 * text, so a result that is an hour off after a clock change shows up at once. The previous range
 * is computed from the range just obtained, not from the selected date, so a wrong first range
 * spoils both.
 */
#include "services/reports/report_range.h"

#include "fakes/time_zone_guard.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace report_range_test {

namespace {

// The nominal local fields of a value, to the millisecond.
std::string local(const DateTime& value) {
    // Converted to local time before the fields are read, so a value held in UTC prints as the
    // same wall-clock text as its local twin.
    const DateTime::Fields f = value.toLocal().fields();
    // Zero-padded to a fixed width: the date and the blank after it take 11 characters, which the
    // substr(11) further down relies on.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second, f.millisecond)
        .toStdString();
}

// Both zones change their clocks, but on different dates, so a case that falls on a clock change
// in one zone is an ordinary day in the other. The expected texts are the same for both.
constexpr const char* kZones[] = {"Europe/Berlin", "America/New_York"};

// Takes the zone name as its parameter.
class ReportRangeTest : public ::testing::TestWithParam<const char*> {
  protected:
    // A member rather than a local in each test, so the zone is in force before the body calls
    // DateTime::local and stays so until the fixture is destroyed.
    TimeZoneGuard zone{GetParam()};
};

// One row of the range table: a selected local date and hour, and the local texts expected for the
// range, the range before it and the label.
struct RangeCase {
    ReportInterval interval;
    // The hour should leave no trace in the result; rows use values from 0 to 23 to show it.
    int year, month, day, hour;
    const char* start;
    const char* end;
    // Expected from getPreviousRange when it is given the range above, not the selected date.
    const char* previousStart;
    const char* previousEnd;
    const char* label;
};

// Daily is the selected day; weekly is the seven days ending on it, not a Monday-to-Sunday week: 4
// March 2025 gives 26 February to 4 March. Monthly is the whole calendar month. Yearly is the
// twelve months ending with the selected month: 20 January 2025 gives February 2024 to January
// 2025.
TEST_P(ReportRangeTest, RangesPreviousRangesAndLabelsFollowLocalCalendarDays) {
    // The range before a month is the whole month before, whatever its length, but the range
    // before a year starts 365 days earlier. From 1 January 2025 that is 2 January 2024, because
    // 2024 has 366 days. It still ends one millisecond before the later range starts, so no gap
    // opens between the two. Weekly and yearly labels come from both ends, and a weekly label
    // carries only the year of its end: "Dec 29 - Jan 4, 2026".
    const RangeCase cases[] = {
        {ReportInterval::daily, 2025, 3, 4, 15, "2025-03-04 00:00:00.000", "2025-03-04 23:59:59.999",
         "2025-03-03 00:00:00.000", "2025-03-03 23:59:59.999", "Tuesday, Mar 4, 2025"},
        // The day after a leap day looks back on 29 February.
        {ReportInterval::daily, 2024, 3, 1, 9, "2024-03-01 00:00:00.000", "2024-03-01 23:59:59.999",
         "2024-02-29 00:00:00.000", "2024-02-29 23:59:59.999", "Friday, Mar 1, 2024"},
        // Days of a clock change in Berlin (31 March, 27 October) and New York (10 March, 3 November).
        {ReportInterval::daily, 2024, 3, 31, 12, "2024-03-31 00:00:00.000", "2024-03-31 23:59:59.999",
         "2024-03-30 00:00:00.000", "2024-03-30 23:59:59.999", "Sunday, Mar 31, 2024"},
        {ReportInterval::daily, 2024, 10, 28, 0, "2024-10-28 00:00:00.000", "2024-10-28 23:59:59.999",
         "2024-10-27 00:00:00.000", "2024-10-27 23:59:59.999", "Monday, Oct 28, 2024"},
        {ReportInterval::daily, 2024, 3, 11, 8, "2024-03-11 00:00:00.000", "2024-03-11 23:59:59.999",
         "2024-03-10 00:00:00.000", "2024-03-10 23:59:59.999", "Monday, Mar 11, 2024"},
        {ReportInterval::daily, 2024, 11, 3, 23, "2024-11-03 00:00:00.000", "2024-11-03 23:59:59.999",
         "2024-11-02 00:00:00.000", "2024-11-02 23:59:59.999", "Sunday, Nov 3, 2024"},
        {ReportInterval::weekly, 2025, 3, 4, 15, "2025-02-26 00:00:00.000", "2025-03-04 23:59:59.999",
         "2025-02-19 00:00:00.000", "2025-02-25 23:59:59.999", "Feb 26 - Mar 4, 2025"},
        {ReportInterval::weekly, 2026, 1, 4, 10, "2025-12-29 00:00:00.000", "2026-01-04 23:59:59.999",
         "2025-12-22 00:00:00.000", "2025-12-28 23:59:59.999", "Dec 29 - Jan 4, 2026"},
        {ReportInterval::weekly, 2024, 3, 3, 10, "2024-02-26 00:00:00.000", "2024-03-03 23:59:59.999",
         "2024-02-19 00:00:00.000", "2024-02-25 23:59:59.999", "Feb 26 - Mar 3, 2024"},
        // Weeks holding a clock change (and, looking back, the one before it).
        {ReportInterval::weekly, 2024, 4, 2, 7, "2024-03-27 00:00:00.000", "2024-04-02 23:59:59.999",
         "2024-03-20 00:00:00.000", "2024-03-26 23:59:59.999", "Mar 27 - Apr 2, 2024"},
        {ReportInterval::weekly, 2024, 3, 14, 7, "2024-03-08 00:00:00.000", "2024-03-14 23:59:59.999",
         "2024-03-01 00:00:00.000", "2024-03-07 23:59:59.999", "Mar 8 - Mar 14, 2024"},
        {ReportInterval::weekly, 2024, 11, 6, 7, "2024-10-31 00:00:00.000", "2024-11-06 23:59:59.999",
         "2024-10-24 00:00:00.000", "2024-10-30 23:59:59.999", "Oct 31 - Nov 6, 2024"},
        {ReportInterval::monthly, 2025, 1, 15, 12, "2025-01-01 00:00:00.000", "2025-01-31 23:59:59.999",
         "2024-12-01 00:00:00.000", "2024-12-31 23:59:59.999", "January 2025"},
        {ReportInterval::monthly, 2024, 2, 10, 12, "2024-02-01 00:00:00.000", "2024-02-29 23:59:59.999",
         "2024-01-01 00:00:00.000", "2024-01-31 23:59:59.999", "February 2024"},
        {ReportInterval::monthly, 2024, 3, 31, 12, "2024-03-01 00:00:00.000", "2024-03-31 23:59:59.999",
         "2024-02-01 00:00:00.000", "2024-02-29 23:59:59.999", "March 2024"},
        {ReportInterval::monthly, 2024, 11, 5, 12, "2024-11-01 00:00:00.000", "2024-11-30 23:59:59.999",
         "2024-10-01 00:00:00.000", "2024-10-31 23:59:59.999", "November 2024"},
        {ReportInterval::monthly, 2025, 12, 31, 23, "2025-12-01 00:00:00.000", "2025-12-31 23:59:59.999",
         "2025-11-01 00:00:00.000", "2025-11-30 23:59:59.999", "December 2025"},
        {ReportInterval::yearly, 2025, 12, 10, 12, "2025-01-01 00:00:00.000", "2025-12-31 23:59:59.999",
         "2024-01-02 00:00:00.000", "2024-12-31 23:59:59.999", "Jan 2025 - Dec 2025"},
        {ReportInterval::yearly, 2025, 1, 20, 12, "2024-02-01 00:00:00.000", "2025-01-31 23:59:59.999",
         "2023-02-01 00:00:00.000", "2024-01-31 23:59:59.999", "Feb 2024 - Jan 2025"},
        // 365 days before 1 April 2024 is 2 April 2023: the leap day lies between.
        {ReportInterval::yearly, 2025, 3, 4, 12, "2024-04-01 00:00:00.000", "2025-03-31 23:59:59.999",
         "2023-04-02 00:00:00.000", "2024-03-31 23:59:59.999", "Apr 2024 - Mar 2025"},
        {ReportInterval::yearly, 2024, 10, 30, 12, "2023-11-01 00:00:00.000", "2024-10-31 23:59:59.999",
         "2022-11-01 00:00:00.000", "2023-10-31 23:59:59.999", "Nov 2023 - Oct 2024"},
    };
    for (const RangeCase& c : cases) {
        // Names the row in a failure message, since the rows share the same expectation lines.
        SCOPED_TRACE(toString(c.interval).toStdString() + " " + std::to_string(c.year) + "-" +
                     std::to_string(c.month) + "-" + std::to_string(c.day));
        // Half past the hour, so that even the row with hour 0 does not start out on midnight.
        const DateTime selected = DateTime::local(c.year, c.month, c.day, c.hour, 30);
        const ReportRange range = ReportRanges::getRange(selected, c.interval);
        EXPECT_EQ(local(range.start), c.start);
        EXPECT_EQ(local(range.end), c.end);
        const ReportRange previous = ReportRanges::getPreviousRange(range, c.interval);
        EXPECT_EQ(local(previous.start), c.previousStart);
        EXPECT_EQ(local(previous.end), c.previousEnd);
        EXPECT_EQ(ReportRanges::formatRangeLabel(range, c.interval), QString::fromLatin1(c.label));
    }
}

// Measures elapsed time between the ends of a range, which the wall-clock texts of the other tests
// cannot show: 00:00 to 23:59:59.999 reads the same on a 23-hour day.
TEST_P(ReportRangeTest, ADayWithAClockChangeSpansItsRealLength) {
    // Berlin: 31 March 2024 has 23 hours, 27 October 2024 has 25. New York: 10 March and 3 November.
    const bool berlin = std::string(GetParam()) == "Europe/Berlin";
    // Noon exists exactly once on either day, so the selected moment itself is unambiguous.
    const DateTime shortDay = berlin ? DateTime::local(2024, 3, 31, 12) : DateTime::local(2024, 3, 10, 12);
    const DateTime longDay = berlin ? DateTime::local(2024, 10, 27, 12) : DateTime::local(2024, 11, 3, 12);
    const ReportRange shortRange = ReportRanges::getRange(shortDay, ReportInterval::daily);
    const ReportRange longRange = ReportRanges::getRange(longDay, ReportInterval::daily);
    // The end is the last millisecond of the day, hence the minus one: 23 hours are 82,800,000 ms,
    // so the span is 82,799,999 ms, times 1000 for microseconds.
    EXPECT_EQ(shortRange.start.microsecondsTo(shortRange.end), (23 * 3600 * 1000LL - 1) * 1000);
    EXPECT_EQ(longRange.start.microsecondsTo(longRange.end), (25 * 3600 * 1000LL - 1) * 1000);
    // The week that holds the short day is an hour shorter than seven times 24 hours, and starts at 00:00.
    const ReportRange week = ReportRanges::getRange(shortDay.addDays(2), ReportInterval::weekly);
    // Drops the date and compares the time of day alone, as the date differs between the zones.
    EXPECT_EQ(local(week.start).substr(11), "00:00:00.000");
    // Two days after the short day, the week runs from 27 March to 2 April in Berlin and from 6 to
    // 12 March in New York. Both hold 7 × 24 − 1 = 167 hours.
    EXPECT_EQ(week.start.microsecondsTo(week.end), ((7 * 24 - 1) * 3600 * 1000LL - 1) * 1000);
    // Days are counted on the calendar: dividing 167 hours by 24 and rounding down would give six.
    EXPECT_EQ(ReportRanges::calendarDays(week.start, week.end).size(), 7u);
}

// One row of the step table: a local start, the number of intervals to move (negative for back)
// and the expected local result.
struct ShiftCase {
    ReportInterval interval;
    const char* from; // yyyy-MM-dd hh:mm
    int step;
    const char* to;
};

// The text must hold all five numbers in the order of the format, as the rows of the table do.
DateTime parseLocal(const char* text) {
    int y, mo, d, h, mi;
    // The dashes are matched by the format, so a month is not read as a negative number, and %d
    // takes "08" as decimal eight.
    std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    return DateTime::local(y, mo, d, h, mi);
}

// Daily and weekly steps keep the time of day; monthly and yearly steps land on 00:00.
TEST_P(ReportRangeTest, ChevronsStepByCalendarDaysMonthsAndYears) {
    // A month step that finds no such day stops at the month's last one: 31 March 2024 goes back
    // to 29 February. The next step starts from that day, so 28 February goes on to 28 March, not
    // to the 31st. A year step runs over instead: 29 February 2024 becomes 1 March 2025.
    const ShiftCase cases[] = {
        {ReportInterval::daily, "2025-03-04 15:30", 1, "2025-03-05 15:30:00.000"},
        {ReportInterval::daily, "2025-03-04 15:30", -1, "2025-03-03 15:30:00.000"},
        {ReportInterval::daily, "2024-02-28 10:00", 1, "2024-02-29 10:00:00.000"},
        // Across the nights the clocks go back or forward: the next calendar day, same time of day.
        {ReportInterval::daily, "2024-10-26 23:30", 1, "2024-10-27 23:30:00.000"},
        {ReportInterval::daily, "2024-11-02 23:30", 1, "2024-11-03 23:30:00.000"},
        {ReportInterval::daily, "2024-03-31 00:30", -1, "2024-03-30 00:30:00.000"},
        {ReportInterval::daily, "2024-03-10 00:30", -1, "2024-03-09 00:30:00.000"},
        {ReportInterval::daily, "2020-01-01 08:00", -1, "2019-12-31 08:00:00.000"},
        {ReportInterval::weekly, "2024-03-28 09:00", 1, "2024-04-04 09:00:00.000"},
        {ReportInterval::weekly, "2024-03-07 09:00", 1, "2024-03-14 09:00:00.000"},
        {ReportInterval::weekly, "2024-03-03 09:00", -1, "2024-02-25 09:00:00.000"},
        {ReportInterval::monthly, "2024-03-31 14:00", -1, "2024-02-29 00:00:00.000"},
        {ReportInterval::monthly, "2023-03-31 14:00", -1, "2023-02-28 00:00:00.000"},
        {ReportInterval::monthly, "2025-01-31 14:00", 1, "2025-02-28 00:00:00.000"},
        {ReportInterval::monthly, "2025-02-28 00:00", 1, "2025-03-28 00:00:00.000"},
        {ReportInterval::monthly, "2024-12-15 14:00", 1, "2025-01-15 00:00:00.000"},
        {ReportInterval::monthly, "2025-01-15 14:00", -1, "2024-12-15 00:00:00.000"},
        {ReportInterval::yearly, "2024-02-29 14:00", 1, "2025-03-01 00:00:00.000"},
        {ReportInterval::yearly, "2025-06-10 14:00", -1, "2024-06-10 00:00:00.000"},
        {ReportInterval::yearly, "2027-01-05 14:00", 1, "2028-01-05 00:00:00.000"},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(toString(c.interval).toStdString() + " " + c.from + " " + std::to_string(c.step));
        EXPECT_EQ(local(ReportRanges::shiftedDate(parseLocal(c.from), c.interval, c.step)), c.to);
    }
}

// Follows the run-over into the range. The step lands on 1 March 2025, so the yearly range ends in
// March, while the range of the leap day itself ends in February: the label moves on by thirteen
// months, not twelve.
TEST_P(ReportRangeTest, AYearStepFromALeapDayShowsTheYearEndingInMarch) {
    const DateTime moved = ReportRanges::shiftedDate(DateTime::local(2024, 2, 29), ReportInterval::yearly, 1);
    const ReportRange range = ReportRanges::getRange(moved, ReportInterval::yearly);
    EXPECT_EQ(ReportRanges::formatRangeLabel(range, ReportInterval::yearly),
              QStringLiteral("Apr 2024 - Mar 2025"));
    EXPECT_EQ(ReportRanges::formatRangeLabel(
                  ReportRanges::getRange(DateTime::local(2024, 2, 29), ReportInterval::yearly),
                  ReportInterval::yearly),
              QStringLiteral("Mar 2023 - Feb 2024"));
}

// Gives each instance a readable name such as Europe_Berlin in place of an index.
INSTANTIATE_TEST_SUITE_P(Zones, ReportRangeTest, ::testing::ValuesIn(kZones), [](const auto& info) {
    std::string name = info.param;
    // GoogleTest accepts only letters, digits and underscores in a parameter name, and a zone name
    // has a slash.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
});

// Outside the fixture, because it needs a zone whose standard offset changed rather than one with
// summer time.
TEST(ReportRangesTest, TheYearBeforeIsCountedInCalendarDaysWhenTheZoneChangedItsOffset) {
    // Moscow moved from UTC+4 to UTC+3 in October 2014: 365 × 24 hours before 1 November 2014 00:00 is
    // 01:00 local, 365 calendar days is 00:00.
    TimeZoneGuard zone("Europe/Moscow");
    // October 2015 ends a year that starts on 1 November 2014, just after the change, so the 365
    // days before it reach across it.
    const ReportRange range = ReportRanges::getRange(DateTime::local(2015, 10, 15), ReportInterval::yearly);
    // Asserted, since the previous range below is derived from this start.
    ASSERT_EQ(local(range.start), "2014-11-01 00:00:00.000");
    const ReportRange previous = ReportRanges::getPreviousRange(range, ReportInterval::yearly);
    EXPECT_EQ(local(previous.start), "2013-11-01 00:00:00.000");
    EXPECT_EQ(local(previous.end), "2014-10-31 23:59:59.999");
}

// Fixes the qualified text that toString gives, and the order of kReportIntervals through the
// order of the captions.
TEST(ReportRangesTest, IntervalsHaveTheirNamesAndCaptions) {
    EXPECT_EQ(toString(ReportInterval::monthly), QStringLiteral("ReportInterval.monthly"));
    QStringList titles;
    for (ReportInterval interval : kReportIntervals)
        titles << reportIntervalTitle(interval);
    EXPECT_EQ(titles, QStringList({"Daily", "Weekly", "Monthly", "Yearly"}));
}

// The first bound is a fixed date, the last is a year after the given moment with its time of day
// kept, and the initial date is the selected one moved to the nearer bound if it lies outside.
TEST(ReportRangesTest, TheDatePickerOpensOnTheSelectedDateKeptWithinItsBounds) {
    TimeZoneGuard zone("Europe/Berlin");
    // Passed in rather than read from the clock, so the expected last bound stays 4 March 2026,
    // 15:30.
    const DateTime now = DateTime::local(2025, 3, 4, 15, 30);
    const auto inside = ReportRanges::datePickerBounds(DateTime::local(2024, 6, 1, 8), now);
    EXPECT_EQ(local(inside.first), "2020-01-01 00:00:00.000");
    EXPECT_EQ(local(inside.last), "2026-03-04 15:30:00.000");
    EXPECT_EQ(local(inside.initial), "2024-06-01 08:00:00.000");
    // The bounds depend on now alone, so those of the first call serve as the expected values
    // here: a date one day too early gives the first bound, and one in 2027 the last.
    EXPECT_EQ(ReportRanges::datePickerBounds(DateTime::local(2019, 12, 31), now).initial, inside.first);
    EXPECT_EQ(ReportRanges::datePickerBounds(DateTime::local(2027, 1, 1), now).initial, inside.last);
}

} // namespace

} // namespace report_range_test
