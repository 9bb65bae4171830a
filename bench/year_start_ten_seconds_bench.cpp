#include "bench/machine_load.h"
#include "bench/made_once.h"
#include "bench/wired_year.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

// The window over a year of history (ClassifiedYear) in the 10 s after a start and after a sign-in: what a
// trim, a rebuild or a pull run a little after them costs the window. The records file, the offline queue
// and the cloud client as the application wires them, the account at the local backend (a process of its
// own); offline storage.
// - start: a kept sign-in restored, the dashboard built and shown, then 10 s;
// - sign-in: signed out at first; the password sign-in against the local backend, the dashboard built
//   as the root view does once the account is signed in, until 10 s after the sign-in began.
// "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread
// over those 10 s (building the dashboard included); "first_frame_ms": until the window has painted the
// dashboard's first frame itself; "loadavg": the one-minute load at the end. Quiet (arg 0) and with a busy
// loop on every core (1).
namespace {

constexpr double kAfterMs = 10000;

struct Figures {
    double longest = 0, over50 = 0, firstFrame = 0;
    void take(const GuiStallProbe& blocks, double frame) {
        longest = std::max(longest, blocks.longest());
        over50 += blocks.over50();
        firstFrame += frame;
    }
    void add(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["longest_block_ms"] = longest;
        state.counters["blocks_over_50ms"] = over50 / n;
        state.counters["first_frame_ms"] = firstFrame / n;
        state.counters["loadavg"] = loadAverage();
    }
};

// 0: quiet; 1: a busy loop per core in a session of their own (a build); 2: in the benchmark's own group.
std::unique_ptr<ChildProcesses> busyWhen(std::int64_t loaded) {
    return loaded ? std::make_unique<BusyCores>(loaded == 2) : nullptr;
}

// Each run: a start (`signedIn`) or a signed-out start then the sign-in, the probe running from the
// start or the sign-in until 10 s after it.
void measure(benchmark::State& state, bool signedIn) {
    ClassifiedYear& year = madeOnce<ClassifiedYear>(365);
    Figures figures;
    for (auto _ : state) {
        const auto others = busyWhen(state.range(0));
        WiredApp app(year, DataStoragePreference::offlineOnly, signedIn);
        GuiStallProbe blocks;
        bool ready = signedIn;
        auto signIn = [&]() -> QCoro::Task<void> {
            co_await app.cloud.client->auth().signInWithPassword(LocalBackend::kEmail, LocalBackend::kPassword);
            ready = true;
        };
        blocks.start();
        std::optional<QCoro::Task<void>> signingIn;
        if (!signedIn)
            signingIn.emplace(signIn());
        blocks.turnUntil([&] { return ready; });
        app.build();
        {
            // Watched before the show: no paint of it can come first.
            const WindowPaintWatch painted(app.view.get());
            app.view->show();
            blocks.turnUntil([&] { return painted.painted(); });
        }
        const double frame = blocks.elapsed();
        blocks.turnFor(kAfterMs - frame);
        blocks.stop();
        figures.take(blocks, frame);
    }
    figures.add(state);
}

void BM_StartTenSecondsAfterOverAYear(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_StartTenSecondsAfterOverAYear)->ArgName("busy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SignInTenSecondsAfterOverAYear(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_SignInTenSecondsAfterOverAYear)->ArgName("busy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
