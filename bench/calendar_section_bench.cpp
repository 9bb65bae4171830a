#include "bench/section_shell.h"
#include "controllers/calendar/calendar_controller.h"
#include "views/calendar_view.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The calendar section opened from the rail the way the signed-in window does it, over a year of history
// with 365 tasks in the backlog: the time from the click to the painted screen once it stopped changing
// (manual time), "longest_stall_ms", the longest the window could not answer meanwhile (a 5 ms timer's
// longest wait), and "gui_cpu_ms", the CPU time of the window's thread meanwhile (which a busy machine
// does not stretch). The first visit builds the section; a later one comes back to it from the
// dashboard; then a step between two busy months, and the year view (the first in a new window, and one
// shown again).
namespace {

struct Shell : SectionShell {
    Shell()
        : SectionShell([](ProviderContainer& c, int index, bool isDark, DesktopThemePlatform platform,
                          QWidget* parent) -> QWidget* {
              if (index != DashboardShellController::kCalendar)
                  return nullptr; // a stand-in page
              return new CalendarView(new CalendarController({.container = &c, .toast = {}}), isDark, platform,
                                      parent);
          }) {}

    CalendarView* calendar() const { return qobject_cast<CalendarView*>(view->currentPage()); }

    // Until the calendar's controller stopped changing too.
    Timed untilShown(const std::function<void()>& act) {
        return untilPainted(act, [this](std::function<void()> changed) {
            CalendarView* shown = calendar();
            return shown ? QObject::connect(shown->controller(), &CalendarController::changed, std::move(changed))
                         : QMetaObject::Connection();
        });
    }
    Timed open(int index) {
        return untilShown([&] { view->controller()->selectNav(index); });
    }
};

void report(benchmark::State& state, const StallFigures& figures) {
    state.counters["backlog_tasks"] = double(madeOnce<YearOnFile>(365).backlog);
    figures.report(state);
}

void BM_CalendarFirstOpen(benchmark::State& state) {
    StallFigures figures;
    std::unique_ptr<Shell> shell;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        figures.add(state, shell->open(DashboardShellController::kCalendar));
    }
    shell.reset();
    report(state, figures);
}
BENCHMARK(BM_CalendarFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Back from the dashboard to the calendar.
void BM_CalendarLaterOpen(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    StallFigures figures;
    for (auto _ : state) {
        shell.open(DashboardShellController::kDashboard);
        figures.add(state, shell.open(DashboardShellController::kCalendar));
    }
    report(state, figures);
}
BENCHMARK(BM_CalendarLaterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The month view's previous and next period, between November and December of the year.
void BM_CalendarMonthStep(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    shell.untilShown([&] { shell.calendar()->controller()->setMode(CalendarViewMode::month); });
    StallFigures figures;
    int step = -1;
    for (auto _ : state) {
        figures.add(state, shell.untilShown([&] { shell.calendar()->controller()->navigate(step); }));
        step = -step;
    }
    report(state, figures);
}
BENCHMARK(BM_CalendarMonthStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The year view, the first time in a new window.
void BM_CalendarFirstYearView(benchmark::State& state) {
    StallFigures figures;
    std::unique_ptr<Shell> shell;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        shell->open(DashboardShellController::kCalendar);
        figures.add(state,
                    shell->untilShown([&] { shell->calendar()->controller()->setMode(CalendarViewMode::year); }));
    }
    shell.reset();
    report(state, figures);
}
BENCHMARK(BM_CalendarFirstYearView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The year view again, after the day view: its totals are read again.
void BM_CalendarLaterYearView(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    shell.untilShown([&] { shell.calendar()->controller()->setMode(CalendarViewMode::year); });
    StallFigures figures;
    for (auto _ : state) {
        shell.untilShown([&] { shell.calendar()->controller()->setMode(CalendarViewMode::day); });
        figures.add(state, shell.untilShown([&] { shell.calendar()->controller()->setMode(CalendarViewMode::year); }));
    }
    report(state, figures);
}
BENCHMARK(BM_CalendarLaterYearView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
