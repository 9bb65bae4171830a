#include "models/app_session.h"
#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/tracking/aggregation_service.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "utils/uuid.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

// rebuildDay of a day with 2,000 sessions, in a database that holds a year of sessions and their
// aggregates: the tracker runs it at every session end.
namespace {

class FixedClock final : public Clock {
  public:
    DateTime now() const override {
        return DateTime::local(2026, 3, 3, 12, 0);
    } // the day after: all blocks ended
};

const DateTime kDay = DateTime::local(2026, 3, 2);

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

struct Year {
    QTemporaryDir dir;
    std::unique_ptr<AppRepository> repository;
    InMemoryPreferencesStore preferences;
    FixedClock clock;
    std::unique_ptr<AggregationService> service;
    qint64 sessions = 0;

    void addDay(std::mt19937& random, const DateTime& day, int count,
                const std::vector<Category>& categories) {
        // `count` back-to-back sessions spread over the day.
        const qint64 span = 86400 / count;
        DateTime t = day;
        for (int i = 0; i < count; ++i) {
            const qint64 length = 1 + qint64(random() % span);
            const Category& category = categories[random() % categories.size()];
            const int app = int(random() % 40);
            repository->localStore().upsert(AppSession(
                {.id = Uuid::v4(),
                 .userId = QStringLiteral("u1"),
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

    Year() {
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
        repository = std::make_unique<AppRepository>(dir.path());
        service = std::make_unique<AggregationService>(*repository, preferences, clock);
        std::vector<Category> categories;
        for (int i = 1; i <= 10; ++i)
            categories.push_back(
                repository->localStore().upsert(Category{.id = i,
                                                         .displayName = QStringLiteral("C%1").arg(i),
                                                         .isFocusCategory = i % 3 == 0,
                                                         .isWorkCategory = i % 3 == 1}));
        std::mt19937 random(11);
        SqliteTransaction transaction(repository->database());
        for (int d = 365; d >= 1; --d)
            addDay(random, kDay.addDays(-d), 300, categories);
        addDay(random, kDay, 2000, categories);
        // The year's aggregates, as the tracker leaves them (in one transaction: only the set-up is hurried).
        for (int d = 365; d >= 0; --d)
            run(service->rebuildDay(QStringLiteral("u1"), kDay.addDays(-d)));
        transaction.commit();
    }
};

Year& year() {
    static Year y;
    return y;
}

void deleteDayAggregates(AppRepository& repository) {
    repository.database().execute(
        QStringLiteral("DELETE FROM \"HourlyCategoryAggregate\" WHERE hour >= ? AND hour < ?"),
        {kDay.toUtc().toIso8601(), kDay.addDays(1).toUtc().toIso8601()});
    repository.database().execute(
        QStringLiteral("DELETE FROM \"HourlyAppAggregate\" WHERE hour >= ? AND hour < ?"),
        {kDay.toUtc().toIso8601(), kDay.addDays(1).toUtc().toIso8601()});
}

void figures(benchmark::State& state, Year& y) {
    state.counters["sessions_in_db"] = double(y.sessions);
    state.counters["aggregates_in_db"] =
        double(y.repository->localStore().get<HourlyCategoryAggregate>().size() +
               y.repository->localStore().get<HourlyAppAggregate>().size());
}

// A rebuild that finds the day's aggregates already stored and unchanged: the common case.
void BM_RebuildDayUnchanged(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state)
        run(y.service->rebuildDay(QStringLiteral("u1"), kDay));
    figures(state, y);
}
BENCHMARK(BM_RebuildDayUnchanged)->Unit(benchmark::kMillisecond);

// A rebuild that writes every aggregate of the day anew.
void BM_RebuildDayFromScratch(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        state.PauseTiming();
        deleteDayAggregates(*y.repository);
        state.ResumeTiming();
        run(y.service->rebuildDay(QStringLiteral("u1"), kDay));
    }
    figures(state, y);
}
BENCHMARK(BM_RebuildDayFromScratch)->Unit(benchmark::kMillisecond);

// The plain reading beside it: every local session and aggregate row of the year, as a rebuild that
// filters everything in memory would read them.
void BM_ReadWholeYear(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        benchmark::DoNotOptimize(y.repository->localStore().get<AppSession>());
        benchmark::DoNotOptimize(y.repository->localStore().get<HourlyCategoryAggregate>());
        benchmark::DoNotOptimize(y.repository->localStore().get<HourlyAppAggregate>());
    }
    figures(state, y);
}
BENCHMARK(BM_ReadWholeYear)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
