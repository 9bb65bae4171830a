#include "bench/bench_account.h"
#include "bench/made_once.h"
#include "bench/offscreen_application.h"
#include "bench/year_on_file.h"
#include "controllers/reports_controller_wiring.h"
#include "models/daily_summary.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "providers/activity_read_models.h"
#include "services/reports/repository_report_record_source.h"
#include "services/theme/theme_service.h"
#include "tests/fakes/rows_only_report_records.h"
#include "ui/theme_applier.h"
#include "utils/uuid.h"
#include "views/reports_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

// The reports screen on the path the user takes: the production controllers over the provider graph and
// the repository on a SQLite file, from a tap on an interval segment (or the first open of the section)
// to the painted page, wall time. The files hold a year and two years of history (`YearOnFile`). Beside it, the same screen reading every record of the ranges, as the reports did before the store
// summed them ("ReadingRows"). The clock stands at 2 March or at 15 December ("clock" 0 or 1): in December
// the yearly range is a full year of history, in March two months of this year and ten of the last.
namespace reports_real_path_bench { // named apart: the test build compiles the benchmarks in batches

DateTime nowOf(int clock) {
    return clock == 0 ? DateTime::local(2026, 3, 2, 15, 0) : DateTime::local(2026, 12, 15, 15, 0);
}

// The days of history before the present day and the clock that stands on it.
struct HistoryShape {
    int days = 365;
    int clock = 0;
    auto operator<=>(const HistoryShape&) const = default;
};

// The year of the other benchmarks, its days ending on the clock's day, its store kept open.
struct ReportsHistory : YearOnFile {
    explicit ReportsHistory(HistoryShape shape) : YearOnFile(shape.days + 1, nowOf(shape.clock)) {
        repository = open();
    }
};

ReportsHistory& history(int days, int clock = 0) {
    return madeOnce<ReportsHistory>(HistoryShape{days, clock});
}

// The production controller's inputs, delivered to a controller over the rows alone.
ReportsController* rowsController(ProviderContainer& c, const ReportsHistory& h) {
    ReportsController::Dependencies d;
    d.records = [&h] {
        return std::make_shared<RowsOnlyReportRecords>(
            std::make_shared<RepositoryReportRecordSource>(h.repository, h.user));
    };
    d.clock = h.clock;
    auto* controller = new ReportsController(std::move(d));
    QPointer<ReportsController> self(controller);
    // As the application's wiring does: a shared list is handed on as it is, another copied once.
    const auto follow = [&](const auto& provider, auto set) {
        controller->keep(c.listen(
            provider,
            [self, set](const auto&, const auto& next) {
                if (!self || next.isLoading() || !next.hasValue())
                    return;
                if constexpr (std::is_same_v<std::decay_t<decltype(*next.valueOrNull())>, SharedSessions>)
                    set(*self, *next.valueOrNull());
                else
                    set(*self, std::make_shared<const std::vector<AppSession>>(*next.valueOrNull()));
            },
            true));
    };
    follow(todaySessionsProvider,
           [](ReportsController& r, auto list) { r.setTodaySessions(std::move(list)); });
    follow(recentHistoricalSessionsProvider,
           [](ReportsController& r, auto list) { r.setRecentHistoricalSessions(std::move(list)); });
    controller->keep(c.listen(
        dailySummariesProvider,
        [self](const auto&, const AsyncValue<std::vector<DailySummary>>& next) {
            if (self && !next.isLoading() && next.hasValue())
                self->setDailySummaries(
                    std::make_shared<const std::vector<DailySummary>>(*next.valueOrNull()));
        },
        true));
    controller->keep(c.listen(
        effectiveCategoriesProvider,
        [self](const auto&, const AsyncValue<EffectiveCategories>& next) {
            if (self && !next.isLoading() && next.hasValue())
                self->setEffectiveCategories(*next.valueOrNull());
        },
        true));
    return controller;
}

// The section as the main window builds it, its tour already done; with `rows` over the rows alone.
std::unique_ptr<ReportsView> openReports(ProviderContainer& c, const ReportsHistory& h, bool rows) {
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    ReportsView::Parts parts;
    parts.reports = rows ? rowsController(c, h) : createReportsController(c);
    parts.aiInsights = createAiInsightsCardController(
        c, [](AppToastVariant, const QString&, std::optional<std::chrono::milliseconds>) {});
    parts.tasks = createReportsTaskBlockController(c);
    parts.tour = TourFlag{[] { return true; }, [] {}};
    auto view = std::make_unique<ReportsView>(std::move(parts), false, DesktopThemePlatform::windows);
    view->resize(1280, 900);
    view->show();
    return view;
}

// Turns of the event loop until the sections are shown. The widgets given up meanwhile are deleted as the
// application's running loop deletes them: a loop that is not running never would, and the screen would
// carry every page ever built.
// Answers the longest turn of the loop meanwhile (ms): how long at most the window could not answer.
double waitForSections(const ReportsView& view) {
    double longest = 0;
    do {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    } while (!view.showsSections());
    return longest;
}

// Ends an iteration's scope untimed: the screen first, then what the dashboard read, then the scope.
void endUntimed(benchmark::State& state, std::unique_ptr<ReportsView>& view,
                std::vector<ProviderSubscription>& dashboard, std::unique_ptr<ProviderContainer>& graph) {
    state.PauseTiming();
    view.reset();
    dashboard.clear();
    graph.reset();
    state.ResumeTiming();
}

// A tap on `interval` until the page is painted again; answers the longest turn of the loop meanwhile
// (ms): the tap itself, a turn of the loop, the painting.
double tapUntilPainted(ReportsView& view, ReportInterval interval) {
    QElapsedTimer turn;
    turn.start();
    view.controller()->selectInterval(interval);
    double longest = double(turn.nsecsElapsed()) / 1e6;
    longest = std::max(longest, waitForSections(view));
    turn.start();
    benchmark::DoNotOptimize(view.grab());
    return std::max(longest, double(turn.nsecsElapsed()) / 1e6);
}

// What the dashboard has read before the section opens: today's sessions, the 14 days before, the
// categories.
std::vector<ProviderSubscription> dashboardReads(ProviderContainer& c) {
    std::vector<ProviderSubscription> kept;
    const auto none = [](const auto&, const auto&) {};
    kept.push_back(c.listen(todaySessionsProvider, none));
    kept.push_back(c.listen(recentHistoricalSessionsProvider, none));
    kept.push_back(c.listen(effectiveCategoriesProvider, none));
    runToEnd(c.readFuture(todaySessionsProvider));
    runToEnd(c.readFuture(recentHistoricalSessionsProvider));
    runToEnd(c.readFuture(effectiveCategoriesProvider));
    return kept;
}

void counters(benchmark::State& state, const ReportsHistory& h) {
    state.counters["sessions_in_db"] = double(h.sessions);
    state.counters["category_blocks_in_db"] = double(h.categoryBlocks);
    state.counters["app_blocks_in_db"] = double(h.appBlocks);
}

// A tap on the interval segment of range(0) (0 daily .. 3 yearly) until the page is painted again; the
// interval shown before it is the next shorter one (weekly before daily). "longest_turn_ms": the longest
// stretch the event loop was held during a switch (the tap itself, a turn of the loop, the painting).
void switchInterval(benchmark::State& state, bool rows) {
    const auto target = ReportInterval(state.range(0));
    const auto before =
        target == ReportInterval::daily ? ReportInterval::weekly : ReportInterval(int(target) - 1);
    ReportsHistory& h = history(int(state.range(1)), int(state.range(2)));
    auto graph = h.graph();
    const auto dashboard = dashboardReads(*graph);
    const auto view = openReports(*graph, h, rows);
    waitForSections(*view);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->controller()->selectInterval(before);
        waitForSections(*view);
        (void)view->grab();
        state.ResumeTiming();
        longest = std::max(longest, tapUntilPainted(*view, target));
    }
    counters(state, h);
    state.counters["longest_turn_ms"] = longest;
}

