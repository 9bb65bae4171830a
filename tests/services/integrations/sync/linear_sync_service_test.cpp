/*
 * Checks how the Linear sync service pages through assigned issues over GraphQL, using a fake
 * tracker and a local repository. Each request must carry the end cursor of the page before it,
 * and a task may be unlinked only after all pages were read. The first pull runs against a full
 * listing, the second against a handler that fails midway.
 */
#include "services/integrations/sync/linear_sync_service.h"

#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace linear_sync_service_test {

namespace {
using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;
} // namespace

TEST(LinearSyncService, EveryPageIsAskedAfterTheLastCursorAndAFailedPageUnlinksNothing) {
    SyncFixture f;
    f.secret("linear_token", F::kLinearKey);
    f.preferences->setString(LinearSyncService::kTeamKey, "team-1");
    auto linear = std::make_shared<LinearSyncService>(f.context());
    // With 50 issues a page, 120 make three pages, starting at 0, 50 and 100. The linked issue,
    // lin-119, is the last one on the last page, so its new title proves that the whole listing
    // was read.
    for (int i = 0; i < 120; ++i)
        f.apis.linearIssues.push_back({{"id", "lin-" + std::to_string(i)},
                                       {"title", "Issue " + std::to_string(i)},
                                       {"state", {{"type", "started"}}}});
    awaitTask(f.repository->upsert(Task({.id = QStringLiteral("t1"),
                                         .title = QStringLiteral("Local"),
                                         .status = TaskStatus(TaskStatus::backlog).name(),
                                         .externalProvider = QStringLiteral("linear"),
                                         .externalEventId = QStringLiteral("lin-119")})));

    awaitTask(linear->pullRemoteChanges());
    const auto pages = f.apis.requestsTo("POST", "/graphql");
    ASSERT_EQ(pages.size(), 3u);
    const auto queryOf = [&](std::size_t i) {
        return QString::fromStdString(
            Json::parse(pages.at(i).body.toStdString())["query"].get<std::string>());
    };
    EXPECT_TRUE(queryOf(0).contains(QStringLiteral("assignedIssues(first: 50, after: null)")));
    EXPECT_TRUE(queryOf(1).contains(QStringLiteral("after: \"50\"")));
    EXPECT_TRUE(queryOf(2).contains(QStringLiteral("after: \"100\"")));
    EXPECT_EQ(f.stored("t1").title, QStringLiteral("Issue 119"));

    // A page refused midway: the issue on it is not taken for vanished.
    int asked = 0;
    f.apis.server().onHandler("POST", "/graphql", [&](const RecordedRequest&) {
        // The refusal comes with status 200 and an errors body, so the service has to look into
        // the answer and not only at its status.
        if (++asked == 2)
            return ScriptedResponse::json(200, R"({"errors":[{"message":"rate limited"}]})");
        // An empty page that promises another: the linked issue has not been seen when the second
        // request fails. Its cursor is the two characters x and a quote, which would end the
        // GraphQL string early if put in as it is.
        const Json page{{"data",
                         {{"viewer",
                           {{"assignedIssues",
                             {{"nodes", Json::array()},
                              {"pageInfo", {{"hasNextPage", true}, {"endCursor", "x\""}}}}}}}}}};
        return ScriptedResponse::json(200, QByteArray::fromStdString(page.dump()));
    });
    awaitTask(linear->pullRemoteChanges());
    EXPECT_EQ(f.stored("t1").externalProvider, QStringLiteral("linear"));
    // The cursor came back quoted and escaped.
    const Json last = Json::parse(f.apis.server().requests().back().body.toStdString());
    EXPECT_NE(last["query"].get<std::string>().find(R"(after: "x\"")"), std::string::npos);
}

} // namespace linear_sync_service_test
