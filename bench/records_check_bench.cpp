#include "bench/bench_scale.h"
#include "bench/bench_account.h"
#include "bench/made_once.h"
#include "platform/sqlite/sqlite_check.h"
#include "services/repository/app_repository.h"
#include "utils/uuid.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>

// What the check of the records database adds to a start: SQLite's quick check of a file holding a
// year of history (300 sessions and about 670 aggregates a day, as the read-model benchmarks hold),
// beside the opening and migration that every start does anyway.
namespace records_check_bench { // named apart: the test build compiles the benchmarks in batches

struct YearOfRecords {
    QTemporaryDir dir;
    QString path;

    explicit YearOfRecords(int days) {
        auto repository = std::make_shared<AppRepository>(dir.path());
        path = repository->database().path();
        SqliteDatabase& db = repository->database();
        SqliteTransaction transaction(db);
        for (int d = 0; d < days; ++d) {
            const QString date = QStringLiteral("2025-%1-%2")
                                     .arg(1 + d / 31 % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + d % 28, 2, 10, QLatin1Char('0'));
            for (int i = 0; i < 300; ++i)
                db.execute(
                    QStringLiteral("INSERT INTO AppSession (user_id, app_name, window_title, "
                                   "category_Category_local_id, start_time, end_time, duration_seconds, "
                                   "id) VALUES ('u1', ?, ?, NULL, ?, ?, 120, ?)"),
                    {QStringLiteral("App %1").arg(i % 40), QStringLiteral("site%1.example.com | Page").arg(i),
                     date + QStringLiteral("T10:00:00.000"), date + QStringLiteral("T10:02:00.000"),
                     Uuid::v4()});
            for (int i = 0; i < 670; ++i)
                db.execute(
                    QStringLiteral("INSERT INTO HourlyAppAggregate (id, user_id, app_name, url_domain, "
                                   "category_Category_local_id, hour, duration_seconds) VALUES "
                                   "(?, 'u1', ?, 'example.com', NULL, ?, 60)"),
                    {Uuid::v4(), QStringLiteral("App %1").arg(i % 40),
                     date + QStringLiteral("T10:00:00.000Z")});
        }
        transaction.commit();
        db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
};

YearOfRecords& year() {
    return madeOnce<YearOfRecords>(benchDays(365));
}

void BM_QuickCheckOfAYearOfRecords(benchmark::State& state) {
    const QString path = year().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(quickCheck(path));
    state.counters["MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_QuickCheckOfAYearOfRecords)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(5));

// The opening and migration that every start does, for comparison.
void BM_OpenAndMigrateAYearOfRecords(benchmark::State& state) {
    const QString folder = QFileInfo(year().path).absolutePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<AppRepository>(folder));
}
BENCHMARK(BM_OpenAndMigrateAYearOfRecords)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(5));

// Drops the file from the system's cache, as after a reboot: the next read comes from the disk.
void evictFromCache(const QString& path) {
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The part of a start that the window's first frame waits for: the repository's configure over the
// year file (restore, reset, check as far as it is waited for, queue, migrations). range(0): 1 = the
// file dropped from the system's cache before each start (cold), 0 = warm.
void BM_StartUntilTheWindowMayDraw(benchmark::State& state) {
    const bool cold = state.range(0) == 1;
    const QString folder = QFileInfo(year().path).absolutePath();
    auto preferences = std::make_shared<InMemoryPreferencesStore>();
    preferences->setBool(AppRepository::kResetDoneKey, true);
    AppRepository::applicationSupportDirectoryProvider = [folder] { return folder; };
    RepositoryDependencies dependencies;
    dependencies.preferences = preferences;
    dependencies.credentials = std::make_shared<InMemoryCredentialStore>();
    AppRepository::setDependencies(dependencies);
    for (auto _ : state) {
        state.PauseTiming();
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        if (cold)
            evictFromCache(year().path);
        state.ResumeTiming();
        runToEnd(AppRepository::configure(QStringLiteral("key"), QStringLiteral("http://127.0.0.1:9")));
        state.PauseTiming();
        // The check beside the start finishes before the next start.
        QElapsedTimer checking;
        checking.start();
        runToEnd(AppRepository::instance().writesAllowed());
        state.counters["check_after_ms"] = double(checking.elapsed());
        state.ResumeTiming();
    }
    AppRepository::setInstance(nullptr);
    CloudClient::setShared(nullptr);
}
BENCHMARK(BM_StartUntilTheWindowMayDraw)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchIterations(5))
    ->UseRealTime();

} // namespace