void BM_ReportsRealPathSwitch(benchmark::State& state) {
    switchInterval(state, false);
}
BENCHMARK(BM_ReportsRealPathSwitch)
    ->ArgNames({"interval", "days", "clock"})
    ->ArgsProduct({{0, 1, 2, 3}, {365}, {0, 1}})
    ->Args({3, 730, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(5));

// The first yearly switch after the start: a new provider scope (new read connections, nothing cached),
// the section opened and switched to monthly, then the timed tap on "Yearly".
void BM_ReportsRealPathFirstYearlySwitch(benchmark::State& state) {
    ReportsHistory& h = history(int(state.range(0)), int(state.range(1)));
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = h.graph();
        auto dashboard = dashboardReads(*graph);
        auto view = openReports(*graph, h, false);
        waitForSections(*view);
        view->controller()->selectInterval(ReportInterval::monthly);
        waitForSections(*view);
        (void)view->grab();
        state.ResumeTiming();
        longest = std::max(longest, tapUntilPainted(*view, ReportInterval::yearly));
        endUntimed(state, view, dashboard, graph);
    }
    counters(state, h);
    state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_ReportsRealPathFirstYearlySwitch)
    ->ArgNames({"days", "clock"})
    ->ArgsProduct({{365}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(5));

// The three sums of the yearly report one by one, each on the calling thread, over a year of history
// seen in December: (0) the year's blocks per category and local hour of the day, (1) the year before's
// per category, (2) the year's sessions per window. The yearly switch waits for the longest of them.
void BM_ReportsRealPathYearSums(benchmark::State& state) {
    ReportsHistory& h = history(365, 1);
    const ReportRange current = ReportRanges::getRange(h.now, ReportInterval::yearly);
    const ReportRange previous = ReportRanges::getPreviousRange(current, ReportInterval::yearly);
    RepositoryReportRecordSource source(h.repository, h.user);
    std::size_t rows = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            rows = runToEnd(source.aggregateTotalsIn(current.start, current.end, h.now, true)).size();
            break;
        case 1:
            rows = runToEnd(source.aggregateTotalsIn(previous.start, previous.end, h.now, false)).size();
            break;
        default:
            rows = runToEnd(source.sessionTotalsIn(current.start, current.end)).size();
        }
    }
    counters(state, h);
    state.counters["rows_out"] = double(rows);
}
BENCHMARK(BM_ReportsRealPathYearSums)
    ->ArgName("sum")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(5));

