#pragma once

#include <algorithm>
#include <cstdlib>

// The smoke run (QUARN_BENCH_SMOKE set, as the test suite runs the benchmarks): every benchmark runs to
// its end over a small history, so that one that hangs, fails or measures nothing fails the suite. Its
// figures mean nothing.
inline bool benchSmokeRun() {
    static const bool smoke = std::getenv("QUARN_BENCH_SMOKE") != nullptr;
    return smoke;
}

// A history's days: as asked, or at most a fortnight in the smoke run.
inline int benchDays(int days) {
    return benchSmokeRun() ? std::min(days, 14) : days;
}

// A number of rows or sessions: as asked, or at most `smokeCount` in the smoke run.
inline int benchCount(int count, int smokeCount) {
    return benchSmokeRun() ? std::min(count, smokeCount) : count;
}
