/*
 * Checks that a reports controller shows the same figures whether its source hands it sums made by
 * the store or the plain rows. The first test gives three controllers the same clock, categories,
 * sessions and summaries, so that their record sources are the one thing that differs, then walks
 * them through dates and intervals and compares each result with that of the rows. The second
 * looks at the present day alone and checks the figures against one another. Figures arrive
 * asynchronously, so a selection is followed by a wait that runs the event loop before they are
 * read.
 */
#include "controllers/reports_controller.h"

#include "fakes/await_task.h"
#include "fakes/rows_only_report_records.h"
#include "fakes/seeded_history.h"
#include "providers/activity_read_models.h"
#include "services/reports/repository_report_record_source.h"

#include <QTest>

#include <gtest/gtest.h>

namespace reports_controller_totals_test {

namespace {

// EXPECT_DOUBLE_EQ allows a few units in the last place, because adding the same seconds in
// another order or in groups may round differently.
void expectSamePeriod(const PeriodCategoryData& a, const PeriodCategoryData& b) {
    EXPECT_DOUBLE_EQ(a.deepWorkHours, b.deepWorkHours);
    EXPECT_DOUBLE_EQ(a.operationsHours, b.operationsHours);
    EXPECT_DOUBLE_EQ(a.personalHours, b.personalHours);
    EXPECT_DOUBLE_EQ(a.miscellaneousHours, b.miscellaneousHours);
}

// The entries must agree in order too, since they form a ranking. A failed ASSERT here leaves only
// this helper, and the calling test goes on.
void expectSameUsage(const ReportFigures::RankedUsage& a, const ReportFigures::RankedUsage& b) {
    EXPECT_EQ(a.entries, b.entries);
    ASSERT_EQ(a.categories.size(), b.categories.size());
    // With equal sizes and a lookup of each name of b in a, the two key sets must be the same;
    // at() throws for a name that a lacks.
    for (const auto& [name, category] : b.categories) {
        const auto& got = a.categories.at(name);
        // Categories are compared by id, not by pointer, as each side may hold its own object. No
        // category and a category without an id count as equal.
        EXPECT_EQ(got ? got->id : std::nullopt, category ? category->id : std::nullopt) << name.toStdString();
    }
}

void expectSameFigures(const ReportsController::Figures& a, const ReportsController::Figures& b) {
    EXPECT_EQ(a.trendPoints, b.trendPoints);
    expectSamePeriod(a.currentPeriod, b.currentPeriod);
    expectSamePeriod(a.previousPeriod, b.previousPeriod);
    EXPECT_EQ(a.previousLabel, b.previousLabel);
    EXPECT_EQ(a.currentLabel, b.currentLabel);
    EXPECT_DOUBLE_EQ(a.insights.averageScore, b.insights.averageScore);
    EXPECT_DOUBLE_EQ(a.insights.focusDurationHours, b.insights.focusDurationHours);
    EXPECT_DOUBLE_EQ(a.insights.loggedHours, b.insights.loggedHours);
    EXPECT_DOUBLE_EQ(a.insights.switchesPerHour, b.insights.switchesPerHour);
    EXPECT_DOUBLE_EQ(a.insights.meetingLoadPercent, b.insights.meetingLoadPercent);
    EXPECT_EQ(a.insights.peakHourLabel, b.insights.peakHourLabel);
    expectSameUsage(a.topUsage.apps, b.topUsage.apps);
    expectSameUsage(a.topUsage.domains, b.topUsage.domains);
}

// Every interval at dates around the changes of the clock, across the new year and with the present day
// inside the range (whose running block is live, and whose stored block in it must not count): the
// figures from the store's sums are those from its rows.
TEST(ReportsControllerTotals, FiguresFromTheStoresSumsAreThoseFromItsRows) {
    SeededHistory h;
    const DateTime now = DateTime::local(2025, 10, 26, 15, 5);
    // Stored blocks of the present day in tracking's form, the running one among them.
    for (const int minutes : {-60, -15, 0})
        h.repository->localStore().upsert(HourlyCategoryAggregate(
            {.id = QStringLiteral("today%1").arg(minutes),
             .userId = h.me,
             .category =
                 std::make_shared<const Category>(*h.repository->localStore().getByPrimaryKey<Category>(1)),
             .hour = DateTime::local(2025, 10, 26, 15).addSeconds(minutes * 60).toUtc(),
             .durationSeconds = 700}));
    auto graph = h.graphAt(now);
    ProviderContainer& c = *graph;
    // One immutable list, shared by the three controllers.
    const auto today =
        std::make_shared<const std::vector<AppSession>>(awaitTask(c.readFuture(todaySessionsProvider)));
    const auto recent = awaitTask(c.readFuture(recentHistoricalSessionsProvider));
    const auto summaries =
        std::make_shared<const std::vector<DailySummary>>(awaitTask(c.readFuture(dailySummariesProvider)));
    const EffectiveCategories categories = awaitTask(c.readFuture(effectiveCategoriesProvider));
    const auto source = std::make_shared<RepositoryReportRecordSource>(h.repository, h.me);
    // Builds a controller by hand from the inputs above; only the record source varies. The
    // captured source pointer keeps the source alive as long as the controller can ask for it.
    const auto make = [&](std::shared_ptr<ReportRecordSource> records) {
        ReportsController::Dependencies d;
        d.records = [records] { return records; };
        d.clock = std::make_shared<ManualClock>(now);
        auto controller = std::make_unique<ReportsController>(std::move(d));
        controller->setEffectiveCategories(categories);
        controller->setRecentHistoricalSessions(recent);
        controller->setDailySummaries(summaries);
        controller->setTodaySessions(today);
        return controller;
    };
    const auto sums = make(source);
    // Wraps the same source as the first controller, so both read the same stored data. Its
    // figures are the reference in the comparisons.
    const auto rows = make(std::make_shared<RowsOnlyReportRecords>(source));
    // The third controller has its sums made through a worker that opens the same database by its
    // path.
    const auto worker = std::make_shared<SqliteReadWorker>(h.repository->database().path());
    const auto onWorker = make(std::make_shared<RepositoryReportRecordSource>(
        h.repository, h.me, LocalTotals::Walker{worker, worker->batchOfItsOwn()}));

    for (const DateTime& date : {now, DateTime::local(2025, 3, 30, 12), DateTime::local(2026, 1, 20, 9),
                                 DateTime::local(2025, 11, 2)}) {
        for (const ReportInterval interval : {ReportInterval::daily, ReportInterval::weekly,
                                              ReportInterval::monthly, ReportInterval::yearly}) {
            SCOPED_TRACE(QStringLiteral("%1 of %2").arg(int(interval)).arg(date.toIso8601()).toStdString());
            const ReportsController::Figures* figures[3] = {};
            int i = 0;
            for (ReportsController* controller : {sums.get(), rows.get(), onWorker.get()}) {
                controller->pickDate(date);
                controller->selectInterval(interval);
                // The condition is merely non-null, so this step depends on figures() giving null
                // until the new selection has been computed.
                ASSERT_TRUE(QTest::qWaitFor([&] { return controller->figures() != nullptr; }, 10000));
                // The pointers belong to the controllers, so they are compared within this pass,
                // before the next date or interval is picked.
                figures[i++] = controller->figures();
            }
            ASSERT_NE(figures[0], nullptr) << sums->reportData().errorText().toStdString();
            ASSERT_NE(figures[1], nullptr);
            ASSERT_NE(figures[2], nullptr) << onWorker->reportData().errorText().toStdString();
            expectSameFigures(*figures[0], *figures[1]);
            expectSameFigures(*figures[2], *figures[1]);
        }
    }
    // The sums are read, not the rows.
    EXPECT_LT(sums->reportData().valueOrNull()->currentSessions.size() * 4,
              rows->reportData().valueOrNull()->currentSessions.size());
}

// The present day's stored blocks lag behind its sessions (they are written every quarter of an hour and
// at a refresh): its chart and its logged time are one read of the day, today's sessions, so the chart's
// total is the logged time beside it and the meeting load a share of that same whole.
TEST(ReportsControllerTotals, ThePresentDaysChartAndLoggedTimeAreOneRead) {
    SeededHistory h;
    const DateTime now = DateTime::local(2025, 10, 26, 15, 5);
    // Only 600 seconds are stored for 9:00, a block that need not agree with the sessions of the
    // day.
    h.repository->localStore().upsert(HourlyCategoryAggregate(
        {.id = QStringLiteral("stale"),
         .userId = h.me,
         .category = std::make_shared<const Category>(*h.repository->localStore().getByPrimaryKey<Category>(1)),
         .hour = DateTime::local(2025, 10, 26, 9).toUtc(),
         .durationSeconds = 600}));
    auto graph = h.graphAt(now);
    ProviderContainer& c = *graph;
    const auto today =
        std::make_shared<const std::vector<AppSession>>(awaitTask(c.readFuture(todaySessionsProvider)));
    // Without sessions today the logged time would be zero and the comparisons below would prove
    // nothing.
    ASSERT_FALSE(today->empty());
    ReportsController::Dependencies d;
    const auto source = std::make_shared<RepositoryReportRecordSource>(h.repository, h.me);
    d.records = [source] { return source; };
    d.clock = std::make_shared<ManualClock>(now);
    ReportsController controller(std::move(d));
    controller.setEffectiveCategories(awaitTask(c.readFuture(effectiveCategoriesProvider)));
    controller.setRecentHistoricalSessions(awaitTask(c.readFuture(recentHistoricalSessionsProvider)));
    controller.setDailySummaries(
        std::make_shared<const std::vector<DailySummary>>(awaitTask(c.readFuture(dailySummariesProvider))));
    controller.setTodaySessions(today);
    controller.pickDate(now.toLocal().startOfDay());
    controller.selectInterval(ReportInterval::daily);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.figures() != nullptr; }, 10000));
    const ReportsController::Figures& f = *controller.figures();
    EXPECT_GT(f.insights.loggedHours, 0);
    // A chart drawn from stored blocks with a logged time taken from sessions would make these two
    // differ.
    EXPECT_DOUBLE_EQ(f.currentPeriod.total(), f.insights.loggedHours);
    // The share is taken of the chart's own total: half an hour of operations in a total of two
    // hours would be 25.
    EXPECT_DOUBLE_EQ(f.insights.meetingLoadPercent, f.currentPeriod.operationsHours / f.currentPeriod.total() * 100);
}

} // namespace

} // namespace reports_controller_totals_test
