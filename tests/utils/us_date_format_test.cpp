/*
 * Compares formatted time ranges with their exact expected text, row by row, then one date
 * formatted through a given pattern.
 */
#include "utils/us_date_format.h"

#include <gtest/gtest.h>

namespace us_date_format_test {

namespace {

TEST(UsDateFormat, TimeRangesShowTheMarkerOnceWhenBothEndsShareIt) {
    struct Case {
        DateTime start, end;
        QString text;
    };
    // Of these rows only 11:30 to 13:00 crosses noon, so it alone carries both markers. Hours 0
    // and 12 both print as 12, told apart by AM and PM.
    const std::vector<Case> cases = {
        {DateTime::local(2025, 3, 4, 9), DateTime::local(2025, 3, 4, 10, 30),
         QStringLiteral("9:00 \u2013 10:30 AM")},
        {DateTime::local(2025, 3, 4, 11, 30), DateTime::local(2025, 3, 4, 13),
         QStringLiteral("11:30 AM \u2013 1:00 PM")},
        {DateTime::local(2025, 3, 4, 14), DateTime::local(2025, 3, 4, 15, 30),
         QStringLiteral("2:00 \u2013 3:30 PM")},
        {DateTime::local(2025, 3, 4, 0, 15), DateTime::local(2025, 3, 4, 0, 45),
         QStringLiteral("12:15 \u2013 12:45 AM")},
        {DateTime::local(2025, 3, 4, 12), DateTime::local(2025, 3, 4, 12, 5),
         QStringLiteral("12:00 \u2013 12:05 PM")},
    };
    // The expected text is printed on failure to tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(formatUsTimeRange(c.start, c.end), c.text) << c.text.toStdString();
    EXPECT_EQ(formatUsDate(DateTime::local(2025, 3, 4), QStringLiteral("ddd, MMM d")),
              QStringLiteral("Tue, Mar 4"));
}

} // namespace

} // namespace us_date_format_test
