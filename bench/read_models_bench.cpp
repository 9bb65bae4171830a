#include "bench/bench_scale.h"
#include "bench/bench_account.h"
#include "bench/made_once.h"
#include "models/daily_summary.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/credential_store.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "providers/activity_days.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/task_read_models.h"
#include "services/metrics/chart_data_helper.h"
#include "services/repository/app_repository.h"
#include "services/repository/supabase_service.h"
#include "services/tasks/task_service.h"
#include "utils/uuid.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <random>
#include <type_traits>

// One refresh of every read model the dashboard and the tray watch (today's sessions, the 14-day history,
// the effective categories, today's tasks, and the tray's own task read and figures), on databases that
// hold a year and two years of history (300 sessions a day, about 670 aggregates a day, some tasks and a
// summary a day), beside the form that read whole tables; and the tray's "tracked today" alone.
namespace read_models_bench { // named apart: the test build compiles the benchmarks in batches

const DateTime kNow = DateTime::local(2026, 3, 2, 15, 0);

class FixedClock final : public Clock {
  public:
    DateTime now() const override { return kNow; }
};

void ensureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quarn_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

template <typename T> T run(QCoro::Task<T> task) {
    ensureApplication();
    return runToEnd(std::move(task));
}

std::shared_ptr<Clock> applicationAndClock() {
    ensureApplication();
    return std::make_shared<FixedClock>();
}

struct History : BenchAccount {
    qint64 sessions = 0;
    qint64 aggregates = 0;

    explicit History(int days) : BenchAccount(applicationAndClock()) {
        std::mt19937 random(7);
        SqliteTransaction transaction(repository->database());
        const DateTime today = kNow.startOfDay();
        for (int d = days; d >= 0; --d)
            addDay(random, today.addDays(-d), d == 0);
        transaction.commit();
    }

    void addDay(std::mt19937& random, const DateTime& day, bool today) {
        LocalStore& store = repository->localStore();
        // 300 sessions one after the other (today's up to now).
        const qint64 span = 86400 / 300;
        DateTime t = day;
        for (int i = 0; i < 300 && (!today || t < kNow); ++i) {
            const qint64 length = 1 + qint64(random() % span);
            const int app = int(random() % 40);
            store.upsert(AppSession(
                {.id = Uuid::v4(),
                 .userId = user,
                 .appName = app < 10 ? QStringLiteral("Google Chrome") : QStringLiteral("App %1").arg(app),
                 .windowTitle =
                     app < 10 ? QStringLiteral("site%1.example.com | Page").arg(app) : QStringLiteral("Doc"),
                 .category = categories[random() % categories.size()],
                 .startTime = t,
                 .endTime = t.addSeconds(length),
                 .durationSeconds = length}));
            t = t.addSeconds(span);
            ++sessions;
        }
        // Each 15-minute block: two categories and five applications.
        for (int b = 0; b < 96; ++b) {
            const DateTime block = day.addSeconds(b * 900).toUtc();
            for (int c = 0; c < 2; ++c)
                store.upsert(HourlyCategoryAggregate({.id = Uuid::v4(),
                                                      .userId = user,
                                                      .category = categories[std::size_t(b + c) % 10],
                                                      .hour = block,
                                                      .durationSeconds = 300}));
            for (int a = 0; a < 5; ++a)
                store.upsert(HourlyAppAggregate({.id = Uuid::v4(),
                                                 .userId = user,
                                                 .appName = QStringLiteral("App %1").arg(a),
                                                 .category = categories[std::size_t(a) % 10],
                                                 .hour = block,
                                                 .durationSeconds = 120}));
            aggregates += 7;
        }
        for (int k = 0; k < 4; ++k) {
            Task::Params task;
            task.id = Uuid::v4();
            task.userId = user;
            task.title = QStringLiteral("Task");
            task.status =
                day < kNow.startOfDay() && k < 3 ? QStringLiteral("completed") : QStringLiteral("scheduled");
            task.scheduledStart = day.addSeconds(9 * 3600 + k * 7200);
            task.scheduledEnd = task.scheduledStart->addSeconds(3600);
            store.upsert(Task(std::move(task)));
        }
        store.upsert(DailySummary{.id = Uuid::v4(), .userId = user, .date = day});
    }

};

History& history(int days) {
    return madeOnce<History>(benchDays(days));
}

void figures(benchmark::State& state, const History& h) {
    state.counters["sessions_in_db"] = double(h.sessions);
    state.counters["aggregates_in_db"] = double(h.aggregates);
}

struct TrayFigures {
    qint64 trackedSeconds = 0;
    double focusPercent = 0;
};

// What the tray computes from the read models.
TrayFigures trayFigures(const std::vector<AppSession>& today, const std::vector<AppSession>& recent,
                        const EffectiveCategories& categories) {
    const DateTime dayStart = kNow.startOfDay();
    return {ChartDataHelper::trackedSecondsForRange(today, dayStart, dayStart.addSeconds(86400), kNow),
            ChartDataHelper::calculateTodayMetrics(today, &categories, &recent, kNow).score};
}

// The read models as they are: a refresh-counter increment, then every watched read model recomputed once
// (what the dashboard listens to), and the tray's own task read and figures.
void BM_RefreshDashboardAndTray(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    auto graph = h.graph();
    ProviderContainer& c = *graph;
    const DateTime dayStart = kNow.startOfDay();
    std::vector<ProviderSubscription> dashboard;
    const auto none = [](const auto&, const auto&) {};
    dashboard.push_back(c.listen(todaySessionsProvider, none));
    dashboard.push_back(c.listen(recentHistoricalSessionsProvider, none));
    dashboard.push_back(c.listen(effectiveCategoriesProvider, none));
    dashboard.push_back(c.listen(tasksForDayProvider(dayStart), none));
    const auto refresh = c.read(dashboardRefreshProvider.notifier());
    const auto tasks = c.read(taskServiceProvider);
    TrayFigures tray;
    std::size_t shown = 0;
    for (auto _ : state) {
        refresh->triggerRefresh();
        const auto today = run(c.readFuture(todaySessionsProvider));
        const auto recent = run(c.readFuture(recentHistoricalSessionsProvider));
        const auto categories = run(c.readFuture(effectiveCategoriesProvider));
        shown = run(c.readFuture(tasksForDayProvider(dayStart))).size();
        shown += run(tasks->getTasksInRange(dayStart, dayStart.addSeconds(86400))).size();
        tray = trayFigures(today, *recent, categories);
        benchmark::DoNotOptimize(tray);
    }
    state.counters["tasks_shown"] = double(shown);
    state.counters["tracked_today_s"] = double(tray.trackedSeconds);
    figures(state, h);
}
BENCHMARK(BM_RefreshDashboardAndTray)->ArgName("days")->Arg(365)->Arg(730)->Unit(benchmark::kMillisecond);

// Today's sessions as they were kept: each start written as text and compared with the day's key.
std::vector<AppSession> todayByKey(std::vector<AppSession> sessions) {
    const QString key = ActivityDays::dayKey(kNow);
    std::erase_if(sessions, [&](const AppSession& s) { return !ActivityDays::belongsToDay(s, key); });
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime > b.startTime; });
    return sessions;
}

