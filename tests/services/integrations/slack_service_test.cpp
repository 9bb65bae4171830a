/*
 * Tests SlackService's import of starred messages against a scripted tracker server, with the
 * account connected before each test. An import reads the stars page by page and uses the channel
 * list to name each card's channel. Slack reports refusals in the body of a successful answer, so
 * the tests script the error codes there and check which of them end the connection.
 */
#include "services/integrations/slack_service.h"

#include "import_service_fixture.h"

#include <gtest/gtest.h>

namespace slack_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// The status is 200 even for a refusal; what tells them apart is the "ok" field in the body.
ScriptedResponse answer(const Json& body) {
    return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump()));
}

Json star(const char* channel, const char* ts) {
    return Json{{"type", "message"}, {"channel", channel}, {"message", {{"ts", ts}, {"text", "Text"}}}};
}

struct SlackServiceTest : ::testing::Test {
    ImportServiceFixture f;
    std::shared_ptr<SlackService> slack = f.make<SlackService>();
    void SetUp() override { ASSERT_TRUE(awaitTask(slack->connect(QString(), F::kSlackToken))); }
};

} // namespace

TEST_F(SlackServiceTest, StarsArePagedByCursorAndNamedAfterTheirChannelWhenKnown) {
    f.apis.slackChannels = {{{"id", "C1"}, {"name", "general"}}, {{"id", "C2"}}};
    // The fourth star is a channel and not a message, so four stars give three cards.
    f.apis.slackStars = {star("C1", "1.1"), star("C9", "1.2"), star("C2", "1.3"),
                         Json{{"type", "channel"}, {"channel", "C1"}}};
    f.apis.slackPageSize = 2;
    const std::vector<ExternalTaskCard> cards = awaitTask(slack->fetchImportableCards());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].context, QStringLiteral("#general"));
    EXPECT_FALSE(cards[1].context); // a channel the list does not know
    EXPECT_FALSE(cards[2].context); // a channel without a name
    const std::vector<RecordedRequest> pages = f.apis.requestsTo("POST", "/api/stars.list");
    ASSERT_EQ(pages.size(), 2u);
    // The first page is asked for without a body; the next sends the cursor as a form field.
    EXPECT_EQ(pages[0].body, QByteArray());
    EXPECT_EQ(pages[1].body, QByteArray("cursor=2"));
    EXPECT_EQ(f.apis.requestsTo("GET", "/api/conversations.list").at(0).rawTarget,
              QByteArray("/api/conversations.list?types=public_channel%2Cprivate_channel"));
}

TEST_F(SlackServiceTest, ARefusedChannelListLeavesTheCardsWithoutChannelLines) {
    f.apis.slackStars = {star("C1", "1.1")};
    f.apis.server().on("GET", "/api/conversations.list",
                       answer(Json{{"ok", false}, {"error", "missing_scope"}}));
    // Channel names are an extra, so their refusal must not fail the whole import.
    const std::vector<ExternalTaskCard> cards = awaitTask(slack->fetchImportableCards());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_FALSE(cards[0].context);
}

TEST_F(SlackServiceTest, SlacksOwnErrorCodesDecideBetweenRevokedAndAFailedCall) {
    f.apis.server().on("POST", "/api/stars.list", answer(Json{{"ok", false}, {"error", "ratelimited"}}));
    EXPECT_EQ(ImportServiceFixture::importFailure(slack->fetchImportableCards()).toString(),
              QStringLiteral("TaskImportException(api): Slack API error: ratelimited"));
    // A refusal without a code still has to give a message, and the missing code is written as
    // "null".
    f.apis.server().on("POST", "/api/stars.list", answer(Json{{"ok", false}}));
    EXPECT_EQ(ImportServiceFixture::importFailure(slack->fetchImportableCards()).message(),
              QStringLiteral("Slack API error: null"));
    EXPECT_TRUE(awaitTask(slack->isConnected()));

    // This code, unlike the two before it, also clears the stored token and name.
    f.apis.server().on("POST", "/api/stars.list", answer(Json{{"ok", false}, {"error", "token_revoked"}}));
    EXPECT_EQ(ImportServiceFixture::importFailure(slack->fetchImportableCards()).message(),
              QStringLiteral("Slack authorization was revoked"));
    EXPECT_EQ(f.whereIs(QStringLiteral("slack_token")), QString());
    EXPECT_EQ(f.whereIs(QStringLiteral("slack_name")), QString());
}

} // namespace slack_service_test
