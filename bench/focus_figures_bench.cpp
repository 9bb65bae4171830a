/*
 * Measures ChartDataHelper's day totals, today's metrics, tracked time and one day's aggregates on
 * made-up rows. Two data sets, hourly aggregates and sessions, are built on first use and then
 * shared unchanged; each benchmark fetches its data before its timed loop, so building them is not
 * measured. A plain version of the day totals runs on the same rows for comparison.
 */
#include "bench/bench_scale.h"
#include "services/metrics/chart_data_helper.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

// A year of tracked work as the dashboard, reports and tray read it.
namespace focus_figures_bench { // named apart: the test build compiles the benchmarks in batches

// Sets the length of the sessions only: the aggregates stay at 35,000 rows whatever it is. It must
// be at least 1, since lastDay() steps back 60 sessions from the end.
const int kDays = benchDays(365);

// Goes round the three categories: 0 is Coding, 1 Email, 2 Social, 3 Coding again. The list is
// built once and never changed, so the reference stays valid and all rows share the same three
// objects.
const std::shared_ptr<const Category>& categoryOf(int i) {
    static const std::vector<std::shared_ptr<const Category>> categories = {
        std::make_shared<const Category>(
            Category{.id = 1, .displayName = QStringLiteral("Coding"), .isFocusCategory = true}),
        std::make_shared<const Category>(
            Category{.id = 2, .displayName = QStringLiteral("Email"), .isWorkCategory = true}),
        std::make_shared<const Category>(Category{.id = 3, .displayName = QStringLiteral("Social")}),
    };
    return categories[size_t(i) % categories.size()];
}

// 35,000 category blocks: about 96 a day (8 hours × 4 blocks × 3 categories), day after day.
const std::vector<HourlyCategoryAggregate>& yearOfAggregates() {
    static const std::vector<HourlyCategoryAggregate> rows = [] {
        std::vector<HourlyCategoryAggregate> out;
        const DateTime first = DateTime::local(2025, 3, 2, 9);
        for (int i = 0; out.size() < 35000; ++i) {
            // Row 100 is day 1, slot 4: category 4 % 3 = 1 (Email), in the block 4 / 3 = 1, at
            // 09:15. The last row, 34,999, is day 364, slot 55, so the final day is only partly
            // filled, up to its 13:30 block.
            const int day = i / 96, slot = i % 96;
            HourlyCategoryAggregate::Params p;
            p.id = QStringLiteral("agg-%1").arg(i);
            p.userId = QStringLiteral("user-1");
            p.category = categoryOf(slot);
            p.hour = first.addDays(day).addSeconds((slot / 3) * 900);
            // Gives 120 to 819 seconds, so no single row exceeds its 900-second block.
            p.durationSeconds = 120 + (i * 37) % 700;
            p.switchCount = i % 4;
            out.emplace_back(std::move(p));
        }
        return out;
    }();
    return rows;
}

// About 60 sessions a day for a year, each 6 minutes with a 1-minute gap.
const std::vector<AppSession>& yearOfSessions() {
    static const std::vector<AppSession> sessions = [] {
        std::vector<AppSession> out;
        const DateTime first = DateTime::local(2025, 3, 2, 9);
        for (int day = 0; day < kDays; ++day)
            for (int i = 0; i < 60; ++i) {
                AppSession::Params p;
                p.userId = QStringLiteral("user-1");
                p.appName = QStringLiteral("App");
                // Sessions come in pairs of one category: 0 and 1 Coding, 2 and 3 Email, 4 and 5
                // Social, then Coding again.
                p.category = categoryOf(i / 2);
                p.startTime = first.addDays(day).addSeconds(i * 420);
                p.endTime = p.startTime.addSeconds(360);
                p.durationSeconds = 360;
                out.emplace_back(std::move(p));
            }
        return out;
    }();
    return sessions;
}

// A copy of the final 60 sessions, which are one day because yearOfSessions() appends exactly 60 a
// day in date order. Change that number there and here together.
std::vector<AppSession> lastDay() {
    const auto& all = yearOfSessions();
    return std::vector<AppSession>(all.end() - 60, all.end());
}

// The plain reading: a time-zone look-up and a midnight per row.
std::vector<ChartDataHelper::DailyTotal>
plainDailyTotals(const std::vector<HourlyCategoryAggregate>& aggregates) {
    std::vector<ChartDataHelper::DailyTotal> totals;
    // Maps a day's midnight to its position in totals, which itself keeps the days in the order
    // they are first met.
    std::map<DateTime, size_t> index;
    for (const HourlyCategoryAggregate& a : aggregates) {
        const DateTime local = a.hour.toLocal();
        const DateTime day = DateTime::local(local.year(), local.month(), local.day());
        // The size before the push is the position the new entry will get: the third new day is
        // stored as 2. For a day already known nothing is inserted, and its old position comes
        // back.
        const auto [it, added] = index.try_emplace(day, totals.size());
        if (added)
            totals.push_back({day, 0});
        totals[it->second].seconds += a.durationSeconds;
    }
    return totals;
}

void BM_DailyTotalsYear(benchmark::State& state) {
    const auto& rows = yearOfAggregates();
    size_t days = 0;
    for (auto _ : state) {
        auto totals = ChartDataHelper::dailyTotals(rows);
        days = totals.size();
        benchmark::DoNotOptimize(totals);
    }
    state.counters["rows"] = double(rows.size());
    state.counters["days"] = double(days);
}
BENCHMARK(BM_DailyTotalsYear)->Unit(benchmark::kMillisecond);

void BM_DailyTotalsYearPlain(benchmark::State& state) {
    const auto& rows = yearOfAggregates();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainDailyTotals(rows));
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_DailyTotalsYearPlain)->Unit(benchmark::kMillisecond);

