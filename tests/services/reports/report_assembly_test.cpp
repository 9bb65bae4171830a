/*
 * Checks how stored hourly aggregates, sessions and daily summaries are cut down to a report range
 * and turned into category hours and day metrics. The fixture pins the zone to Berlin and the
 * present moment to 10:20, and the tests pass that moment in, so the running block and the local
 * day edges come out the same on each run. Small builders make the rows, and their ids serve as
 * the expected result, which shows both what was kept and in which order. One test compares the
 * grouped path with a plain reference over random rows.
 */
#include "services/reports/report_assembly.h"

#include "bench/plain_report_assembly.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"

#include <gtest/gtest.h>

#include <random>

namespace report_assembly_test {

namespace {

// Builds a row from the few values a test varies. A row may carry a category object, a bare
// category id, both or neither, and the tests on functional groups rely on these four forms giving
// different answers.
HourlyCategoryAggregate aggregate(const QString& id, const DateTime& hour, qint64 seconds,
                                  std::shared_ptr<const Category> category = nullptr,
                                  std::optional<qint64> categoryId = std::nullopt) {
    HourlyCategoryAggregate::Params p;
    p.id = id;
    p.userId = QStringLiteral("user-1");
    p.category = std::move(category);
    p.categoryId = categoryId;
    p.hour = hour;
    p.durationSeconds = seconds;
    return HourlyCategoryAggregate(std::move(p));
}

// Reduces rows to their ids so that one comparison covers selection and order. A row without an id
// shows up as "?" and so fails the comparison visibly instead of being dropped.
QStringList ids(const std::vector<HourlyCategoryAggregate>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.id.value_or(QStringLiteral("?"));
    return out;
}

class ReportAssemblyTest : public ::testing::Test {
  protected:
    // Must stay the first member: members are built in declaration order, and the local time below
    // has to be made with the Berlin zone already in place.
    TimeZoneGuard zone{"Europe/Berlin"};
    // 10:20 on a Wednesday: the running block began at 10:15.
    DateTime now = DateTime::local(2025, 3, 5, 10, 20);
    std::vector<AppSession> noSessions;
};

TEST_F(ReportAssemblyTest, TheRangeKeepsItsStartAndEndButNotAMillisecondLater) {
    // Both bounds are inclusive, so the probes sit one millisecond outside each. The UTC row at
    // 22:45 is 23:45 in Berlin in winter and still belongs to March 3. It comes after "end"
    // although it is earlier, because rows of one day are not sorted by time.
    const ReportRange range = ReportRanges::getRange(DateTime::local(2025, 3, 3), ReportInterval::daily);
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate("before", range.start.addMilliseconds(-1), 60),
        aggregate("start", range.start, 60),
        aggregate("end", range.end, 60),
        aggregate("after", range.end.addMilliseconds(1), 60),
        // A block stored in UTC that falls on the local day.
        aggregate("utc", DateTime::utc(2025, 3, 3, 22, 45), 60),
    };
    EXPECT_EQ(ids(ReportAssembly::aggregatesForRange(rows, range, noSessions, now)),
              QStringList({"start", "end", "utc"}));
}

TEST_F(ReportAssemblyTest, RowsComeDayByDayInTheirStoredOrder) {
    // The weekly range is the seven days ending with the selected one, here February 25 to March
    // 3. Days are put in calendar order, but inside March 3 the 11:00 row stays ahead of the 9:00
    // row because it was stored first.
    const ReportRange range = ReportRanges::getRange(DateTime::local(2025, 3, 3), ReportInterval::weekly);
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate("mar3-b", DateTime::local(2025, 3, 3, 11), 60),
        aggregate("feb25", DateTime::local(2025, 2, 25, 9), 60),
        aggregate("mar3-a", DateTime::local(2025, 3, 3, 9), 60),
        aggregate("mar1", DateTime::local(2025, 3, 1, 23, 45), 60),
    };
    EXPECT_EQ(ids(ReportAssembly::aggregatesForRange(rows, range, noSessions, now)),
              QStringList({"feb25", "mar1", "mar3-b", "mar3-a"}));
}

