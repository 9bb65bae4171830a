#include "services/repository/authenticated_http_client.h"

#include "fakes/cloud_stack.h"
#include "platform/cloud/cloud_errors.h"

#include <QTest>

#include <set>

#include <gtest/gtest.h>

// A queued write reaches the cloud only with a valid token of the account that made it, whatever either
// clock says, and what waited goes as soon as the cloud answers again.
namespace queued_write_account_test {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString kCategories = QStringLiteral("categories");

Json categoryRow(int id, const QString& userId, const char* name) {
    return Json{{"id", id}, {"user_id", userId.toStdString()}, {"display_name", name}, {"color_hex", "#3366ff"}};
}

QCoro::Task<Json> upsertCategory(std::shared_ptr<CloudClient> cloud, Json row) {
    co_return co_await cloud->from(kCategories).upsert(std::move(row));
}

QCoro::Task<void> removeCategory(std::shared_ptr<CloudClient> cloud, int id) {
    CloudTableQuery query = cloud->from(kCategories);
    query.eq(QStringLiteral("id"), QString::number(id));
    co_await query.remove();
}

// The categories the cloud holds: id → name.
std::map<int, std::string> cloudCategories(CloudStack& stack) {
    std::map<int, std::string> rows;
    stack.backend.tables().forEachRow(kCategories, [&](const Json& row) {
        rows[row["id"].get<int>()] = row["display_name"].get<std::string>();
    });
    return rows;
}

int requestsTo(CloudStack& stack, const QByteArray& pathStart) {
    int n = 0;
    for (const RecordedRequest& request : stack.backend.requests())
        n += request.path.startsWith(pathStart) ? 1 : 0;
    return n;
}

// Each 5 s of the app's time, one pass of the queue as the Part's flush sends: the oldest due job once.
void passes(CloudStack& stack, int seconds) {
    for (int passed = 0; passed < seconds; passed += 5) {
        stack.clock->advanceSeconds(5);
        awaitTask(stack.queue->flush());
    }
}

TEST(QueuedWriteAccount, AFailingRefreshSendsNoWriteWithoutTheUsersTokenAndEverythingArrivesOnceItRecovers) {
    for (const int status : {500, 429}) {
        SCOPED_TRACE(status);
        CloudStack stack;
        stack.backend.tables().enforceRowOwnership(true);
        const CloudSession signedIn = stack.signIn();
        const QString user = signedIn.user.id;
        for (int id = 1; id <= 6; ++id)
            stack.backend.tables().append(kCategories, categoryRow(id, user, "Coding"));
        // The token is spent, and the token endpoint fails every refresh.
        stack.clock->advanceSeconds(3600);
        stack.backend.failPath("/auth/v1/token", status);
        stack.backend.clearRequests();

        // A rule change: three rows deleted, three renamed, two added.
        for (int id = 1; id <= 3; ++id)
            EXPECT_THROW(awaitTask(removeCategory(stack.cloud, id)), std::exception);
        for (int id = 4; id <= 8; ++id)
            EXPECT_THROW(awaitTask(upsertCategory(stack.cloud, categoryRow(id, user, "Writing"))), std::exception);
        passes(stack, 120);

        EXPECT_EQ(requestsTo(stack, "/rest/v1/"), 0) << "a write went out without the user's token";
        EXPECT_EQ(stack.jobs().all().size(), 8u);
        // Refreshes wait 5 s, 10 s, 20 s … after each failure: a handful in two minutes, not one per write.
        const int refreshes = requestsTo(stack, "/auth/v1/token");
        EXPECT_GE(refreshes, 2);
        EXPECT_LE(refreshes, 6);
        ASSERT_TRUE(stack.cloud->auth().currentSession()) << "a failing refresh signed the user out";

        stack.backend.clearFailures();
        passes(stack, 300);
        EXPECT_TRUE(stack.jobs().all().empty());
        const QByteArray bearer = "Bearer " + stack.cloud->auth().currentSession()->accessToken.toUtf8();
        for (const RecordedRequest& request : stack.backend.requests()) {
            if (request.path.startsWith("/rest/v1/")) {
                EXPECT_EQ(request.header("Authorization"), bearer) << request.method.toStdString();
            }
        }
        EXPECT_EQ(cloudCategories(stack),
                  (std::map<int, std::string>{{4, "Writing"}, {5, "Writing"}, {6, "Writing"}, {7, "Writing"},
                                              {8, "Writing"}}));
    }
}

TEST(QueuedWriteAccount, WritesArriveWithOneRefreshPerTokenLifeWhateverTheClocksSay) {
    const struct {
        const char* name;
        std::chrono::seconds serverAhead;
    } cases[] = {
        {"the backend's clock 2 h ahead", 2h},
        {"the backend's clock a day ahead", 24h},
        {"the app's clock 3 h ahead", -3h},
        {"the app's clock a day ahead", -24h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStack stack(c.serverAhead);
        const QString user = stack.signIn().user.id;
        // The token has a minute left, by the backend's count; then two minutes of writes, one each 5 s.
        stack.clock->advanceSeconds(3600 - 60);
        const int refreshesBefore = stack.backend.refreshCount();
        int arrived = 0;
        for (int i = 0; i < 24; ++i) {
            try {
                awaitTask(upsertCategory(stack.cloud, categoryRow(100 + i, user, "Writing")));
                ++arrived;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "write " << i << ": " << e.what();
            }
            stack.clock->advanceSeconds(5);
        }
        EXPECT_EQ(arrived, 24);
        EXPECT_EQ(cloudCategories(stack).size(), 24u);
        EXPECT_LE(stack.backend.refreshCount() - refreshesBefore, 2);
        EXPECT_TRUE(stack.jobs().all().empty());
    }
}

TEST(QueuedWriteAccount, WhatWaitedThroughAnOutageGoesAsSoonAsTheCloudAnswersAgain) {
    constexpr int kRows = 2000;
    CloudStack stack;
    const QString user = stack.signIn().user.id;
    stack.queue->start();
    const std::shared_ptr<OfflineQueueClient> client = stack.queue->client();
    // A hand-over's jobs, released as the network goes.
    std::vector<OfflineQueueClient::Collected> requests;
    for (int id = 1; id <= kRows; ++id)
        requests.push_back(
            {stack.cloud->from(kCategories).upsertRequest(categoryRow(id, user, "Writing"), QStringLiteral("id"), true),
             id});
    const std::vector<std::int64_t> held = awaitTask(client->hold(std::move(requests), user));
    stack.backend.dropPath("/rest/v1/categories");
    awaitTask(client->release(held));
    awaitTask(client->handedSettled());
    // 40 s without a network: each pass tries one job.
    for (int passed = 0; passed < 40; passed += 5) {
        stack.clock->advanceSeconds(5);
        processEvents();
    }
    ASSERT_GE(stack.jobs().all().size(), std::size_t(kRows - 8));

    // The network is back: the next pass's job is answered, and everything that waited follows it at
    // once. The app's clock moves no further: no later pass helps.
    stack.backend.clearFailures();
    stack.clock->advanceSeconds(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stack.jobs().knownJobCount() == 0; }, 600000))
        << *stack.jobs().knownJobCount() << " jobs left";
    awaitTask(client->handedSettled());
    EXPECT_EQ(cloudCategories(stack).size(), std::size_t(kRows));
}

