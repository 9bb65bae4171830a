#include "bench/section_shell.h"
#include "views/categories_view.h"
#include "views/preferences_view.h"

#include <benchmark/benchmark.h>

#include <memory>

// A change of the app's look from the preferences, as the window does it (the application's style, then
// the signed-in window and the sections it keeps), over a year of history, after the categories (its
// rules tab) and reports sections were visited and kept: the time from the change to
// the window painted once it was not held for 50 ms (manual time), "longest_stall_ms", the longest the
// window could not answer meanwhile, and "gui_cpu_ms", the CPU time of the window's thread meanwhile.
namespace theme_switch_bench { // named apart: the test build compiles the benchmarks in batches

// The sections the switch restyles while they are kept; the others are stand-in pages.
QWidget* buildSection(ProviderContainer& c, int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
    if (index == DashboardShellController::kCategories)
        return new CategoriesView({.container = &c, .toast = {}}, isDark, platform, parent);
    if (index == DashboardShellController::kReports)
        return benchReportsView(c, isDark, platform, parent);
    if (index == DashboardShellController::kPreferences)
        return new PreferencesView(c, isDark, parent);
    return nullptr;
}

void BM_ThemeSwitchFromPreferences(benchmark::State& state) {
    SectionShell shell(buildSection);
    for (int index : {DashboardShellController::kCategories, DashboardShellController::kReports,
                      DashboardShellController::kPreferences})
        shell.untilPainted([&] { shell.view->controller()->selectNav(index); });
    if (auto* categories = shell.view->findChild<CategoriesView*>())
        categories->controller()->setCurrentTab(CategoriesController::rulesTab);
    StallFigures figures;
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        const AppTheme theme = ThemeService::buildTheme(DesktopThemePlatform::windows,
                                                        dark ? Brightness::dark : Brightness::light);
        figures.add(state, shell.untilPainted([&] {
            ThemeApplier::applyToApplication(theme);
            shell.view->setTheme(theme);
        }));
    }
    figures.report(state);
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
}
BENCHMARK(BM_ThemeSwitchFromPreferences)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(6));

} // namespace