TEST_F(ReportAssemblyTest, ThePresentDayTakesItsRunningBlockFromTodaysSessions) {
    const auto coding = sample::category(1, true);
    // Now is 10:20, so the quarter-hour block in progress starts at 10:15. The stored row for it
    // is to be replaced by one computed from the sessions, while the row at the same clock time a
    // day earlier must not be mistaken for it.
    const DateTime block = DateTime::local(2025, 3, 5, 10, 15);
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate("earlier", DateTime::local(2025, 3, 5, 9), 900, coding),
        aggregate("stale-current", block, 100, coding),
        aggregate("yesterday-same-time", block.addDays(-1), 900, coding),
    };
    // Worked since 10:10 and still at it: five minutes of the running block so far.
    const std::vector<AppSession> today{sample::openSession(DateTime::local(2025, 3, 5, 10, 10), coding)};

    const auto todayRange = ReportRanges::getRange(now, ReportInterval::daily);
    const auto result = ReportAssembly::aggregatesForRange(rows, todayRange, today, now);
    // Stops the test on a wrong row count, since the checks below index the second row.
    ASSERT_EQ(ids(result), QStringList({"earlier", "temp-current-block-1"}));
    EXPECT_EQ(result[1].hour, block);
    // The open session has run for ten minutes, but only 10:15 to 10:20 lies in the block, giving
    // 300 seconds. Neither the stored 100 nor the full 600 may appear.
    EXPECT_EQ(result[1].durationSeconds, 300);

    // A range without the present day keeps what is stored and makes nothing live.
    const auto yesterday = ReportRanges::getRange(now.addDays(-1), ReportInterval::daily);
    EXPECT_EQ(ids(ReportAssembly::aggregatesForRange(rows, yesterday, today, now)),
              QStringList({"yesterday-same-time"}));
}

TEST_F(ReportAssemblyTest, GroupingByDayGivesWhatAPassPerDayGives) {
    // Random blocks over two years, in random store order, some in UTC; the ranges of every interval,
    // with and without the present day.
    std::mt19937 random(7);
    const auto coding = sample::category(1, true);
    std::vector<HourlyCategoryAggregate> rows;
    const DateTime first = DateTime::local(2023, 3, 1);
    for (int i = 0; i < 400; ++i) {
        // Picks one of 730 * 96 quarter hours counted from March 1, 2023. The last possible one
        // falls in late February 2025, before the present day, which is why the row for the
        // running block is added by hand after the loop.
        const DateTime hour = first.addSeconds(qint64(random() % (730 * 96)) * 900);
        // Rows 0, 3, 6 and so on hold the same instant expressed in UTC. Grouping has to place
        // them by their local day, or those near midnight would land on the wrong date.
        rows.push_back(aggregate(QString::number(i), i % 3 ? hour : hour.toUtc(), 60, coding));
    }
    rows.push_back(aggregate("current", DateTime::local(2025, 3, 5, 10, 15), 60, coding));
    const std::vector<AppSession> today{sample::openSession(DateTime::local(2025, 3, 5, 10, 0), coding)};
    // The selected dates cover the present day, the day Berlin's clocks go back and a leap day.
    // Grouping that assumed 24-hour days would differ from the reference around the clock change.
    // The previous range is derived from the current one, so both are tried for each interval.
    for (ReportInterval interval : kReportIntervals)
        for (const DateTime& selected :
             {now, DateTime::local(2024, 10, 27, 12), DateTime::local(2024, 2, 29)}) {
            SCOPED_TRACE(toString(interval).toStdString() + " " + selected.toIso8601().toStdString());
            const ReportRange current = ReportRanges::getRange(selected, interval);
            for (const ReportRange& range : {current, ReportRanges::getPreviousRange(current, interval)}) {
                const auto grouped = ReportAssembly::aggregatesForRange(rows, range, today, now);
                const auto plain = plainAggregatesForRange(rows, range, today, now);
                EXPECT_EQ(ids(grouped), ids(plain));
            }
        }
}