TEST(QueuedWriteAccount, AnotherAccountsDeleteWaitsForItsAccountAndReachesItsCloud) {
    CloudStack stack;
    stack.backend.tables().enforceRowOwnership(true);
    const QString ada = stack.signIn(QStringLiteral("ada@example.com")).user.id;
    stack.backend.tables().append(kCategories, categoryRow(7, ada, "Coding"));
    stack.backend.failPath("/rest/v1/categories", 503, 1);
    EXPECT_THROW(awaitTask(removeCategory(stack.cloud, 7)), std::exception);
    ASSERT_EQ(stack.jobs().all().size(), 1u);

    awaitTask(stack.cloud->auth().signOut());
    const CloudSession bob = stack.signIn(QStringLiteral("bob@example.com"));
    awaitTask(stack.queue->deleteJobsForDifferentUser(bob.user.id));
    ASSERT_EQ(stack.jobs().all().size(), 1u) << "dropped while its account still owes it";
    stack.backend.clearRequests();
    passes(stack, 30);
    awaitTask(stack.queue->client()->sendDue());
    EXPECT_TRUE(stack.backend.requestsTo("DELETE", "/rest/v1/categories").empty()) << "sent as another account";
    EXPECT_EQ(stack.jobs().all().size(), 1u);
    EXPECT_EQ(cloudCategories(stack).count(7), 1u);

    awaitTask(stack.cloud->auth().signOut());
    const CloudSession again = stack.signIn(QStringLiteral("ada@example.com"));
    passes(stack, 5);
    const auto deletes = stack.backend.requestsTo("DELETE", "/rest/v1/categories");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].header("Authorization"), "Bearer " + again.accessToken.toUtf8());
    EXPECT_TRUE(stack.jobs().all().empty());
    EXPECT_EQ(cloudCategories(stack).count(7), 0u);
}

} // namespace

} // namespace queued_write_account_test
