#include "platform/offline/offline_queue_client.h"

#include "fakes/await_task.h"
#include "fakes/held_http_sender.h"
#include "fakes/manual_clock.h"
#include "fakes/sqlite_write_meter.h"

#include "platform/sqlite/sqlite_database.h"

#include <QTemporaryDir>
#include <QTest>


#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <set>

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
    const std::optional<HttpJob> job = awaitTask(client->takeNextJob());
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
    const std::optional<HttpJob> replay = awaitTask(client->takeNextJob());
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

HttpRequest deleteOf(int id) {
    HttpRequest request;
    request.method = "DELETE";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/rest/v1/categories?id=eq.%1").arg(id));
    return request;
}

// Sends `request` and answers it with `status`.
void sendAnswered(OfflineQueueClient& client, HeldSender& sender, HttpRequest request, int status) {
    QCoro::Task<HttpResponse> task = client.send(std::move(request));
    sender.answer(sender.held.size() - 1, status);
    awaitTask(std::move(task));
}

// Replays the next job and answers it with `status`.
void replayAnswered(OfflineQueueClient& client, HeldSender& sender, const HttpJob& job, int status) {
    QCoro::Task<HttpResponse> replay = client.transmit(job);
    sender.answer(sender.held.size() - 1, status);
    awaitTask(std::move(replay));
}

TEST_F(OfflineQueueClientTest, ARefusedWriteStaysQueuedBehindTheOthersAndIsTriedLaterAndLater) {
    sendAnswered(*client, *sender, upsertOf(7, "refused"), 400);
    sendAnswered(*client, *sender, upsertOf(8, "busy"), 503);
    ASSERT_EQ(store->jobsOfRecord(QStringLiteral("categories\n7")).size(), 1u); // found by its key

    // The refused write waits; the other one goes first.
    clock->advanceSeconds(6);
    std::optional<HttpJob> next = awaitTask(client->takeNextJob());
    ASSERT_TRUE(next);
    EXPECT_NE(next->body.indexOf(QStringLiteral("busy")), -1);
    replayAnswered(*client, *sender, *next, 201);
    ASSERT_EQ(store->all().size(), 1u);

    // Each refusal doubles the wait, up to an hour; the write is never dropped.
    std::int64_t wait = OfflineQueueClient::kFirstRefusalDelayMs / 1000 - 6;
    std::int64_t expected = OfflineQueueClient::kFirstRefusalDelayMs / 1000;
    for (int attempt = 2; attempt <= 10; ++attempt) {
        clock->advanceSeconds(wait - 1);
        EXPECT_FALSE(awaitTask(client->takeNextJob())) << attempt;
        clock->advanceSeconds(1);
        next = awaitTask(client->takeNextJob());
        ASSERT_TRUE(next) << attempt;
        replayAnswered(*client, *sender, *next, attempt % 2 ? 403 : 409);
        expected = std::min<std::int64_t>(expected * 2, 3600);
        wait = expected;
        EXPECT_EQ(OfflineQueueClient::refusalDelayMs(attempt) / 1000, expected) << attempt;
    }
    EXPECT_EQ(expected, 3600);
    ASSERT_EQ(store->all().size(), 1u);
    EXPECT_EQ(store->all()[0].attempts, 10);

    // A status that a later attempt may change is tried again after the usual pause.
    sendAnswered(*client, *sender, upsertOf(9, "later"), 429);
    clock->advanceSeconds(5);
    next = awaitTask(client->takeNextJob());
    ASSERT_TRUE(next);
    EXPECT_NE(next->body.indexOf(QStringLiteral("later")), -1);
}

TEST_F(OfflineQueueClientTest, ARefusedUpsertOfARecordNoLongerKeptHereIsDropped) {
    std::set<QString> kept{QStringLiteral("7")};
    std::vector<std::pair<QString, QString>> asked;
    client->setRecordPresence([&](const QString& table, const QString& id) -> std::optional<bool> {
        asked.emplace_back(table, id);
        if (table != QLatin1String("categories"))
            return std::nullopt;
        return kept.count(id) > 0;
    });
    HttpRequest byFilter;
    byFilter.method = "PATCH";
    byFilter.url = QUrl(QStringLiteral("http://127.0.0.1:9/rest/v1/categories?user_id=eq.u1"));
    byFilter.body = R"({"color_hex":"#000000"})";

    sendAnswered(*client, *sender, upsertOf(7, "kept"), 400);
    sendAnswered(*client, *sender, upsertOf(9, "gone"), 400);
    sendAnswered(*client, *sender, deleteOf(10), 403); // gone here: what a delete is for
    sendAnswered(*client, *sender, byFilter, 403);     // names no record: kept
    EXPECT_EQ(store->jobsOfRecord(QStringLiteral("categories\n7")).size(), 1u);
    EXPECT_TRUE(store->jobsOfRecord(QStringLiteral("categories\n9")).empty());
    EXPECT_EQ(store->jobsOfRecord(QStringLiteral("categories\n10")).size(), 1u);
    EXPECT_EQ(store->all().size(), 3u);
    EXPECT_EQ(asked, (std::vector<std::pair<QString, QString>>{{"categories", "7"}, {"categories", "9"}}));

    // Deleted here later: the next refusal lets it go.
    kept.clear();
    clock->advanceSeconds(OfflineQueueClient::kFirstRefusalDelayMs / 1000);
    const std::optional<HttpJob> next = awaitTask(client->takeNextJob());
    ASSERT_TRUE(next);
    ASSERT_EQ(next->recordKey, QStringLiteral("categories\n7"));
    replayAnswered(*client, *sender, *next, 403);
    EXPECT_TRUE(store->jobsOfRecord(QStringLiteral("categories\n7")).empty());
}

} // namespace

