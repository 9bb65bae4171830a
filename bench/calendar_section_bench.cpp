#include "bench/section_shell.h"
#include "controllers/calendar/calendar_controller.h"
#include "providers/activity_read_models.h"
#include "providers/task_read_models.h"
#include "views/calendar_view.h"
#include "widgets/calendar_side_panel.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/task_details_panel.h"

#include <benchmark/benchmark.h>

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

// The calendar section opened from the rail the way the signed-in window does it, over a year of history
// with 365 tasks in the backlog. The first and later opens are timed as the window sees them: from the
// click to the end of the first frame painted with the calendar's data (the day's tasks and sessions in
// the grid, the backlog's rows, the details panel showing its task), each frame timed where the window
// paints it; "first_frame_ms" is the end of the first frame with the calendar in it. The other steps are
// timed to the painted screen once it stopped changing. "longest_stall_ms" is the longest the window
// could not answer meanwhile (a 5 ms timer's longest wait, until the window is quiet), and "gui_cpu_ms"
// the CPU time of the window's thread until the time taken (which a busy machine does not stretch). The
// first visit builds the section; a later one comes back to it from the dashboard; then a step between
// two busy months, and the year view (the first in a new window, and one shown again).
namespace calendar_section_bench { // named apart: the test build compiles the benchmarks in batches

// The end of each frame of a window: the window's widgets are painted when its top-level widget takes its
// update request, so that request is handled here, inside the timing, and the frame's end is known.
// `showsAll` is asked as a frame starts: whether what it paints holds everything awaited.
class FrameClock : public QObject {
  public:
    FrameClock(QWidget* window, GuiStallProbe& probe, std::function<bool()> shows, std::function<bool()> showsAll)
        : m_window(window), m_probe(probe), m_shows(std::move(shows)), m_showsAll(std::move(showsAll)) {
        window->installEventFilter(this);
    }
    ~FrameClock() override {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    std::optional<double> firstFrame; // the first frame that shows the page
    std::optional<double> fullFrame;  // the first frame that shows everything
    double fullFrameCpu = 0;          // the window's thread's CPU time at its end

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_painting)
            return false;
        const bool shows = m_shows();
        const bool showsAll = shows && m_showsAll();
        m_painting = true;
        static_cast<QObject*>(m_window)->event(event);
        m_painting = false;
        const double end = m_probe.elapsed();
        if (shows && !firstFrame)
            firstFrame = end;
        if (showsAll && !fullFrame) {
            fullFrame = end;
            fullFrameCpu = GuiStallProbe::threadCpuMs();
        }
        return true;
    }

  private:
    QPointer<QWidget> m_window;
    GuiStallProbe& m_probe;
    std::function<bool()> m_shows;
    std::function<bool()> m_showsAll;
    bool m_painting = false;
};