TEST_F(ReportAssemblyTest, SessionsCountWhenTheyBeganInTheRange) {
    const ReportRange range = ReportRanges::getRange(DateTime::local(2025, 3, 3), ReportInterval::daily);
    // Only the start time decides. The first session begins a minute early and overlaps the range
    // for nine minutes, yet it is left out whole, while one that starts exactly at the end is
    // kept.
    const std::vector<AppSession> sessions{
        sample::session(range.start.addSeconds(-60), 600), // ran into the range
        sample::session(range.start, 60),
        sample::session(range.end, 60),
        sample::session(range.end.addMilliseconds(1), 60),
    };
    const auto kept = ReportAssembly::sessionsInRange(sessions, range);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].startTime, range.start);
    EXPECT_EQ(kept[1].startTime, range.end);
}

TEST_F(ReportAssemblyTest, EachAggregateFallsIntoOneFunctionalGroup) {
    const auto focus = sample::category(1, true);
    const auto work = sample::category(2, false, true);
    const auto other = sample::category(3);
    const DateTime hour = DateTime::local(2025, 3, 3, 9);
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate("focus", hour, 3600, focus),
        aggregate("work", hour, 1800, work),
        aggregate("personal", hour, 900, other),
        aggregate("no-category", hour, 360),
        aggregate("misc-focus", hour, 360, sample::category(9, true)),
        aggregate("dnt", hour, 360, sample::category(10, true)),
        // The id given wins over the stored category's: Do Not Track.
        aggregate("dnt-by-id", hour, 360, focus, 10),
        aggregate("empty", hour, 0, focus),
        aggregate("negative", hour, -900, work),
    };
    // With no user categories, the flags stored on the rows decide, except that ids 9 and 10 go to
    // Miscellaneous even when flagged as focus. The zero and negative rows add nothing: counting
    // the -900 seconds would lower Operations from 0.5 to 0.25 hours.
    const PeriodCategoryData data = ReportAssembly::compileCategoryData(rows, EffectiveCategories());
    EXPECT_DOUBLE_EQ(data.deepWorkHours, 1.0);
    EXPECT_DOUBLE_EQ(data.operationsHours, 0.5);
    EXPECT_DOUBLE_EQ(data.personalHours, 0.25);
    // Four rows of 360 seconds end up here: no category, id 9, id 10, and the focus category
    // overridden by id 10. That is 1440 / 3600 = 0.4 hours.
    EXPECT_DOUBLE_EQ(data.miscellaneousHours, 0.4);
}

TEST_F(ReportAssemblyTest, TheUsersOwnFlagsDecideOverTheStoredCategory) {
    const DateTime hour = DateTime::local(2025, 3, 3, 9);
    EffectiveCategories effective;
    effective.insert(Category{.id = 1, .isFocusCategory = false, .isWorkCategory = true}); // focus turned off
    const std::vector<HourlyCategoryAggregate> rows{
        aggregate("coding", hour, 3600, sample::category(1, true)),
        aggregate("by-id-only", hour, 1800, nullptr, 1),
        aggregate("unknown-id", hour, 900, sample::category(4, true)),
    };
    // Category 1 is looked up by id, so the row with a stored focus flag and the row with just an
    // id both become Operations: 3600 + 1800 seconds is 1.5 hours. Id 4 is not in the user's set
    // and falls back to its stored focus flag, giving 900 seconds of Deep Work.
    const PeriodCategoryData data = ReportAssembly::compileCategoryData(rows, effective);
    EXPECT_DOUBLE_EQ(data.operationsHours, 1.5);
    EXPECT_DOUBLE_EQ(data.deepWorkHours, 0.25);
    EXPECT_EQ(ReportAssembly::functionalGroup(rows[0], EffectiveCategories()), QStringLiteral("Deep Work"));
}

