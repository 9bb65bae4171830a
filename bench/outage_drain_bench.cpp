#include "bench/bench_scale.h"
#include "platform/async/clock.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/credential_store.h"
#include "platform/offline/offline_queue.h"
#include "services/repository/authenticated_http_client.h"
#include "tests/fakes/await_task.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

// What a signed-in account owes the cloud, a few thousand rows, handed to the offline queue and sent to
// the local backend over loopback HTTP, as the application stacks it (cloud client → queue client →
// authenticated client → network):
// - StartHandOver: a start's hand-over, from the release of the held jobs until the queue is empty;
// - DrainAfterOutage: the same rows handed over while the backend answers 503 to every write, so each
//   stays queued; then the backend answers again, and the time runs from that moment until the queue is
//   empty. The queue's pass comes every 5 s (it finds the cloud answering again), so up to 5 s of it is
//   the wait for that pass; the rest is the drain at a hand-over's pace. By one job a pass, the same rows
//   would take rows × 5 s.
namespace outage_drain_bench { // named apart: the test build compiles the benchmarks in batches

using Json = nlohmann::ordered_json;

const QString kKey = QStringLiteral("sb_publishable_outage-bench");

struct Stack {
    QTemporaryDir dir;
    std::shared_ptr<Clock> clock = SystemClock::shared();
    LocalCloudBackend backend{clock, kKey};
    std::atomic<bool> down = false;
    LocalHttpServer server{0, [this](const CloudRequest& request) {
                               if (down && request.path.startsWith("/rest/v1/"))
                                   return CloudReply{503, {}, R"({"message":"unavailable"})"};
                               return backend.handle(request);
                           }};
    std::shared_ptr<CloudClient> cloud;
    std::shared_ptr<AuthenticatedHttpClient> authenticated = std::make_shared<AuthenticatedHttpClient>(
        std::make_shared<HttpClientSender>(), kKey, [this] { return cloud ? cloud->authClient() : nullptr; });
    std::shared_ptr<OfflineQueue> queue = OfflineQueue::create(dir.filePath(OfflineQueue::kDatabaseFileName),
                                                               authenticated, kKey, clock,
                                                               QtTimerFactory::shared());
    QString userId;

    Stack() {
        backend.setPublicUrl(server.baseUrl());
        backend.tables().enforceRowOwnership(true);
        backend.addUser(QStringLiteral("bench@example.com"), QStringLiteral("Secret-123"));
        cloud = std::make_shared<CloudClient>(server.baseUrl(), kKey, queue->client(),
                                              std::make_shared<InMemoryCredentialStore>(), clock);
        userId = awaitTask(cloud->auth().signInWithPassword(QStringLiteral("bench@example.com"),
                                                            QStringLiteral("Secret-123")))
                     .user.id;
        awaitTask(queue->initialize());
    }
    ~Stack() { awaitTask(queue->close()); }

    // The rows owed, held in the queue for the account as a hand-over holds them.
    std::vector<std::int64_t> holdOwed(int rows) {
        std::vector<OfflineQueueClient::Collected> requests;
        for (int i = 0; i < rows; ++i) {
            const Json row{{"id", i + 1},
                           {"user_id", userId.toStdString()},
                           {"display_name", "Writing"},
                           {"color_hex", "#3366ff"}};
            requests.push_back(
                {cloud->from(QStringLiteral("categories")).upsertRequest(row, QStringLiteral("id"), true), i + 1});
        }
        return awaitTask(queue->client()->hold(std::move(requests), userId));
    }
    bool empty() { return queue->client()->store().knownJobCount() == 0; }
    void checkArrived(benchmark::State& state, int rows) {
        awaitTask(queue->client()->handedSettled());
        if (backend.tables().rows(QStringLiteral("categories")).size() != std::size_t(rows))
            state.SkipWithError("the cloud does not hold every row");
    }
    void waitUntilEmpty() {
        while (!empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

void StartHandOver(benchmark::State& state) {
    const int rows = benchCount(int(state.range(0)), 200);
    for (auto _ : state) {
        state.PauseTiming();
        Stack stack;
        const std::vector<std::int64_t> held = stack.holdOwed(rows);
        state.ResumeTiming();
        awaitTask(stack.queue->client()->release(held), 24 * 3600 * 1000);
        stack.waitUntilEmpty();
        state.PauseTiming();
        stack.checkArrived(state, rows);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void DrainAfterOutage(benchmark::State& state) {
    const int rows = benchCount(int(state.range(0)), 200);
    for (auto _ : state) {
        state.PauseTiming();
        Stack stack;
        const std::vector<std::int64_t> held = stack.holdOwed(rows);
        stack.down = true;
        awaitTask(stack.queue->client()->release(held), 24 * 3600 * 1000);
        awaitTask(stack.queue->client()->handedSettled(), 24 * 3600 * 1000);
        if (stack.empty() || !stack.queue->client()->cloudFailing())
            state.SkipWithError("the outage left nothing owed");
        stack.down = false;
        state.ResumeTiming();
        stack.waitUntilEmpty();
        state.PauseTiming();
        stack.checkArrived(state, rows);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

BENCHMARK(StartHandOver)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(3))->UseRealTime();
BENCHMARK(DrainAfterOutage)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(3))->UseRealTime();

} // namespace outage_drain_bench
