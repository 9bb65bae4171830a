/*
 * Runs the once-a-day usage report from start to finish against a manual clock, in-memory
 * preferences and a recording analytics client. The reporter takes its sessions from a callback,
 * keeps those of the day before the clock's date, sends one `daily_summary` event and stores that
 * day in the preferences. The stored day marks the report as done, so a failure leaves it unset
 * and the next call tries again. The fixture installs a process-wide analytics service and log
 * writer around each test.
 */
#include "services/metrics/daily_usage_reporter.h"

#include "services/telemetry/analytics_service.h"
#include "platform/log/app_logger.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/recording_analytics_client.h"
#include "fakes/sample_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace daily_usage_reporter_test {

namespace {

using Json = nlohmann::ordered_json;

// The names matter as well as the ids: the capitalised "MISCELLANEOUS" has to be recognised as
// uncategorised, while "Do Not Track" must not be.
const auto kDeep = sample::category(1, true, false, QStringLiteral("Coding"));
const auto kPersonal = sample::category(5, false, false, QStringLiteral("Social"));
const auto kMisc = sample::category(9, false, false, QStringLiteral("MISCELLANEOUS"));
const auto kDoNotTrack = sample::category(10, false, false, QStringLiteral("Do Not Track"));

class DailyUsageReporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AnalyticsService::setInstance(std::make_unique<AnalyticsService>(analytics, clock));
        // The writer captures `this`, so it must be removed before the fixture is destroyed;
        // TearDown does that.
        AppLogger::setConsoleWriter([this](AppLogger::Level level, const QString& line) {
            if (level == AppLogger::Level::warning)
                warnings << line;
        });
    }
    void TearDown() override {
        AnalyticsService::setInstance(nullptr);
        AppLogger::resetConsoleWriter();
    }

    // The load callback reads the fixture's fields when it is called, not when the reporter is
    // built. A test can therefore add sessions or clear `failLoading` afterwards and keep using
    // the same reporter.
    DailyUsageReporter reporter() {
        return DailyUsageReporter(
            preferences,
            [this]() -> QCoro::Task<std::vector<AppSession>> {
                // Counted before the possible throw, so failed attempts are included.
                ++loads;
                // The lambda is a coroutine, so the exception is stored in the task and comes out
                // where the reporter awaits it.
                if (failLoading)
                    throw std::runtime_error("database is locked");
                co_return sessions;
            },
            []() -> QCoro::Task<ChartDataHelper::CategoryMap> { co_return ChartDataHelper::CategoryMap{}; },
            clock);
    }
    // Back-to-back sessions from 09:00 on the given day of March.
    void addDay(int day, const std::vector<std::pair<std::shared_ptr<const Category>, qint64>>& parts) {
        DateTime start = DateTime::local(2026, 3, day, 9);
        for (const auto& [category, seconds] : parts) {
            sessions.push_back(sample::session(start, seconds, category));
            start = start.addSeconds(seconds);
        }
    }

    std::shared_ptr<RecordingAnalyticsClient> analytics = std::make_shared<RecordingAnalyticsClient>();
    // Half past midnight on 2 March, so the day to report is 1 March.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 0, 30));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::vector<AppSession> sessions;
    bool failLoading = false;
    int loads = 0;
    QStringList warnings;
};

TEST_F(DailyUsageReporterTest, ReportsYesterdayOnce) {
    // 3 h: 1 h 30 min deep work, 45 min "Miscellaneous", 9 switches of group.
    addDay(1, {{kDeep, 1350},
               {kMisc, 900},
               {kDeep, 1350},
               {kPersonal, 900},
               {kDeep, 1350},
               {kMisc, 900},
               {kDeep, 1350},
               {kPersonal, 900},
               {kMisc, 900},
               {kPersonal, 900}});
    // This session and the one on 28 February surround the reported day. Either would change the
    // expected figures if it were counted.
    addDay(2, {{kDeep, 600}}); // today
    sessions.push_back(sample::session(DateTime::local(2026, 2, 28, 9), 600, kDeep));
    auto r = reporter();
    awaitTask(r.reportYesterday());
    // Four parts of 1,350 s give 90 focus minutes of 180. The score is sqrt(0.5) * 100 - 9 / 3 =
    // 67.7, rounded to 68. Uncategorised time is 2,700 of 10,800 s, 25 %. Objects of this JSON
    // type keep insertion order and compare by it, so the order of the properties is checked too.
    const Json expected = Json::array({{{"event", "daily_summary"},
                                        {"props",
                                         {{"tracked_minutes", 180},
                                          {"focus_minutes", 90},
                                          {"focus_score", 68},
                                          {"context_switches", 9},
                                          {"uncategorized_pct", 25}}}}});
    EXPECT_EQ(analytics->events(), expected);
    EXPECT_EQ(preferences->getString(DailyUsageReporter::kLastDayKey), QStringLiteral("2026-03-01"));

    // An hour later it is still 2 March. The second call ends before the sessions are loaded,
    // which is why `loads` stays at 1.
    clock->advanceSeconds(3600);
    awaitTask(r.reportYesterday());
    EXPECT_EQ(analytics->events().size(), 1u);
    EXPECT_EQ(loads, 1);
}

