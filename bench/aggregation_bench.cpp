#include "bench/bench_scale.h"
#include "bench/made_once.h"
#include "models/app_session.h"
#include "models/tracking_rule.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/tracking/active_window_probe.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "utils/uuid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <map>
#include <random>

// rebuild of a day with 2,000 sessions, in databases that hold half a year, a year and two years of
// sessions (300 a day) and their aggregates: the tracker runs it at every session end, so its cost must
// not grow with the history. And recalculateCategories over a year, which the categories screen runs
// after every rule change.
namespace {

class FixedClock final : public Clock {
  public:
    DateTime now() const override {
        return DateTime::local(2026, 3, 3, 12, 0);
    } // the day after: all blocks ended
};

class NoWindowProbe final : public ActiveWindowProbe {
  public:
    QCoro::Task<std::optional<WindowInfo>> activeWindow() override { co_return std::nullopt; }
};

const DateTime kDay = DateTime::local(2026, 3, 2);
const QString kUser = QStringLiteral("u1");

// Runs the task on the event loop, with a timer of no interval firing at every turn of the loop: the
// longest time between two of its firings (its first stretch, before the loop, included) is the longest
// the loop was held, in milliseconds. `blocks` counts the stretches longer than 50 ms and 20 ms, and
// keeps the most CPU time the thread spent in one stretch (a busy machine stretches the wall times).
struct LongBlocks {
    int over50 = 0;
    int over20 = 0;
    double mostCpuMs = 0;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename T> double runMeasuringLongestBlock(QCoro::Task<T> task, LongBlocks& blocks) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = threadCpuMs();
    const auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        blocks.over50 += now - last > 50'000'000;
        blocks.over20 += now - last > 20'000'000;
        blocks.mostCpuMs = std::max(blocks.mostCpuMs, cpu - lastCpu);
        longest = std::max(longest, now - last);
        last = now;
        lastCpu = cpu;
    };
    QTimer ping;
    ping.setInterval(0);
    QObject::connect(&ping, &QTimer::timeout, turn);
    ping.start();
    auto running = runner();
    turn();
    if (!done)
        loop.exec();
    turn();
    if (failure)
        std::rethrow_exception(failure);
    return double(longest) / 1e6;
}

template <typename T> void run(QCoro::Task<T> task) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quarn_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct History {
    QTemporaryDir dir;
    std::unique_ptr<AppRepository> repository;
    InMemoryPreferencesStore preferences;
    FixedClock clock;
    std::unique_ptr<AggregationService> service;
    std::vector<Category> categories;
    qint64 sessions = 0;

    void addDay(std::mt19937& random, const DateTime& day, int count) {
        // `count` sessions spread over the day, one after the other.
        const qint64 span = 86400 / count;
        DateTime t = day;
        for (int i = 0; i < count; ++i) {
            const qint64 length = 1 + qint64(random() % span);
            const Category& category = categories[random() % categories.size()];
            const int app = int(random() % 40);
            repository->localStore().upsert(AppSession(
                {.id = Uuid::v4(),
                 .userId = kUser,
                 .appName = app < 10 ? QStringLiteral("Google Chrome") : QStringLiteral("App %1").arg(app),
                 .windowTitle =
                     app < 10 ? QStringLiteral("site%1.example.com | Page").arg(app) : QStringLiteral("Doc"),
                 .category = std::make_shared<const Category>(category),
                 .startTime = t,
                 .endTime = t.addSeconds(length),
                 .durationSeconds = length}));
            t = t.addSeconds(span);
            ++sessions;
        }
    }

    explicit History(int days) {
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
        repository = std::make_unique<AppRepository>(dir.path());
        service = std::make_unique<AggregationService>(*repository, preferences, clock);
        for (int i = 1; i <= 10; ++i)
            categories.push_back(
                repository->localStore().upsert(Category{.id = i,
                                                         .displayName = QStringLiteral("C%1").arg(i),
                                                         .isFocusCategory = i % 3 == 0,
                                                         .isWorkCategory = i % 3 == 1}));
        std::mt19937 random(11);
        // The sessions a day at a time (only the set-up is hurried: the tracker writes each on its own).
        for (int d = days; d >= 0; --d) {
            SqliteTransaction transaction(repository->database());
            addDay(random, kDay.addDays(-d), d == 0 ? 2000 : 300);
            transaction.commit();
        }
        // The history's aggregates as the tracker leaves them: each day rebuilt on the writer, with no
        // transaction of this connection open meanwhile (it would hold the writer until its busy timeout).
        try {
            for (int d = days; d >= 0; --d)
                run(service->rebuild(kUser, kDay.addDays(-d), {}));
        } catch (const std::exception& e) {
            failure = QStringLiteral("a day's rebuild failed while seeding: %1").arg(QString::fromUtf8(e.what()));
            return;
        }
        // Every 15-minute block of every day holds sessions.
        if (const qint64 stored = aggregates(); stored < 96 * qint64(days + 1))
            failure = QStringLiteral("only %1 aggregates stored for %2 days").arg(stored).arg(days + 1);
    }

    qint64 aggregates() const {
        qint64 count = 0;
        for (const char* table : {"HourlyCategoryAggregate", "HourlyAppAggregate"})
            count += std::get<std::int64_t>(
                repository->database()
                    .query(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(QLatin1String(table)))
                    .front()
                    .value(QStringLiteral("n")));
        return count;
    }
    qint64 dayAggregates() const {
        return std::get<std::int64_t>(
            repository->database()
                .query(QStringLiteral("SELECT COUNT(*) AS n FROM \"HourlyCategoryAggregate\" WHERE hour >= ? AND hour < ?"),
                       {kDay.toUtc().toIso8601(), kDay.addDays(1).toUtc().toIso8601()})
                .front()
                .value(QStringLiteral("n")));
    }
    // Seconds of the year's category blocks in one category.
    qint64 secondsIn(int categoryId) const {
        qint64 seconds = 0;
        for (const HourlyCategoryAggregate& block : repository->localStore().get<HourlyCategoryAggregate>())
            if (block.categoryId == categoryId)
                seconds += block.durationSeconds;
        return seconds;
    }

    std::optional<QString> failure; // what the set-up did not produce
};