TEST_F(ReportAssemblyTest, ADayIsLiveTodayFromItsSummaryBeforeAndZeroWithout) {
    const auto focus = sample::category(1, true);
    const auto other = sample::category(3);
    const std::vector<AppSession> today{sample::session(DateTime::local(2025, 3, 5, 8), 3600, focus),
                                        sample::session(DateTime::local(2025, 3, 5, 9), 1800, other)};
    DailySummary summary;
    summary.date = DateTime::local(2025, 3, 4);
    summary.efficiencyScore = 72.5;
    summary.focusSeconds = 5400;
    summary.switchCount = 14;

    const DayMetrics past = ReportAssembly::resolveMetricsForDay(DateTime::local(2025, 3, 4), &summary, today,
                                                                 EffectiveCategories(), nullptr, now);
    // The fields are switches, score and focus hours, so 5400 focus seconds read as 1.5. Today's
    // sessions are passed in too and must not leak into a past day; without a summary that day is
    // all zeros.
    EXPECT_EQ(past, (DayMetrics{14, 72.5, 1.5}));
    EXPECT_EQ(ReportAssembly::resolveMetricsForDay(DateTime::local(2025, 3, 4), nullptr, today,
                                                   EffectiveCategories(), nullptr, now),
              DayMetrics{});
    // Today: live figures, the summary of today ignored.
    const DayMetrics live = ReportAssembly::resolveMetricsForDay(DateTime::local(2025, 3, 5), &summary, today,
                                                                 EffectiveCategories(), nullptr, now);
    EXPECT_EQ(live.contextSwitches, 1);
    EXPECT_DOUBLE_EQ(live.focusHours, 1.0);
    // One of 1.5 logged hours is focus, so the share is 2/3 and its root times 100 is about 81.65.
    // One switch in 1.5 hours takes off about 0.67, leaving about 80.98. The tolerance absorbs
    // rounding in the root.
    EXPECT_NEAR(live.efficiencyScore, std::sqrt(2.0 / 3.0) * 100 - 1 / 1.5, 1e-9);
}

TEST_F(ReportAssemblyTest, SummariesBelongToTheSpanAndToTheDayTheirDateNames) {
    auto summaryOn = [](const DateTime& date, double score) {
        DailySummary s;
        s.date = date;
        s.efficiencyScore = score;
        return s;
    };
    const ReportRange span = ReportRanges::getRange(DateTime::local(2025, 3, 5), ReportInterval::weekly);
    // The span runs from February 27 to March 5, and the outer two rows miss it by a millisecond
    // each. The score doubles as a label that tells which row a lookup returned.
    const std::vector<DailySummary> all{
        summaryOn(span.start.addMilliseconds(-1), 1),
        summaryOn(span.start, 2), // 00:00 of the first day
        summaryOn(DateTime::utc(2025, 3, 2), 3),
        summaryOn(DateTime::utc(2025, 3, 2, 12), 4), // the same day, dated later
        summaryOn(span.end, 5),
        summaryOn(span.end.addMilliseconds(1), 6),
    };
    const ReportAssembly::SpanSummaries summaries(all, span.start, span.end);
    // Both rows of March 2 stay in the list, although a lookup by day can return just one of them.
    ASSERT_EQ(summaries.summaries().size(), 4u);
    EXPECT_EQ(summaries.first()->efficiencyScore, 2);
    // Local midnight of February 27 is still February 26 in UTC, so this lookup fails if the day
    // is read from the UTC date.
    EXPECT_EQ(summaries.forDay(DateTime::local(2025, 2, 27))->efficiencyScore, 2);
    // Of the two rows for March 2, the one dated 12:00 wins. It is also the later one in the list.
    // A day without a row gives null, which callers have to expect.
    EXPECT_EQ(summaries.forDay(DateTime::local(2025, 3, 2))->efficiencyScore, 4);
    EXPECT_EQ(summaries.forDay(DateTime::local(2025, 3, 5))->efficiencyScore, 5);
    EXPECT_EQ(summaries.forDay(DateTime::local(2025, 3, 1)), nullptr);
}

} // namespace

} // namespace report_assembly_test