void BM_ReportsRealPathSwitchReadingRows(benchmark::State& state) {
    switchInterval(state, true);
}
BENCHMARK(BM_ReportsRealPathSwitchReadingRows)
    ->ArgNames({"interval", "days", "clock"})
    ->ArgsProduct({{0, 1, 2, 3}, {365, 730}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(3));

// The first open of the section after the dashboard: the controllers built, the read models they add
// (the daily summaries) read, today's report computed and the page painted.
void firstOpen(benchmark::State& state, bool rows) {
    ReportsHistory& h = history(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto graph = h.graph();
        auto dashboard = dashboardReads(*graph);
        state.ResumeTiming();
        auto view = openReports(*graph, h, rows);
        waitForSections(*view);
        benchmark::DoNotOptimize(view->grab());
        endUntimed(state, view, dashboard, graph);
    }
    counters(state, h);
}

void BM_ReportsRealPathFirstOpen(benchmark::State& state) {
    firstOpen(state, false);
}
BENCHMARK(BM_ReportsRealPathFirstOpen)
    ->ArgName("days")
    ->Arg(365)
    ->Arg(730)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(5));

void BM_ReportsRealPathFirstOpenReadingRows(benchmark::State& state) {
    firstOpen(state, true);
}
BENCHMARK(BM_ReportsRealPathFirstOpenReadingRows)
    ->ArgName("days")
    ->Arg(365)
    ->Arg(730)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchIterations(5));

} // namespace
