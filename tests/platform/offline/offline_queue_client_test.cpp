#include "platform/offline/offline_queue_client.h"

#include "fakes/await_task.h"
#include "fakes/held_http_sender.h"
#include "fakes/manual_clock.h"

#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace offline_queue_client_test {

namespace {

using HeldSender = HeldHttpSender;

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

HttpRequest preferencesOf(nlohmann::ordered_json columns) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/rest/v1/user_preferences"));
    nlohmann::ordered_json row{{"user_id", "u1"}};
    for (const auto& [name, value] : columns.items())
        row[name] = value;
    request.body = QByteArray::fromStdString(row.dump());
    return request;
}

nlohmann::ordered_json bodyOf(const HttpJob& job) {
    return nlohmann::ordered_json::parse(job.body.toStdString());
}

TEST_F(OfflineQueueClientTest, AnOlderPreferencesWriteNeverReplaysTheColumnsOfANewerOne) {
    // Consent given while offline: queued. Then withdrawn, and the cloud takes that.
    QCoro::Task<HttpResponse> given =
        client->send(preferencesOf({{"ai_mail_summary_enabled", true}, {"timezone", "Europe/Paris"}}));
    sender->answer(0, 503);
    awaitTask(std::move(given));
    QCoro::Task<HttpResponse> withdrawn = client->send(preferencesOf({{"ai_mail_summary_enabled", false}}));
    sender->answer(1, 201);
    awaitTask(std::move(withdrawn));

    // The older job keeps only what the newer one did not write.
    ASSERT_EQ(store->all().size(), 1u);
    EXPECT_EQ(bodyOf(store->all()[0]),
              (nlohmann::ordered_json{{"user_id", "u1"}, {"timezone", "Europe/Paris"}}));
    clock->advanceSeconds(6);
    const std::optional<HttpJob> replay = client->nextJob();
    ASSERT_TRUE(replay);
    QCoro::Task<HttpResponse> replaying = client->transmit(*replay);
    EXPECT_EQ(sender->held.back().request.body.indexOf("ai_mail_summary_enabled"), -1);
    sender->answer(sender->held.size() - 1, 201);
    awaitTask(std::move(replaying));

    // One that the newer write covers whole is dropped; another user's row is another record.
    QCoro::Task<HttpResponse> older = client->send(preferencesOf({{"ai_mail_summary_enabled", true}}));
    sender->answer(sender->held.size() - 1, 503);
    awaitTask(std::move(older));
    HttpRequest otherUser = preferencesOf({{"ai_mail_summary_enabled", true}});
    otherUser.body.replace("\"u1\"", "\"u2\"");
    QCoro::Task<HttpResponse> other = client->send(otherUser);
    sender->answer(sender->held.size() - 1, 503);
    awaitTask(std::move(other));
    QCoro::Task<HttpResponse> newer = client->send(preferencesOf({{"ai_mail_summary_enabled", false}}));
    sender->answer(sender->held.size() - 1, 503);
    awaitTask(std::move(newer));
    const auto jobs = store->all();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(bodyOf(jobs[0])["user_id"], "u2");
    EXPECT_EQ(bodyOf(jobs[1])["ai_mail_summary_enabled"], false);
}

TEST_F(OfflineQueueClientTest, AWriteTheBackendKeepsRefusingIsDroppedAfterAFewAttempts) {
    QCoro::Task<HttpResponse> first = client->send(upsertOf(7, "bad"));
    sender->answer(0, 400);
    awaitTask(std::move(first));
    ASSERT_EQ(store->jobsOfRecord(QStringLiteral("categories\n7")).size(), 1u); // found by its key
    for (int attempt = 2; attempt <= OfflineQueueClient::kMaxRefusedAttempts; ++attempt) {
        clock->advanceSeconds(6);
        const std::optional<HttpJob> job = client->nextJob();
        ASSERT_TRUE(job) << attempt;
        QCoro::Task<HttpResponse> replay = client->transmit(*job);
        sender->answer(sender->held.size() - 1, attempt == 3 ? 503 : 400);
        awaitTask(std::move(replay));
    }
    EXPECT_TRUE(store->all().empty());
    // A status that a later attempt may change is tried for as long as it takes.
    QCoro::Task<HttpResponse> busy = client->send(upsertOf(8, "later"));
    sender->answer(sender->held.size() - 1, 429);
    awaitTask(std::move(busy));
    for (int attempt = 2; attempt <= OfflineQueueClient::kMaxRefusedAttempts + 2; ++attempt) {
        clock->advanceSeconds(6);
        QCoro::Task<HttpResponse> replay = client->transmit(*client->nextJob());
        sender->answer(sender->held.size() - 1, 429);
        awaitTask(std::move(replay));
    }
    EXPECT_EQ(store->all().size(), 1u);
}

} // namespace

TEST_F(OfflineQueueClientTest, AJobQueuedAfterAPassFoundTheQueueEmptyIsTakenByTheNextPass) {
    EXPECT_FALSE(client->nextJob());
    EXPECT_FALSE(client->nextJob()); // an idle pass that reads nothing

    QCoro::Task<HttpResponse> first = client->send(upsertOf(7, "v1"));
    sender->answer(0, 503);
    EXPECT_EQ(awaitTask(std::move(first)).status, 503);
    EXPECT_FALSE(client->nextJob()); // too young to replay, but known to be there
    clock->advanceSeconds(5);
    const std::optional<HttpJob> job = client->nextJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->body, QString::fromUtf8(upsertOf(7, "v1").body));
}

} // namespace offline_queue_client_test
