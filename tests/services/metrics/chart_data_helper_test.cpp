/*
 * Pins down the numbers behind the focus charts: score, personal baseline, tracked seconds,
 * position within a day, and the totals and live rows made from hourly aggregates. The inputs are
 * built by hand from sample sessions and fixed local times, and the current moment is passed in as
 * an argument, so results do not depend on when the tests run. `chain` and `dayWithRatio` supply
 * the sessions for the score and baseline tests, while `aggregate` supplies stored rows for the
 * totals and the running block. Tests that depend on a clock change or on UTC conversion set the
 * time zone first.
 */
#include "services/metrics/chart_data_helper.h"

#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "services/shell/app_config.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chart_data_helper_test {

TEST(ChartDataHelper, FunctionalGroupsAndColours) {
    const auto category = [](qint64 id, bool focus, bool work) {
        return Category{.id = id,
                        .displayName = QStringLiteral("c"),
                        .colorHex = QStringLiteral("#000000"),
                        .isFocusCategory = focus,
                        .isWorkCategory = work};
    };
    // The id is decided before the flags. `doNotTrack` has the same flags as `both`, yet id 10
    // puts it in Miscellaneous instead of Deep Work, and id 9 does the same to a category whose
    // work flag would otherwise give Operations.
    const Category both = category(1, true, true), work = category(2, false, true),
                   personal = category(3, false, false), doNotTrack = category(10, true, true),
                   misc = category(9, false, true);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&both), ChartDataHelper::kDeepWork);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&work), ChartDataHelper::kOperations);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&personal), ChartDataHelper::kPersonal);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&doNotTrack), ChartDataHelper::kMiscellaneous);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&misc), ChartDataHelper::kMiscellaneous);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(nullptr), ChartDataHelper::kMiscellaneous);
    // A null category takes the Miscellaneous colour. `rgba()` packs alpha first, so the leading
    // FF means fully opaque.
    EXPECT_EQ(ChartDataHelper::getGroupColor(nullptr).rgba(), 0xFF8395A7u);
    EXPECT_EQ(ChartDataHelper::getGroupColor(&both).rgba(), 0xFF10AC84u);
}

