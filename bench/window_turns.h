#pragma once

#include "bench/gui_stall_probe.h"
#include "bench/machine_load.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// The window's event loop over the runs of a benchmark, as a GuiStallProbe on its thread saw it: the time
// of the measured work ("total_ms", per run), the longest stretch the loop could not turn
// ("longest_block_ms", of all runs), the stretches over 50 ms ("blocks_over_50ms", per run), and the
// machine's one-minute load at the end ("loadavg").
struct WindowTurns {
    double total = 0;
    double longest = 0;
    double over50 = 0;

    // Ends the probe's run and adds it.
    void add(GuiStallProbe& probe) {
        total += probe.elapsed();
        probe.stop();
        longest = std::max(longest, probe.longest());
        over50 += probe.over50();
    }
    void report(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["total_ms"] = total / n;
        state.counters["longest_block_ms"] = longest;
        state.counters["blocks_over_50ms"] = over50 / n;
        state.counters["loadavg"] = loadAverage();
    }
};
