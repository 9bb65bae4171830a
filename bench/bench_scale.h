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

// A benchmark's runs: as asked, or one in the smoke run.
inline int benchIterations(int iterations) {
    return benchSmokeRun() ? 1 : iterations;
}

// A stretch the window is watched for (idle after a change, the seconds after a start): as asked, or a
// tenth of it (at least 20 ms) in the smoke run, which checks that the stretch ends, not what it holds.
inline double benchMs(double ms) {
    return benchSmokeRun() ? std::min(ms, std::max(20.0, ms / 10)) : ms;
}
