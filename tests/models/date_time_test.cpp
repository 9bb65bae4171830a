/*
 * Checks the date-time value in three directions: writing ISO text, reading it back, and calendar
 * arithmetic in a fixed local zone. A value is an instant in microseconds plus a UTC flag;
 * comparisons use the instant, while fields and texts follow the flag. The tests therefore check
 * instant and flag separately. Many cases sit on edges: clock changes, times before 1970, years
 * beyond four digits and the limits of the accepted range.
 */
#include "models/date_time.h"

#include "fakes/time_zone_guard.h"
#include "models/record_error.h"

#include <limits>

#include <gtest/gtest.h>

namespace date_time_test {

namespace {

// Pins the local zone so local texts and offsets are predictable.
class DateTimeTest : public ::testing::Test {
protected:
  // Berlin is two hours ahead of UTC in summer and one in winter, and the expected values below
  // rest on that. The fixture is built anew for each test, so the guard is too.
  TimeZoneGuard m_zone{"Europe/Berlin"};
};

TEST_F(DateTimeTest, WritesTheMappingTextForLocalAndUtc) {
    struct Case {
        DateTime value;
        const char* text;
    };
    // The fraction has three digits when the microsecond part is zero and six otherwise, so 7
    // microseconds give ".000007". Only UTC values end in "Z". The 1969 case has a negative count
    // since the epoch and must still show a positive fraction.
    const Case cases[] = {
        {DateTime::local(2026, 6, 21, 11, 16, 11, 123, 456), "2026-06-21T11:16:11.123456"},
        {DateTime::utc(2026, 6, 21, 9, 15), "2026-06-21T09:15:00.000Z"},
        {DateTime::local(2026, 6, 21, 11, 16, 11, 120), "2026-06-21T11:16:11.120"},
        {DateTime::utc(2026, 1, 2, 3, 4, 5, 0, 7), "2026-01-02T03:04:05.000007Z"},
        {DateTime::utc(1969, 12, 31, 23, 59, 59, 999), "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toIso8601(), QString::fromLatin1(c.text));
}

TEST_F(DateTimeTest, ReadsIsoText) {
    struct Case {
        const char* text;
        bool utc;
        DateTime instant;
    };
    // Text without a zone is read as local. An offset is subtracted and the result is UTC:
    // 11:16:11+02:00 is 09:16:11, and 11:16:11.5-0130 is 12:46:11.500. Fraction digits after the
    // sixth are cut off, so .1234567 becomes 123 ms and 456 µs.
    const Case cases[] = {
        {"2026-06-21T09:15:00.000Z", true, DateTime::utc(2026, 6, 21, 9, 15)},
        {"2026-06-21T11:16:11.123456", false, DateTime::local(2026, 6, 21, 11, 16, 11, 123, 456)},
        {"2026-06-21T11:16:11", false, DateTime::local(2026, 6, 21, 11, 16, 11)},
        {"2026-06-21 11:16", false, DateTime::local(2026, 6, 21, 11, 16)},
        {"2026-06-21", false, DateTime::local(2026, 6, 21)},
        {"20260621T111611Z", true, DateTime::utc(2026, 6, 21, 11, 16, 11)},
        {"2026-06-21T11:16:11+02:00", true, DateTime::utc(2026, 6, 21, 9, 16, 11)},
        {"2026-06-21T11:16:11.5-0130", true, DateTime::utc(2026, 6, 21, 12, 46, 11, 500)},
        {"2026-06-21T11:16:11+00:00", true, DateTime::utc(2026, 6, 21, 11, 16, 11)},
        {"2026-06-21T09:15:00.1234567Z", true, DateTime::utc(2026, 6, 21, 9, 15, 0, 123, 456)},
    };
    for (const auto& c : cases) {
        const auto parsed = DateTime::parse(QString::fromLatin1(c.text));
        // Stops the test here, because the next lines dereference the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.instant.microsecondsSinceEpoch()) << c.text;
    }
}

TEST_F(DateTimeTest, RejectsBadText) {
    // Each text breaks one rule, such as a day the month lacks (30 February), an hour without
    // minutes, a wrong separator, a fraction without digits or an offset of one digit. Nothing is
    // rolled over into a neighbouring date.
    for (const char* text : {"", "not a date", "2026-13-01", "2026-02-30", "2026-06-21T25:00", "2026-06-21T11:",
                             "2026-06-21X11:00", "26-06-21", "2026-06-21T11:16:11.Z", "2026-06-21T11:16:11+2",
                             // Years whose microseconds overflow (found by fuzzing).
                             "602026-06-21", "+999999-12-31T23:59:59Z", "-999999-01-01"})
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;
}

// A number of milliseconds outside the range of instants is a format error, never a wrapped value.
TEST_F(DateTimeTest, MillisecondsOutsideTheRangeOfInstantsAreRefused) {
    constexpr std::int64_t max = DateTime::kMaxMillisecondsSinceEpoch;
    struct Case {
        std::int64_t ms;
        bool inRange;
    };
    // The range is symmetric and includes both ends. 9'223'372'036'854'775 ms times 1000 still
    // fits 64 bits (it ends in 775'000, the limit in 775'807), so its refusal shows that the range
    // is checked and not just the overflow.
    const Case cases[] = {{0, true},
                          {1'767'225'600'000, true},
                          {max, true},
                          {-max, true},
                          {max + 1, false},
                          {-max - 1, false},
                          {9'223'372'036'854'775, false}, // the microseconds would wrap just past here
                          {std::numeric_limits<std::int64_t>::max(), false},
                          {std::numeric_limits<std::int64_t>::min(), false}};
    for (const Case& c : cases) {
        if (c.inRange) {
            EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(c.ms, true).millisecondsSinceEpoch(), c.ms)
                << c.ms;
        } else {
            EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(c.ms), DateFormatError) << c.ms;
        }
    }
    // The last instant reads as a date and can still be moved by a day.
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(max, true).isoDate(), QStringLiteral("+275760-09-13"));
    // The limit binds the conversion from milliseconds, not later arithmetic: a day added to the
    // last instant gives a larger value and does not throw.
    EXPECT_GT(DateTime::fromMillisecondsSinceEpoch(max).addSeconds(86400).millisecondsSinceEpoch(), max);
}

TEST_F(DateTimeTest, TextRoundTripsWithFlagAndMicroseconds) {
    // 03:30 on 29 March comes just after the hour skipped in spring, and 00:59:59.999999 UTC on 25
    // October is the last microsecond before the clocks go back. The 1965 value lies before the
    // epoch.
    for (const DateTime& v : {DateTime::local(2026, 3, 29, 3, 30, 0, 1, 2), DateTime::utc(2026, 10, 25, 0, 59, 59, 999, 999),
                              DateTime::local(1965, 7, 1, 12)}) {
        const auto back = DateTime::parse(v.toIso8601());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        // Equality ignores the flag, so a lost "Z" needs its own check.
        EXPECT_EQ(back->isUtc(), v.isUtc());
    }
}

TEST_F(DateTimeTest, ComparesAsInstantsAndReadsNominalFields) {
    const auto utc = DateTime::utc(2026, 6, 21, 9, 15);
    const auto local = utc.toLocal();
    EXPECT_EQ(utc, local);
    EXPECT_EQ(local.hour(), 11); // CEST
    EXPECT_EQ(utc.hour(), 9);
    EXPECT_LT(utc, utc.addMicroseconds(1));
    EXPECT_EQ(DateTime::local(2026, 6, 22).weekday(), 1); // a Monday
    EXPECT_EQ(DateTime::local(2026, 6, 21).weekday(), 7);
    // Across the autumn change the calendar day keeps its nominal time.
    EXPECT_EQ(DateTime::local(2026, 10, 24, 10).addDays(1).hour(), 10);
    // Midnight was still summer time while 15:30 is winter time, so 16.5 hours lie between them.
    // Subtracting 15.5 hours would end at 01:00.
    EXPECT_EQ(DateTime::local(2026, 10, 25, 15, 30).startOfDay(), DateTime::local(2026, 10, 25));
}

TEST_F(DateTimeTest, LocalMidnightAndIsoDateReadTheValuesOwnDate) {
    struct Case {
        DateTime value;
        DateTime midnight;
        const char* date;
    };
    // Years are padded to four digits (812 gives "0812"); from 10000 on they carry a sign and six
    // digits.
    const Case cases[] = {
        {DateTime::local(2026, 6, 21, 23, 59), DateTime::local(2026, 6, 21), "2026-06-21"},
        // 23:30 UTC is already the next day in Berlin: the UTC date counts, at local midnight.
        {DateTime::utc(2026, 6, 21, 23, 30), DateTime::local(2026, 6, 21), "2026-06-21"},
        {DateTime::local(2026, 3, 29, 12), DateTime::local(2026, 3, 29), "2026-03-29"},
        {DateTime::utc(812, 1, 2, 5), DateTime::local(812, 1, 2), "0812-01-02"},
        {DateTime::utc(9999, 12, 31, 23), DateTime::local(9999, 12, 31), "9999-12-31"},
        {DateTime::utc(10000, 1, 2), DateTime::local(10000, 1, 2), "+010000-01-02"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.localMidnight(), c.midnight) << c.date;
        EXPECT_FALSE(c.value.localMidnight().isUtc()) << c.date;
        EXPECT_EQ(c.value.isoDate(), QString::fromLatin1(c.date));
        // Both texts must name the same nominal date, whichever flag the value has.
        EXPECT_TRUE(c.value.toIso8601().startsWith(c.value.isoDate())) << c.date;
    }
}

} // namespace

} // namespace date_time_test
