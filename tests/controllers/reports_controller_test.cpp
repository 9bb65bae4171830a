/*
 * Tests how the reports screen turns its inputs into figures: today's sessions and the daily
 * summaries are fed in, further records are read from a source, and the result appears as loading,
 * a value or an error. FakeRecords logs the reads and can hold or fail the block reads, which
 * makes the moments between request and result testable. The fixture fixes the time zone and the
 * clock, and it records each day that refresh() rebuilds. Much is checked by counting: one
 * computation asks for two ranges of blocks, so two more reads mean one more computation.
 */
#include "controllers/reports_controller.h"

#include "controllers/dashboard/dashboard_panel_controller.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace reports_controller_test {

namespace {

// Records in memory; each read can be held at a gate and can fail.
class FakeRecords final : public ReportRecordSource {
  public:
    std::vector<HourlyCategoryAggregate> aggregates;
    std::vector<AppSession> sessions;
    std::vector<ReportRange> aggregateReads;
    int sessionReads = 0;
    ManualGate gate;
    bool holding = false;
    bool failing = false;

    // The read is logged before it can wait, so a test sees what was asked for even while the gate
    // is shut. `failing` is looked at after the gate, so a held read can still end in an error.
    QCoro::Task<std::vector<HourlyCategoryAggregate>> aggregatesIn(DateTime start, DateTime end) override {
        aggregateReads.push_back({start, end});
        if (holding)
            co_await gate.wait();
        if (failing)
            throw std::runtime_error("disk I/O error");
        std::vector<HourlyCategoryAggregate> out;
        // Both ends are included: a block whose hour equals `end` is returned too.
        for (const auto& row : aggregates)
            if (!(row.hour < start) && !(end < row.hour))
                out.push_back(row);
        co_return out;
    }
    // Takes no notice of the gate or the failure flag, so session reads complete at once even
    // while the block reads are held.
    QCoro::Task<std::vector<AppSession>> sessionsIn(DateTime start, DateTime end) override {
        ++sessionReads;
        std::vector<AppSession> out;
        for (const auto& session : sessions)
            if (!(session.startTime < start) && !(end < session.startTime))
                out.push_back(session);
        co_return out;
    }
};

using sample::block;

// The day is kept exactly as passed, with its time, so a test can tell midnight from a day
// carrying the current time.
struct Rebuild {
    QString userId;
    DateTime day;
};

class ReportsControllerTest : public ::testing::Test {
  protected:
    // Has to stay the first member: the clock below is set from a local time, which must already
    // be read in this zone.
    TimeZoneGuard zone{"Europe/Berlin"};
    // Wednesday, 5 March 2025, 10:20. The dates in the tests are chosen around this moment.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 5, 10, 20));
    std::shared_ptr<FakeRecords> records = std::make_shared<FakeRecords>();
    // Empty means signed out. It is read at each call, so a test can sign out between two
    // refreshes.
    std::optional<QString> user = QStringLiteral("user-1");
    std::vector<Rebuild> rebuilds;
    int invalidations = 0;
    std::function<void()> duringRebuild;