// The store's thread held (a disk that does not answer): every call of the queue the window's thread
// makes returns at once, its result handed back once the store answers. A call that waited for the
// store would return only once the store gave up.
TEST_F(OfflineQueueClientTest, TheQueuesCallsNeverHoldTheWindowsThread) {
    sendAnswered(*client, *sender, upsertOf(7, "v1"), 503);
    clock->advanceSeconds(5);
    const std::optional<HttpJob> queued = awaitTask(client->takeNextJob());
    ASSERT_TRUE(queued);
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    bool gaveUp = false;
    QCoro::Task<bool> busy = store->later<bool>([&] {
        std::unique_lock lock(mutex);
        gaveUp = !wake.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        return true;
    });

    QCoro::Task<HttpResponse> sent = client->send(upsertOf(8, "v1"));
    QCoro::Task<void> handed = client->handOrCollect(upsertOf(9, "v1"));
    QCoro::Task<HttpResponse> replayed = client->transmit(*queued);
    QCoro::Task<std::optional<HttpJob>> taken = client->takeNextJob();
    {
        const std::lock_guard lock(mutex);
        EXPECT_FALSE(gaveUp);
        EXPECT_FALSE(handed.isReady()); // not on disk yet
        released = true;
    }
    wake.notify_all();
    awaitTask(std::move(busy));
    awaitTask(std::move(handed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->held.size() == 4; }, 5000));
    sender->answerAll(201);
    EXPECT_EQ(awaitTask(std::move(sent)).status, 201);
    EXPECT_EQ(awaitTask(std::move(replayed)).status, 201);
    EXPECT_FALSE(awaitTask(std::move(taken)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->all().empty(); }, 5000));
}

TEST_F(OfflineQueueClientTest, AWriteToldItIsQueuedIsOnDiskAlready) {
    sender->autoStatus = [](const HttpRequest&) -> int { throw HttpTransportError("no network"); };
    EXPECT_THROW(awaitTask(client->send(upsertOf(7, "v1"))), QueuedWithoutAnswer);

    // Another connection, as after the process ended abruptly: the job is there.
    SqliteDatabase other(dir.filePath(QStringLiteral("q.sqlite")));
    const auto rows = other.query(QStringLiteral("SELECT body, locked FROM HttpJobs"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<QString>(rows[0].value(QStringLiteral("body"))),
              QString::fromUtf8(upsertOf(7, "v1").body));
    EXPECT_EQ(std::get<std::int64_t>(rows[0].value(QStringLiteral("locked"))), 0);
}

TEST_F(OfflineQueueClientTest, AJobQueuedAfterAPassFoundTheQueueEmptyIsTakenByTheNextPass) {
    EXPECT_FALSE(awaitTask(client->takeNextJob()));
    EXPECT_FALSE(awaitTask(client->takeNextJob())); // an idle pass that reads nothing

    QCoro::Task<HttpResponse> first = client->send(upsertOf(7, "v1"));
    sender->answer(0, 503);
    EXPECT_EQ(awaitTask(std::move(first)).status, 503);
    EXPECT_FALSE(awaitTask(client->takeNextJob())); // too young to replay, but known to be there
    clock->advanceSeconds(5);
    const std::optional<HttpJob> job = awaitTask(client->takeNextJob());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->body, QString::fromUtf8(upsertOf(7, "v1").body));
}

// A burst of handed writes, answered as they go out: their jobs leave the file together, not in a
// transaction each that logs the table's and its indexes' leaves again; and each answer is told only
// once its job is gone, so no later start sends a write its holder has forgotten.
TEST_F(OfflineQueueClientTest, TheJobsOfABurstOfAnsweredWritesLeaveTheFileTogether) {
    const QString path = dir.filePath(QStringLiteral("q.sqlite"));
    store->close();
    SqliteWriteMeter meter(path); // counts the connections opened from now on
    store->open();
    constexpr int kJobs = 200;
    std::vector<OfflineQueueClient::Collected> requests;
    for (int i = 1; i <= kJobs; ++i)
        requests.push_back({upsertOf(i, "name"), i});
    const std::vector<std::int64_t> ids = awaitTask(client->hold(requests, QStringLiteral("u1")));
    ASSERT_EQ(ids.size(), std::size_t(kJobs));
    // The wait for more answers runs on the test's clock, which stands still: however the sends and the
    // store's thread are scheduled, only the burst's size and its end decide when its jobs leave.
    client->setTimers(clock);
    const std::int64_t jobPages = store->waitFor([&] {
        return std::get<std::int64_t>(
            store->database()
                .query(QStringLiteral("SELECT COUNT(*) AS n FROM dbstat('main') WHERE name IN (SELECT name FROM "
                                      "sqlite_master WHERE tbl_name = 'HttpJobs')"))
                .front()
                .value(QStringLiteral("n")));
    });

    int told = 0;
    int toldWhileStored = 0;
    client->setAnswered([&](std::int64_t reference, int status, const QString&) {
        ++told;
        EXPECT_EQ(status, 201);
        toldWhileStored += store->find(ids.at(std::size_t(reference - 1))).has_value() ? 1 : 0;
    });
    sender->autoStatus = [](const HttpRequest&) { return 201; };
    meter.reset();
    awaitTask(client->release(ids));
    awaitTask(client->handedSettled());
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(told, kJobs);
    EXPECT_EQ(toldWhileStored, 0);
    // The release, then the removal at the burst's end: each logs the jobs' pages about once.
    const SqliteWriteMeter::Figures written = meter.figures();
    EXPECT_LE(written.logCommits, 8) << written.logFrames << " frames, " << jobPages << " pages";
    EXPECT_LE(written.logFrames, 5 * jobPages) << jobPages << " pages hold the jobs";
}

} // namespace offline_queue_client_test
