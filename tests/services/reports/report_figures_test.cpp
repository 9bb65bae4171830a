/*
 * Checks the numbers and labels a report shows: trend points, insights, peak focus hour, top
 * usage, comparison labels and per-day metrics. Inputs are built by hand with round durations, so
 * the expected values can be worked out on paper. Where a figure needs the metrics of a day, the
 * tests pass a callback that reads them straight from the summary, which keeps live computation
 * out of the trend and period tests. The insight tests instead fill one input struct and change it
 * step by step, so later checks there depend on the earlier assignments.
 */
#include "services/reports/report_figures.h"

#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"

#include <gtest/gtest.h>

namespace report_figures_test {

namespace {

using namespace ReportFigures;

using sample::block;

DailySummary summary(const DateTime& date, double score, qint64 focusSeconds, qint64 switches) {
    DailySummary s;
    s.date = date;
    s.efficiencyScore = score;
    s.focusSeconds = focusSeconds;
    s.switchCount = switches;
    return s;
}

// Sessions made here share one start time, so in the usage test list order alone says which came
// first.
AppSession browsing(const QString& app, const QString& title, qint64 seconds,
                    std::shared_ptr<const Category> category = nullptr) {
    AppSession s = sample::session(DateTime::local(2025, 3, 4, 9), seconds, std::move(category));
    s.appName = app;
    s.windowTitle = title;
    return s;
}

// Each day's metrics straight from its summary, as for a past range.
const MetricsOfDay fromSummary = [](const DateTime&, const DailySummary* s) {
    return s ? DayMetrics{double(s->switchCount), s->efficiencyScore, double(s->focusSeconds) / 3600.0}
             : DayMetrics{};
};

class ReportFiguresTest : public ::testing::Test {
  protected:
    TimeZoneGuard zone{"Europe/Berlin"};
};

TEST_F(ReportFiguresTest, TrendPointsPerInterval) {
    // The dates are chosen for their positions: February 26 is the first of the seven days ending
    // March 4, and April 10, 2024 lies in the first month of the yearly trend. No other day has
    // data.
    const std::vector<DailySummary> summaries = {summary(DateTime::local(2025, 2, 26), 40, 3600, 4),
                                                 summary(DateTime::local(2025, 3, 4), 80, 7200, 2),
                                                 summary(DateTime::local(2024, 4, 10), 60, 1800, 1)};
    const DateTime selected = DateTime::local(2025, 3, 4, 15, 30);

    // Daily and weekly: seven days ending with the selected day, labelled by weekday.
    for (ReportInterval interval : {ReportInterval::daily, ReportInterval::weekly}) {
        const auto points =
            trendPoints(interval, ReportRanges::getRange(selected, interval), summaries, fromSummary);
        ASSERT_EQ(points.size(), 7u);
        EXPECT_EQ(points.front().label, QStringLiteral("Wed"));
        EXPECT_EQ(points.front().focusScore, 40);
        EXPECT_EQ(points.back().label, QStringLiteral("Tue"));
        EXPECT_EQ(points.back().focusScore, 80);
        EXPECT_EQ(points.back().focusHours, 2);
        // Index 3 is March 1, between the two days that have a summary.
        EXPECT_EQ(points[3].focusScore, 0) << "a day without a summary counts as 0";
    }

    // Monthly: one point per day of the month, labelled by its number.
    const auto month =
        trendPoints(ReportInterval::monthly, ReportRanges::getRange(selected, ReportInterval::monthly),
                    summaries, fromSummary);
    // The whole of March is listed, including the days after the selected one. The index is the
    // day number minus one, so index 3 is March 4.
    ASSERT_EQ(month.size(), 31u);
    EXPECT_EQ(month[3].label, QStringLiteral("4"));
    EXPECT_EQ(month[3].date, DateTime::local(2025, 3, 4));
    EXPECT_EQ(month[3].focusScore, 80);

    // Yearly: twelve months from April of the year before; score the mean over every day of the month.
    const auto year =
        trendPoints(ReportInterval::yearly, ReportRanges::getRange(selected, ReportInterval::yearly),
                    summaries, fromSummary);
    ASSERT_EQ(year.size(), 12u);
    EXPECT_EQ(year.front().label, QStringLiteral("Apr"));
    EXPECT_EQ(year.front().date, DateTime::local(2024, 4, 1));
    // The score is averaged over the calendar days of the month, not over the days with data: one
    // score of 60 in April gives 60 / 30 = 2. Focus hours are summed instead, so 1800 seconds stay
    // 0.5.
    EXPECT_DOUBLE_EQ(year.front().focusScore, 60.0 / 30);
    EXPECT_DOUBLE_EQ(year.front().focusHours, 0.5);
    EXPECT_EQ(year.back().label, QStringLiteral("Mar"));
    // March is divided by all 31 days although the selected date is the 4th, giving about 2.58.
    EXPECT_DOUBLE_EQ(year.back().focusScore, 80.0 / 31);
    EXPECT_DOUBLE_EQ(year[10].focusScore, 40.0 / 28); // February 2025
}

TEST_F(ReportFiguresTest, InsightsOfThePresentDayAreLiveAndOfAPastDayComeFromItsSummary) {
    const auto coding = sample::category(1, true);
    const auto mail = sample::category(2, false, true);
    const std::vector<AppSession> today = {sample::session(DateTime::local(2025, 3, 5, 9), 1800, coding),
                                           sample::session(DateTime::local(2025, 3, 5, 10), 1800, mail)};
    const std::vector<HourlyCategoryAggregate> aggs = {block(DateTime::local(2025, 3, 5, 9), 1800, coding),
                                                       block(DateTime::local(2025, 3, 5, 10), 1800, mail)};
    InsightsInput in;
    in.interval = ReportInterval::daily;
    in.now = DateTime::local(2025, 3, 5, 11);
    in.selectedDate = in.now;
    in.periodMetrics = {DayMetrics{3, 70, 0.5}};
    in.currentPeriod = PeriodCategoryData{0.5, 0.5, 0, 0};
    // The input holds pointers to these vectors, so they have to outlive each call that reads
    // them.
    in.todaySessions = &today;
    in.currentAggs = &aggs;
    Insights live = insights(in);
    EXPECT_EQ(live.averageScore, 70);
    EXPECT_EQ(live.focusDurationHours, 0.5);
    // Today's logged time is the sum of the two half-hour sessions. Three switches over that one
    // hour give 3.0, and the half hour of mail gives a meeting load of 50 percent.
    EXPECT_EQ(live.loggedHours, 1.0);
    EXPECT_EQ(live.switchesPerHour, 3.0);
    EXPECT_EQ(live.meetingLoadPercent, 50.0);
    EXPECT_EQ(live.peakHourLabel, QStringLiteral("9:00 AM"));

    // A past day: the hours of its aggregates, not today's sessions.
    in.selectedDate = DateTime::local(2025, 3, 4);
    // The four groups add up to 4 hours, and the 3 switches left in the metrics give 3 / 4 = 0.75
    // per hour. Today's sessions are still set, so a result of 1 logged hour would mean they were
    // used for the wrong day.
    in.currentPeriod = PeriodCategoryData{1, 0, 1, 2};
    Insights past = insights(in);
    EXPECT_EQ(past.focusDurationHours, 1);
    EXPECT_EQ(past.loggedHours, 4);
    EXPECT_EQ(past.switchesPerHour, 0.75);

    // Nothing logged: the ratios are 0, however many switches.
    in.currentPeriod = {};
    in.currentAggs = nullptr;
    in.periodMetrics = {DayMetrics{5, 0, 0}};
    Insights empty = insights(in);
    EXPECT_EQ(empty.switchesPerHour, 0);
    EXPECT_EQ(empty.meetingLoadPercent, 0);
    EXPECT_EQ(empty.peakHourLabel, QStringLiteral("No Focus"));
    // With no days at all the mean has a divisor of zero, and the score has to come out as 0.
    in.periodMetrics = {};
    EXPECT_EQ(insights(in).averageScore, 0);
}

TEST_F(ReportFiguresTest, TodaysMeetingLoadIsAShareOfTodaysSessionsAndNeverPassesTheWhole) {
    // 17 minutes logged today: 10 of them in a category the user made a work category, 2 in Do Not Track
    // (which counts as Miscellaneous whatever its flags). The blocks, written at other moments, hold
    // 19 minutes of Operations.
    const auto stored = sample::category(2);
    const auto doNotTrack = sample::category(10, false, true);
    const std::vector<AppSession> today = {sample::session(DateTime::local(2025, 3, 5, 9), 600, stored),
                                           sample::session(DateTime::local(2025, 3, 5, 9, 10), 300),
                                           sample::session(DateTime::local(2025, 3, 5, 9, 15), 120, doNotTrack)};
    EffectiveCategories categories;
    // The stored category carries no work flag; this entry with the same id supplies it, so the
    // first session counts as work only if the user's set is consulted.
    categories.insert(*sample::category(2, false, true));
    InsightsInput in;
    in.interval = ReportInterval::daily;
    in.now = DateTime::local(2025, 3, 5, 9, 20);
    in.selectedDate = in.now;
    in.periodMetrics = {DayMetrics{2, 40, 0}};
    // Dividing these 19 minutes by the 17 logged in sessions would give about 112 percent.
    // Numerator and denominator must come from the same source to stay within 100.
    in.currentPeriod = PeriodCategoryData{0, 19.0 / 60, 0, 0};
    in.todaySessions = &today;
    in.categories = &categories;
    const Insights figures = insights(in);
    EXPECT_DOUBLE_EQ(figures.loggedHours, 17.0 / 60);
    // 600 of 1020 seconds is about 58.8 percent. The session without a category adds to the total
    // alone, and so does Do Not Track: honouring its work flag would give 12 / 17, about 70.6.
    EXPECT_DOUBLE_EQ(figures.meetingLoadPercent, 10.0 / 17 * 100);
}

TEST_F(ReportFiguresTest, PeakFocusHourIsTheEarliestLargestDeepWorkHour) {
    const auto coding = sample::category(1, true);
    const auto social = sample::category(3);
    const auto misc = sample::category(9, true);
    struct Case {
        const char* name;
        std::vector<HourlyCategoryAggregate> rows;
        QString label;
    };
    // In the tie the later hour is listed first, so taking the first row seen would fail. The
    // adding-up case sets 600 + 600 seconds at 15:00 against a single 900 at 9:00, so comparing
    // single blocks would fail too. On March 30 the clocks skip from 2:00 to 3:00, and 4:00 is
    // just three elapsed hours after midnight; the label must follow the clock, not the elapsed
    // time.
    const std::vector<Case> cases = {
        {"tie goes to the earlier hour",
         {block(DateTime::local(2025, 3, 4, 15), 900, coding),
          block(DateTime::local(2025, 3, 4, 9, 15), 900, coding)},
         QStringLiteral("9:00 AM")},
        {"the hour after midnight",
         {block(DateTime::local(2025, 3, 4, 0, 30), 60, coding)},
         QStringLiteral("12:00 AM")},
        {"the hour after noon",
         {block(DateTime::local(2025, 3, 4, 12, 45), 60, coding)},
         QStringLiteral("12:00 PM")},
        {"blocks of one hour add up",
         {block(DateTime::local(2025, 3, 4, 15), 600, coding),
          block(DateTime::local(2025, 3, 4, 15, 15), 600, coding),
          block(DateTime::local(2025, 3, 4, 9), 900, coding)},
         QStringLiteral("3:00 PM")},
        {"a UTC block counts in its local hour",
         {block(DateTime::utc(2025, 3, 4, 14), 900, coding)},
         QStringLiteral("3:00 PM")},
        {"no deep work",
         {block(DateTime::local(2025, 3, 4, 9), 900, social),
          block(DateTime::local(2025, 3, 4, 10), 900, misc)},
         QStringLiteral("No Focus")},
        {"on the day the clocks go forward",
         {block(DateTime::local(2025, 3, 30, 4), 900, coding),
          block(DateTime::local(2025, 3, 30, 1), 600, coding)},
         QStringLiteral("4:00 AM")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peakHourLabel(peakFocusHour(c.rows, EffectiveCategories())), c.label) << c.name;
}

TEST_F(ReportFiguresTest, TopUsageSplitsApplicationsFromDomainsAndKeepsTheFirstCategory) {
    const auto browsingCategory = sample::category(3);
    const auto coding = sample::category(1, true);
    // The first github.com and the first Editor session have no category, so the category kept is
    // the first one present, not that of the first session. Titles on one domain are merged: 600 +
    // 300 = 900 seconds.
    const std::vector<AppSession> sessions = {
        browsing(QStringLiteral("Firefox"), QStringLiteral("github.com - pull request"), 600),
        browsing(QStringLiteral("Editor"), QStringLiteral("main.cpp"), 1200),
        browsing(QStringLiteral("Firefox"), QStringLiteral("github.com - issues"), 300, browsingCategory),
        browsing(QStringLiteral("Editor"), QStringLiteral("main.h"), 100, coding),
        browsing(QStringLiteral("Firefox"), QStringLiteral("New Tab"), 50),
        browsing(QStringLiteral("Editor"), QStringLiteral("zero"), 0, browsingCategory),
    };
    TopUsage top = topUsage(sessions);
    ASSERT_EQ(top.apps.entries.size(), 2u);
    EXPECT_EQ(top.apps.entries[0], std::make_pair(QStringLiteral("Editor"), qint64(1300)));
    EXPECT_EQ(top.apps.entries[1], std::make_pair(QStringLiteral("Firefox"), qint64(50)))
        << "a browser title without a domain counts for the application";
    EXPECT_EQ(top.apps.categories.at(QStringLiteral("Editor")), coding)
        << "a session of 0 seconds counts nowhere";
    // The entry exists but holds null; a missing key would make the lookup throw instead.
    EXPECT_EQ(top.apps.categories.at(QStringLiteral("Firefox")), nullptr);
    ASSERT_EQ(top.domains.entries.size(), 1u);
    EXPECT_EQ(top.domains.entries[0], std::make_pair(QStringLiteral("github.com"), qint64(900)));
    EXPECT_EQ(top.domains.categories.at(QStringLiteral("github.com")), browsingCategory);
}

TEST_F(ReportFiguresTest, ComparisonLabels) {
    // The pair is previous, then current. In a leap year the day before March 1 is February 29, so
    // the label has to come from calendar arithmetic.
    EXPECT_EQ(comparisonLabels(ReportInterval::daily, DateTime::local(2024, 3, 1, 10)),
              std::make_pair(QStringLiteral("Feb 29"), QStringLiteral("Mar 1")));
    EXPECT_EQ(comparisonLabels(ReportInterval::weekly, DateTime::local(2024, 3, 1)).first,
              QStringLiteral("Prev Week"));
    EXPECT_EQ(comparisonLabels(ReportInterval::yearly, DateTime::local(2024, 3, 1)).second,
              QStringLiteral("This Year"));
}

TEST_F(ReportFiguresTest, PeriodMetricsAreTheSelectedDayOrEveryDayOfTheRange) {
    const std::vector<DailySummary> all = {summary(DateTime::local(2025, 3, 1), 50, 0, 0),
                                           summary(DateTime::local(2025, 3, 4), 90, 0, 0)};
    const DateTime selected = DateTime::local(2025, 3, 4, 12);
    const ReportRange day = ReportRanges::getRange(selected, ReportInterval::daily);
    // The selected time is noon while the summary is dated midnight, so the match is by day. The
    // span is cut with the bounds of the same range that is passed in, and the temporary lives
    // until the call has returned.
    const auto daily = periodDayMetrics(ReportInterval::daily, selected, day,
                                        ReportAssembly::SpanSummaries(all, day.start, day.end), fromSummary);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].efficiencyScore, 90);
    const ReportRange month = ReportRanges::getRange(selected, ReportInterval::monthly);
    const auto monthly =
        periodDayMetrics(ReportInterval::monthly, selected, month,
                         ReportAssembly::SpanSummaries(all, month.start, month.end), fromSummary);
    ASSERT_EQ(monthly.size(), 31u);
    EXPECT_EQ(monthly[0].efficiencyScore, 50);
    // March 31 has no summary, yet it still gets an entry of zeros. Dropping such days would raise
    // the averages built on this list.
    EXPECT_EQ(monthly[30].efficiencyScore, 0);
}

} // namespace

} // namespace report_figures_test
