#include "models/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Pins the local zone so local texts and offsets are predictable.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_savedTz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string m_savedTz;
    bool m_hadTz = false;
};

TEST_F(DateTimeTest, WritesTheMappingTextForLocalAndUtc) {
    struct Case {
        DateTime value;
        const char* text;
    };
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
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.instant.microsecondsSinceEpoch()) << c.text;
    }
}

TEST_F(DateTimeTest, RejectsBadText) {
    for (const char* text : {"", "not a date", "2026-13-01", "2026-02-30", "2026-06-21T25:00", "2026-06-21T11:",
                             "2026-06-21X11:00", "26-06-21", "2026-06-21T11:16:11.Z", "2026-06-21T11:16:11+2"})
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST_F(DateTimeTest, TextRoundTripsWithFlagAndMicroseconds) {
    for (const DateTime& v : {DateTime::local(2026, 3, 29, 3, 30, 0, 1, 2), DateTime::utc(2026, 10, 25, 0, 59, 59, 999, 999),
                              DateTime::local(1965, 7, 1, 12)}) {
        const auto back = DateTime::parse(v.toIso8601());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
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
    EXPECT_EQ(DateTime::local(2026, 10, 25, 15, 30).startOfDay(), DateTime::local(2026, 10, 25));
}

} // namespace
