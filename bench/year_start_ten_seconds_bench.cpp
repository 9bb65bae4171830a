#include "bench/machine_load.h"
#include "bench/made_once.h"
#include "bench/wired_year.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLayout>
#include <QStackedLayout>

#include <memory>
#include <optional>

// The window over a year of history (ClassifiedYear) in the 10 s after a start and after a sign-in: what a
// trim, a rebuild or a pull run a little after them costs the window. The records file, the offline queue
// and the cloud client as the application wires them, the account at the local backend (a process of its
// own); offline storage.
// - start: a kept sign-in restored, the dashboard built and shown, then 10 s;
// - sign-in: signed out at first, the window showing the sign-in page for a second (the user typing); the
//   password sign-in against the local backend, the dashboard built and put in the page's place in the
//   same window as the root view does once the account is signed in, until 10 s after the sign-in began.
// "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread
// over those 10 s, as the window sees it. At a start the application's window appears only once its
// first frame is drawn, so the dashboard is built and drawn before the window shows and the 10 s count
// from the show ("build_ms": that build and frame, the time the window takes to appear); at a sign-in
// the window is on screen and the build is counted. "first_frame_ms": until the window has painted the
// dashboard's first frame itself; "loadavg": the one-minute load at the end. Quiet (arg 0) and with a
// busy loop on every core (1, 2).
namespace year_start_ten_seconds_bench { // named apart: the test build compiles the benchmarks in batches

constexpr double kAfterMs = 10000;

struct Figures {
    double longest = 0, over50 = 0, firstFrame = 0, build = 0;
    void take(const GuiStallProbe& blocks, double frame, double built) {
        longest = std::max(longest, blocks.longest());
        over50 += blocks.over50();
        firstFrame += frame;
        build = std::max(build, built);
    }
    void add(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["longest_block_ms"] = longest;
        state.counters["blocks_over_50ms"] = over50 / n;
        state.counters["first_frame_ms"] = firstFrame / n;
        if (build > 0)
            state.counters["build_ms"] = build;
        state.counters["loadavg"] = loadAverage();
    }
};

// As the application's host does before its window appears: the window laid out and drawn once, off
// screen.
void drawFirstFrameHidden(QWidget& window) {
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    QImage frame(window.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
}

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
        // The window of a signed-out start: the sign-in page, then the dashboard in its place. Made before
        // the application, so it outlives the dashboard it holds.
        QWidget window;
        auto* screens = new QStackedLayout(&window);
        window.resize(1280, 720);
        WiredApp app(year, DataStoragePreference::offlineOnly, signedIn);
        GuiStallProbe blocks;
        bool ready = signedIn;
        auto signIn = [&]() -> QCoro::Task<void> {
            co_await app.cloud.client->auth().signInWithPassword(LocalBackend::kEmail, LocalBackend::kPassword);
            ready = true;
        };
        QElapsedTimer building;
        building.start();
        std::optional<QCoro::Task<void>> signingIn;
        QWidget* page = nullptr;
        if (signedIn) {
            app.build();
            drawFirstFrameHidden(*app.view);
            blocks.start();
        } else {
            page = productionRootWiring().auth(*app.container);
            screens->addWidget(page);
            window.show();
            GuiStallProbe typing;
            typing.start();
            typing.turnFor(1000);
            typing.stop();
            building.start();
            blocks.start();
            signingIn.emplace(signIn());
            blocks.turnUntil([&] { return ready; });
            app.build();
        }
        const double built = double(building.nsecsElapsed()) / 1e6;
        {
            // Watched before the show: no paint of it can come first.
            const WindowPaintWatch painted(signedIn ? app.view.get() : &window);
            if (signedIn) {
                app.view->show();
            } else {
                screens->addWidget(app.view.get());
                screens->setCurrentWidget(app.view.get());
                screens->removeWidget(page);
                page->hide();
                page->deleteLater();
            }
            blocks.turnUntil([&] { return painted.painted(); });
        }
        const double frame = double(building.nsecsElapsed()) / 1e6;
        blocks.turnFor(kAfterMs - blocks.elapsed());
        blocks.stop();
        figures.take(blocks, frame, signedIn ? built : 0);
    }
    figures.add(state);
}

void BM_StartTenSecondsAfterOverAYear(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_StartTenSecondsAfterOverAYear)->ArgName("busy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(2));

void BM_SignInTenSecondsAfterOverAYear(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_SignInTenSecondsAfterOverAYear)->ArgName("busy")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(2));

} // namespace
