#include "bench/window_turns.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/cloud/cloud_client.h"
#include "platform/cloud/http_sender.h"
#include "platform/credentials/credential_store.h"
#include "platform/offline/offline_queue.h"
#include "services/repository/app_repository.h"
#include "services/repository/authenticated_http_client.h"
#include "services/repository/data_preferences.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_http_server.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

// A pull of 20,000 rows (the start's unranged pull of a long history) stored while the window writes a
// tracked session every 2 ms, offline (sessions stay local; the pulled rows are categories, which every
// storage mode reads from the cloud). The cloud is the local backend in this process, on loopback, answering
// on a thread of its own.
//
// Figures (counters, never checked):
// - "total_ms": from the read that awaits the pull to its end;
// - "longest_window_write_ms": the longest a window write held the window's thread (it waits for the
//   file's write lock inside it when a pull's transaction holds it);
// - "longest_lock_wait_ms": the longest wait of the window's connection for that lock, as it measures it;
// - "longest_block_ms" / "blocks_over_50ms": the window's event loop seen by a 5 ms timer on its thread;
// - "window_writes": the writes made meanwhile;
// - "loadavg": the machine's one-minute load at the end.
// Variants: quiet, and with a busy loop on every core.
namespace {

const QString kKey = QStringLiteral("sb_publishable_bench-key");

// The local backend on a thread of its own, as a real backend answers in a process of its own: building
// its answer of 20,000 rows is not the window's work.
struct ServingThread {
    QThread thread;
    QObject anchor;
    std::unique_ptr<LocalHttpServer> server;

    explicit ServingThread(LocalHttpServer::Handler handler) {
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor, [&] { server = std::make_unique<LocalHttpServer>(0, std::move(handler)); },
            Qt::BlockingQueuedConnection);
    }
    ~ServingThread() {
        QMetaObject::invokeMethod(&anchor, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The cloud client as the application stacks it, against the local backend.
struct LocalCloud {
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    LocalCloudBackend backend{clock, kKey};
    ServingThread serving{[this](const CloudRequest& request) { return backend.handle(request); }};
    LocalHttpServer& server = *serving.server;
    QTemporaryDir dir;
    std::shared_ptr<CloudClient> cloud;
    std::shared_ptr<AuthenticatedHttpClient> authenticated = std::make_shared<AuthenticatedHttpClient>(
        std::make_shared<HttpClientSender>(), kKey,
        [this]() -> std::shared_ptr<CloudAuthClient> { return cloud ? cloud->authClient() : nullptr; });
    std::shared_ptr<OfflineQueue> queue =
        OfflineQueue::create(dir.filePath(OfflineQueue::kDatabaseFileName), authenticated, kKey, clock,
                             std::make_shared<QtTimerFactory>());

    LocalCloud() {
        queue->client()->store().open();
        cloud = std::make_shared<CloudClient>(server.baseUrl(), kKey, queue->client(),
                                              std::make_shared<InMemoryCredentialStore>(), clock);
    }
};

// The cloud's rows of `count` categories of one account.
nlohmann::ordered_json categoryRows(int count) {
    nlohmann::ordered_json row = {{"user_id", "bench-user"},          {"color_hex", "#3366ff"},
                                  {"is_focus_category", false},       {"is_work_category", true},
                                  {"enable_idle_detection", false},   {"is_distraction_category", false}};
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int id = 1; id <= count; ++id) {
        row["id"] = id;
        row["display_name"] = "Category " + std::to_string(id);
        rows.push_back(row);
    }
    return rows;
}

QCoro::Task<void> tracked(AppRepository& repository, AppSession session) {
    co_await repository.upsert(std::move(session));
}

void BM_PullOfTwentyThousandRowsWhileTracking(benchmark::State& state) {
    const auto restored =
        qScopeGuard([saved = DataPreferences::current()] { DataPreferences::setCurrent(saved); });
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    WindowTurns turns;
    double longestWrite = 0, longestWait = 0, writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalCloud local;
        local.backend.tables().rows(QStringLiteral("categories")) = categoryRows(20000);
        QTemporaryDir dir;
        AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(local.cloud, local.queue));
        const std::unique_ptr<ChildProcesses> others =
            state.range(0) ? std::make_unique<BusyCores>(false) : nullptr;
        state.ResumeTiming();

        int written = 0;
        QTimer window;
        window.setTimerType(Qt::PreciseTimer);
        window.setInterval(2);
        const DateTime start = DateTime::nowUtc();
        QObject::connect(&window, &QTimer::timeout, [&] {
            const DateTime at = start.addSeconds(written);
            AppSession session({.id = QStringLiteral("tracked-%1").arg(written++),
                                .userId = QStringLiteral("bench-user"),
                                .appName = QStringLiteral("Code"),
                                .startTime = at,
                                .endTime = at.addSeconds(1),
                                .durationSeconds = 1});
            QElapsedTimer spent;
            spent.start();
            fireAndForget(tracked(repository, std::move(session)), QStringLiteral("bench"));
            longestWrite = std::max(longestWrite, double(spent.nsecsElapsed()) / 1e6);
        });
        GuiStallProbe probe;
        bool done = false;
        auto runner = [&]() -> QCoro::Task<void> {
            co_await repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist);
            done = true;
        };
        probe.start();
        window.start();
        auto running = runner();
        probe.turnUntil([&] { return done; });
        window.stop();
        turns.add(probe);
        writes += written;
        longestWait = std::max(longestWait, double(repository.database().longestLockWait().count()) / 1e3);
    }
    turns.report(state);
    state.counters["longest_window_write_ms"] = longestWrite;
    state.counters["longest_lock_wait_ms"] = longestWait;
    state.counters["window_writes"] = writes / double(state.iterations());
}
BENCHMARK(BM_PullOfTwentyThousandRowsWhileTracking)
    ->ArgName("busy_cores")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