namespace {

using Metrics = ChartDataHelper::TodayMetrics;

// `kDeep` and `kDeepToo` are two ids in one functional group, which is what separates a change of
// category from a change of group when switches are counted.
const auto kDeep = sample::category(1, true);
const auto kDeepToo = sample::category(2, true, true);
const auto kOps = sample::category(3, false, true);
const auto kPersonal = sample::category(5);

// Back-to-back sessions from `start`, one per (category, seconds).
std::vector<AppSession> chain(DateTime start,
                              const std::vector<std::pair<std::shared_ptr<const Category>, qint64>>& parts) {
    std::vector<AppSession> sessions;
    for (const auto& [category, seconds] : parts) {
        sessions.push_back(sample::session(start, seconds, category));
        // `start` is the function's own copy and moves to the end of the session just added, so
        // neighbouring sessions touch without gap or overlap.
        start = start.addSeconds(seconds);
    }
    return sessions;
}

// A day of `total` seconds of which `deep` in Deep Work: deep first, then personal (one switch).
std::vector<AppSession> dayWithRatio(const DateTime& day, qint64 deep, qint64 total) {
    // `day` is expected to be a midnight, which puts the first session at 09:00. The share of deep
    // work is `deep / total`, since both parts count as active time.
    return chain(day.addSeconds(9 * 3600), {{kDeep, deep}, {kPersonal, total - deep}});
}

TEST(ChartDataHelper, ScoreFollowsFocusShareAndSwitchPenalty) {
    const DateTime nine = DateTime::local(2026, 3, 2, 9);
    // 7,200 s, 4,500 s deep work, 6 switches: sqrt(0.625) * 100 - 6 / 2.
    const auto example = chain(
        nine,
        {{kDeep, 1125}, {kOps, 900}, {kDeep, 1125}, {kOps, 900}, {kDeep, 1125}, {kOps, 900}, {kDeep, 1125}});
    // Four deep parts of 1,125 s give 4,500 s and three of 900 s give 2,700 s. Operations time
    // adds to the active total but not to focus. Two hours turn 6 switches into a penalty of 3, so
    // 79.0569 - 3 = 76.0569.
    const Metrics m = ChartDataHelper::calculateTodayMetrics(example);
    EXPECT_EQ(m.totalActiveSeconds, 7200);
    EXPECT_EQ(m.focusSeconds, 4500);
    EXPECT_EQ(m.switches, 6);
    EXPECT_NEAR(m.score, 76.0569, 1e-4);

    // Two categories of one group: no switch. Sessions are read in start order, not list order.
    auto sameGroup = chain(nine, {{kDeep, 600}, {kDeepToo, 600}, {kDeep, 600}});
    std::reverse(sameGroup.begin(), sameGroup.end());
    EXPECT_EQ(ChartDataHelper::calculateTodayMetrics(sameGroup).switches, 0);
    // All 1,800 s are deep work, so the share is 1 and no penalty is taken off.
    EXPECT_DOUBLE_EQ(ChartDataHelper::calculateTodayMetrics(sameGroup).score, 100.0);

    // 60 switches in about two hours is a rate near 30 per hour: the penalty stops at 20.
    std::vector<std::pair<std::shared_ptr<const Category>, qint64>> alternating;
    // The even indexes from 0 to 60 make 31 deep sessions, 31 * 120 = 3,720 s, out of 61 * 120 =
    // 7,320 s. The rate is 60 / 2.033 h, about 29.5 per hour, so without the limit the score would
    // be some 9.5 points lower.
    for (int i = 0; i < 61; ++i)
        alternating.push_back({i % 2 == 0 ? kDeep : kPersonal, 120});
    const Metrics busy = ChartDataHelper::calculateTodayMetrics(chain(nine, alternating));
    EXPECT_EQ(busy.switches, 60);
    EXPECT_NEAR(busy.score, std::sqrt(3720.0 / 7320.0) * 100 - 20, 1e-9);
}

TEST(ChartDataHelper, SessionsWithoutSecondsOrCategoryCountNothing) {
    const DateTime nine = DateTime::local(2026, 3, 2, 9);
    // Three ways to count nothing: a category with zero seconds, 600 seconds without a category,
    // and an open session, whose duration is still zero because no current time is given to
    // measure it by.
    std::vector<AppSession> sessions{sample::session(nine, 0, kDeep), sample::session(nine, 600, nullptr),
                                     sample::openSession(nine, kDeep)};
    const Metrics m = ChartDataHelper::calculateTodayMetrics(sessions);
    EXPECT_EQ(m.totalActiveSeconds, 0);
    EXPECT_EQ(m.focusSeconds, 0);
    EXPECT_EQ(m.switches, 0);
    // With zero active seconds the share would be 0 / 0. The exact comparison also rules out NaN,
    // which equals nothing.
    EXPECT_EQ(m.score, 0.0);
}

TEST(ChartDataHelper, CategoryMapOverridesTheSessionsFlags) {
    const DateTime nine = DateTime::local(2026, 3, 2, 9);
    const auto sessions = chain(nine, {{kOps, 600}, {kDeep, 600}});
    EffectiveCategories effective;
    // A copy is changed because `kOps` is shared and const. The sessions go on pointing at the
    // unchanged category, so the new flag can reach the result only through the map, under the
    // same id 3.
    Category opsAsFocus = *kOps;
    opsAsFocus.isFocusCategory = true;
    effective.insert(opsAsFocus);
    const auto stats = ChartDataHelper::dailyFocusStats(sessions, &effective);
    // Both sessions now fall into Deep Work: 600 + 600 s of focus and no change of group. By the
    // sessions' own flags it would be 600 s and one switch.
    EXPECT_EQ(stats.focusSeconds, 1200);
    EXPECT_EQ(stats.switches, 0);
}

TEST(ChartDataHelper, BaselineBonusRewardsADayAboveTheUsersOwnAverage) {
    const DateTime now = DateTime::local(2026, 3, 20, 18);
    const DateTime today = DateTime::local(2026, 3, 20);
    // Builds one hour of activity on each of the `days` days before today. The cast gives whole
    // seconds: 0.3 becomes 1,080 s and 0.01 becomes 36 s.
    const auto history = [&](double ratio, int days) {
        std::vector<AppSession> sessions;
        for (int d = 1; d <= days; ++d)
            for (const AppSession& s : dayWithRatio(today.addDays(-d), qint64(ratio * 3600), 3600))
                sessions.push_back(s);
        return sessions;
    };
    // Today: 50 % deep work over one hour with one switch: sqrt(0.5) * 100 - 1.
    const auto day = dayWithRatio(today, 1800, 3600);
    const double plain = std::sqrt(0.5) * 100 - 1;

    // Three days are enough for a baseline. Today's 0.5 lies 0.2 above the average of 0.3, and
    // that excess relative to the average, 0.667, earns 6.67 of the 10 bonus points.
    const auto threeDays = history(0.3, 3);
    EXPECT_NEAR(ChartDataHelper::calculateTodayMetrics(day, nullptr, &threeDays, now).score,
                plain + 0.2 / 0.3 * 10, 1e-9);
    // Two days give no baseline, and the score then stays at its plain value instead of failing or
    // comparing with zero.
    const auto twoDays = history(0.3, 2);
    EXPECT_NEAR(ChartDataHelper::calculateTodayMetrics(day, nullptr, &twoDays, now).score, plain, 1e-9);
    EXPECT_FALSE(ChartDataHelper::calculatePersonalBaseline(twoDays, now).has_value());

    // A baseline of 1 % divides by 0.05: a day ratio of 0.06 already earns the full 10 points.
    const auto low = history(0.01, 3);
    const auto baseline = ChartDataHelper::calculatePersonalBaseline(low, now);
    ASSERT_TRUE(baseline.has_value());
    EXPECT_NEAR(baseline->avgFocusRatio, 0.01, 1e-12);
    EXPECT_EQ(baseline->qualifyingDays, 3);
    // 216 / 3,600 is 0.06. The excess of 0.05 over the floor of 0.05 is 1, hence 10 points;
    // divided by the real average of 0.01 it would be 5. The total is 24.49 - 1 + 10.
    const auto small = dayWithRatio(today, 216, 3600);
    EXPECT_NEAR(ChartDataHelper::calculateTodayMetrics(small, nullptr, &low, now).score,
                std::sqrt(0.06) * 100 - 1 + 10, 1e-6);

    // Today and the 15th day back are outside the window.
    auto outside = history(0.3, 2);
    for (const DateTime& d : {today, today.addDays(-15)})
        for (const AppSession& s : dayWithRatio(d, 1000, 3600))
            outside.push_back(s);
    EXPECT_FALSE(ChartDataHelper::calculatePersonalBaseline(outside, now).has_value());
}

TEST(ChartDataHelper, BaselineWindowIsFourteenCalendarDaysAcrossAClockChange) {
    // The guard has to come before the first local time, because those are resolved against the
    // zone in force.
    TimeZoneGuard zone("Europe/Berlin");
    // Summer time ended on 25 October 2026, so 14 days before 1 November are 14 × 24 h + 1 h.
    const DateTime now = DateTime::local(2026, 11, 1, 12);
    std::vector<AppSession> history;
    // 18 October is the oldest day of the window. Stepping back 14 × 24 h from midnight on 1
    // November lands on 18 October at 01:00, past that day's start, so a window measured in hours
    // could drop the day and leave two, too few for a baseline.
    for (int day : {18, 20, 22})
        for (const AppSession& s : dayWithRatio(DateTime::local(2026, 10, day), 1800, 3600))
            history.push_back(s);
    const auto baseline = ChartDataHelper::calculatePersonalBaseline(history, now);
    ASSERT_TRUE(baseline.has_value());
    EXPECT_EQ(baseline->qualifyingDays, 3);
}

TEST(ChartDataHelper, TrackedSecondsAreTheUnionOfSessionsInsideTheRange) {
    const auto at = [](int h, int m) { return DateTime::local(2026, 3, 2, h, m); };
    const DateTime now = at(11, 40);
    struct Case {
        const char* name;
        std::vector<AppSession> sessions;
        qint64 expected;
    };
    // Overlap counts once: 10:00-10:30 and 10:15-11:00 make 3,600 s, not 4,500. Sessions are
    // clipped to 10:00-12:00 at both ends. The one from 11:30 to 12:30 keeps its 1,800 s although
    // `now` is 11:40, since `now` closes open sessions and does not cut finished ones. A session
    // starting exactly at the range end adds nothing.
    const Case cases[] = {
        {"overlapping", {sample::session(at(10, 0), 1800), sample::session(at(10, 15), 2700)}, 3600},
        {"touching", {sample::session(at(10, 0), 600), sample::session(at(10, 10), 600)}, 1200},
        {"past the range end", {sample::session(at(11, 30), 3600)}, 1800},
        {"before the range start", {sample::session(at(9, 30), 3600)}, 1800},
        {"open until now", {sample::openSession(at(11, 0))}, 2400},
        {"outside", {sample::session(at(8, 0), 3600), sample::session(at(12, 0), 60)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartDataHelper::trackedSecondsForRange(c.sessions, at(10, 0), at(12, 0), now), c.expected)
            << c.name;
}

TEST(ChartDataHelper, MinutesFromDayStartStayInsideTheLocalDay) {
    TimeZoneGuard zone("Europe/Berlin");
    // The day is passed with a time of 15:00 to show that minutes are counted from its midnight:
    // 18:30 gives 18 * 60 + 30 = 1110.
    const DateTime day = DateTime::local(2026, 3, 2, 15);
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(day, DateTime::local(2026, 3, 2, 18, 30)), 1110.0);
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(day, DateTime::local(2026, 3, 2, 0, 0, 30)), 0.5);
    // Times on a neighbouring day are pulled to the nearer edge, 1440 or 0, so a chart bar cannot
    // leave the day.
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(day, DateTime::local(2026, 3, 3, 1)), 1440.0);
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(day, DateTime::local(2026, 3, 1, 23)), 0.0);
    // 29 March 2026 has 23 hours: half past midnight of the next day is that day's, not minute 1410.
    const DateTime shortDay = DateTime::local(2026, 3, 29);
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(shortDay, DateTime::local(2026, 3, 30, 0, 30)),
                     1440.0);
    // Minutes are elapsed time, not clock reading. The hour from 02:00 to 03:00 does not exist on
    // this day, so 04:00 is 180 minutes after midnight, not 240.
    EXPECT_DOUBLE_EQ(ChartDataHelper::minutesFromDayStart(shortDay, DateTime::local(2026, 3, 29, 4)), 180.0);
}