void BM_TodayMetricsWithYearOfHistory(benchmark::State& state) {
    const auto& history = yearOfSessions();
    const auto today = lastDay();
    // The last session ends at 15:59, so this is 16:00 on the data's last day; a fixed time keeps
    // the result independent of the machine's clock. Reading endTime this way needs it set, as it
    // is for every session built here.
    const DateTime now = today.back().endTime->addSeconds(60);
    double score = 0;
    for (auto _ : state) {
        const auto metrics = ChartDataHelper::calculateTodayMetrics(today, nullptr, &history, now);
        score = metrics.score;
        benchmark::DoNotOptimize(metrics);
    }
    state.counters["sessions"] = double(history.size());
    state.counters["score"] = score;
}
BENCHMARK(BM_TodayMetricsWithYearOfHistory)->Unit(benchmark::kMillisecond);

void BM_TrackedSecondsOfAYear(benchmark::State& state) {
    const auto& sessions = yearOfSessions();
    // One second past the last end, so the final session lies wholly inside the range.
    const DateTime from = sessions.front().startTime, to = sessions.back().endTime->addSeconds(1);
    qint64 seconds = 0;
    for (auto _ : state) {
        seconds = ChartDataHelper::trackedSecondsForRange(sessions, from, to, to);
        benchmark::DoNotOptimize(seconds);
    }
    // For comparison, 365 days of 60 sessions of 360 seconds hold 2,190 hours.
    state.counters["tracked_h"] = double(seconds) / 3600.0;
}
BENCHMARK(BM_TrackedSecondsOfAYear)->Unit(benchmark::kMillisecond);

void BM_AggregatesForTodayAmongAYear(benchmark::State& state) {
    const auto& rows = yearOfAggregates();
    const auto today = lastDay();
    // Falls 100 seconds into the last session, at 15:54:40, so that session's stored end is still
    // ahead of the time given.
    const DateTime now = today.back().startTime.addSeconds(100);
    size_t kept = 0;
    for (auto _ : state) {
        auto result = ChartDataHelper::getAggregatesForDay(today, rows, now, now);
        kept = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows_out"] = double(kept);
}
BENCHMARK(BM_AggregatesForTodayAmongAYear)->Unit(benchmark::kMillisecond);

} // namespace
