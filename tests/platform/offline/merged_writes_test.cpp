/*
 * Covers the joining of queued writes into fewer requests, first as plain functions and then
 * through the whole queue. MergedWrites::joins decides whether two writes may share a request, and
 * merge builds that request. The fixture then hands writes to the queue client over a real job
 * store and a fake sender, which notes each request in sent and answers it at once. The status
 * told for each reference and the jobs left in the store show how one answer to a joined request
 * is spread over the writes in it.
 */
#include "platform/offline/merged_writes.h"
#include "platform/offline/offline_queue_client.h"

#include "fakes/await_task.h"
#include "fakes/held_http_sender.h"
#include "fakes/manual_clock.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace merged_writes_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kBase = QStringLiteral("http://127.0.0.1:9/rest/v1/");

// An upsert of one row that joins() accepts as it stands; extra adds columns and conflict changes
// the key, each of which can make it refuse. A bare {} for extra is a null Json, whose items() is
// empty, so it adds no column.
HttpRequest upsertOf(const QString& table, const QString& id, Json extra = Json::object(),
                     const QString& conflict = QStringLiteral("id")) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(kBase + table + QStringLiteral("?on_conflict=") + conflict);
    request.headers = {{"Content-Type", "application/json"},
                       {"Prefer", "resolution=merge-duplicates,return=representation"}};
    Json row{{"id", id.toStdString()}, {"user_id", "u1"}};
    for (const auto& [name, value] : extra.items())
        row[name] = value;
    // Even a single row goes in an array, so a request's rows can be counted in the same way
    // whether one write or many are in it.
    request.body = QByteArray::fromStdString(Json::array({row}).dump());
    return request;
}

// alsoWhere is appended to the query as it is, so it has to bring its own leading ampersand.
HttpRequest deleteOf(const QString& table, const QString& id, const QString& alsoWhere = {}) {
    HttpRequest request;
    request.method = "DELETE";
    request.url = QUrl(kBase + table + QStringLiteral("?id=eq.") + id + alsoWhere);
    return request;
}

