/*
 * Times the work behind the dashboard over a made-up history that is built once, ahead of the
 * timed loops, and shared. One benchmark goes the whole way in each iteration: it picks today's
 * and the recent sessions, derives the panel's data, then groups blocks from the sessions and
 * tasks in that data. The other picks once up front and repeats only the derivation, so the gap
 * between the two shows what picking and grouping cost.
 */
#include "controllers/dashboard/dashboard_panel_controller.h"
#include "providers/activity_days.h"
#include "services/metrics/session_block.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// What the dashboard derives when it opens, over a year of sessions: today's and the 14 days before
// picked from the whole history (as the read models do), then the panel's figures and the timeline's
// blocks.
namespace dashboard_panel_bench { // named apart: the test build compiles the benchmarks in batches

const std::vector<std::shared_ptr<const Category>>& categories() {
    // The order and the length matter: yearOfSessions picks from this list by position, 0 to 3,
    // not by id.
    static const std::vector<std::shared_ptr<const Category>> list = {
        std::make_shared<const Category>(Category{.id = 1,
                                                  .displayName = QStringLiteral("Coding"),
                                                  .isFocusCategory = true,
                                                  .isWorkCategory = true}),
        std::make_shared<const Category>(
            Category{.id = 2, .displayName = QStringLiteral("Email"), .isWorkCategory = true}),
        std::make_shared<const Category>(
            Category{.id = 5, .displayName = QStringLiteral("Social"), .isDistractionCategory = true}),
        std::make_shared<const Category>(Category{.id = 9, .displayName = QStringLiteral("Miscellaneous")}),
    };
    return list;
}

// About 110,000 sessions: 300 a day (a switch every two minutes over ten hours) for a year ending today.
const std::vector<AppSession>& yearOfSessions() {
    static const std::vector<AppSession> sessions = [] {
        const QString apps[] = {QStringLiteral("Code"), QStringLiteral("Slack"), QStringLiteral("Firefox"),
                                QStringLiteral("Terminal"), QStringLiteral("Figma")};
        const QString titles[] = {QStringLiteral("main.cpp"), QStringLiteral("#general"),
                                  QStringLiteral("github.com - Mozilla Firefox"), QStringLiteral("bash"),
                                  QStringLiteral("Mock")};
        std::vector<AppSession> out;
        // Read once, when the list is first built, so the year stays tied to that day for the rest
        // of the process.
        const DateTime today = DateTime::now().localMidnight();
        // Counting down from 364 puts the oldest day first, so sessions come out in order of start
        // time: 365 days of 300 make 109,500.
        for (int day = 364; day >= 0; --day) {
            const DateTime morning = today.addDays(-day).addSeconds(8 * 3600);
            for (int i = 0; i < 300; ++i) {
                // Starts lie 120 s apart and each session lasts 110 s, which leaves a 10 s gap and
                // no overlap. The last, i = 299, starts 35,880 s after the first, at 17:58 on a
                // day without a clock change; today gets its full 300 even when the run is earlier
                // than that.
                const DateTime start = morning.addSeconds(i * 120);
                // App and title share an index and stay paired. The category index goes 0, 3, 2, 1
                // while the apps go round in fives, so every app meets every category within 20
                // sessions.
                out.emplace_back(AppSession::Params{.id = QStringLiteral("s-%1-%2").arg(day).arg(i),
                                                    .userId = QStringLiteral("user-1"),
                                                    .appName = apps[i % 5],
                                                    .windowTitle = titles[i % 5],
                                                    .category = categories()[size_t(i * 7 % 4)],
                                                    .startTime = start,
                                                    .endTime = start.addSeconds(110),
                                                    .durationSeconds = 110});
            }
        }
        return out;
    }();
    return sessions;
}

EffectiveCategories effective() {
    EffectiveCategories map;
    for (const auto& c : categories())
        map.insert(*c);
    return map;
}

void BM_DashboardPanelOfAYear(benchmark::State& state) {
    const std::vector<AppSession>& all = yearOfSessions();
    const EffectiveCategories map = effective();
    for (auto _ : state) {
        // One instant serves both picks and the derivation, so they work from the same day even
        // when midnight passes during an iteration.
        const DateTime now = DateTime::now();
        auto today = std::make_shared<const std::vector<AppSession>>(ActivityDays::todaySessions(all, now));
        const std::vector<AppSession> recent = ActivityDays::recentSessions(all, now);
        DashboardPanelData data = DashboardPanelData::derive(today, &recent, map, {}, now);
        // Has to follow derive, since the blocks are grouped from the sessions and tasks that the
        // derived data holds.
        const auto blocks = SessionBlock::groupWithTasks(*data.sessions, data.tasks);
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(blocks);
    }
    // A plain count without a rate flag, so it is reported as it stands, next to the time it
    // explains.
    state.counters["sessions"] = double(all.size());
}
BENCHMARK(BM_DashboardPanelOfAYear)->Unit(benchmark::kMillisecond);

// The figures alone, once today's sessions are picked.
void BM_DashboardFiguresOfADay(benchmark::State& state) {
    // Taken once, so each iteration derives from the same input at the same instant.
    const DateTime now = DateTime::now();
    const std::vector<AppSession> today = ActivityDays::todaySessions(yearOfSessions(), now);
    const std::vector<AppSession> recent = ActivityDays::recentSessions(yearOfSessions(), now);
    // derive is given today's sessions through a shared pointer; making it here keeps the copy of
    // the vector out of the timed loop.
    const auto shared = std::make_shared<const std::vector<AppSession>>(today);
    const EffectiveCategories map = effective();
    for (auto _ : state)
        benchmark::DoNotOptimize(DashboardPanelData::derive(shared, &recent, map, {}, now));
}
BENCHMARK(BM_DashboardFiguresOfADay)->Unit(benchmark::kMicrosecond);

} // namespace
