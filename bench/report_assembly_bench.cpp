/*
 * Times the assembly of a yearly report and of the year before it from generated rows, in three
 * ways: the assembly itself, a plain version that scans the rows for each day, and the reads from
 * a SQLite store alone. The rows and today's sessions are built once, on first use, and shared by
 * const reference. The two assembly benchmarks run the same steps on the same input and differ
 * only in how the aggregates of a range are gathered. The store benchmark writes those rows to a
 * temporary repository first and drives its asynchronous reads to their end through the event
 * loop.
 */
#include "bench/bench_scale.h"
#include "bench/plain_report_assembly.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/reports/report_assembly.h"
#include "services/reports/repository_report_record_source.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

// The yearly report's assembly: the aggregates of the twelve months and of the year before, then the
// hours per functional group of both, over a year of 15-minute blocks in three categories.
namespace report_assembly_bench { // named apart: the test build compiles the benchmarks in batches

// A fixed moment keeps the ranges and the generated rows from depending on the day of the run.
const DateTime kNow = DateTime::local(2025, 3, 5, 10, 20);

// One focus category, one work category and one with neither flag. Rows and sessions point to
// these same three objects instead of holding copies.
const std::vector<std::shared_ptr<const Category>>& categories() {
    static const std::vector<std::shared_ptr<const Category>> all = {
        std::make_shared<const Category>(
            Category{.id = 1, .displayName = QStringLiteral("Coding"), .isFocusCategory = true}),
        std::make_shared<const Category>(
            Category{.id = 2, .displayName = QStringLiteral("Email"), .isWorkCategory = true}),
        std::make_shared<const Category>(Category{.id = 3, .displayName = QStringLiteral("Social")}),
    };
    return all;
}

// Every 15-minute block of the year up to now, each with a row per category: about 105,000 rows.
const std::vector<HourlyCategoryAggregate>& yearOfBlocks() {
    static const std::vector<HourlyCategoryAggregate> rows = [] {
        std::vector<HourlyCategoryAggregate> out;
        // The start of the day is taken before the change to UTC, so the blocks begin at local
        // midnight. With 365 days that gives 365 * 96 blocks and 42 more up to 10:15 today, times
        // three categories: 105,246 rows.
        const DateTime first = kNow.addDays(-benchDays(365)).startOfDay().toUtc();
        for (DateTime block = first; block < kNow; block = block.addSeconds(900))
            for (int c = 0; c < 3; ++c) {
                HourlyCategoryAggregate::Params p;
                // The number of rows so far gives each row an id of its own. It is read before the
                // row is appended, so the first is agg-0.
                p.id = QStringLiteral("agg-%1").arg(out.size());
                p.userId = QStringLiteral("user-1");
                p.category = categories()[size_t(c)];
                p.hour = block;
                // Runs from 100 to 299 and starts over every 200 rows. The three rows of a block
                // add up to 894 seconds at most (297 + 298 + 299), which fits in its 900.
                p.durationSeconds = 100 + qint64(out.size() % 200);
                out.emplace_back(std::move(p));
            }
        return out;
    }();
    return rows;
}

const std::vector<AppSession>& todaysSessions() {
    static const std::vector<AppSession> sessions = [] {
        std::vector<AppSession> out;
        for (int i = 0; i < 40; ++i) {
            AppSession::Params p;
            p.userId = QStringLiteral("user-1");
            p.appName = QStringLiteral("App");
            p.category = categories()[size_t(i % 3)];
            // A session starts every 300 seconds from 8:00 and lasts 290, so ten seconds lie
            // between neighbours and none overlap.
            p.startTime = kNow.startOfDay().addSeconds(8 * 3600 + i * 300);
            p.endTime = p.startTime.addSeconds(290);
            p.durationSeconds = 290;
            out.emplace_back(std::move(p));
        }
        return out;
    }();
    return sessions;
}

// Built before the timed loop: the generated store is not part of what is measured.
struct YearReport {
    ReportRange current = ReportRanges::getRange(kNow, ReportInterval::yearly);
    // Computed from the range above, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    ReportRange previous = ReportRanges::getPreviousRange(current, ReportInterval::yearly);
    // A reference to the static list, which outlives every report; the first report made generates
    // the rows.
    const std::vector<HourlyCategoryAggregate>& rows = yearOfBlocks();
    const std::vector<AppSession>& today = todaysSessions();
};

void figures(benchmark::State& state) {
    state.counters["rows_in_store"] = double(yearOfBlocks().size());
}

void BM_YearReportAssembly(benchmark::State& state) {
    const YearReport report;
    // Left empty and passed to both benchmarks' category step, so that step gets the same input in
    // each.
    const EffectiveCategories none;
    for (auto _ : state) {
        const auto current =
            ReportAssembly::aggregatesForRange(report.rows, report.current, report.today, kNow);
        const auto previous =
            ReportAssembly::aggregatesForRange(report.rows, report.previous, report.today, kNow);
        benchmark::DoNotOptimize(ReportAssembly::compileCategoryData(current, none));
        benchmark::DoNotOptimize(ReportAssembly::compileCategoryData(previous, none));
    }
    figures(state);
}
BENCHMARK(BM_YearReportAssembly)->Unit(benchmark::kMillisecond);

// The same read literally: one pass over every row for each of the range's days.
void BM_YearReportAssemblyPerDayScan(benchmark::State& state) {
    const YearReport report;
    const EffectiveCategories none;
    for (auto _ : state) {
        // Only these two calls differ from BM_YearReportAssembly, so the gap between the two
        // results is the cost of the scans.
        const auto current = plainAggregatesForRange(report.rows, report.current, report.today, kNow);
        const auto previous = plainAggregatesForRange(report.rows, report.previous, report.today, kNow);
        benchmark::DoNotOptimize(ReportAssembly::compileCategoryData(current, none));
        benchmark::DoNotOptimize(ReportAssembly::compileCategoryData(previous, none));
    }
    figures(state);
}
// A fixed single iteration; otherwise the library would repeat the loop until its minimum time is
// reached.
BENCHMARK(BM_YearReportAssemblyPerDayScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// Stores the awaited result where the caller can reach it. The target must live until the task is
// done, since it is written only then.
template <typename T> QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Runs a task to its end from ordinary code and returns its result, turning the event loop itself
// while the task waits.
template <typename T> T run(QCoro::Task<T> task) {
    if (!QCoreApplication::instance()) {
        // These are static because QCoreApplication keeps referring to argc and argv for as long
        // as it lives.
        static int argc = 1;
        static char name[] = "quarn_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // Declared before the task that writes to it, so it is destroyed after it.
    std::optional<T> out;
    auto waiting = into(std::move(task), &out);
    // QCoro starts a task at once, so one that never suspends is ready here and the loop is not
    // turned at all. Otherwise the loop polls without sleeping.
    while (!waiting.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::move(*out);
}

// For scale: what the records source reads today for both ranges, the whole aggregate table of the
// local store twice, before the assembly above runs.
void BM_YearReportStoreReads(benchmark::State& state) {
    // Declared before the repository: statics are destroyed in reverse order, so the folder is
    // removed after the static repository pointer is released.
    static QTemporaryDir dir;
    static const std::shared_ptr<AppRepository> repository = [] {
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
        auto r = std::make_shared<AppRepository>(dir.path());
        // One transaction covers all the rows; without it SQLite would commit each write on its
        // own.
        SqliteTransaction transaction(r->database());
        for (const HourlyCategoryAggregate& row : yearOfBlocks())
            r->localStore().upsert(row);
        transaction.commit();
        return r;
    }();
    const YearReport report;
    // The user id has to match the one in yearOfBlocks, since the source is asked for that user's
    // records.
    RepositoryReportRecordSource source(repository, QStringLiteral("user-1"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(source.aggregatesIn(report.current.start, report.current.end)));
        benchmark::DoNotOptimize(run(source.aggregatesIn(report.previous.start, report.previous.end)));
    }
    figures(state);
}
BENCHMARK(BM_YearReportStoreReads)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(3));

} // namespace
