#include "bench/bench_scale.h"
#include "bench/changed_pages.h"
#include "bench/file_pages.h"
#include "bench/machine_load.h"
#include "bench/made_once.h"
#include "bench/owed_to_cloud.h"
#include "bench/wired_year.h"
#include "platform/cloud/cloud_table_query.h"
#include "services/repository/cloud_held.h"
#include "storage/adapters.h"
#include "tests/fakes/sqlite_write_meter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

// The year's one-app rule change (ClassifiedYear: 102,200 sessions, the moved app 8 % of them as the heavy
// app of bench/seed_cloud_year.cpp, the year of a run by hand, bench/by_hand/year_cloud_run.sh) under
// cloud sync against the local backend, beside the same change offline, until the cloud has it all: the
// application started over the year as the set-up left it, its start's own hand-over drained first, then
// the app mapped to another category on the categories section's apps tab, and the window's event loop
// turned until the change is done and the outbox and the offline queue are empty.
// Under cloud sync the year is what a user who recorded it under cloud sync has: the cloud holds its
// blocks, as the app sent them, and the records know it (YearInTheCloud); the change then owes the cloud
// only the rows it changed.
//
// Figures (counters, never checked):
// - "change_ms": from the mapping to the end of the rule change's sequence;
// - "drained_ms": from the mapping until the outbox and the queue were both empty (offline: the change);
// - "outbox_peak" / "queue_peak": the most outbox entries (the rows owed to the cloud, each kept until the
//   cloud answered it) and queue jobs seen meanwhile (counted every 50 ms, bench/owed_to_cloud.h);
//   "outbox_after_change": the entries when the change's sequence ended;
// - "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread,
//   until drained; "window_cpu_ms": the CPU time the window's thread spent meanwhile;
// - "wal_mb" / "db_mb": written to the records' log and, by checkpoints, to the records file
//   (tests/fakes/sqlite_write_meter.h); "wal_peak_mb": the log file's largest size seen; "queue_mb":
//   written to the offline queue's file and its log (log and checkpoints);
// - "queue_jobs" / "queue_job_pages": the jobs the queue stored meanwhile and the pages their rows and
//   index entries occupy (bench/changed_pages.h); "total_ratio": the records' and the queue's writes
//   (wal_mb, db_mb, queue_mb) over changed_pages and queue_job_pages;
// - "changed_rows" / "changed_pages": the records' rows that differ once the cloud has it all and the leaf
//   pages they and their index entries occupy (bench/changed_pages.h: the blocks, the sessions, what the
//   cloud holds), with the pages of the outbox when the change ended (its entries come and go, and are
//   written at least once); "write_ratio": wal_mb and db_mb over those pages;
// - "start_wal_mb": what the start wrote to the records' log until it settled (its pulls' stores);
// - "io_write_mb": the process's write_bytes meanwhile (the records, the queue's file, everything);
//   "file_pages": the pages in which the records file differs, copies before and after compared page by
//   page; "io_ratio": io_write_mb over them. The local backend (a process of its own, keeping its data in a
//   file) alike: "backend_mb" its write_bytes, "backend_pages" the pages of its file that differ,
//   "backend_ratio" the one over the other. These are what a run of the real app by hand reads
//   (bench/by_hand/year_cloud_run.sh), from the same settle to the same drain;
// - "loadavg": the machine's one-minute load at the end;
// - "cloud_rows": the block rows the cloud held before the change (0 offline).
// With QUARN_BENCH_WHERE set, the log's frames by b-tree, during the change and after it, go to stderr.
// Arguments: offline (cloud:0) or under cloud sync (cloud:1), quiet (busy:0) or with a busy loop on every
// core (busy:1). The local backend keeps what earlier runs sent it.
namespace year_rule_change_cloud_bench { // named apart: the test build compiles the benchmarks in batches

// The cloud holding the classified year as the app under cloud sync sent it: the account's block rows of
// the records as the set-up left them, upserted into the local backend a thousand at a time, once for the
// whole run of the benchmarks (the backend keeps them).
// The year's shape: the moved app takes 6 % of the sessions beyond its fortieth, as the seeded year's
// heavy app does.
constexpr YearShape kYear{365, 6};

struct YearInTheCloud {
    long long rows = 0;

    explicit YearInTheCloud(YearShape shape) {
        ClassifiedYear& year = madeOnce<ClassifiedYear, YearShape>(shape);
        year.restore();
        AppCloud cloud(year.backend, year.year.clock, year.session);
        cloud.queue->client()->store().open(); // the client's requests go through the queue's store
        {
            SqliteDatabase db(year.recordsFile()); // only read; the next start restores the file anyway
            LocalStore store(db);
            rows += send<HourlyCategoryAggregate>(store, cloud);
            rows += send<HourlyAppAggregate>(store, cloud);
        }
        cloud.queue->stop();
    }

