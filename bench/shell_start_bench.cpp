#include "bench/gui_stall_probe.h"
#include "bench/made_once.h"
#include "bench/year_on_file.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/tracking_providers.h"
#include "services/theme/theme_service.h"
#include "tests/fakes/scripted_window_probe.h"
#include "ui/theme_applier.h"
#include "views/dashboard_view.h"
#include "views/production_root_wiring.h"
#include "widgets/coach_mark_tour.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

// The signed-in window's start over a year of history (about 100,000 sessions, 73,000 category blocks,
// 1,460 tasks): the dashboard as the production wiring builds it, over a new connection to the records
// file, from its construction to its first painted frame ("first_frame_ms"), then its first-frame work
// (tracking, the start-up pulls, the rebuild of the last seven days and the screens' refresh) until the
// window is idle and painted again ("idle_frame_ms"; the benchmark's own time adds the second it waits to
// see the window stay idle). "longest_stall_ms": the
// longest the window could not answer after its first frame (a 5 ms timer's longest wait); "rss_mb":
// the resident memory on the idle dashboard, the year's fixture holding nothing of it; "gui_cpu_ms": the
// CPU time of the window's thread from the start to the idle frame (which a busy machine does not
// stretch, as it does the wall times).
namespace shell_start_bench { // named apart: the test build compiles the benchmarks in batches

struct SignedInWindow {
    YearOnFile& year = madeOnce<YearOnFile>(365);
    std::shared_ptr<AppRepository> repository = year.open();
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(std::vector<Override>{
        clockProvider.overrideWithValue(year.clock),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferencesStore>()),
        credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
        supabaseServiceProvider.overrideWithValue(year.supabase),
        appRepositoryProvider.overrideWithValue(repository),
        activeWindowProbeProvider.overrideWithValue(
            std::shared_ptr<ActiveWindowProbe>(std::make_shared<ScriptedWindowProbe>()))});
    std::unique_ptr<QWidget> view;
    int refreshes = 0;
    ProviderSubscription refreshed;

    SignedInWindow() {
        // The shell reads the signed-in user from the process-wide cloud client.
        CloudClient::setShared(signedInCloud(year.user, year.clock));
        runToEnd(container->read(tourCompletedProvider.notifier())->completeTour());
        ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
        refreshed = container->listen(dashboardRefreshProvider, [this](const auto&, const auto&) { ++refreshes; });
    }
    ~SignedInWindow() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        refreshed = {};
        container.reset();
        repository.reset();
        CloudClient::setShared(nullptr);
    }
};

void BM_SignedInWindowStartOverAYear(benchmark::State& state) {
    double firstFrame = 0, idle = 0, longest = 0, rss = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<SignedInWindow>();
        GuiStallProbe probe;
        state.ResumeTiming();
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        window->view.reset(productionRootWiring().dashboard(*window->container));
        window->view->resize(1280, 720);
        window->view->show();
        benchmark::DoNotOptimize(window->view->grab());
        const double first = probe.elapsed();
        probe.start(); // the stalls after the first frame
        // The start-up sync and the rebuild of today each end with a refresh of the screens.
        probe.turnUntil([&] { return window->refreshes >= 2; });
        probe.turnFor(1000);
        const double settled = probe.lastBusy();
        benchmark::DoNotOptimize(window->view->grab());
        const double stalled = probe.stop();
        const double used = GuiStallProbe::threadCpuMs() - cpuFrom;
        state.PauseTiming();
        cpu += used;
        firstFrame += first;
        idle += first + settled;
        longest = std::max(longest, stalled);
        rss += YearOnFile::residentMegabytes();
        window.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const YearOnFile& year = madeOnce<YearOnFile>(365);
    state.counters["sessions_in_db"] = double(year.sessions);
    state.counters["category_blocks_in_db"] = double(year.categoryBlocks);
    state.counters["first_frame_ms"] = firstFrame / n;
    state.counters["idle_frame_ms"] = idle / n;
    state.counters["longest_stall_ms"] = longest;
    state.counters["rss_mb"] = rss / n;
    state.counters["gui_cpu_ms"] = cpu / n;
}
BENCHMARK(BM_SignedInWindowStartOverAYear)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(5));

} // namespace
