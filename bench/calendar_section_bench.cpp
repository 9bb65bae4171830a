#include "bench/gui_stall_probe.h"
#include "bench/made_once.h"
#include "bench/year_on_file.h"
#include "controllers/calendar/calendar_controller.h"
#include "controllers/dashboard_shell_controller.h"
#include "providers/pending_navigation_notifier.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"
#include "services/repository/user_preferences_service.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/calendar_view.h"
#include "views/dashboard_view.h"
#include "widgets/coach_mark_tour.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The calendar section opened from the rail the way the signed-in window does it, over a year of history
// with 365 tasks in the backlog: the time from the click to the painted screen once it stopped changing
// (manual time), "longest_stall_ms", the longest the window could not answer meanwhile (a 5 ms timer's
// longest wait), and "gui_cpu_ms", the CPU time of the window's thread meanwhile (which a busy machine
// does not stretch). The first visit builds the section; a later one comes back to it from the
// dashboard; then a step between two busy months, and the first year view.
namespace {

struct Shell {
    YearOnFile& year = madeOnce<YearOnFile>(365);
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<AppRepository> repository = year.open();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<DashboardView> view;

    Shell() {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(year.clock), sharedPreferencesProvider.overrideWithValue(preferences),
            credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
            supabaseServiceProvider.overrideWithValue(year.supabase),
            appRepositoryProvider.overrideWithValue(repository)});
        preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
        DashboardShellController::Dependencies d;
        d.pendingNavigation = std::make_shared<PendingNavigationNotifier>();
        d.tourCompleted = std::make_shared<TourCompletedNotifier>(
            preferences, std::make_shared<UserPreferencesService>(nullptr, year.clock));
        runToEnd(d.tourCompleted->completeTour());
        d.themeState = std::make_shared<ThemeStateNotifier>(preferences);
        d.currentUser = [] { return ShellUser{QStringLiteral("u1"), QStringLiteral("ada@example.com")}; };
        d.clock = year.clock;
        const AppTheme theme = ThemeService::buildLightTheme(DesktopThemePlatform::windows);
        ThemeApplier::applyToApplication(theme);
        view = std::make_unique<DashboardView>(new DashboardShellController(std::move(d)));
        view->setTheme(theme);
        ProviderContainer* c = container.get();
        view->setSectionFactory([c](int index, bool isDark, DesktopThemePlatform platform) -> QWidget* {
            if (index != DashboardShellController::kCalendar)
                return nullptr; // a stand-in page
            return new CalendarView(new CalendarController({.container = c, .toast = {}}), isDark, platform);
        });
        view->resize(1280, 720);
        view->show();
        GuiStallProbe().turnFor(50);
    }

    ~Shell() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
    }

    CalendarView* calendar() const { return qobject_cast<CalendarView*>(view->currentPage()); }

    struct Timed {
        double ms;
        double stall;
        double cpu; // the window's thread, until painted
    };
    // From `act` to the screen painted once neither its controller changed nor the loop was held for 50 ms.
    Timed untilPainted(const std::function<void()>& act) {
        GuiStallProbe probe;
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        act();
        double lastChange = probe.elapsed();
        QMetaObject::Connection watch;
        if (CalendarView* shown = calendar())
            watch = QObject::connect(shown->controller(), &CalendarController::changed,
                                     [&] { lastChange = probe.elapsed(); });
        probe.turnUntil([&] { return probe.elapsed() - std::max(lastChange, probe.lastBusy()) > 50; });
        QObject::disconnect(watch);
        // Done when it last changed or last held the loop (laying out and painting what changed).
        const double done = std::max(lastChange, probe.lastBusy());
        const double paintFrom = probe.elapsed();
        benchmark::DoNotOptimize(view->grab());
        const double paint = probe.elapsed() - paintFrom;
        return {done + paint, probe.stop(), GuiStallProbe::threadCpuMs() - cpuFrom};
    }
    Timed open(int index) {
        return untilPainted([&] { view->controller()->selectNav(index); });
    }
};

void report(benchmark::State& state, double longest, double cpu) {
    state.counters["backlog_tasks"] = double(madeOnce<YearOnFile>(365).backlog);
    state.counters["longest_stall_ms"] = longest;
    state.counters["gui_cpu_ms"] = cpu / double(state.iterations());
}

void BM_CalendarFirstOpen(benchmark::State& state) {
    double longest = 0, cpu = 0;
    std::unique_ptr<Shell> shell;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        const Shell::Timed timed = shell->open(DashboardShellController::kCalendar);
        state.SetIterationTime(timed.ms / 1000);
        longest = std::max(longest, timed.stall);
        cpu += timed.cpu;
    }
    shell.reset();
    report(state, longest, cpu);
}
BENCHMARK(BM_CalendarFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Back from the dashboard to the calendar.
void BM_CalendarLaterOpen(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    double longest = 0, cpu = 0;
    for (auto _ : state) {
        shell.open(DashboardShellController::kDashboard);
        const Shell::Timed timed = shell.open(DashboardShellController::kCalendar);
        state.SetIterationTime(timed.ms / 1000);
        longest = std::max(longest, timed.stall);
        cpu += timed.cpu;
    }
    report(state, longest, cpu);
}
BENCHMARK(BM_CalendarLaterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The month view's previous and next period, between November and December of the year.
void BM_CalendarMonthStep(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    shell.untilPainted([&] { shell.calendar()->controller()->setMode(CalendarViewMode::month); });
    double longest = 0, cpu = 0;
    int step = -1;
    for (auto _ : state) {
        const Shell::Timed timed = shell.untilPainted([&] { shell.calendar()->controller()->navigate(step); });
        step = -step;
        state.SetIterationTime(timed.ms / 1000);
        longest = std::max(longest, timed.stall);
        cpu += timed.cpu;
    }
    report(state, longest, cpu);
}
BENCHMARK(BM_CalendarMonthStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The year view, the first time in a new window.
void BM_CalendarFirstYearView(benchmark::State& state) {
    double longest = 0, cpu = 0;
    std::unique_ptr<Shell> shell;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        shell->open(DashboardShellController::kCalendar);
        const Shell::Timed timed =
            shell->untilPainted([&] { shell->calendar()->controller()->setMode(CalendarViewMode::year); });
        state.SetIterationTime(timed.ms / 1000);
        longest = std::max(longest, timed.stall);
        cpu += timed.cpu;
    }
    shell.reset();
    report(state, longest, cpu);
}
BENCHMARK(BM_CalendarFirstYearView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
