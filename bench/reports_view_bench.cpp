#include "bench/bench_scale.h"
#include "bench/offscreen_application.h"
#include "bench/section_shell.h"
#include "controllers/reports_controller_wiring.h"
#include "services/theme/theme_service.h"
#include "tests/fakes/memory_report_records.h"
#include "ui/theme_applier.h"
#include "views/reports_view.h"
#include "widgets/report_interval_selector.h"
#include "widgets/reports_focus_trend_chart.h"
#include "widgets/reports_task_block.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The reports screen switching from the daily to the yearly interval over a year of records: the time
// from the tap to the painted page (records read, report assembled, figures derived, every section
// updated and the window painted). The records come from memory, so the figure is the screen's own work.
namespace reports_view_bench { // named apart: the test build compiles the benchmarks in batches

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
    const DateTime first = kNow.addDays(-benchDays(730)).startOfDay();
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
BENCHMARK(BM_ReportsSwitchToYearUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(5));

// The tasks of a year, four a day, three of them done.
std::vector<Task> yearOfTasks() {
    std::vector<Task> tasks;
    const DateTime first = DateTime::local(2024, 3, 6);
    for (int day = 0; day < 365; ++day)
        for (int k = 0; k < 4; ++k) {
            Task::Params p;
            p.id = QStringLiteral("task-%1-%2").arg(day).arg(k);
            p.userId = QStringLiteral("user-1");
            p.title = QStringLiteral("Task %1").arg(k);
            p.status = k < 3 ? QStringLiteral("completed") : QStringLiteral("scheduled");
            p.scheduledStart = first.addDays(day).addSeconds(9 * 3600 + k * 7200);
            p.scheduledEnd = p.scheduledStart->addSeconds(3600);
            tasks.emplace_back(std::move(p));
        }
    return tasks;
}

// The task block of the reports when a year's tasks arrive (1,460 of them): from their delivery to the
// painted block, through every turn of the event loop it takes. "longest_turn_ms": the longest stretch
// the event loop was held meanwhile.
void BM_ReportsTaskBlockYearDelivered(benchmark::State& state) {
    offscreenApplication();
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    const std::vector<Task> tasks = yearOfTasks();
    std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)> deliver;
    ReportsTaskBlockController::Dependencies d;
    d.watch = [&deliver](ReportRange,
                         std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)> f) {
        deliver = std::move(f);
        return ProviderSubscription();
    };
    ReportsTaskBlockController controller(std::move(d));
    // In a scrolling page, as on the screen.
    QScrollArea page;
    page.setWidgetResizable(true);
    auto* block = new ReportsTaskBlock(&controller);
    block->setTheme(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    page.setWidget(block);
    page.resize(1000, 900);
    page.show();
    const auto settle = [] {
        double longest = 0;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        return longest;
    };
    double longest = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const DateTime start = DateTime::local(2024, 3, 6).addDays(n++ % 2);
        controller.setRange({start, start.addDays(365)});
        settle();
        (void)page.grab();
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        deliver(AsyncValue<ReportsTaskBlockController::TaskList>::data(tasks));
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        longest = std::max(longest, settle());
        turn.start();
        benchmark::DoNotOptimize(page.grab());
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    state.counters["tasks"] = double(tasks.size());
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_ReportsTaskBlockYearDelivered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchIterations(10));

} // namespace

// --- The reports section in the signed-in window --------------------------------------------------
//
// What the window sees: the section built by the production wiring (its controllers over the provider
// graph, the sums read on the read workers of a year on file) inside the signed-in window, the event
// loop waiting for events as the application's does (a worker's answer wakes it), and the time taken
// until the section's data is painted through the loop, not drawn apart afterwards.
namespace reports_view_bench { // named apart: the test build compiles the benchmarks in batches

QWidget* productionReports(ProviderContainer& c, int index, bool isDark, DesktopThemePlatform platform,
                           QWidget* parent) {
    if (index != DashboardShellController::kReports)
        return nullptr; // a stand-in page
    return benchReportsView(c, isDark, platform, parent);
}

// Notes the paints of the trend chart while the page shows its sections: the data is on screen.
class DataPaintWatch : public QObject {
  public:
    explicit DataPaintWatch(ReportsView* view) : m_view(view) {}
    bool painted = false;
    void watch(QWidget* chart) {
        if (chart && chart != m_chart) {
            chart->installEventFilter(this);
            m_chart = chart;
        }
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_view && m_view->showsSections())
            painted = true;
        return false;
    }

  private:
    ReportsView* m_view;
    QWidget* m_chart = nullptr;
};

struct ReportsWindow : SectionShell {
    ReportsWindow() : SectionShell(productionReports) {}

    ReportsView* reports() const { return qobject_cast<ReportsView*>(view->currentPage()); }

    struct Figures {
        double ms = 0;    // until the data was painted
        double stall = 0; // the longest the loop was held, until painted and 300 ms on
        double cpu = 0;   // the window's thread's CPU time until painted
    };

    // `act`, then turns of the loop until the section's data is painted (the turn that painted it ended).
    Figures untilDataPainted(const std::function<void()>& act) {
        GuiStallProbe probe;
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        act();
        DataPaintWatch watch(reports());
        probe.turnUntil([&] {
            watch.watch(reports() ? reports()->trendChart() : nullptr);
            return watch.painted;
        });
        Figures f;
        f.ms = probe.elapsed();
        f.cpu = GuiStallProbe::threadCpuMs() - cpuFrom;
        // What the same change still holds the window for after its data is painted (the tasks, the AI
        // card, the chart's animation).
        probe.turnFor(300);
        f.stall = probe.stop();
        return f;
    }
};

struct WindowFigures {
    double longest = 0;
    double cpu = 0;
    double first = 0;
    int runs = 0;
    void add(benchmark::State& state, const ReportsWindow::Figures& f) {
        if (runs++ == 0)
            first = f.ms;
        state.SetIterationTime(f.ms / 1000);
        longest = std::max(longest, f.stall);
        cpu += f.cpu;
    }
    // "first_ms": the first in the process (nothing of the page drawn before), as after the start.
    void report(benchmark::State& state) const {
        state.counters["longest_stall_ms"] = longest;
        state.counters["gui_cpu_ms"] = cpu / double(std::max(runs, 1));
        state.counters["first_ms"] = first;
    }
};

// A tap on the "Yearly" segment, from "Monthly", until the year's figures are painted.
void BM_ReportsWindowYearlySwitch(benchmark::State& state) {
    ReportsWindow window;
    window.untilDataPainted([&] { window.view->controller()->selectNav(DashboardShellController::kReports); });
    WindowFigures figures;
    for (auto _ : state) {
        window.untilDataPainted(
            [&] { window.reports()->intervalSelector()->segment(ReportInterval::monthly)->click(); });
        figures.add(state, window.untilDataPainted([&] {
            window.reports()->intervalSelector()->segment(ReportInterval::yearly)->click();
        }));
    }
    figures.report(state);
}
BENCHMARK(BM_ReportsWindowYearlySwitch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(8));

// The section's first open from the rail in a new window, until today's figures are painted.
void BM_ReportsWindowFirstOpen(benchmark::State& state) {
    WindowFigures figures;
    for (auto _ : state) {
        auto window = std::make_unique<ReportsWindow>();
        figures.add(state, window->untilDataPainted([&] {
            window->view->controller()->selectNav(DashboardShellController::kReports);
        }));
    }
    figures.report(state);
}
BENCHMARK(BM_ReportsWindowFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(5));

} // namespace