History& history(int days) {
    return madeOnce<History>(benchDays(days));
}

// The history, or none when its set-up failed (the benchmark then ends with the error).
History* historyFor(benchmark::State& state, int days) {
    History& h = history(days);
    if (h.failure) {
        state.SkipWithError(qPrintable(*h.failure));
        return nullptr;
    }
    return &h;
}

// Rebuilds the day; false (and the benchmark ends with the error) when the rebuild failed or left the
// day without aggregates.
bool rebuildDay(benchmark::State& state, History& h) {
    try {
        run(h.service->rebuild(kUser, kDay, {}));
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("the day's rebuild failed: ") + e.what()).c_str());
        return false;
    }
    return true;
}

bool dayHoldsAggregates(benchmark::State& state, const History& h) {
    if (h.dayAggregates() >= 96)
        return true;
    state.SkipWithError("the day's rebuild left it without its aggregates");
    return false;
}

void deleteDayAggregates(AppRepository& repository) {
    for (const char* table : {"HourlyCategoryAggregate", "HourlyAppAggregate"})
        repository.database().execute(
            QStringLiteral("DELETE FROM \"%1\" WHERE hour >= ? AND hour < ?").arg(QLatin1String(table)),
            {kDay.toUtc().toIso8601(), kDay.addDays(1).toUtc().toIso8601()});
}

void figures(benchmark::State& state, History& h) {
    state.counters["sessions_in_db"] = double(h.sessions);
    state.counters["aggregates_in_db"] = double(h.aggregates());
}

// A rebuild that finds the day's aggregates already stored and unchanged: the common case.
void BM_RebuildDayUnchanged(benchmark::State& state) {
    History* h = historyFor(state, int(state.range(0)));
    if (!h)
        return;
    for (auto _ : state)
        if (!rebuildDay(state, *h))
            return;
    if (dayHoldsAggregates(state, *h))
        figures(state, *h);
}
BENCHMARK(BM_RebuildDayUnchanged)
    ->ArgName("days")
    ->Arg(182)
    ->Arg(365)
    ->Arg(730)
    ->Unit(benchmark::kMillisecond);

// A rebuild that writes every aggregate of the day anew.
void BM_RebuildDayFromScratch(benchmark::State& state) {
    History* h = historyFor(state, int(state.range(0)));
    if (!h)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        deleteDayAggregates(*h->repository);
        state.ResumeTiming();
        if (!rebuildDay(state, *h))
            return;
        state.PauseTiming();
        const bool written = dayHoldsAggregates(state, *h);
        state.ResumeTiming();
        if (!written)
            return;
    }
    figures(state, *h);
}
BENCHMARK(BM_RebuildDayFromScratch)
    ->ArgName("days")
    ->Arg(182)
    ->Arg(365)
    ->Arg(730)
    ->Unit(benchmark::kMillisecond);

