#include "bench/offscreen_application.h"
#include "services/theme/theme_service.h"
#include "tests/fakes/memory_report_records.h"
#include "ui/theme_applier.h"
#include "views/reports_view.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// The reports screen switching from the daily to the yearly interval over a year of records: the time
// from the tap to the painted page (records read, report assembled, figures derived, every section
// updated and the window painted). The records come from memory, so the figure is the screen's own work.
namespace {

const DateTime kNow = DateTime::local(2025, 3, 5, 10, 20);

// Two years of working days: 8 hours of blocks in three categories, 40 sessions a day.
std::shared_ptr<MemoryReportRecords> yearRecords() {
    auto records = std::make_shared<MemoryReportRecords>();
    const std::vector<std::shared_ptr<const Category>> categories = {
        std::make_shared<const Category>(
            Category{.id = 1, .displayName = QStringLiteral("Coding"), .isFocusCategory = true}),
        std::make_shared<const Category>(
            Category{.id = 2, .displayName = QStringLiteral("Email"), .isWorkCategory = true}),
        std::make_shared<const Category>(Category{.id = 3, .displayName = QStringLiteral("Social")}),
    };
    const DateTime first = kNow.addDays(-730).startOfDay();
    int n = 0;
    for (DateTime day = first; day < kNow; day = day.addDays(1)) {
        for (int block = 0; block < 32; ++block)
            for (int c = 0; c < 3; ++c) {
                HourlyCategoryAggregate::Params p;
                p.id = QStringLiteral("agg-%1").arg(++n);
                p.category = categories[size_t(c)];
                p.hour = day.addSeconds(8 * 3600 + block * 900).toUtc();
                p.durationSeconds = 100 + n % 200;
                records->aggregates.emplace_back(std::move(p));
            }
        for (int s = 0; s < 40; ++s) {
            AppSession::Params p;
            p.appName = s % 4 == 0 ? QStringLiteral("Firefox") : QStringLiteral("App %1").arg(s % 7);
            p.windowTitle = s % 4 == 0 ? QStringLiteral("site%1.example.com - Page").arg(s % 9)
                                       : QStringLiteral("Window");
            p.category = categories[size_t(s % 3)];
            p.startTime = day.addSeconds(8 * 3600 + s * 700);
            p.durationSeconds = 600;
            records->sessions.emplace_back(std::move(p));
        }
    }
    return records;
}

// Holds until the page shows its sections again.
void waitForSections(ReportsView& view) {
    while (!view.showsSections())
        QApplication::processEvents(QEventLoop::AllEvents);
}

void BM_ReportsSwitchToYearUntilPainted(benchmark::State& state) {
    offscreenApplication();
    auto records = yearRecords();
    class FixedClock final : public Clock {
      public:
        DateTime now() const override { return kNow; }
    };
    ReportsController::Dependencies d;
    d.records = [records] { return std::static_pointer_cast<ReportRecordSource>(records); };
    d.clock = std::make_shared<FixedClock>();
    ReportsView::Parts parts;
    parts.reports = new ReportsController(std::move(d));
    parts.aiInsights = new AiInsightsCardController({});
    parts.tasks = new ReportsTaskBlockController({});
    parts.tour = TourFlag{[] { return true; }, [] {}};
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    ReportsView view(std::move(parts), false, DesktopThemePlatform::windows);
    view.resize(1280, 900);
    view.show();
    view.controller()->setDailySummaries(std::make_shared<const std::vector<DailySummary>>());
    view.controller()->setTodaySessions(std::make_shared<const std::vector<AppSession>>());
    waitForSections(view);

    for (auto _ : state) {
        state.PauseTiming();
        view.controller()->selectInterval(ReportInterval::daily);
        waitForSections(view);
        (void)view.grab();
        state.ResumeTiming();
        view.controller()->selectInterval(ReportInterval::yearly);
        waitForSections(view);
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["aggregate_rows"] = double(records->aggregates.size());
    state.counters["sessions"] = double(records->sessions.size());
}
BENCHMARK(BM_ReportsSwitchToYearUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