// Padded to four digits, as in row-0003, so that among the small numbers used here no id is part
// of another. The search for one id in a request's body depends on that.
QString rowId(int i) {
    return QStringLiteral("row-%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

TEST(MergedWrites, OnlyWholeRowWritesOfOneTableAndShapeGoTogether) {
    const HttpRequest upsert = upsertOf(QStringLiteral("blocks"), rowId(1));
    HttpRequest otherHeaders = upsertOf(QStringLiteral("blocks"), rowId(2));
    otherHeaders.headers.emplace_back("X-Other", "1");
    // Below, this request is compared with itself: the two are equal in everything, so only the
    // missing Prefer header can be the reason for the refusal.
    HttpRequest noMerge = upsertOf(QStringLiteral("blocks"), rowId(2));
    noMerge.headers = {{"Content-Type", "application/json"}};
    // In the case keyed by user_id both writes name the same key column and are still refused:
    // their rows carry the same user_id, so they would address one record, not two.
    const struct {
        const char* what;
        HttpRequest first;
        HttpRequest next;
        bool joins;
    } cases[] = {
        {"upserts of one table", upsert, upsertOf(QStringLiteral("blocks"), rowId(2)), true},
        {"another table", upsert, upsertOf(QStringLiteral("sessions"), rowId(2)), false},
        {"other columns", upsert, upsertOf(QStringLiteral("blocks"), rowId(2), Json{{"hour", "x"}}), false},
        {"keyed otherwise", upsertOf(QStringLiteral("blocks"), rowId(1), {}, QStringLiteral("user_id")),
         upsertOf(QStringLiteral("blocks"), rowId(2), {}, QStringLiteral("user_id")), false},
        {"other headers", upsert, otherHeaders, false},
        {"no merge of duplicates", noMerge, noMerge, false},
        {"an upsert and a delete", upsert, deleteOf(QStringLiteral("blocks"), rowId(2)), false},
        {"deletes by id", deleteOf(QStringLiteral("blocks"), rowId(1)), deleteOf(QStringLiteral("blocks"), rowId(2)),
         true},
        {"a delete by more than its id", deleteOf(QStringLiteral("blocks"), rowId(1)),
         deleteOf(QStringLiteral("blocks"), rowId(2), QStringLiteral("&user_id=eq.u1")), false},
        {"deletes of two tables", deleteOf(QStringLiteral("blocks"), rowId(1)),
         deleteOf(QStringLiteral("sessions"), rowId(2)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergedWrites::joins(c.first, c.next), c.joins) << c.what;

    // A delete's ids go in one quoted list: a comma in an id stays inside it.
    const HttpRequest a = deleteOf(QStringLiteral("blocks"), QStringLiteral("a,1"));
    const HttpRequest b = deleteOf(QStringLiteral("blocks"), QStringLiteral("b"));
    // merge takes pointers, so the writes are kept in variables that outlive the call.
    const HttpRequest removed = MergedWrites::merge({&a, &b});
    EXPECT_EQ(removed.method, QByteArray("DELETE"));
    EXPECT_EQ(removed.url.path(), QStringLiteral("/rest/v1/blocks"));
    EXPECT_EQ(QUrlQuery(removed.url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
              QStringLiteral("in.(\"a,1\",\"b\")"));
}

class MergedSendsTest : public ::testing::Test {
  protected:
    // Declared before the store, whose path is built from it. Members are destroyed in reverse
    // order, so the directory is removed last.
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<HeldHttpSender> sender = std::make_shared<HeldHttpSender>();
    std::shared_ptr<HttpJobStore> store = std::make_shared<HttpJobStore>(dir.filePath(QStringLiteral("q.sqlite")));
    std::shared_ptr<OfflineQueueClient> client;
    std::vector<HttpRequest> sent;
    std::map<std::int64_t, int> told; // reference → status

    void SetUp() override {
        store->open();
        client = std::make_shared<OfflineQueueClient>(store, sender, clock, QStringLiteral("key"));
        // The client's timers run on the manual clock too, so no wait of its own ends because real
        // time passed.
        client->setTimers(clock);
        client->setAnswered([this](std::int64_t reference, int status, const QString&) { told[reference] = status; });
    }

    // Holds the writes for the hand-over (each under its number from 1), releases them and waits until
    // every one was answered or stays.
    void handOver(const std::vector<HttpRequest>& writes) {
        std::vector<OfflineQueueClient::Collected> requests;
        for (std::size_t i = 0; i < writes.size(); ++i)
            requests.push_back({writes[i], std::int64_t(i + 1)});
        // hold() puts the writes in the file and gives one id for each; nothing is sent until
        // release() gets these ids.
        const std::vector<std::int64_t> ids = awaitTask(client->hold(requests, QStringLiteral("u1")));
        ASSERT_EQ(ids.size(), writes.size());
        awaitTask(client->release(ids));
        // A write that stays queued counts as settled too, so this also returns when nothing was
        // answered with success.
        awaitTask(client->handedSettled());
    }
};

TEST_F(MergedSendsTest, ABurstOfHandedWritesGoesToTheBackendAHundredToARequest) {
    std::vector<HttpRequest> writes;
    for (int i = 0; i < 250; ++i)
        writes.push_back(upsertOf(QStringLiteral("blocks"), rowId(i)));
    for (int i = 0; i < 3; ++i)
        writes.push_back(deleteOf(QStringLiteral("blocks"), rowId(1000 + i)));
    // The two statuses differ so that told shows which kind of request answered each write.
    sender->autoStatus = [this](const HttpRequest& request) {
        sent.push_back(request);
        return request.method == "DELETE" ? 204 : 201;
    };
    handOver(writes);

    // 250 upserts go as 100, 100 and 50, and the 3 deletes as one request of their own, since a
    // delete does not join an upsert.
    ASSERT_EQ(sent.size(), std::size_t(4));
    std::vector<std::string> upserted;
    for (std::size_t r = 0; r < 3; ++r) {
        const Json rows = Json::parse(sent[r].body.toStdString());
        ASSERT_TRUE(rows.is_array());
        EXPECT_EQ(rows.size(), r < 2 ? 100u : 50u);
        for (const Json& row : rows)
            upserted.push_back(row["id"].get<std::string>());
    }
    ASSERT_EQ(upserted.size(), 250u);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(upserted[std::size_t(i)], rowId(i).toStdString()); // in the order they were handed
    EXPECT_EQ(QUrlQuery(sent[3].url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
              QStringLiteral("in.(\"row-1000\",\"row-1001\",\"row-1002\")"));
    // Each write's own answer reached the hand-over, and its job left the file.
    ASSERT_EQ(told.size(), writes.size());
    // References count from 1: 1 to 250 are the upserts, 251 to 253 the deletes.
    for (const auto& [reference, status] : told)
        EXPECT_EQ(status, reference <= 250 ? 201 : 204) << reference;
    EXPECT_TRUE(store->all().empty());
}

TEST_F(MergedSendsTest, WritesRefusedTogetherGoEachOnItsOwnAndOnlyTheRefusedOneStays) {
    std::vector<HttpRequest> writes;
    for (int i = 0; i < 5; ++i)
        writes.push_back(upsertOf(QStringLiteral("blocks"), rowId(i)));
    // The backend takes a request's rows together or not at all: one bad row refuses the whole request.
    sender->autoStatus = [this](const HttpRequest& request) {
        sent.push_back(request);
        // Refuses both the joined request and the lone write that carry row-0003. That row is the
        // fourth write, so its reference is 4.
        return request.body.contains(rowId(3).toUtf8()) ? 400 : 201;
    };
    handOver(writes);

    ASSERT_EQ(sent.size(), std::size_t(6)); // together, then each alone
    // The first request carried all five rows; its refusal led to five more with one write each,
    // which makes the six.
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()).size(), 5u);
    // Reference 4 is missing: a refused write is not told to the holder but stays in the file to
    // be tried again.
    EXPECT_EQ(told, (std::map<std::int64_t, int>{{1, 201}, {2, 201}, {3, 201}, {5, 201}}));
    const std::vector<HttpJob> left = store->all();
    ASSERT_EQ(left.size(), std::size_t(1));
    EXPECT_EQ(left.front().reference, 4);
}

// A failure that passes is the whole request's: sending each write alone would only repeat it.
TEST_F(MergedSendsTest, WritesAnsweredUnavailableTogetherWaitTogether) {
    std::vector<HttpRequest> writes;
    for (int i = 0; i < 5; ++i)
        writes.push_back(upsertOf(QStringLiteral("blocks"), rowId(i)));
    sender->autoStatus = [this](const HttpRequest& request) {
        sent.push_back(request);
        // Unlike the 400 above, a 503 says nothing about the rows, so there is no bad one to look
        // for by splitting the request.
        return 503;
    };
    handOver(writes);

    // One request and no split: nothing is told, and all five jobs are still in the file for a
    // later attempt.
    EXPECT_EQ(sent.size(), std::size_t(1));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(store->all().size(), writes.size());
}

} // namespace merged_writes_test