// Builds a stored row. The switch count is fixed at 2 so that a stored row can be told from a live
// one, which has 0.
HourlyCategoryAggregate aggregate(const DateTime& hour, qint64 seconds, qint64 categoryId = 4,
                                  const QString& id = QStringLiteral("stored")) {
    HourlyCategoryAggregate::Params params;
    params.id = id;
    params.userId = QStringLiteral("user-1");
    params.categoryId = categoryId;
    params.hour = hour;
    params.durationSeconds = seconds;
    params.switchCount = 2;
    return HourlyCategoryAggregate(std::move(params));
}

TEST(ChartDataHelper, DailyTotalsAddUpPerLocalDayInOrderOfFirstAppearance) {
    TimeZoneGuard zone("Europe/Berlin");
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate(DateTime::local(2026, 3, 2, 9), 300),
        aggregate(DateTime::local(2026, 3, 1, 22), 100),
        aggregate(DateTime::local(2026, 3, 2, 9, 15), 200),
        aggregate(DateTime::utc(2026, 3, 1, 23, 30), 50), // 00:30 on 2 March in Berlin
        aggregate(DateTime::local(2026, 3, 1, 23, 45), 10),
    };
    // The 2 March rows add up to 300 + 200 + 50 = 550, with the UTC row converted to local time
    // before its day is taken; 1 March gets 100 + 10. 2 March comes first because the first row
    // belongs to it, not because of any sorting by date.
    const auto totals = ChartDataHelper::dailyTotals(rows);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].day, DateTime::local(2026, 3, 2));
    EXPECT_EQ(totals[0].seconds, 550);
    EXPECT_EQ(totals[1].day, DateTime::local(2026, 3, 1));
    EXPECT_EQ(totals[1].seconds, 110);
    EXPECT_TRUE(ChartDataHelper::dailyTotals({}).empty());
}

