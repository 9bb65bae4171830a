#include "bench/bench_scale.h"
#include "bench/window_turns.h"
#include "platform/async/clock.h"
#include "services/repository/app_repository.h"
#include "services/tasks/task_service.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// A start after a long absence: a year of scheduled tasks, one a day (365), all ended before today, go
// back to the backlog as the start does (TaskService::revertStaleScheduledTasks), offline, with the
// window's event loop turning. Each run stores the tasks anew, as the application would have.
//
// Figures (counters, never checked):
// - "total_ms": from the call to its end;
// - "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread;
// - "reverted": the tasks that went back (365);
// - "loadavg": the machine's one-minute load at the end.
// Variants: quiet, and with a busy loop on every core.
namespace stale_tasks_start_bench { // named apart: the test build compiles the benchmarks in batches

const QString kUser = QStringLiteral("bench-user");

// Runs the event loop until `task` ends.
template <typename T> T turnedUntilDone(GuiStallProbe& probe, QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> { result = co_await std::move(task); };
    auto running = runner();
    probe.turnUntil([&] { return result.has_value(); });
    return std::move(*result);
}

void BM_StartWithAYearOfStaleTasks(benchmark::State& state) {
    const auto clock = std::make_shared<SystemClock>();
    const DateTime today = clock->now().toLocal().startOfDay();
    WindowTurns turns;
    double reverted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto repository = std::make_shared<AppRepository>(dir.path());
        std::vector<Task> tasks;
        for (int day = 1; day <= 365; ++day) {
            const DateTime start = today.addDays(-day).addSeconds(9 * 3600);
            tasks.emplace_back(Task::Params{.id = QStringLiteral("stale-%1").arg(day),
                                            .userId = kUser,
                                            .title = QStringLiteral("Planned %1").arg(day),
                                            .status = QStringLiteral("scheduled"),
                                            .scheduledStart = start,
                                            .scheduledEnd = start.addSeconds(3600)});
        }
        GuiStallProbe probe;
        turnedUntilDone(probe, repository->upsertAllOwing(kUser, std::move(tasks)));
        TaskService service(repository, {}, [] { return std::optional<QString>(kUser); }, clock);
        const std::unique_ptr<ChildProcesses> others =
            state.range(0) ? std::make_unique<BusyCores>(false) : nullptr;
        state.ResumeTiming();
        probe.start();
        reverted += double(turnedUntilDone(probe, service.revertStaleScheduledTasks()).size());
        turns.add(probe);
    }
    if (reverted == 0)
        state.SkipWithError("no stale task went back to the backlog: nothing was measured");
    turns.report(state);
    state.counters["reverted"] = reverted / double(state.iterations());
}
BENCHMARK(BM_StartWithAYearOfStaleTasks)
    ->ArgName("busy_cores")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchIterations(3));

} // namespace