// Whether a read model has delivered and is not reading again.
template <class T> bool delivered(const AsyncValue<T>& state) {
    return state.hasValue() && !state.isLoading();
}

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

    // Whether the calendar's day view shows what its read models hold: every one of them has delivered,
    // the grid holds the day's tasks and today's sessions, the backlog's rows fill its list and the details
    // panel shows the task the screen picked.
    bool showsItsData() const {
        CalendarView* shown = calendar();
        if (!shown || !shown->isVisible() || shown->controller()->mode() != CalendarViewMode::day)
            return false;
        ProviderContainer& c = *container;
        const auto backlog = c.read(backlogTasksProvider);
        const auto tasks = c.read(tasksForDayProvider(CalendarDates::dayStart(shown->controller()->selectedDay())));
        const auto sessions = c.read(todaySessionsProvider);
        if (!delivered(backlog) || !delivered(tasks) || !delivered(sessions) ||
            !delivered(c.read(completedTasksProvider)) || !delivered(c.read(taskCopyCountsProvider)) ||
            !delivered(c.read(categoriesProvider)) || !delivered(c.read(effectiveCategoriesProvider)))
            return false;
        const CalendarTimeGrid::Inputs& grid = shown->timeGrid()->inputs();
        std::size_t gridTasks = 0;
        for (const std::vector<Task>& column : grid.columns)
            gridTasks += column.size();
        if (gridTasks != tasks.valueOrNull()->size() || grid.sessions.size() != sessions.valueOrNull()->size())
            return false;
        // The backlog's rows fill the list's viewport.
        const auto* list = shown->sidePanel()->findChild<QScrollArea*>(QStringLiteral("calendar-backlog-list"));
        if (!list || !list->isVisible() || !list->widget())
            return false;
        int rowsBottom = 0;
        for (const QWidget* row : list->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (row->isVisible())
                rowsBottom = std::max(rowsBottom, row->geometry().bottom() + 1);
        if (rowsBottom < std::min(list->viewport()->height(), list->widget()->height()))
            return false;
        const std::optional<Task>& picked = shown->controller()->data().shownTask;
        const auto* details = shown->findChild<TaskDetailsPanel*>();
        return !picked || (details && details->isVisible() && details->task() && details->task()->id == picked->id);
    }

    struct Frames {
        Timed timed;
        double firstFrame;
    };
    // From the click on the calendar's rail entry to the end of the first frame painted with its data; the
    // window is then turned until it is quiet, for the longest stall.
    std::optional<Frames> openToData() {
        GuiStallProbe probe;
        FrameClock frames(
            view.get(), probe, [this] { return calendar() && calendar()->isVisible(); },
            [this] { return showsItsData(); });
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        view->controller()->selectNav(DashboardShellController::kCalendar);
        probe.turnUntil([&] {
            return (frames.fullFrame && probe.elapsed() - std::max(*frames.fullFrame, probe.lastBusy()) > 50) ||
                   probe.elapsed() > 10000;
        });
        const double stall = probe.stop();
        if (!frames.fullFrame || !frames.firstFrame)
            return std::nullopt;
        return Frames{{*frames.fullFrame, stall, frames.fullFrameCpu - cpuFrom}, *frames.firstFrame};
    }
};

void report(benchmark::State& state, const StallFigures& figures) {
    state.counters["backlog_tasks"] = double(madeOnce<YearOnFile>(365).backlog);
    figures.report(state);
}

// Adds an open timed to its data; false (the benchmark skipped) when the data was never painted.
bool addOpen(benchmark::State& state, Shell& shell, StallFigures& figures, double& firstFrames) {
    const std::optional<Shell::Frames> frames = shell.openToData();
    if (!frames) {
        state.SkipWithError("the calendar's data was not painted within 10 s");
        return false;
    }
    figures.add(state, frames->timed);
    firstFrames += frames->firstFrame;
    return true;
}

void BM_CalendarFirstOpen(benchmark::State& state) {
    StallFigures figures;
    double firstFrames = 0;
    std::unique_ptr<Shell> shell;
    for (auto _ : state) {
        shell.reset();
        shell = std::make_unique<Shell>();
        if (!addOpen(state, *shell, figures, firstFrames))
            break;
    }
    shell.reset();
    report(state, figures);
    state.counters["first_frame_ms"] = firstFrames / double(state.iterations());
}
BENCHMARK(BM_CalendarFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(5));

// Back from the dashboard to the calendar.
void BM_CalendarLaterOpen(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCalendar);
    StallFigures figures;
    double firstFrames = 0;
    for (auto _ : state) {
        shell.open(DashboardShellController::kDashboard);
        if (!addOpen(state, shell, figures, firstFrames))
            break;
    }
    report(state, figures);
    state.counters["first_frame_ms"] = firstFrames / double(state.iterations());
}
BENCHMARK(BM_CalendarLaterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(5));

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
BENCHMARK(BM_CalendarMonthStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(6));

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
BENCHMARK(BM_CalendarFirstYearView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(3));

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
BENCHMARK(BM_CalendarLaterYearView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchIterations(5));

} // namespace