// The plain reading beside it: every local session and aggregate row of the year, as a rebuild that
// filters everything in memory would read them.
void BM_ReadWholeYear(benchmark::State& state) {
    History* h = historyFor(state, 365);
    if (!h)
        return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h->repository->localStore().get<AppSession>());
        benchmark::DoNotOptimize(h->repository->localStore().get<HourlyCategoryAggregate>());
        benchmark::DoNotOptimize(h->repository->localStore().get<HourlyAppAggregate>());
    }
    figures(state, *h);
}
BENCHMARK(BM_ReadWholeYear)->Unit(benchmark::kMillisecond)->Iterations(1);

// A user rule moves one application (a fortieth of the year's sessions) to another category, and the
// tracker re-classifies the history: the changed sessions are rewritten and their days rebuilt. Every
// iteration moves it back and forth, so each has the same work (a first run, not measured, classifies
// the seeded history by the rules, as the tracker would have). "longest_block_ms" is the longest the
// event loop was held meanwhile: how long the window froze, a day's work at most; "blocks_over_50ms"
// and "blocks_over_20ms" count the longer stretches per run, "longest_block_cpu_ms" is the most CPU time
// the thread spent in one stretch. "wal_mb_end" and "wal_mb_max" are the size
// of the write-ahead log at the end of the run and the largest it was during it (each run starts from
// an empty log).
void BM_RecalculateCategoriesOverAYear(benchmark::State& state) {
    History* history = historyFor(state, 365);
    if (!history)
        return;
    History& h = *history;
    NoWindowProbe probe;
    QtTimerFactory timers;
    TrackingService tracker({*h.repository, *h.service, h.preferences, probe,
                             [] { return std::optional<QString>(kUser); }, h.clock, timers});
    // The window's rebuilds read on a worker connection of their own.
    const auto reads = std::make_shared<SqliteReadWorker>(h.repository->database().path());
    h.service->setReadWorker(reads);
    const QString ruleId = Uuid::v4();
    const QString log = h.repository->database().path() + QStringLiteral("-wal");
    const auto logMegabytes = [&] { return double(QFileInfo(log).size()) / (1024.0 * 1024.0); };
    int flip = 0;
    double longest = 0;
    double logAtEnd = 0;
    double logMost = 0;
    LongBlocks blocks;
    LongBlocks warmUp;
    run(tracker.initEngine());
    runMeasuringLongestBlock(tracker.recalculateCategories(), warmUp);
    for (auto _ : state) {
        state.PauseTiming();
        const Category& category = h.categories[flip++ % 2];
        h.repository->localStore().upsert(
            TrackingRule({.id = ruleId,
                          .userId = kUser,
                          .appName = QStringLiteral("App 15"),
                          .category = std::make_shared<const Category>(category)}));
        run(tracker.initEngine());
        h.repository->database().executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QTimer sample;
        sample.setInterval(5);
        QObject::connect(&sample, &QTimer::timeout, [&] { logMost = std::max(logMost, logMegabytes()); });
        sample.start();
        const qint64 secondsBefore = h.secondsIn(*category.id);
        state.ResumeTiming();
        try {
            longest = std::max(longest, runMeasuringLongestBlock(tracker.recalculateCategories(), blocks));
        } catch (const std::exception& e) {
            state.SkipWithError((std::string("the re-classification failed: ") + e.what()).c_str());
            break;
        }
        logAtEnd = std::max(logAtEnd, logMegabytes());
        logMost = std::max(logMost, logAtEnd);
        state.PauseTiming();
        // The moved application's blocks now count in its new category.
        const bool moved = h.secondsIn(*category.id) > secondsBefore;
        state.ResumeTiming();
        if (!moved) {
            state.SkipWithError("the rule change moved no block into its category");
            break;
        }
    }
    h.service->setReadWorker(nullptr);
    reads->stop();
    if (state.error_occurred())
        return;
    figures(state, h);
    state.counters["longest_block_ms"] = longest;
    state.counters["blocks_over_50ms"] = double(blocks.over50) / double(state.iterations());
    state.counters["blocks_over_20ms"] = double(blocks.over20) / double(state.iterations());
    state.counters["longest_block_cpu_ms"] = blocks.mostCpuMs;
    state.counters["wal_mb_end"] = logAtEnd;
    state.counters["wal_mb_max"] = logMost;
}
BENCHMARK(BM_RecalculateCategoriesOverAYear)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