    // The dependencies capture the fixture, so changes to the user, the records or the hook take
    // effect on a controller that already exists.
    std::unique_ptr<ReportsController> make() {
        ReportsController::Dependencies d;
        d.records = [this] { return std::static_pointer_cast<ReportRecordSource>(records); };
        d.clock = clock;
        d.currentUserId = [this] { return user; };
        d.rebuildDay = [this](QString userId, DateTime day) { return rebuild(std::move(userId), day); };
        d.invalidateTodaySessions = [this] { ++invalidations; };
        return std::make_unique<ReportsController>(std::move(d));
    }
    QCoro::Task<void> rebuild(QString userId, DateTime day) {
        // Recorded before the hook runs, so the hook finds the current day already counted and a
        // throwing rebuild is counted too. An exception from the hook travels through the task to
        // whoever awaits it.
        rebuilds.push_back({userId, day});
        if (duringRebuild)
            duringRebuild();
        co_return;
    }
    // Each call makes a new shared list. The controller tells lists apart by identity, so a test
    // about caching has to keep one and pass it again.
    static ReportsController::SessionList sessions(std::vector<AppSession> list = {}) {
        return std::make_shared<const std::vector<AppSession>>(std::move(list));
    }
    static ReportsController::SummaryList summaries() {
        return std::make_shared<const std::vector<DailySummary>>();
    }
    // Feeds today's sessions and the summaries and waits for the report data.
    static void load(ReportsController& controller, ReportsController::SessionList today = sessions()) {
        // Both inputs are needed: with just one of them the report stays in loading and reads
        // nothing.
        controller.setDailySummaries(summaries());
        controller.setTodaySessions(std::move(today));
        settle(controller);
    }
    // Gives up after 20 passes, so a computation held at the gate returns still loading instead of
    // hanging the test. Callers check the state themselves.
    static void settle(ReportsController& controller) {
        for (int i = 0; i < 20 && controller.reportData().isLoading(); ++i)
            processEvents(1);
    }
};

TEST_F(ReportsControllerTest, OpensOnTheDailyIntervalAndThePresentMomentAndKeepsTheDateAcrossIntervals) {
    auto controller = make();
    EXPECT_EQ(controller->interval(), ReportInterval::daily);
    EXPECT_EQ(controller->selectedDate(), clock->now());
    EXPECT_EQ(controller->rangeLabel(), QStringLiteral("Wednesday, Mar 5, 2025"));
    EXPECT_TRUE(controller->rangeLabelOpensDatePicker());

    controller->selectInterval(ReportInterval::monthly);
    controller->shiftRange(-1); // 5 February, 00:00
    EXPECT_FALSE(controller->rangeLabelOpensDatePicker());
    EXPECT_EQ(controller->rangeLabel(), QStringLiteral("February 2025"));
    controller->selectInterval(ReportInterval::daily);
    // The move by a month kept the day number but dropped the time, and the daily interval takes
    // over that date instead of returning to the present.
    EXPECT_EQ(controller->selectedDate(), DateTime::local(2025, 2, 5));
    EXPECT_EQ(controller->previousRange().start, DateTime::local(2025, 2, 4));

    // Picking the date already selected reports no change; a different one is accepted.
    EXPECT_FALSE(controller->pickDate(DateTime::local(2025, 2, 5)));
    EXPECT_TRUE(controller->pickDate(DateTime::local(2024, 12, 24)));
    EXPECT_EQ(controller->rangeLabel(), QStringLiteral("Tuesday, Dec 24, 2024"));
}

TEST_F(ReportsControllerTest, ComputesOnceTodaysSessionsAndTheSummariesHaveLoaded) {
    const auto coding = sample::category(1, true);
    // Half an hour today and a full hour yesterday, so swapped ranges would show in the figures:
    // 1800 s are 0.5 hours and 3600 s are 1.0.
    records->aggregates = {block(DateTime::local(2025, 3, 5, 9), 1800, coding),
                           block(DateTime::local(2025, 3, 4, 9), 3600, coding)};
    auto controller = make();
    // The present day's figures all come from today's list, the chart's too.
    const auto today = sessions({sample::session(DateTime::local(2025, 3, 5, 9), 1800, coding)});
    controller->setTodaySessions(today);
    processEvents();
    // The summaries are still missing, so the report waits and has not asked the source for
    // anything.
    EXPECT_TRUE(controller->reportData().isLoading());
    EXPECT_TRUE(records->aggregateReads.empty());

    load(*controller, today);
    ASSERT_TRUE(controller->reportData().hasValue());
    // The current range, then the previous one; the present day's sessions are today's list.
    ASSERT_EQ(records->aggregateReads.size(), 2u);
    EXPECT_EQ(records->aggregateReads[0], controller->currentRange());
    EXPECT_EQ(records->aggregateReads[1], controller->previousRange());
    // The range is the present day alone, and its sessions are already in the list passed in, so
    // none are read from the source.
    EXPECT_EQ(records->sessionReads, 0);
    EXPECT_DOUBLE_EQ(controller->currentCategoryData().deepWorkHours, 0.5);
    EXPECT_DOUBLE_EQ(controller->previousCategoryData().deepWorkHours, 1.0);
}

TEST_F(ReportsControllerTest, EveryReadIsAskedForInTheTurnThatAskedForTheReport) {
    const auto coding = sample::category(1, true);
    records->aggregates = {block(DateTime::local(2025, 3, 4, 9), 1800, coding)};
    records->sessions = {sample::session(DateTime::local(2025, 3, 4, 9), 1800, coding)};
    auto controller = make();
    // A past day, so today's list does not cover it and the sessions have to be read as well.
    controller->pickDate(DateTime::local(2025, 3, 4));
    // Set before the inputs arrive, because the last of them starts the reads at once.
    records->holding = true;
    controller->setDailySummaries(summaries());
    controller->setTodaySessions(sessions());
    // The workers read while the window paints the tap: the blocks of both ranges and the sessions beside
    // them are asked for before the event loop turns.
    ASSERT_EQ(records->aggregateReads.size(), 2u);
    EXPECT_EQ(records->aggregateReads[0], controller->currentRange());
    EXPECT_EQ(records->aggregateReads[1], controller->previousRange());
    EXPECT_EQ(records->sessionReads, 1);
    processEvents(3);
    EXPECT_TRUE(controller->reportData().isLoading());

    records->gate.open();
    settle(*controller);
    ASSERT_TRUE(controller->reportData().hasValue());
    EXPECT_EQ(records->sessionReads, 1);
    EXPECT_EQ(controller->reportData().valueOrNull()->currentSessions.size(), 1u);
    EXPECT_DOUBLE_EQ(controller->currentCategoryData().deepWorkHours, 0.5);
}

// A session with a given app and window title. For a browser the title decides whether its time
// goes to a domain or stays with the app.
AppSession window(const QString& app, const QString& title, const DateTime& start, qint64 seconds) {
    AppSession s = sample::session(start, seconds);
    s.appName = app;
    s.windowTitle = title;
    return s;
}

TEST_F(ReportsControllerTest, TheDaysListsCountTheSecondsTheDashboardCounts) {
    const QString firefox = QStringLiteral("Firefox ESR");
    // The browser's time is split on purpose: 14 s and 203 s on pages that name a domain, and 62 s
    // on one that does not.
    const auto today = sessions({window(firefox, QStringLiteral("trello.com \u2014 Mozilla Firefox"),
                                        DateTime::local(2025, 3, 5, 10, 10), 14),
                                 window(firefox, QStringLiteral("Python 3.12 documentation"),
                                        DateTime::local(2025, 3, 5, 10), 62),
                                 window(firefox, QStringLiteral("github.com"), DateTime::local(2025, 3, 5, 9), 203),
                                 window(QStringLiteral("Code"), QStringLiteral("main.cpp"),
                                        DateTime::local(2025, 3, 5, 8), 300)});
    // The store, read a moment later, holds the open window under the page it moved to.
    records->sessions = {(*today)[3], (*today)[2], (*today)[1],
                         window(firefox, QStringLiteral("Inbox"), DateTime::local(2025, 3, 5, 10, 10), 20)};
    auto controller = make();
    load(*controller, today);
    const ReportsController::Figures* report = controller->figures();
    ASSERT_NE(report, nullptr);
    // Derived from the same list at the same moment, so a difference between the two could come
    // just from the way they count.
    const DashboardPanelData dashboard = DashboardPanelData::derive(today, nullptr, {}, {}, clock->now());

    std::map<QString, qint64> reportDomains(report->topUsage.domains.entries.begin(),
                                            report->topUsage.domains.entries.end());
    std::map<QString, qint64> dashboardDomains;
    for (const auto& entry : dashboard.topWebsites)
        dashboardDomains[entry.key] = entry.seconds;
    // The whole maps are compared, so an additional domain on either side fails as well.
    EXPECT_EQ(reportDomains, dashboardDomains);
    EXPECT_EQ(reportDomains[QStringLiteral("trello.com")], 14);

    // The report lists a browser's time under its pages' domains and the rest under its name; the
    // dashboard lists all of it under its name.
    std::map<QString, qint64> reportApps(report->topUsage.apps.entries.begin(),
                                         report->topUsage.apps.entries.end());
    std::map<QString, qint64> dashboardApps;
    for (const auto& entry : dashboard.topApps)
        dashboardApps[entry.key] = entry.seconds;
    EXPECT_EQ(reportApps[QStringLiteral("Code")], dashboardApps[QStringLiteral("Code")]);
    EXPECT_EQ(reportApps[firefox], 62);
    EXPECT_EQ(dashboardApps[firefox], 279);
    // 62 + 14 + 203 = 279: no second of the browser is lost or counted twice.
    EXPECT_EQ(reportApps[firefox] + reportDomains[QStringLiteral("trello.com")] +
                  reportDomains[QStringLiteral("github.com")],
              dashboardApps[firefox]);
}

TEST_F(ReportsControllerTest, TheCacheHoldsUntilTheDateTheIntervalOrTodaysListChanges) {
    auto controller = make();
    // Kept in a variable so that the same list, not an equal copy, can be passed again below.
    const auto today = sessions();
    load(*controller, today);
    ASSERT_EQ(records->aggregateReads.size(), 2u); // one computation: both ranges

    // Rebuilds for other reasons reuse the computation.
    controller->setDailySummaries(summaries());
    controller->setEffectiveCategories(EffectiveCategories());
    controller->setRecentHistoricalSessions(sessions());
    controller->setTodaySessions(today);
    clock->advanceSeconds(24 * 3600); // midnight passing starts nothing by itself
    settle(*controller);
    EXPECT_EQ(records->aggregateReads.size(), 2u);

    // A new list, even an equal one, is a new read of today's sessions.
    controller->setTodaySessions(sessions());
    // From here each change costs exactly two reads, one for each range: 4 after the new list, 6
    // after the new interval and 8 after the move.
    settle(*controller);
    EXPECT_EQ(records->aggregateReads.size(), 4u);
    controller->selectInterval(ReportInterval::weekly);
    settle(*controller);
    EXPECT_EQ(records->aggregateReads.size(), 6u);
    controller->shiftRange(-1);
    settle(*controller);
    EXPECT_EQ(records->aggregateReads.size(), 8u);
}

TEST_F(ReportsControllerTest, AReplacedComputationIsNeverShown) {
    const auto coding = sample::category(1, true);
    // Chosen so that the intervals differ: the day holds one of the blocks, the week that ends on
    // 5 March holds both.
    records->aggregates = {block(DateTime::local(2025, 3, 5, 9), 900, coding),
                           block(DateTime::local(2025, 3, 1, 9), 900, coding)};
    auto controller = make();
    records->holding = true;
    load(*controller);
    ASSERT_TRUE(controller->reportData().isLoading());

    controller->selectInterval(ReportInterval::weekly); // the daily computation is still waiting
    // Releases the daily and the weekly computation together. The daily one finishes too, and its
    // result has to be dropped.
    records->gate.open();
    settle(*controller);
    ASSERT_TRUE(controller->reportData().hasValue());
    EXPECT_EQ(controller->reportData().valueOrNull()->currentAggs.size(), 2u); // the week's, not the day's
    // Two reads for each of the two computations: the replaced one had already asked for its
    // ranges.
    EXPECT_EQ(records->aggregateReads.size(), 4u);
}

TEST_F(ReportsControllerTest, ANewComputationShowsLoadingAndAFailedOneItsError) {
    auto controller = make();
    load(*controller);
    ASSERT_TRUE(controller->reportData().hasValue());
    records->failing = true;
    records->holding = true;
    records->gate.close();
    controller->shiftRange(-1);
    EXPECT_TRUE(controller->reportData().isLoading());
    // The former value is gone at once, so figures of the old day are not shown under the new
    // date.
    EXPECT_FALSE(controller->reportData().hasValue());
    records->gate.open();
    settle(*controller);
    // The text of the exception itself becomes the error of the report.
    EXPECT_EQ(controller->reportData().errorText(), QStringLiteral("disk I/O error"));
}

TEST_F(ReportsControllerTest, RefreshRebuildsEachDayOfTheRangeOnItsOwnTurnThenRereadsTodaysSessions) {
    auto controller = make();
    controller->selectInterval(ReportInterval::weekly);
    // Stays at -1 if the queued callback does not run at all, which the lower bound below would
    // catch.
    int rebuiltWhenInputArrived = -1;
    // Something queued on the event loop during the first rebuild (a click, a paint) is handled
    // before the rest of the week is.
    duringRebuild = [&] {
        if (rebuilds.size() == 1)
            QTimer::singleShot(0, [&] { rebuiltWhenInputArrived = int(rebuilds.size()); });
    };
    std::vector<int> progress;
    QObject::connect(controller.get(), &ReportsController::refreshProgress,
                     [&](int done, int total) { progress.push_back(done * 100 + total); });
    auto refreshing = controller->refresh();
    // The call returns with the task started but no day rebuilt, so the tap that asked for it can
    // be painted first.
    EXPECT_TRUE(rebuilds.empty()); // nothing runs before the event loop's next turn
    awaitTask(std::move(refreshing));

    ASSERT_EQ(rebuilds.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rebuilds[size_t(i)].userId, QStringLiteral("user-1"));
        // Days past the end of the month carry over: February 2025 has 28 days, so 27 + 2 is 1
        // March and 27 + 6 is 5 March.
        EXPECT_EQ(rebuilds[size_t(i)].day, DateTime::local(2025, 2, 27 + i));
    }
    // The callback was queued during the first rebuild, so it may run before or just after the
    // second one, but not after the whole week.
    EXPECT_GE(rebuiltWhenInputArrived, 1);
    EXPECT_LE(rebuiltWhenInputArrived, 2);
    EXPECT_EQ(progress.back(), 707);
    // Today's sessions are reread once for the whole refresh, not once for each day.
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ReportsControllerTest, RefreshOfADayRebuildsTheSelectedDateAndSignedOutOnlyRereads) {
    auto controller = make();
    controller->shiftRange(-1);
    awaitTask(controller->refresh());
    ASSERT_EQ(rebuilds.size(), 1u);
    // The move by a day keeps the time of 10:20, unlike the move by a month, and the rebuild
    // receives the selected date as it is.
    EXPECT_EQ(rebuilds[0].day, DateTime::local(2025, 3, 4, 10, 20));
    EXPECT_EQ(invalidations, 1);

    user.reset();
    awaitTask(controller->refresh());
    // Without a user no day is rebuilt, yet today's sessions are still reread: the count of
    // invalidations goes from 1 to 2.
    EXPECT_EQ(rebuilds.size(), 1u);
    EXPECT_EQ(invalidations, 2);
}

