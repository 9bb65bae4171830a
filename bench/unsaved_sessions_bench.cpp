#include "bench/bench_scale.h"
#include "models/app_session.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/repository/app_repository.h"
#include "services/tracking/active_window_probe.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <time.h>

// The start over a file of kept sessions (a long outage of a full disk): the file is read and checked,
// every session written back and every day's totals rebuilt, while tracking runs. Measured: the time
// until all of it is done, and the longest the event loop was held meanwhile (a 1 ms timer's longest
// gap between two ticks), which is what the window's input waits for. On a shared machine that gap also
// holds the time the thread was not scheduled, so the event-loop thread's own CPU time between two ticks
// is given beside it.
namespace unsaved_sessions_bench { // named apart: the test build compiles the benchmarks in batches

const QString kUser = QStringLiteral("u1");
// The sessions lie in the 30 days before this.
const DateTime kNow = DateTime::local(2026, 3, 31, 12, 0);

class FixedClock final : public Clock {
  public:
    DateTime now() const override { return kNow; }
};

class NoWindowProbe final : public ActiveWindowProbe {
  public:
    QCoro::Task<std::optional<WindowInfo>> activeWindow() override { co_return std::nullopt; }
};

qint64 threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quarn_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void BM_WriteBackOfKeptSessions(benchmark::State& state) {
    ensureApplication();
    const auto count = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        std::vector<AppSession> sessions;
        sessions.reserve(std::size_t(count));
        const qint64 spacing = 30 * 24 * 3600 / std::max(count, 1);
        const DateTime first = DateTime::local(2026, 3, 1);
        for (int i = 0; i < count; ++i) {
            const DateTime start = first.addSeconds(qint64(i) * spacing);
            const qint64 seconds = std::max<qint64>(1, spacing - 2);
            sessions.push_back(AppSession({.id = QStringLiteral("kept-%1").arg(i),
                                           .userId = kUser,
                                           .appName = QStringLiteral("App %1").arg(i % 40),
                                           .windowTitle = QStringLiteral("Window title number %1 of a long day").arg(i),
                                           .startTime = start,
                                           .endTime = start.addSeconds(seconds),
                                           .durationSeconds = seconds}));
        }
        auto file = std::make_shared<UnsavedSessionsFile>(dir.path(), QString());
        file->keep(sessions);
        sessions.clear();
        state.counters["file_MB"] =
            double(QFileInfo(QDir(dir.path()).filePath(UnsavedSessionsFile::kFileName)).size()) / 1e6;

        AppRepository repository(dir.path(), nullptr);
        InMemoryPreferencesStore preferences;
        FixedClock clock;
        AggregationService aggregation(repository, preferences, clock);
        NoWindowProbe probe;
        auto service = std::make_unique<TrackingService>(TrackingService::Dependencies{
            repository, aggregation, preferences, probe, [] { return std::optional<QString>(kUser); }, clock,
            *QtTimerFactory::shared()});
        service->keepUnsavedIn(file);

        QElapsedTimer gap;
        qint64 longestGapMs = 0;
        qint64 longestCpuUs = 0;
        qint64 lastCpu = threadCpuMicroseconds();
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, gap.restart());
            const qint64 cpu = threadCpuMicroseconds();
            longestCpuUs = std::max(longestCpuUs, cpu - lastCpu);
            lastCpu = cpu;
        });

        QElapsedTimer elapsed;
        elapsed.start();
        gap.start();
        watch.start();
        QCoro::Task<void> started = service->start();
        while (!started.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double toTracking = double(elapsed.nsecsElapsed()) / 1e9;
        QCoro::Task<void> restored = service->keptSessionsRestored();
        while (!restored.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        watch.stop();
        state.SetIterationTime(seconds);
        state.counters["seconds_to_tracking"] = toTracking;
        state.counters["longest_block_ms"] = double(longestGapMs);
        state.counters["longest_block_cpu_ms"] = double(longestCpuUs) / 1000.0;
        const std::size_t stored = repository.localStore().get<AppSession>().size();
        state.counters["stored"] = double(stored);
        service.reset();
        if (stored < std::size_t(count)) {
            state.SkipWithError("the kept sessions were not all written back");
            break;
        }
    }
}
BENCHMARK(BM_WriteBackOfKeptSessions)->Arg(3000)->Arg(benchCount(100000, 3000))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