TEST_F(DailyUsageReporterTest, AnEmptyDayIsMarkedWithoutAnEvent) {
    // An hour without a category and a category without seconds leave no active time. Nothing is
    // sent, but the day is marked, so it is not loaded again.
    addDay(1, {{nullptr, 3600}, {kDeep, 0}});
    auto r = reporter();
    awaitTask(r.reportYesterday());
    EXPECT_TRUE(analytics->events().empty());
    EXPECT_EQ(preferences->getString(DailyUsageReporter::kLastDayKey), QStringLiteral("2026-03-01"));
}

TEST_F(DailyUsageReporterTest, UncategorisedShareIsClampedAndDoNotTrackIsNotUncategorised) {
    clock->set(DateTime::local(2026, 3, 1, 8)); // the first of a month reports the last day of the one before
    sessions.push_back(sample::session(DateTime::local(2026, 2, 28, 9), 7200, nullptr));
    sessions.push_back(sample::session(DateTime::local(2026, 2, 28, 12), 1800, kDoNotTrack));
    sessions.push_back(sample::session(DateTime::local(2026, 2, 28, 13), 1800, kDeep));
    auto r = reporter();
    awaitTask(r.reportYesterday());
    ASSERT_EQ(analytics->events().size(), 1u);
    // The 7,200 s without a category count as uncategorised but not as tracked time, which is
    // 1,800 + 1,800 s. The raw share is therefore 200 %, limited to 100.
    EXPECT_EQ(analytics->events()[0]["props"]["uncategorized_pct"], 100);
    EXPECT_EQ(analytics->events()[0]["props"]["tracked_minutes"], 60);
    EXPECT_EQ(preferences->getString(DailyUsageReporter::kLastDayKey), QStringLiteral("2026-02-28"));
    // Asked directly because the limited share above would be 100 whether or not Do Not Track
    // counted as uncategorised.
    EXPECT_TRUE(DailyUsageReporter::isUncategorized(sample::session(clock->now(), 1, kMisc)));
    EXPECT_FALSE(DailyUsageReporter::isUncategorized(sample::session(clock->now(), 1, kDoNotTrack)));
}

TEST_F(DailyUsageReporterTest, AFailureIsLoggedAndTheDayTriedAgain) {
    addDay(1, {{kDeep, 600}});
    failLoading = true;
    auto r = reporter();
    awaitTask(r.reportYesterday());
    EXPECT_TRUE(analytics->events().empty());
    // The absent key is what allows the retry below.
    EXPECT_FALSE(preferences->containsKey(DailyUsageReporter::kLastDayKey));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings[0].startsWith(QStringLiteral("[DailyUsageReporter] Failed to report daily usage summary")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("database is locked")));

    // Same reporter, same calendar day: the earlier failure leaves nothing behind that blocks the
    // second attempt.
    failLoading = false;
    clock->advanceSeconds(3600);
    awaitTask(r.reportYesterday());
    EXPECT_EQ(analytics->events().size(), 1u);
}

TEST(DailyUsageReporterDays, IsOnComparesEachValuesOwnFields) {
    const DateTime day = DateTime::local(2026, 3, 1);
    EXPECT_TRUE(DailyUsageReporter::isOn(DateTime::local(2026, 3, 1, 23, 59), day));
    EXPECT_FALSE(DailyUsageReporter::isOn(DateTime::local(2026, 3, 2), day));
    // The UTC value is not converted to local time. Its own date is 1 March, although in zones
    // east of UTC that moment can already be 2 March.
    EXPECT_TRUE(DailyUsageReporter::isOn(DateTime::utc(2026, 3, 1, 23, 30), day));
}

} // namespace

} // namespace daily_usage_reporter_test