// The same refresh as it was: every read model read the whole table of its record type and kept what it
// shows (the sessions once, shared; the tasks once for the dashboard and once for the tray).
void BM_RefreshDashboardAndTrayReadingWholeTables(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    AppRepository& repository = *h.repository;
    const DateTime dayStart = kNow.startOfDay();
    const auto tasksOfToday = [&] {
        std::vector<Task> kept;
        for (const Task& t : run(repository.get<Task>(ReadPolicy::localOnly)))
            if (t.scheduledStart && t.scheduledEnd && *t.scheduledStart < dayStart.addSeconds(86400) &&
                *t.scheduledEnd > dayStart)
                kept.push_back(t);
        return ActivityDays::ownedBy(std::move(kept), std::optional<QString>(h.user));
    };
    TrayFigures tray;
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<AppSession> sessions = ActivityDays::ownedBy(
            run(repository.get<AppSession>(ReadPolicy::localOnly)), std::optional<QString>(h.user));
        const auto today = todayByKey(sessions);
        const auto recent = ActivityDays::recentSessions(sessions, kNow);
        const auto categories = resolveEffectiveCategories(
            run(repository.get<Category>(ReadPolicy::localOnly)),
            ActivityDays::ownedBy(run(repository.get<UserCategorySetting>(ReadPolicy::localOnly)),
                                  std::optional<QString>(h.user)));
        shown = tasksOfToday().size();
        shown += tasksOfToday().size();
        tray = trayFigures(today, recent, categories);
        benchmark::DoNotOptimize(tray);
    }
    state.counters["tasks_shown"] = double(shown);
    state.counters["tracked_today_s"] = double(tray.trackedSeconds);
    figures(state, h);
}
BENCHMARK(BM_RefreshDashboardAndTrayReadingWholeTables)
    ->ArgName("days")
    ->Arg(365)
    ->Arg(730)
    ->Unit(benchmark::kMillisecond);

// The tray's "tracked today" from a refresh: today's sessions read again and their covered seconds.
void BM_TrayTrackedToday(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    auto graph = h.graph();
    ProviderContainer& c = *graph;
    const DateTime dayStart = kNow.startOfDay();
    const auto refresh = c.read(dashboardRefreshProvider.notifier());
    qint64 tracked = 0;
    for (auto _ : state) {
        refresh->triggerRefresh();
        const auto today = run(c.readFuture(todaySessionsProvider));
        tracked = ChartDataHelper::trackedSecondsForRange(today, dayStart, dayStart.addSeconds(86400), kNow);
        benchmark::DoNotOptimize(tracked);
    }
    state.counters["tracked_today_s"] = double(tracked);
    figures(state, h);
}
BENCHMARK(BM_TrayTrackedToday)->ArgName("days")->Arg(365)->Arg(730)->Unit(benchmark::kMillisecond);

} // namespace
