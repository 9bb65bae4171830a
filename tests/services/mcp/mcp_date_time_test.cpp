/*
 * Runs texts through McpDateTime::parse and compares the outcome with a table: a readable text
 * must give a value whose toIso8601 matches the expected one, and an unreadable text must give no
 * value. Since the comparison is on text, it covers the zone as well as the clock time: a trailing
 * Z marks a UTC value, its absence a local one. A second test covers a leap day and formatDay.
 */
#include "services/mcp/mcp_date_time.h"

#include <gtest/gtest.h>

namespace mcp_date_time_test {

namespace {

struct Case {
    const char* input;
    const char* expected; // toIso8601 of the value, nullptr when unreadable
};

// An offset is taken off to reach UTC, which can change the day: 01:00 +03 becomes 22:00Z on the
// 19th, and 09:30-0130 becomes 11:00Z.
TEST(McpDateTimeTest, ReadsTheArgumentGrammar) {
    const Case cases[] = {
        // dates: local midnight; "-" each optional; years of four to six digits, signed
        {"2025-06-20", "2025-06-20T00:00:00.000"},
        {"20250620", "2025-06-20T00:00:00.000"},
        {"2025-0620", "2025-06-20T00:00:00.000"},
        {"+2025-06-20", "2025-06-20T00:00:00.000"},
        {"12025-06-20", "+012025-06-20T00:00:00.000"},
        // times after "T" or a blank, colons optional, fractions only after seconds
        {"2025-06-20T09:30", "2025-06-20T09:30:00.000"},
        {"2025-06-20 09", "2025-06-20T09:00:00.000"},
        {"2025-06-20T0930", "2025-06-20T09:30:00.000"},
        {"2025-06-20T09:30:15.5", "2025-06-20T09:30:15.500"},
        {"2025-06-20T09:30:15,123456789", "2025-06-20T09:30:15.123456"},
        {"2025-06-20T24:00", "2025-06-21T00:00:00.000"},
        // a zone makes the exact instant, held in UTC
        {"2025-06-20T09:30Z", "2025-06-20T09:30:00.000Z"},
        {"2025-06-20T09:30z", "2025-06-20T09:30:00.000Z"},
        {"2025-06-20T09:30:00 Z", "2025-06-20T09:30:00.000Z"},
        {"2025-06-20T09:30+02:00", "2025-06-20T07:30:00.000Z"},
        {"2025-06-20T09:30-0130", "2025-06-20T11:00:00.000Z"},
        {"2025-06-20T01:00 +03", "2025-06-19T22:00:00.000Z"},
        // anything else is unreadable
        {"20-06-2025", nullptr},
        {"2025-6-20", nullptr},
        {" 2025-06-20", nullptr},
        {"2025-06-20 ", nullptr},
        {"2025-06-20t09:30", nullptr},
        {"2025-06-20Z", nullptr},
        {"2025-06-20T09:30.5", nullptr},
        {"2025-06-20T09:30:00.", nullptr},
        {"2025-06-20T9:30", nullptr},
        {"2025-13-01", nullptr},
        {"2025-02-29", nullptr},
        {"2025-06-20T25:00", nullptr},
        {"2025-06-20T24:30", nullptr},
        {"2025-06-20T09:60", nullptr},
        {"2025-06-20T09:30+24:00", nullptr},
        {"tomorrow", nullptr},
        {"", nullptr},
        {"２０２５-06-20", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The table is decoded as UTF-8 because one row holds full-width digits, which Unicode
        // counts as digits but which must not be read as a year.
        const std::optional<DateTime> value = McpDateTime::parse(QString::fromUtf8(c.input));
        if (!c.expected) {
            EXPECT_FALSE(value.has_value());
            continue;
        }
        // ASSERT leaves the test at once, so an empty value is not dereferenced below; the
        // remaining rows are then not run.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toIso8601(), QString::fromUtf8(c.expected));
    }
}

TEST(McpDateTimeTest, LeapDayAndDayTextOfAValue) {
    EXPECT_TRUE(McpDateTime::parse(QStringLiteral("2024-02-29")).has_value());
    EXPECT_EQ(McpDateTime::formatDay(DateTime::local(2025, 6, 20, 23, 59)), QStringLiteral("2025-06-20"));
    // A year below 1000 is padded to four digits: 812 gives 0812.
    EXPECT_EQ(McpDateTime::formatDay(DateTime::utc(812, 1, 2)), QStringLiteral("0812-01-02"));
}

} // namespace

} // namespace mcp_date_time_test
