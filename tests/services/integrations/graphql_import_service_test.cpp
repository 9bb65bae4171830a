#include "services/integrations/graphql_import_service.h"

#include "import_service_fixture.h"
#include "services/integrations/linear_service.h"
#include "services/integrations/monday_service.h"

#include <gtest/gtest.h>

namespace graphql_import_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

ScriptedResponse errorsAnswer(const char* code) {
    const Json answer{
        {"data", nullptr},
        {"errors", Json::array({Json{{"message", "refused"}, {"extensions", {{"code", code}}}}})}};
    return ScriptedResponse::json(200, QByteArray::fromStdString(answer.dump()));
}

Json peopleColumn(const std::string& value) {
    return Json{{"id", "people"}, {"type", "people"}, {"text", ""}, {"value", value}};
}

} // namespace

TEST(LinearService, IssuesComeFiftyAPageFollowingTheCursorInOrder) {
    ImportServiceFixture f;
    for (int i = 0; i < 103; ++i)
        f.apis.linearIssues.push_back(Json{{"id", "l" + std::to_string(i)}, {"title", "Issue"}});
    auto linear = f.make<LinearService>();
    ASSERT_TRUE(awaitTask(linear->connect(QString(), F::kLinearKey)));
    const std::vector<ExternalTaskCard> cards = awaitTask(linear->fetchImportableCards());
    ASSERT_EQ(cards.size(), 103u);
    EXPECT_EQ(cards[0].id, QStringLiteral("l0"));
    EXPECT_EQ(cards[102].id, QStringLiteral("l102"));
    const std::vector<RecordedRequest> requests = f.apis.requestsTo("POST", "/graphql");
    ASSERT_EQ(requests.size(), 4u);                                         // the viewer, then three pages
    EXPECT_EQ(requests[1].header("Authorization"), F::kLinearKey.toUtf8()); // no scheme word
    EXPECT_EQ(requests[1].header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(requests[1].body.contains("after: null"));
    EXPECT_TRUE(requests[2].body.contains(R"(after: \"50\")"));
    EXPECT_TRUE(requests[3].body.contains(R"(after: \"100\")"));
}

TEST(LinearService, ACursorFromTheAnswerCannotChangeTheQuery) {
    const QString query = LinearService::issuesQuery(QStringLiteral(R"(x") { evil })"));
    EXPECT_TRUE(query.contains(QStringLiteral(R"(after: "x\") { evil }")"))) << query.toStdString();
}

TEST(GraphqlImportServices, OnlyAnAuthenticationErrorRevokesTheKeyOtherErrorsFailThatCallOnly) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ImportService>(ImportServiceFixture&)> make;
        QString token;
        QByteArray path;
        QStringList entries;
    };
    const Case cases[] = {
        {"Linear",
         [](ImportServiceFixture& f) -> std::shared_ptr<ImportService> { return f.make<LinearService>(); },
         F::kLinearKey,
         "/graphql",
         {"linear_token", "linear_name"}},
        {"Monday",
         [](ImportServiceFixture& f) -> std::shared_ptr<ImportService> { return f.make<MondayService>(); },
         F::kMondayToken,
         "/v2",
         {"monday_token", "monday_user_id", "monday_name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportServiceFixture f;
        auto service = c.make(f);
        ASSERT_TRUE(awaitTask(service->connect(QString(), c.token)));

        for (const char* code : {"RATELIMITED", "ComplexityException", "INTERNAL_SERVER_ERROR"}) {
            f.apis.server().on("POST", c.path, errorsAnswer(code));
            const TaskImportException failure =
                ImportServiceFixture::importFailure(service->fetchImportableCards());
            EXPECT_EQ(failure.type(), TaskImportErrorType::api) << code;
            EXPECT_EQ(failure.message(), QString::fromLatin1(c.name) + QStringLiteral(" API error: ") +
                                             QString::fromLatin1(code));
            EXPECT_TRUE(awaitTask(service->isConnected())) << code;
        }
        // An error answer to the profile is a refused connect that stores nothing new.
        EXPECT_FALSE(awaitTask(service->connect(QString(), QStringLiteral("another"))));

        f.apis.server().on("POST", c.path, errorsAnswer("AUTHENTICATION_ERROR"));
        const TaskImportException revoked =
            ImportServiceFixture::importFailure(service->fetchImportableCards());
        EXPECT_EQ(revoked.message(),
                  QString::fromLatin1(c.name) + QStringLiteral(" authorization was revoked"));
        for (const QString& key : c.entries)
            EXPECT_EQ(f.whereIs(key), QString()) << key.toStdString();
    }
}

TEST(MondayService, AnItemIsTheUsersWhenAPeopleColumnNamesThemOrTheirTeam) {
    const QString me = QStringLiteral("4012");
    const auto item = [](std::vector<Json> columns) { return Json{{"id", "1"}, {"column_values", columns}}; };
    EXPECT_TRUE(MondayService::isAssignedTo(
        item({peopleColumn(R"({"personsAndTeams":[{"id":7,"kind":"person"},{"id":4012,"kind":"team"}]})")}),
        me));
    EXPECT_TRUE(
        MondayService::isAssignedTo(item({peopleColumn(R"({"personsAndTeams":[{"id":"4012"}]})")}), me));
    EXPECT_FALSE(MondayService::isAssignedTo(item({peopleColumn("")}), me));
    EXPECT_FALSE(MondayService::isAssignedTo(item({Json{{"type", "people"}, {"value", nullptr}}}), me));
    EXPECT_FALSE(MondayService::isAssignedTo(
        item({Json{{"type", "text"}, {"value", R"({"personsAndTeams":[{"id":4012}]})"}}}), me));
    EXPECT_FALSE(MondayService::isAssignedTo(Json{{"id", "1"}}, me));
    EXPECT_THROW(MondayService::isAssignedTo(item({peopleColumn("not json")}), me), ApiFormatError);
}

TEST(MondayService, WithoutTheStoredUserIdNothingIsAsked) {
    ImportServiceFixture f;
    f.credentials->seed(QStringLiteral("monday_token"), F::kMondayToken);
    auto monday = f.make<MondayService>();
    EXPECT_TRUE(awaitTask(monday->isConnected()));
    EXPECT_EQ(ImportServiceFixture::importFailure(monday->fetchImportableCards()).message(),
              QStringLiteral("Monday is not connected"));
    EXPECT_TRUE(f.apis.server().requests().empty());
}

} // namespace graphql_import_service_test