TEST_F(ReportsControllerTest, ASecondPullWhileOneRunsJoinsIt) {
    auto controller = make();
    controller->selectInterval(ReportInterval::yearly);
    auto first = controller->refresh();
    // Brings the first refresh under way, so that the second call meets one that is running.
    processEvents(3);
    EXPECT_TRUE(controller->isRefreshing());
    auto second = controller->refresh();
    // Awaited first, to show that a joined call ends along with the running one.
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    // Counts one pass over the year; two separate refreshes would give 730. The range runs over
    // whole months, past the present day to 31 March, and 29 February 2024 lies before its start.
    EXPECT_EQ(rebuilds.size(), 365u); // April 2024 to March 2025
    EXPECT_EQ(rebuilds.front().day, DateTime::local(2024, 4, 1));
    EXPECT_EQ(rebuilds.back().day, DateTime::local(2025, 3, 31));
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(ReportsControllerTest, AFailedRebuildStillEndsTheRefreshAndAGoneScreenStopsIt) {
    auto controller = make();
    controller->selectInterval(ReportInterval::weekly);
    // Each rebuild fails, and still all seven days are tried and the sessions reread: one bad day
    // does not cost the others.
    duringRebuild = [] { throw std::runtime_error("database_closed"); };
    awaitTask(controller->refresh());
    EXPECT_EQ(rebuilds.size(), 7u);
    EXPECT_EQ(invalidations, 1);

    duringRebuild = nullptr;
    rebuilds.clear();
    auto refreshing = controller->refresh();
    // One pass puts the refresh in progress without finishing the week.
    processEvents(1);
    controller.reset();
    // The task outlives the controller and must still end, without using it any more.
    awaitTask(std::move(refreshing));
    // How many days were done before the screen went is left open; what matters is that the rest
    // were not.
    EXPECT_LT(rebuilds.size(), 7u);
    // Still the 1 from the first refresh: the abandoned one rereads nothing.
    EXPECT_EQ(invalidations, 1);
}

} // namespace

} // namespace reports_controller_test
