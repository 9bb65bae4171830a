#include "controllers/calendar/calendar_dates.h"

#include "fakes/qstring_printer.h"
#include "fakes/time_zone_guard.h"
#include "i18n/translations.h"

#include <gtest/gtest.h>

namespace calendar_dates_test {

namespace {

DateTime d(int y, int m, int day, int h = 0, int min = 0) {
    return DateTime::local(y, m, day, h, min);
}

TEST(CalendarDates, WeekStartIsTheSundayOnOrBeforeAtMidnight) {
    const struct {
        DateTime day;
        DateTime sunday;
    } cases[] = {
        {d(2025, 3, 2, 15, 30), d(2025, 3, 2)}, // a Sunday gives itself
        {d(2025, 3, 3, 9), d(2025, 3, 2)},      // a Monday one day earlier
        {d(2025, 3, 8, 23, 59), d(2025, 3, 2)}, // a Saturday six days earlier
        {d(2026, 1, 1), d(2025, 12, 28)},       // across a year
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarDates::weekStart(c.day), c.sunday) << c.day.toIso8601().toStdString();
}

TEST(CalendarDates, IsoWeekNumbers) {
    const struct {
        DateTime day;
        int week;
    } cases[] = {
        {d(2025, 12, 29), 1},
        {d(2027, 1, 1), 53},
        {d(2027, 1, 4), 1},
        {d(2025, 3, 5), 10},
        // 1 January on each weekday
        {d(2018, 1, 1), 1},  // Monday
        {d(2019, 1, 1), 1},  // Tuesday
        {d(2020, 1, 1), 1},  // Wednesday
        {d(2015, 1, 1), 1},  // Thursday
        {d(2016, 1, 1), 53}, // Friday: the last week of 2015
        {d(2022, 1, 1), 52}, // Saturday
        {d(2017, 1, 1), 52}, // Sunday
        // years with a week 53
        {d(2015, 12, 31), 53},
        {d(2020, 12, 31), 53},
        {d(2026, 12, 31), 53},
        {d(2025, 12, 28), 52},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarDates::isoWeekNumber(c.day), c.week) << c.day.toIso8601().toStdString();
}

TEST(CalendarDates, NavigationStepsInCalendarUnits) {
    using M = CalendarViewMode;
    const struct {
        M mode;
        DateTime from;
        int delta;
        DateTime to;
    } cases[] = {
        {M::day, d(2025, 3, 5), 1, d(2025, 3, 6)},      {M::week, d(2025, 3, 5), -1, d(2025, 2, 26)},
        {M::month, d(2025, 1, 31), 1, d(2025, 2, 1)},   {M::month, d(2025, 12, 10), 1, d(2026, 1, 1)},
        {M::month, d(2025, 1, 10), -1, d(2024, 12, 1)}, {M::year, d(2025, 3, 15), 1, d(2026, 3, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarDates::navigate(c.mode, c.from, c.delta), c.to)
            << int(c.mode) << " " << c.from.toIso8601().toStdString();
}

TEST(CalendarDates, DaylightSavingChangesKeepLocalMidnights) {
    TimeZoneGuard zone("Europe/Berlin");
    // Clocks go back on Sunday 26 October 2025.
    EXPECT_EQ(CalendarDates::navigate(CalendarViewMode::day, d(2025, 10, 26), 1), d(2025, 10, 27));
    const std::vector<DateTime> days = CalendarDates::visibleDays(CalendarViewMode::week, d(2025, 10, 29));
    ASSERT_EQ(days.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days[i], d(2025, 10, 26 + i));
        EXPECT_EQ(days[i].hour(), 0);
    }
    const auto range = CalendarDates::taskRange(CalendarViewMode::week, d(2025, 10, 29));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->end, d(2025, 11, 2));
}

TEST(CalendarDates, VisibleDaysAndRangesByMode) {
    EXPECT_EQ(CalendarDates::visibleDays(CalendarViewMode::day, d(2025, 3, 5, 14)),
              std::vector<DateTime>{d(2025, 3, 5)});
    EXPECT_TRUE(CalendarDates::visibleDays(CalendarViewMode::month, d(2025, 3, 5)).empty());
    const auto month = CalendarDates::taskRange(CalendarViewMode::month, d(2025, 12, 5));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->start, d(2025, 12, 1));
    EXPECT_EQ(month->end, d(2026, 1, 1));
    EXPECT_FALSE(CalendarDates::taskRange(CalendarViewMode::year, d(2025, 3, 5)));
}

TEST(CalendarDates, HeaderTitles) {
    const Translations en;
    const DateTime day = d(2025, 3, 5, 10);
    const struct {
        CalendarViewMode mode;
        QString period, year, subtitle;
    } cases[] = {
        {CalendarViewMode::day, "5 March ", "2025", "Wednesday, Week 10"},
        {CalendarViewMode::week, "March ", "2025", "Week 10"},
        {CalendarViewMode::month, "March ", "2025", ""},
        {CalendarViewMode::year, "2025", "", ""},
    };
    for (const auto& c : cases) {
        const CalendarDates::HeaderTitle title = CalendarDates::headerTitle(c.mode, day, en);
        EXPECT_EQ(title.period, c.period);
        EXPECT_EQ(title.year, c.year);
        EXPECT_EQ(title.subtitle, c.subtitle);
    }
}

TEST(CalendarDates, MiniMonthCells) {
    // February 2026 starts on a Sunday and fills exactly four rows.
    EXPECT_EQ(CalendarDates::leadingBlankDays(2026, 2), 0);
    EXPECT_EQ((CalendarDates::leadingBlankDays(2026, 2) + CalendarDates::daysInMonth(2026, 2)) % 7, 0);
    EXPECT_EQ(CalendarDates::leadingBlankDays(2025, 3), 6); // a Saturday
    EXPECT_EQ(CalendarDates::daysInMonth(2024, 2), 29);
}

TEST(CalendarDates, TimeRangeSharesItsMarker) {
    EXPECT_EQ(CalendarDates::formatTimeRange(d(2025, 3, 5, 9), d(2025, 3, 5, 10, 30)),
              QStringLiteral("9:00 \u2013 10:30 AM"));
    EXPECT_EQ(CalendarDates::formatTimeRange(d(2025, 3, 5, 11, 30), d(2025, 3, 5, 13)),
              QStringLiteral("11:30 AM \u2013 1:00 PM"));
    EXPECT_EQ(CalendarDates::formatTimeRange(d(2025, 3, 5, 12), d(2025, 3, 5, 12, 30)),
              QStringLiteral("12:00 \u2013 12:30 PM"));
    EXPECT_EQ(CalendarDates::formatTimeRange(d(2025, 3, 5, 23, 30), d(2025, 3, 6, 0, 30)),
              QStringLiteral("11:30 PM \u2013 12:30 AM"));
}

} // namespace

} // namespace calendar_dates_test