    // The records' account of what the cloud holds, as the app keeps it once the cloud answered those
    // writes: every block row of the year (filled whole), no session (they stay here). Written before a
    // start; the set-up's own start, with nothing in the cloud yet, left it filled and empty.
    static void holdInRecords(SqliteDatabase& db, const QString& user) {
        SqliteTransaction transaction(db);
        CloudHeld held(db);
        const auto fill = [&](const char* table, const char* cloudTable) {
            std::vector<QString> ids;
            for (const SqlRow& row : db.query(QStringLiteral("SELECT id FROM %1 WHERE user_id = ? ORDER BY id")
                                                  .arg(QLatin1String(table)),
                                              {user}))
                ids.push_back(std::get<QString>(row.value(QStringLiteral("id"))));
            held.filled(user, QLatin1String(cloudTable), ids, ids.empty() ? std::nullopt : std::optional(ids.back()),
                        true);
        };
        fill("HourlyCategoryAggregate", "hourly_category_aggregates");
        fill("HourlyAppAggregate", "hourly_app_aggregates");
        held.filled(user, QStringLiteral("sessions"), {}, std::nullopt, true);
        transaction.commit();
    }

  private:
    template <typename T> static long long send(LocalStore& store, AppCloud& cloud) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        nlohmann::ordered_json page = nlohmann::ordered_json::array();
        long long sent = 0;
        const auto flush = [&] {
            if (page.empty())
                return;
            sent += static_cast<long long>(page.size());
            runToEnd(CloudTableQuery(cloud.client, adapter.mapping().cloudTable)
                         .upsert(std::exchange(page, nlohmann::ordered_json::array()), QStringLiteral("id"), false));
        };
        for (const T& row : store.get<T>()) {
            page.push_back(adapter.toSupabase(row));
            if (page.size() >= 1000)
                flush();
        }
        flush();
        return sent;
    }
};

// What the hand-over of a year's change may take at most before the run ends with an error.
constexpr double kDrainLimitMs = 30 * 60 * 1000;

struct Run {
    double change = 0, drained = 0, longest = 0, over50 = 0, windowCpu = 0;
    double outboxPeak = 0, queuePeak = 0, outboxAfterChange = 0;
    double walMegabytes = 0, fileMegabytes = 0, walPeak = 0, ioWritten = 0;
    double queueMegabytes = 0, startWal = 0, changedRows = 0, changedPages = 0, pageSize = 4096;
    double queueJobs = 0, queueJobPages = 0;
    double filePages = 0, backendWritten = 0, backendPages = 0, backendPageSize = 4096;
};

