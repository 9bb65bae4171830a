#include "bench/machine_load.h"
#include "bench/section_shell.h"
#include "controllers/calendar/calendar_controller.h"
#include "views/calendar_view.h"
#include "views/categories_view.h"
#include "views/preferences_view.h"
#include "widgets/fading_snapshot.h"

#include <benchmark/benchmark.h>

#include <QTimer>

#include <memory>

// A change of the app's look from the preferences, as the window does it (the mode stored, the
// application's style, then the signed-in window and the sections it keeps, under the fade), over a year
// of history, after the categories (its rules tab), calendar and reports sections were visited and kept:
// the time from the change to the window painted once it was not held for 50 ms (manual time),
// "longest_stall_ms", the longest the window could not answer meanwhile, and "gui_cpu_ms", the CPU time of
// the window's thread meanwhile.
// The change restyles the widgets that show; the kept sections take the new look when they show again.
namespace theme_switch_bench { // named apart: the test build compiles the benchmarks in batches

// The sections the switch restyles while they are kept; the others are stand-in pages.
QWidget* buildSection(ProviderContainer& c, int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
    if (index == DashboardShellController::kCategories)
        return new CategoriesView({.container = &c, .toast = {}}, isDark, platform, parent);
    if (index == DashboardShellController::kReports)
        return benchReportsView(c, isDark, platform, parent);
    if (index == DashboardShellController::kCalendar)
        return new CalendarView(new CalendarController(ScreenContext{.container = &c}), isDark, platform, parent);
    if (index == DashboardShellController::kPreferences)
        return new PreferencesView(c, isDark, parent);
    return nullptr;
}

// The signed-in window on the preferences, the other sections visited before and kept.
std::unique_ptr<SectionShell> shellOnPreferences() {
    auto shell = std::make_unique<SectionShell>(buildSection);
    for (int index : {DashboardShellController::kCategories, DashboardShellController::kCalendar,
                      DashboardShellController::kReports, DashboardShellController::kPreferences})
        shell->untilPainted([&] { shell->view->controller()->selectNav(index); });
    if (auto* categories = shell->view->findChild<CategoriesView*>())
        categories->controller()->setCurrentTab(CategoriesController::rulesTab);
    return shell;
}

// One change of look, as the preferences' choice makes it: the mode stored, then the look applied to the
// application and the window under the fade from the old look.
void switchTheme(SectionShell& shell, bool dark) {
    shell.container->read(themeStateProvider.notifier())->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    FadingSnapshot::fadeOver(shell.view.get(), [&shell, dark] {
        const AppTheme theme =
            ThemeService::buildTheme(DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light);
        ThemeApplier::applyToApplication(theme);
        shell.view->setTheme(theme);
    });
}

// Argument: 0 on a quiet machine, 1 with a busy loop on every core (BusyCores).
void BM_ThemeSwitchFromPreferences(benchmark::State& state) {
    auto shell = shellOnPreferences();
    const std::unique_ptr<BusyCores> load = state.range(0) == 1 ? std::make_unique<BusyCores>() : nullptr;
    StallFigures figures;
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        figures.add(state, shell->untilPainted([&] { switchTheme(*shell, dark); }));
    }
    figures.report(state);
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
}
BENCHMARK(BM_ThemeSwitchFromPreferences)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchIterations(6));

// A burst: 80 changes of look one after the other, each on a turn of its own (a key held on the choice).
void BM_ThemeSwitchBurstOf80(benchmark::State& state) {
    auto shell = shellOnPreferences();
    StallFigures figures;
    for (auto _ : state) {
        figures.add(state, shell->untilPainted([&] {
            for (int i = 1; i <= 80; ++i)
                QTimer::singleShot(0, shell->view.get(), [&shell, i] { switchTheme(*shell, i % 2 == 1); });
        }));
    }
    figures.report(state);
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
}
BENCHMARK(BM_ThemeSwitchBurstOf80)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