TEST(ChartDataHelper, TodaysRunningBlockIsComputedLiveFromTheSessions) {
    const DateTime now = DateTime::local(2026, 3, 2, 10, 7);
    // The block running at 10:07 starts at 10:00. Row "a" lies before it, rows "b" and "c" lie in
    // it.
    const DateTime block = alignToInterval(now);
    ASSERT_EQ(block, DateTime::local(2026, 3, 2, 10));
    const std::vector<HourlyCategoryAggregate> stored{
        aggregate(DateTime::local(2026, 3, 2, 9, 45), 900, 4, QStringLiteral("a")),
        aggregate(block, 300, 4, QStringLiteral("b")),
        aggregate(block, 60, 5, QStringLiteral("c")),
    };
    // The open session covers 10:00 to 10:07 of the block, 420 s. The other one ends at 09:58,
    // before the block begins, so category 5 gets no live row even though a stored row for it is
    // dropped.
    const std::vector<AppSession> sessions{
        sample::openSession(DateTime::local(2026, 3, 2, 9, 58), sample::category(4)),
        sample::session(DateTime::local(2026, 3, 2, 9, 30), 28 * 60, sample::category(5)),
    };

    // Another day: untouched.
    const auto yesterday = ChartDataHelper::getAggregatesForDay(sessions, stored, now.addDays(-1), now);
    // Rows are not filtered by day: all three are dated 2 March and still come back for 1 March.
    // Choosing the right rows is up to the caller.
    ASSERT_EQ(yesterday.size(), 3u);
    EXPECT_EQ(yesterday[1].id, QStringLiteral("b"));

    // The day is given as midnight while `now` is 10:07, so it is the calendar day that has to
    // match.
    const auto today =
        ChartDataHelper::getAggregatesForDay(sessions, stored, DateTime::local(2026, 3, 2), now);
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[0].id, QStringLiteral("a"));
    const HourlyCategoryAggregate& live = today[1];
    // The live row's id is made from its category id and is not the id of a stored row. It carries
    // the category id without the category object.
    EXPECT_EQ(live.id, QStringLiteral("temp-current-block-4"));
    EXPECT_EQ(live.durationSeconds, 420);
    EXPECT_EQ(live.hour, block);
    EXPECT_EQ(live.categoryId, 4);
    EXPECT_EQ(live.switchCount, 0);
    EXPECT_EQ(live.userId, QStringLiteral("user-1"));
    EXPECT_FALSE(live.category);

    // No sessions: the running block's stored rows go and nothing replaces them.
    const auto empty = ChartDataHelper::getAggregatesForDay({}, stored, now, now);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].id, QStringLiteral("a"));
}

