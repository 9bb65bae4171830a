/*
 * Checks that alignToInterval() floors a time to its quarter hour and keeps its UTC or local flag,
 * and that the configuration holds the expected values, read through AppConfig::instance() and
 * through free accessor functions.
 */
#include "services/shell/app_config.h"

#include "fakes/time_zone_guard.h"

#include <gtest/gtest.h>

namespace app_config_test {

TEST(AppConfig, AlignsToEpochQuarterHours) {
    struct Case {
        DateTime in;
        DateTime out;
    };
    // A block is 15 minutes, or 900000 ms. A time on a boundary stays as it is, and
    // 10:29:59.999999 still gives 10:15. One microsecond before 1970 gives -900000 ms, where plain
    // integer division would give 0.
    const Case cases[] = {
        {DateTime::utc(2026, 3, 2, 10, 7, 59, 999), DateTime::utc(2026, 3, 2, 10, 0)},
        {DateTime::utc(2026, 3, 2, 10, 15), DateTime::utc(2026, 3, 2, 10, 15)},
        {DateTime::utc(2026, 3, 2, 10, 29, 59, 999, 999), DateTime::utc(2026, 3, 2, 10, 15)},
        // Before 1970 the floor goes to the earlier block, not toward zero.
        {DateTime::fromMicrosecondsSinceEpoch(-1, true), DateTime::fromMillisecondsSinceEpoch(-900000, true)},
        {DateTime::utc(1969, 12, 31, 23, 50), DateTime::utc(1969, 12, 31, 23, 45)},
    };
    for (const auto& c : cases) {
        const DateTime aligned = alignToInterval(c.in);
        EXPECT_EQ(aligned, c.out) << c.in.toIso8601().toStdString();
        EXPECT_TRUE(aligned.isUtc());
    }
}

TEST(AppConfig, AlignKeepsLocalFlag) {
    // Fixes the zone so the result does not depend on the machine. Berlin is one whole hour ahead
    // of UTC on this date, so 10:07 is 09:07 UTC, which floors to 09:00 and reads 10:00 locally.
    const TimeZoneGuard berlin("Europe/Berlin");
    const DateTime aligned = alignToInterval(DateTime::local(2026, 3, 2, 10, 7));
    EXPECT_FALSE(aligned.isUtc());
    EXPECT_EQ(aligned.hour(), 10);
    EXPECT_EQ(aligned.minute(), 0);
}

// Which scheme an address gives is checked where it is decided (tests/tools/deep_link_scheme_test.cmake).
TEST(AppConfig, TheLinksSchemeFollowsTheBuildsBackend) {
    // The expected scheme is worked out from the address in use, so the test holds for either
    // backend.
    EXPECT_EQ(DEEP_LINK_SCHEME(), SUPABASE_URL() == QLatin1String("http://localhost:54321")
                                      ? QStringLiteral("ioquarndev")
                                      : QStringLiteral("ioquarn"));
}

TEST(AppConfig, AccessorsCreateTheRecordOnFirstUse) {
    // Called before instance() here, since an accessor has to work without any set-up call.
    EXPECT_FALSE(SUPABASE_URL().isEmpty());
    const AppConfig& config = AppConfig::instance();
    EXPECT_EQ(config.environment, Environment::prod);
    EXPECT_EQ(environmentName(config.environment), QStringLiteral("prod"));
    EXPECT_FALSE(syncSessions());
    EXPECT_TRUE(syncHourlyAggregates() && syncDailySummaries() && syncTasks());
    EXPECT_EQ(config.mcpServerPort, 8590);
    EXPECT_TRUE(config.mcpServerEnabledByDefault);
    EXPECT_FALSE(config.enableDatabaseWorkbench);
}

} // namespace app_config_test
