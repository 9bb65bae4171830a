#include "bench/changed_pages.h"
#include "bench/machine_load.h"
#include "bench/made_once.h"
#include "tests/fakes/sqlite_write_meter.h"
#include "bench/wired_year.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

// A rule change over a year of history (102,200 sessions, 73,000 category blocks; ClassifiedYear) as the
// user makes it: the window over the records file started, the categories section open, one application
// (a fortieth of the sessions) mapped to another category on the apps tab, through the application's
// own path (the rule written, every session classified again, the changed days rebuilt, the screens
// refreshed). Each run starts the application anew over the year as the set-up left it.
//
// Figures (counters, never checked):
// - "total_ms": from the mapping to the end of the rule-change sequence;
// - "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread,
//   from the mapping until 2 s after the sequence ended;
// - "wal_bytes", "wal_frames", "wal_pages": what the change wrote to the records' write-ahead log
//   (frames counted by a file system in front of SQLite's; tests/fakes/sqlite_write_meter.h), and the distinct
//   pages among the frames; "wal_bytes_window": the log bytes written on the window's thread;
//   "db_bytes": written to the records file itself (checkpoints); "temp_bytes": temporary files;
//   "syncs_window" / "syncs_other": fsyncs of the records file and log by thread;
// - "changed_rows" / "changed_pages": the rows that differ after the change and the leaf pages they and
//   their index entries occupy, before and after (bench/changed_pages.h); "write_ratio": wal_bytes over
//   changed_pages times the page size (the goal is under 3);
// - "wal_peak_mb": the largest size of the records' write-ahead log file seen meanwhile (looked at every
//   10 ms on the window's thread);
// - "io_write_mb": the process's /proc/self/io write_bytes meanwhile (everything it sent to the disk);
// - "loadavg": the machine's one-minute load at the end.
// Variants: quiet, with a second process reading the records in a loop, with a busy loop on every core
// (as a build in a terminal: a session of its own; and in the benchmark's own scheduling group).
// The same change under cloud sync against the local backend beside it offline: BM_RuleChangeUnderCloudSync.
// And the resident memory after every section and then a rule change: BM_ResidentAfterSectionsAndRuleChange.
namespace {

enum Load : int { quiet = 0, secondReader = 1, busyCores = 2, busyCoresSameGroup = 3 };

ClassifiedYear& classifiedYear() {
    return madeOnce<ClassifiedYear>(365);
}

// The first number after `key` in a /proc file of this process, in units of `unit` (bytes or kB).
double procFigure(const char* file, const QByteArray& key, double unit) {
    QFile io(QString::fromLatin1(file));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / unit;
    return 0;
}
double processWrittenMegabytes() {
    return procFigure("/proc/self/io", "write_bytes:", 1024.0 * 1024.0);
}
double residentMegabytes() {
    return procFigure("/proc/self/status", "VmRSS:", 1024.0);
}

std::unique_ptr<ChildProcesses> startLoad(Load load, const QString& records) {
    if (load == secondReader)
        return std::make_unique<SecondReader>(records);
    if (load == busyCores || load == busyCoresSameGroup)
        return std::make_unique<BusyCores>(load == busyCoresSameGroup);
    return nullptr;
}

// The application started over the year, idle, with the categories section open.
std::unique_ptr<WiredApp> startedAtCategories(ClassifiedYear& year, DataStoragePreference storage) {
    auto app = std::make_unique<WiredApp>(year, storage);
    app->showStarted();
    app->openCategories();
    return app;
}

struct Figures {
    double total = 0, longest = 0, over50 = 0;
    SqliteWriteMeter::Figures written;
    ChangedPages::Figures changed;
    double pageSize = 4096;
    double ioWritten = 0;
    double walPeak = 0; // bytes
    int loadRunning = 0;

