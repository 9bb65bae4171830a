/*
 * Times DateTime's ISO 8601 writing, once for a UTC and once for a local value, and its parsing of
 * one text of each kind.
 */
#include "models/date_time.h"

#include <benchmark/benchmark.h>

// The mappings write and read every timestamp of every row through this codec.
static void BM_DateTimeWriteUtc(benchmark::State& state) {
    auto t = DateTime::utc(2026, 6, 21, 9, 15, 0, 123, 456);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.toIso8601());
        // Moves on a second so that no two passes write the same instant; the addition is part of
        // the measured time.
        t = t.addSeconds(1);
    }
}
BENCHMARK(BM_DateTimeWriteUtc);

static void BM_DateTimeWriteLocal(benchmark::State& state) {
    auto t = DateTime::local(2026, 6, 21, 11, 16, 11, 123, 456);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.toIso8601());
        t = t.addSeconds(1);
    }
}
BENCHMARK(BM_DateTimeWriteLocal);

static void BM_DateTimeParse(benchmark::State& state) {
    const QString utc = QStringLiteral("2026-06-21T09:15:00.000Z");
    const QString local = QStringLiteral("2026-06-21T11:16:11.123456");
    // One pass parses both texts, so the reported time is that of two parses.
    for (auto _ : state) {
        benchmark::DoNotOptimize(DateTime::parse(utc));
        benchmark::DoNotOptimize(DateTime::parse(local));
    }
}
BENCHMARK(BM_DateTimeParse);
