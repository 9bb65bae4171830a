#include "bench/made_once.h"
#include "platform/sqlite/sqlite_check.h"
#include "services/repository/app_repository.h"
#include "utils/uuid.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// What the check of the records database adds to a start: SQLite's quick check of a file holding a
// year of history (300 sessions and about 670 aggregates a day, as the read-model benchmarks hold),
// beside the opening and migration that every start does anyway.
namespace {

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
                db.execute(QStringLiteral("INSERT INTO AppSession (user_id, app_name, window_title, "
                                          "category_Category_local_id, start_time, end_time, duration_seconds, "
                                          "id) VALUES ('u1', ?, ?, NULL, ?, ?, 120, ?)"),
                           {QStringLiteral("App %1").arg(i % 40), QStringLiteral("site%1.example.com | Page").arg(i),
                            date + QStringLiteral("T10:00:00.000"), date + QStringLiteral("T10:02:00.000"),
                            Uuid::v4()});
            for (int i = 0; i < 670; ++i)
                db.execute(QStringLiteral("INSERT INTO HourlyAppAggregate (id, user_id, app_name, url_domain, "
                                          "category_Category_local_id, hour, duration_seconds) VALUES "
                                          "(?, 'u1', ?, 'example.com', NULL, ?, 60)"),
                           {Uuid::v4(), QStringLiteral("App %1").arg(i % 40), date + QStringLiteral("T10:00:00.000Z")});
        }
        transaction.commit();
        db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
};

YearOfRecords& year() {
    return madeOnce<YearOfRecords>(365);
}

void BM_QuickCheckOfAYearOfRecords(benchmark::State& state) {
    const QString path = year().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(quickCheck(path));
    state.counters["MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(BM_QuickCheckOfAYearOfRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

// The opening and migration that every start does, for comparison.
void BM_OpenAndMigrateAYearOfRecords(benchmark::State& state) {
    const QString folder = QFileInfo(year().path).absolutePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<AppRepository>(folder));
}
BENCHMARK(BM_OpenAndMigrateAYearOfRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