    void add(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["total_ms"] = total / n;
        state.counters["longest_block_ms"] = longest;
        state.counters["blocks_over_50ms"] = over50 / n;
        state.counters["wal_bytes"] = double(written.logBytes) / n;
        state.counters["wal_frames"] = double(written.logFrames) / n;
        state.counters["wal_pages"] = double(written.logPages) / n;
        state.counters["wal_bytes_window"] = double(written.windowLogBytes) / n;
        state.counters["db_bytes"] = double(written.fileBytes) / n;
        state.counters["temp_bytes"] = double(written.temporaryBytes) / n;
        state.counters["syncs_window"] = double(written.windowSyncs) / n;
        state.counters["syncs_other"] = double(written.otherSyncs) / n;
        state.counters["changed_rows"] = double(changed.rows) / n;
        state.counters["changed_pages"] = double(changed.pages) / n;
        state.counters["write_ratio"] =
            changed.pages ? double(written.logBytes) / (double(changed.pages) * pageSize) : 0;
        state.counters["io_write_mb"] = ioWritten / n;
        state.counters["wal_peak_mb"] = walPeak / (1024.0 * 1024.0);
        state.counters["loadavg"] = loadAverage();
        state.counters["load_processes"] = loadRunning;
    }
};

// One move of the app, measured, on a start of its own; adds to `figures`.
void moveOnce(ClassifiedYear& year, DataStoragePreference storage, Load load, Figures& figures) {
    SqliteWriteMeter meter(year.recordsFile()); // before the records open: their connections are counted
    auto app = startedAtCategories(year, storage);
    ChangedPages pages(year.recordsFile());
    pages.before();
    const auto others = startLoad(load, year.recordsFile());
    GuiStallProbe blocks;
    // The log's size as its file shows it, whichever connection wrote it.
    QTimer walSampler;
    const QString wal = year.recordsFile() + QStringLiteral("-wal");
    QObject::connect(&walSampler, &QTimer::timeout,
                     [&] { figures.walPeak = std::max(figures.walPeak, double(QFileInfo(wal).size())); });
    walSampler.start(10);
    meter.reset();
    const double ioFrom = processWrittenMegabytes();
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await app->moveApp();
        done = true;
    };
    blocks.start();
    auto running = runner();
    // Under cloud sync the change runs for minutes: waited for a minute at a time, for half an hour at most.
    for (const double until = blocks.elapsed() + 30 * 60000; !done;) {
        if (blocks.elapsed() > until)
            throw std::runtime_error("the rule change did not end within half an hour");
        const double step = blocks.elapsed() + 50000;
        blocks.turnUntil([&] { return done || blocks.elapsed() >= step; });
    }
    const double total = blocks.elapsed();
    blocks.turnFor(2000);
    blocks.stop();
    walSampler.stop();
    figures.loadRunning = others ? others->running() : 0;
    const SqliteWriteMeter::Figures written = meter.figures();
    figures.ioWritten += processWrittenMegabytes() - ioFrom;
    figures.total += total;
    figures.longest = std::max(figures.longest, blocks.longest());
    figures.over50 += blocks.over50();
    figures.written.logBytes += written.logBytes;
    figures.written.logFrames += written.logFrames;
    figures.written.logPages += written.logPages;
    figures.written.windowLogBytes += written.windowLogBytes;
    figures.written.fileBytes += written.fileBytes;
    figures.written.temporaryBytes += written.temporaryBytes;
    figures.written.windowSyncs += written.windowSyncs;
    figures.written.otherSyncs += written.otherSyncs;
    app.reset();
    const ChangedPages::Figures changed = pages.after();
    figures.changed.rows += changed.rows;
    figures.changed.pages += changed.pages;
    figures.pageSize = double(pages.pageSize());
}

void BM_RuleChangeOverAYear(benchmark::State& state) {
    ClassifiedYear& year = classifiedYear();
    Figures figures;
    for (auto _ : state)
        moveOnce(year, DataStoragePreference::offlineOnly, Load(state.range(0)), figures);
    figures.add(state);
    state.counters["sessions_in_db"] = double(year.year.sessions);
    state.counters["category_blocks_in_db"] = double(year.year.categoryBlocks);
}
BENCHMARK(BM_RuleChangeOverAYear)
    ->ArgName("load")
    ->Arg(quiet)
    ->Arg(secondReader)
    ->Arg(busyCores)
    ->Arg(busyCoresSameGroup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same change with the records synchronised with the cloud (the local backend) and offline (arg 0),
// quiet and with every core busy.
void BM_RuleChangeUnderCloudSync(benchmark::State& state) {
    ClassifiedYear& year = classifiedYear();
    const DataStoragePreference storage =
        state.range(0) ? DataStoragePreference::cloudSync : DataStoragePreference::offlineOnly;
    Figures figures;
    for (auto _ : state)
        moveOnce(year, storage, Load(state.range(1)), figures);
    figures.add(state);
}
BENCHMARK(BM_RuleChangeUnderCloudSync)
    ->ArgNames({"cloud", "load"})
    ->Args({0, quiet})
    ->Args({1, quiet})
    ->Args({0, busyCores})
    ->Args({1, busyCores})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The resident memory of the window over the year after a visit of every section (back on the dashboard),
// then after a rule change on top (2 s after it ended), offline and under cloud sync (the rule change's
// blocks then go to the local backend). Run it alone: what earlier benchmarks of the same process freed
// still counts.
void BM_ResidentAfterSectionsAndRuleChange(benchmark::State& state) {
    ClassifiedYear& year = classifiedYear();
    const DataStoragePreference storage =
        state.range(0) ? DataStoragePreference::cloudSync : DataStoragePreference::offlineOnly;
    double sections = 0, ruleChange = 0;
    for (auto _ : state) {
        const auto others = startLoad(Load(state.range(1)), year.recordsFile());
        auto app = std::make_unique<WiredApp>(year, storage);
        app->showStarted();
        for (int section : {DashboardShellController::kCalendar, DashboardShellController::kReports,
                            DashboardShellController::kCategories, DashboardShellController::kIntegrations,
                            DashboardShellController::kPreferences, DashboardShellController::kSettings,
                            DashboardShellController::kDashboard})
            app->visit(section, 1500);
        sections = residentMegabytes();
        app->openCategories();
        runToEnd(app->moveApp());
        app->visit(DashboardShellController::kDashboard, 2000);
        ruleChange = residentMegabytes();
    }
    state.counters["rss_after_sections_mb"] = sections;
    state.counters["rss_after_rule_change_mb"] = ruleChange;
    state.counters["loadavg"] = loadAverage();
}
BENCHMARK(BM_ResidentAfterSectionsAndRuleChange)
    ->ArgNames({"cloud", "load"})
    ->Args({0, quiet})
    ->Args({1, quiet})
    ->Args({0, busyCores})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
