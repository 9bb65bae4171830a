#include "platform/offline/offline_queue_client.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"

#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Holds every request until the test answers it.
class HeldSender final : public HttpSender {
  public:
    struct Held {
        HttpRequest request;
        std::shared_ptr<AsyncResult<HttpResponse>> answer;
    };
    std::vector<Held> held;

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        auto answer = std::make_shared<AsyncResult<HttpResponse>>();
        held.push_back({request, answer});
        co_return co_await *answer;
    }
    void answer(std::size_t index, int status) {
        held.at(index).answer->setValue(HttpResponse{status, {}, {}});
    }
};

HttpRequest upsertOf(int id, const char* name) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/rest/v1/categories?on_conflict=id"));
    request.body =
        QByteArray::fromStdString(nlohmann::ordered_json{{"id", id}, {"display_name", name}}.dump());
    return request;
}

class OfflineQueueClientTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<HeldSender> sender = std::make_shared<HeldSender>();
    std::shared_ptr<HttpJobStore> store =
        std::make_shared<HttpJobStore>(dir.filePath(QStringLiteral("q.sqlite")));
    std::shared_ptr<OfflineQueueClient> client;

    void SetUp() override {
        store->open();
        client = std::make_shared<OfflineQueueClient>(store, sender, clock, QStringLiteral("key"));
    }
};

TEST_F(OfflineQueueClientTest, ANewerWriteWaitsForAReplayOfTheSameRecordAndSupersedesIt) {
    QCoro::Task<HttpResponse> first = client->send(upsertOf(7, "v1"));
    sender->answer(0, 503);
    EXPECT_EQ(awaitTask(std::move(first)).status, 503);

    clock->advanceSeconds(5);
    const std::optional<HttpJob> job = client->nextJob();
    ASSERT_TRUE(job);
    QCoro::Task<HttpResponse> replay = client->transmit(*job);
    ASSERT_EQ(sender->held.size(), 2u);

    // The newer body is not sent while the older one is on its way.
    QCoro::Task<HttpResponse> newer = client->send(upsertOf(7, "v2"));
    processEvents();
    EXPECT_EQ(sender->held.size(), 2u);

    sender->answer(1, 503);
    EXPECT_EQ(awaitTask(std::move(replay)).status, 503);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->held.size() == 3; }, 2000));
    EXPECT_NE(sender->held[2].request.body.indexOf("v2"), -1);
    // The older job is gone: only the newer write can be replayed.
    ASSERT_EQ(store->all().size(), 1u);
    EXPECT_NE(store->all()[0].body.indexOf(QStringLiteral("v2")), -1);

    sender->answer(2, 201);
    EXPECT_EQ(awaitTask(std::move(newer)).status, 201);
    EXPECT_TRUE(store->all().empty());
}

TEST_F(OfflineQueueClientTest, PartialWritesAndOtherRecordsAreNotSuperseded) {
    HttpRequest preferences;
    preferences.method = "POST";
    preferences.url = QUrl(QStringLiteral("http://127.0.0.1:9/rest/v1/user_preferences"));
    for (const char* body :
         {R"({"user_id":"u","timezone":"Europe/Berlin"})", R"({"user_id":"u","language_code":"de"})"}) {
        preferences.body = body;
        QCoro::Task<HttpResponse> task = client->send(preferences);
        sender->answer(sender->held.size() - 1, 503);
        awaitTask(std::move(task));
    }
    QCoro::Task<HttpResponse> other = client->send(upsertOf(8, "x"));
    sender->answer(sender->held.size() - 1, 503);
    awaitTask(std::move(other));
    EXPECT_EQ(store->all().size(), 3u);
}

} // namespace
