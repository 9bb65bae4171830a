#include "bench/section_shell.h"
#include "controllers/reports_controller_wiring.h"
#include "controllers/integrations/integrations_controller.h"
#include "views/integrations_view.h"
#include "views/preferences_view.h"
#include "views/reports_view.h"
#include "views/settings_view.h"

#include <benchmark/benchmark.h>

#include <memory>

// The preferences, settings, integrations and reports sections opened from the rail the way the signed-in
// window does it, over a year of history: the time from the click to the painted section once the window
// was not held for 50 ms (manual time), "longest_stall_ms", the longest the window could not answer
// meanwhile, and "gui_cpu_ms", the CPU time of the window's thread meanwhile. The first visit builds the
// section in a new window; a later one comes back to it from the dashboard.
namespace settings_sections_bench { // named apart: the test build compiles the benchmarks in batches

QWidget* buildSection(ProviderContainer& c, int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
    switch (index) {
    case DashboardShellController::kPreferences:
        return new PreferencesView(c, isDark, parent);
    case DashboardShellController::kSettings:
        return new SettingsView(c, isDark, parent);
    case DashboardShellController::kIntegrations:
        return new IntegrationsView(c, IntegrationsHooks{}, isDark, parent);
    case DashboardShellController::kReports:
        return benchReportsView(c, isDark, platform, parent);
    default:
        return nullptr; // a stand-in page
    }
}

struct Shell : SectionShell {
    Shell() : SectionShell(buildSection) {}

    Timed open(int index) {
        return untilPainted([&] { view->controller()->selectNav(index); });
    }
};

// "first_stall_ms": the first open in the process, which loads what every later one finds ready (the
// styles' rules, the icons drawn, the faces of the texts), as the application's first open does. Run one
// section alone (--benchmark_filter) for the figure of a fresh start.
void BM_SectionFirstOpen(benchmark::State& state) {
    const int index = int(state.range(0));
    StallFigures figures;
    std::unique_ptr<Shell> shell;
    double firstStall = -1;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        const SectionShell::Timed timed = shell->open(index);
        if (firstStall < 0)
            firstStall = timed.stall;
        figures.add(state, timed);
    }
    shell.reset();
    figures.report(state);
    state.counters["first_stall_ms"] = firstStall;
}

// Back from the dashboard to the section.
void BM_SectionLaterOpen(benchmark::State& state) {
    const int index = int(state.range(0));
    Shell shell;
    shell.open(index);
    StallFigures figures;
    for (auto _ : state) {
        shell.open(DashboardShellController::kDashboard);
        figures.add(state, shell.open(index));
    }
    figures.report(state);
}

void sections(benchmark::internal::Benchmark* b) {
    b->ArgName("section");
    for (int index : {DashboardShellController::kPreferences, DashboardShellController::kSettings,
                      DashboardShellController::kIntegrations, DashboardShellController::kReports})
        b->Arg(index);
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_SectionFirstOpen)->Apply(sections)->Iterations(benchIterations(3));
BENCHMARK(BM_SectionLaterOpen)->Apply(sections)->Iterations(benchIterations(5));

} // namespace