// The pages of the outbox's table and indexes, read on a connection and thread of their own.
long long outboxPages(const QString& recordsFile) {
    sqlite3* db = nullptr;
    long long pages = 0;
    if (sqlite3_open_v2(recordsFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT COUNT(*) FROM dbstat('main') WHERE name IN (SELECT name FROM sqlite_master "
                               "WHERE tbl_name = 'CloudOutbox')",
                               -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            pages = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return pages;
}

// Where the log's frames went: by b-tree (the file's pages as they are at the end; a page freed meanwhile
// shows as free), during the change and after it.
void printFramesByTree(const QString& recordsFile, const std::map<unsigned, long long>& during,
                       const std::map<unsigned, long long>& all) {
    const std::map<unsigned, std::string> trees = ChangedPages(recordsFile).treeOfPages();
    std::map<std::string, std::pair<long long, long long>> byTree;
    for (const auto& [page, frames] : all) {
        const auto tree = trees.find(page);
        auto& [inChange, after] = byTree[tree == trees.end() ? std::string("(free)") : tree->second];
        const auto before = during.find(page);
        const long long then = before == during.end() ? 0 : before->second;
        inChange += then;
        after += frames - then;
    }
    for (const auto& [tree, frames] : byTree)
        std::fprintf(stderr, "frames of %s: %lld during the change, %lld after\n", tree.c_str(), frames.first,
                     frames.second);
}

// One start, its own hand-over drained, then the change, measured until the cloud has it. What never
// comes (kDrainLimitMs) throws.
Run changeOnce(ClassifiedYear& year, DataStoragePreference storage, bool busy) {
    SqliteWriteMeter meter(year.recordsFile()); // before the records open: their connections are counted
    meter.alsoCount(OfflineQueue::kDatabaseFileName);
    auto app = std::make_unique<WiredApp>(year, storage);
    if (storage == DataStoragePreference::cloudSync)
        YearInTheCloud::holdInRecords(app->repository->database(), year.user);
    app->showStarted();
    app->openCategories();
    OwedToCloud owed(year.recordsFile(), app->cloud.queueDir.filePath(OfflineQueue::kDatabaseFileName));
    GuiStallProbe probe;
    probe.start();
    const long long from = owed.rounds();
    probe.turnUntil([&] { return owed.emptySince(from); }, kDrainLimitMs);
    // The start's pulls store what the cloud holds (a year of category blocks, long after the window
    // shows; their fetch alone takes seconds): the change begins once nothing was written to the records
    // for ten seconds. Else the pull's stores and its answer's handling are measured as the change's.
    for (auto [frames, since] = std::pair{meter.figures().logFrames, probe.elapsed()};
         probe.elapsed() - since < benchMs(10000);) {
        if (probe.elapsed() > kDrainLimitMs)
            throw std::runtime_error("the start did not settle");
        probe.turnFor(100);
        if (const long long now = meter.figures().logFrames; now != frames)
            std::tie(frames, since) = std::pair{now, probe.elapsed()};
    }
    probe.stop();

    Run run;
    run.startWal = double(meter.figures().logBytes) / (1024.0 * 1024.0);
    ChangedPages pages(year.recordsFile());
    pages.before();
    const QueuedJobPages jobPages(app->cloud.queueDir.filePath(OfflineQueue::kDatabaseFileName));
    QTemporaryDir copies;
    const auto copyOf = [&copies](const char* name) { return copies.filePath(QLatin1String(name)); };
    file_pages::copy(year.recordsFile(), copyOf("records-before"));
    file_pages::copy(year.backend.dataFile(), copyOf("cloud-before"));
    const pid_t backendPid = pid_t(year.backend.process.processId());
    const std::unique_ptr<ChildProcesses> others = busy ? std::make_unique<BusyCores>(false) : nullptr;
    owed.resetPeaks();
    meter.reset();
    const double ioFrom = processDiskWritesMegabytes();
    const double backendFrom = file_pages::writtenMegabytes(backendPid);
    bool done = false;
    auto change = [&]() -> QCoro::Task<void> {
        co_await app->moveApp();
        done = true;
    };
    GuiStallProbe blocks;
    const double cpuFrom = GuiStallProbe::threadCpuMs();
    blocks.start();
    auto changing = change();
    blocks.turnUntil([&] { return done; }, kDrainLimitMs);
    run.change = blocks.elapsed();
    // The change's frames are copied under the meter's lock, which every writer's write takes: not the
    // application's wait.
    blocks.pause();
    run.outboxAfterChange = double(std::max(0LL, owed.outbox()));
    std::future<long long> outbox = std::async(std::launch::async, outboxPages, year.recordsFile());
    const std::map<unsigned, long long> framesOfTheChange = meter.framesByPage();
    const long long changed = owed.rounds();
    blocks.resume();
    blocks.turnUntil([&] { return owed.emptySince(changed); }, kDrainLimitMs);
    run.drained = blocks.elapsed();
    run.windowCpu = GuiStallProbe::threadCpuMs() - cpuFrom;
    blocks.stop();
    run.longest = blocks.longest();
    run.over50 = blocks.over50();
    run.ioWritten = processDiskWritesMegabytes() - ioFrom;
    run.backendWritten = file_pages::writtenMegabytes(backendPid) - backendFrom;
    // Copied after the process's writes were read: the copies are the bench's writes, not the app's.
    file_pages::copy(year.recordsFile(), copyOf("records-after"));
    file_pages::copy(year.backend.dataFile(), copyOf("cloud-after"));
    run.filePages = double(file_pages::differing(copyOf("records-before"), copyOf("records-after")));
    long long backendPageSize = 4096;
    run.backendPages = double(file_pages::differing(copyOf("cloud-before"), copyOf("cloud-after"), &backendPageSize));
    run.backendPageSize = double(backendPageSize);
    const SqliteWriteMeter::Figures written = meter.figures();
    run.walMegabytes = double(written.logBytes) / (1024.0 * 1024.0);
    run.fileMegabytes = double(written.fileBytes) / (1024.0 * 1024.0);
    run.walPeak = owed.logPeakMegabytes();
    run.outboxPeak = double(owed.outboxPeak());
    run.queuePeak = double(owed.queuePeak());
    run.queueMegabytes = double(written.otherFileBytes) / (1024.0 * 1024.0);
    const ChangedPages::Figures changedFigures = pages.after();
    run.changedRows = double(changedFigures.rows);
    run.changedPages = double(changedFigures.pages + outbox.get());
    run.pageSize = double(pages.pageSize());
    run.queueJobs = double(jobPages.jobs());
    run.queueJobPages = double(jobPages.pages(pages.pageSize()));
    if (std::getenv("QUARN_BENCH_WHERE"))
        printFramesByTree(year.recordsFile(), framesOfTheChange, meter.framesByPage());
    return run;
}

void BM_YearRuleChangeUntilTheCloudHasIt(benchmark::State& state) {
    ClassifiedYear& year = madeOnce<ClassifiedYear, YearShape>(kYear);
    const DataStoragePreference storage =
        state.range(0) ? DataStoragePreference::cloudSync : DataStoragePreference::offlineOnly;
    double cloudRows = 0;
    try {
        cloudRows = state.range(0) ? double(madeOnce<YearInTheCloud, YearShape>(kYear).rows) : 0;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    Run sum;
    for (auto _ : state) {
        std::optional<Run> run;
        try {
            run = changeOnce(year, storage, state.range(1) != 0);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        sum.change += run->change;
        sum.drained += run->drained;
        sum.longest = std::max(sum.longest, run->longest);
        sum.over50 += run->over50;
        sum.windowCpu += run->windowCpu;
        sum.outboxPeak += run->outboxPeak;
        sum.queuePeak += run->queuePeak;
        sum.outboxAfterChange += run->outboxAfterChange;
        sum.walMegabytes += run->walMegabytes;
        sum.fileMegabytes += run->fileMegabytes;
        sum.walPeak = std::max(sum.walPeak, run->walPeak);
        sum.ioWritten += run->ioWritten;
        sum.queueMegabytes += run->queueMegabytes;
        sum.startWal += run->startWal;
        sum.changedRows += run->changedRows;
        sum.changedPages += run->changedPages;
        sum.pageSize = run->pageSize;
        sum.queueJobs += run->queueJobs;
        sum.queueJobPages += run->queueJobPages;
        sum.filePages += run->filePages;
        sum.backendWritten += run->backendWritten;
        sum.backendPages += run->backendPages;
        sum.backendPageSize = run->backendPageSize;
    }
    const double n = double(state.iterations());
    state.counters["cloud_rows"] = cloudRows;
    state.counters["change_ms"] = sum.change / n;
    state.counters["drained_ms"] = sum.drained / n;
    state.counters["longest_block_ms"] = sum.longest;
    state.counters["blocks_over_50ms"] = sum.over50 / n;
    state.counters["window_cpu_ms"] = sum.windowCpu / n;
    state.counters["outbox_peak"] = sum.outboxPeak / n;
    state.counters["queue_peak"] = sum.queuePeak / n;
    state.counters["outbox_after_change"] = sum.outboxAfterChange / n;
    state.counters["wal_mb"] = sum.walMegabytes / n;
    state.counters["db_mb"] = sum.fileMegabytes / n;
    state.counters["wal_peak_mb"] = sum.walPeak;
    state.counters["io_write_mb"] = sum.ioWritten / n;
    state.counters["queue_mb"] = sum.queueMegabytes / n;
    state.counters["start_wal_mb"] = sum.startWal / n;
    state.counters["changed_rows"] = sum.changedRows / n;
    state.counters["changed_pages"] = sum.changedPages / n;
    state.counters["write_ratio"] =
        sum.changedPages > 0 ? (sum.walMegabytes + sum.fileMegabytes) * 1024.0 * 1024.0 / (sum.changedPages * sum.pageSize)
                             : 0;
    state.counters["queue_jobs"] = sum.queueJobs / n;
    state.counters["queue_job_pages"] = sum.queueJobPages / n;
    const double allPages = sum.changedPages + sum.queueJobPages;
    state.counters["total_ratio"] =
        allPages > 0 ? (sum.walMegabytes + sum.fileMegabytes + sum.queueMegabytes) * 1024.0 * 1024.0 / (allPages * sum.pageSize) : 0;
    const double megabyte = 1024.0 * 1024.0;
    state.counters["file_pages"] = sum.filePages / n;
    state.counters["io_ratio"] = sum.filePages > 0 ? sum.ioWritten * megabyte / (sum.filePages * sum.pageSize) : 0;
    state.counters["backend_mb"] = sum.backendWritten / n;
    state.counters["backend_pages"] = sum.backendPages / n;
    state.counters["backend_ratio"] =
        sum.backendPages > 0 ? sum.backendWritten * megabyte / (sum.backendPages * sum.backendPageSize) : 0;
    state.counters["loadavg"] = loadAverage();
}
// The smoke run takes the one under cloud sync, quiet: the offline change is BM_RuleChangeOverAYear's.
void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"cloud", "busy"});
    for (const auto& [cloud, busy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        if (!benchSmokeRun() || (cloud && !busy))
            b->Args({cloud, busy});
}
BENCHMARK(BM_YearRuleChangeUntilTheCloudHasIt)->Apply(cases)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace year_rule_change_cloud_bench