TEST(ChartDataHelper, LiveBlockSumsPerCategoryInStartOrder) {
    const DateTime now = DateTime::local(2026, 3, 2, 10, 14, 30);
    const std::vector<AppSession> sessions{
        sample::openSession(DateTime::local(2026, 3, 2, 10, 10), sample::category(4)),
        sample::session(DateTime::local(2026, 3, 2, 10, 5), 120, sample::category(6)),
        sample::session(DateTime::local(2026, 3, 2, 9, 55), 6 * 60, sample::category(4)),
        // An open session that is not the latest counts its duration only (none: skipped).
        sample::openSession(DateTime::local(2026, 3, 2, 10, 1), sample::category(7)),
    };
    // Category 4 has 60 s from the session that ran 09:55-10:01, clipped at the block start, plus
    // 270 s from the open one, 10:10 to 10:14:30. Its 09:55 session is the earliest, which puts it
    // ahead of category 6. Category 7 has no seconds and so no row.
    const auto rows = ChartDataHelper::getAggregatesForDay(sessions, {}, now, now);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].categoryId, 4);
    EXPECT_EQ(rows[0].durationSeconds, 60 + 270);
    EXPECT_EQ(rows[1].categoryId, 6);
    EXPECT_EQ(rows[1].durationSeconds, 120);
}

} // namespace

} // namespace chart_data_helper_test
