#include "bench/bench_scale.h"
#include "bench/made_once.h"
#include "platform/async/clock.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_cloud_store.h"
#include "utils/uuid.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A write to the local backend as the application's queue sends it, into a table of 1,000 and of
// 200,000 rows: an upsert of one stored aggregate by its id, and a new row written and deleted by its
// id. The backend keeps its data in a file, as the program does. A write must cost about the same
// however many rows the table holds.
namespace local_cloud_write_bench { // named apart: the test build compiles the benchmarks in batches

using Json = nlohmann::ordered_json;

const QString kKey = QStringLiteral("sb_publishable_local-bench");
const QByteArray kTable = "/rest/v1/hourly_category_aggregates";

struct FilledBackend {
    QTemporaryDir dir;
    std::unique_ptr<LocalCloudBackend> backend;
    std::string userId;
    std::string token;
    std::vector<std::string> ids;
    std::optional<std::string> failure; // what the set-up did not produce

    explicit FilledBackend(int rows) {
        backend = std::make_unique<LocalCloudBackend>(
            SystemClock::shared(), kKey,
            std::make_shared<LocalCloudStore>(dir.filePath(QStringLiteral("cloud.sqlite"))));
        backend->tables().enforceRowOwnership(true);
        userId = backend->addUser(QStringLiteral("bench@example.com"), QStringLiteral("Secret-123")).toStdString();
        token = backend->issueSession(QString::fromStdString(userId))["access_token"].get<std::string>();
        // Filled as the queue fills it: upserts of many rows a request.
        for (int first = 0; first < rows; first += 500) {
            Json batch = Json::array();
            for (int i = first; i < std::min(rows, first + 500); ++i)
                batch.push_back(row(i, 300));
            if (const CloudReply reply = upsert(batch); reply.status != 201) {
                failure = "filling the table failed with " + std::to_string(reply.status);
                return;
            }
        }
        const CloudReply count = call("GET", kTable + "?select=id", {});
        if (count.status != 200 || Json::parse(count.body.toStdString()).size() != std::size_t(rows))
            failure = "the table does not hold its rows";
    }

    Json row(int i, int seconds) {
        if (std::size_t(i) >= ids.size())
            ids.push_back(Uuid::v4().toStdString());
        return {{"id", ids[std::size_t(i)]},
                {"user_id", userId},
                {"category_id", 1 + i % 10},
                {"hour", DateTime::utc(2026, 1, 1).addSeconds(qint64(i / 10) * 900).toIso8601().toStdString()},
                {"duration_seconds", seconds},
                {"switch_count", i % 3}};
    }

    CloudReply call(const QByteArray& method, const QByteArray& target, const Json& body,
                    const QByteArray& prefer = {}) {
        CloudRequest request = CloudRequest::to(method, target);
        request.headers = {{"apikey", kKey.toUtf8()},
                           {"Authorization", QByteArray("Bearer ") + token.c_str()},
                           {"Content-Type", "application/json"}};
        if (!prefer.isEmpty())
            request.headers.emplace_back("Prefer", prefer);
        if (!body.is_null())
            request.body = QByteArray::fromStdString(body.dump());
        return backend->handle(request);
    }
    CloudReply upsert(const Json& rows) {
        return call("POST", kTable + "?on_conflict=id", rows, "resolution=merge-duplicates,return=minimal");
    }
};

FilledBackend* filled(benchmark::State& state) {
    FilledBackend& b = madeOnce<FilledBackend>(int(state.range(0)));
    if (b.failure) {
        state.SkipWithError(b.failure->c_str());
        return nullptr;
    }
    return &b;
}

// A table of 1,000 rows and one of 200,000.
void tableSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("rows")->Arg(1000)->Arg(benchCount(200000, 5000))->Unit(benchmark::kMicrosecond);
}

void BM_LocalCloudUpsertOfAStoredRow(benchmark::State& state) {
    FilledBackend* b = filled(state);
    if (!b)
        return;
    int seconds = 0;
    const int rows = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        i = (i + 7919) % rows;
        if (b->upsert(Json::array({b->row(i, 60 + seconds++ % 240)})).status != 201) {
            state.SkipWithError("the upsert was refused");
            break;
        }
    }
}
BENCHMARK(BM_LocalCloudUpsertOfAStoredRow)->Apply(tableSizes);

void BM_LocalCloudInsertAndDeleteOfARow(benchmark::State& state) {
    FilledBackend* b = filled(state);
    if (!b)
        return;
    const int rows = int(state.range(0));
    for (auto _ : state) {
        Json added = b->row(rows, 120);
        const CloudReply inserted = b->upsert(Json::array({added}));
        const CloudReply deleted =
            b->call("DELETE", kTable + "?id=eq." + QByteArray::fromStdString(added["id"].get<std::string>()), {},
                    "return=representation");
        b->ids.pop_back();
        if (inserted.status != 201 || deleted.status != 200 || Json::parse(deleted.body.toStdString()).size() != 1) {
            state.SkipWithError("the new row was not written and deleted");
            break;
        }
    }
}
BENCHMARK(BM_LocalCloudInsertAndDeleteOfARow)->Apply(tableSizes);

} // namespace
