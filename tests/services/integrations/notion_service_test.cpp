/*
 * Drives NotionService against a scripted tracker server and checks both the cards it returns and
 * the requests it sends. The fixture connects first, so each test starts with a stored token and
 * one profile request already made. An import then searches for databases and queries each one
 * found for its pages, following cursors in both steps.
 */
#include "services/integrations/notion_service.h"

#include "import_service_fixture.h"

#include <gtest/gtest.h>

namespace notion_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// The title goes in as given, so a test can pass an empty array or null for a database without a
// name.
Json database(const char* id, Json title) {
    return Json{{"object", "database"}, {"id", id}, {"title", title}};
}

Json page(const std::string& id) {
    return Json{
        {"id", id},
        {"properties", {{"Name", {{"type", "title"}, {"title", Json::array({{{"plain_text", id}}})}}}}}};
}

struct NotionServiceTest : ::testing::Test {
    ImportServiceFixture f;
    std::shared_ptr<NotionService> notion = f.make<NotionService>();
    void SetUp() override { ASSERT_TRUE(awaitTask(notion->connect(QString(), F::kNotionToken))); }
};

} // namespace

TEST_F(NotionServiceTest, EveryPageOfEveryDatabaseComesDatabaseByDatabasePageByPage) {
    // With two results a page, the three databases take two searches and the three pages of "d/1"
    // take two queries.
    f.apis.notionPageSize = 2;
    f.apis.notionDatabases = {database("d/1", Json::array({{{"plain_text", "Tasks"}}})),
                              database("d2", Json::array()), database("d3", nullptr)};
    f.apis.notionPages[QStringLiteral("d/1")] = {page("a"), page("b"), page("c")};
    f.apis.notionPages[QStringLiteral("d2")] = {page("x")};
    f.apis.notionPages[QStringLiteral("d3")] = {};
    const std::vector<ExternalTaskCard> cards = awaitTask(notion->fetchImportableCards());
    QStringList titles;
    for (const ExternalTaskCard& card : cards)
        titles << card.title + QLatin1Char('/') + card.context.value_or(QStringLiteral("-"));
    EXPECT_EQ(titles, QStringList({"a/Tasks", "b/Tasks", "c/Tasks", "x/-"}));
    EXPECT_EQ(f.apis.requestsTo("POST", "/v1/search").size(), 2u);
    // The slash in the id is percent-encoded; left as it is, it would split the path into another
    // segment.
    const std::vector<RecordedRequest> first = f.apis.requestsTo("POST", "/v1/databases/d%2F1/query");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].body, QByteArray("{}"));
    // The cursor from the first answer is sent back in the second body, whereas the first body is
    // an empty object.
    EXPECT_EQ(first[1].body, QByteArray(R"({"start_cursor":"2"})"));
    EXPECT_EQ(first[0].header("Notion-Version"), QByteArray("2022-06-28"));
}

TEST_F(NotionServiceTest, OnlyTheSearchTellsThatTheTokenWasRevoked) {
    f.apis.notionDatabases = {database("d1", Json::array())};
    f.apis.server().on("POST", "/v1/databases/d1/query", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(ImportServiceFixture::importFailure(notion->fetchImportableCards()).message(),
              QStringLiteral("Notion API error 401"));
    EXPECT_TRUE(awaitTask(notion->isConnected()));

    f.apis.server().on("POST", "/v1/search", ScriptedResponse::json(401, "{}"));
    // A 401 on the search also removes the stored token and account name.
    EXPECT_EQ(ImportServiceFixture::importFailure(notion->fetchImportableCards()).message(),
              QStringLiteral("Notion authorization was revoked"));
    EXPECT_EQ(f.whereIs(QStringLiteral("notion_token")), QString());
    EXPECT_EQ(f.whereIs(QStringLiteral("notion_name")), QString());
}

TEST_F(NotionServiceTest, AWorkspaceWithoutSharedDatabasesCostsOneSearch) {
    EXPECT_TRUE(awaitTask(notion->fetchImportableCards()).empty());
    EXPECT_EQ(f.apis.server().requests().size(), 2u); // the profile at connect, then the search
}

} // namespace notion_service_test
