#include "controllers/reports_controller_wiring.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "providers/provider_graph_fixture.h"

#include <gtest/gtest.h>

namespace {

struct ReportsGraph : ProviderGraphFixture {
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(baseOverrides());

    // Waits until the controller shows report data (or an error).
    static const ReportData* waitForData(ReportsController& controller) {
        for (int i = 0; i < 200 && controller.reportData().isLoading(); ++i)
            processEvents(1);
        return controller.reportData().valueOrNull();
    }
};

qint64 totalSeconds(const std::vector<HourlyCategoryAggregate>& rows) {
    qint64 total = 0;
    for (const auto& row : rows)
        total += row.durationSeconds;
    return total;
}

TEST(ReportsControllerWiring, RefreshRebuildsTheDayAndTheReportReadsWhatWasStored) {
    ReportsGraph g;
    g.clock->set(DateTime::local(2026, 3, 2, 12, 0));
    const QString me = g.cloud.signIn().user.id;
    auto repository = g.container->read(appRepositoryProvider);
    const auto coding = sample::category(1, true, false, QStringLiteral("Coding"));
    awaitTask(repository->upsert(*coding));
    awaitTask(repository->upsert(sample::session(DateTime::local(2026, 3, 2, 9, 0), 1800, coding, me)));

    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    const ReportData* before = ReportsGraph::waitForData(*controller);
    ASSERT_NE(before, nullptr) << controller->reportData().errorText().toStdString();
    EXPECT_TRUE(before->currentAggs.empty()); // nothing aggregated yet
    ASSERT_EQ(before->currentSessions.size(), 1u);
    ASSERT_TRUE(controller->todaySessions());
    const auto listBefore = controller->todaySessions();

    awaitTask(controller->refresh());
    // Today's sessions are read again; their new list starts a new computation.
    for (int i = 0; i < 200 && controller->todaySessions() == listBefore; ++i)
        processEvents(1);
    EXPECT_NE(controller->todaySessions(), listBefore);
    const ReportData* after = ReportsGraph::waitForData(*controller);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(totalSeconds(after->currentAggs), 1800);
    EXPECT_DOUBLE_EQ(controller->currentCategoryData().deepWorkHours, 0.5);
}

TEST(ReportsControllerWiring, AnotherAccountsRecordsAreNotReported) {
    ReportsGraph g;
    g.clock->set(DateTime::local(2026, 3, 2, 12, 0));
    g.cloud.signIn();
    auto repository = g.container->read(appRepositoryProvider);
    awaitTask(repository->upsert(
        sample::session(DateTime::local(2026, 3, 2, 9, 0), 600, nullptr, QStringLiteral("former-account"))));
    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    const ReportData* data = ReportsGraph::waitForData(*controller);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->currentSessions.empty());
}

} // namespace
