#include "services/integrations/jira_service.h"

#include "import_service_fixture.h"

#include <gtest/gtest.h>

namespace jira_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

Json issue(int n) {
    return Json{{"id", std::to_string(10000 + n)}, {"fields", {{"summary", "Issue " + std::to_string(n)}}}};
}

ScriptedResponse page(int total, std::vector<Json> issues) {
    return ScriptedResponse::json(
        200, QByteArray::fromStdString(Json{{"total", total}, {"issues", issues}}.dump()));
}

QStringList startAts(const std::vector<RecordedRequest>& requests) {
    QStringList out;
    for (const RecordedRequest& r : requests)
        out << formFields(r.query)[QStringLiteral("startAt")];
    return out;
}

} // namespace

TEST(JiraService, TheSiteAddressLosesOneTrailingSlashAndMustBeHttpsBeforeAnyCredentialIsSent) {
    EXPECT_EQ(JiraService::stripTrailingSlash(QStringLiteral("https://ada.atlassian.net/")),
              QStringLiteral("https://ada.atlassian.net"));
    EXPECT_EQ(JiraService::stripTrailingSlash(QStringLiteral("https://ada.atlassian.net//")),
              QStringLiteral("https://ada.atlassian.net/"));
    const std::pair<const char*, bool> sites[] = {
        {"https://ada.atlassian.net", true},
        {"https://jira.example.com:8443/jira", true},
        {"http://ada.atlassian.net", false}, // the token would travel in the clear
        {"ftp://ada.atlassian.net", false},
        {"ada.atlassian.net", false},
        {"https://user:pw@ada.atlassian.net", false},
        {"https://ada.atlassian.net?x=1", false},
        {"http://127.0.0.1:8080", true}, // never leaves the machine
        {"http://localhost:8080", true},
    };
    for (const auto& [site, safe] : sites)
        EXPECT_EQ(JiraService::isSafeSite(QString::fromLatin1(site)), safe) << site;

    ImportServiceFixture f;
    auto jira = f.jira();
    EXPECT_FALSE(awaitTask(jira->connect(F::kJiraEmail, F::kJiraToken, QString())));
    EXPECT_FALSE(awaitTask(jira->connect(F::kJiraEmail, F::kJiraToken))); // no site at all
    const TaskImportException refused = ImportServiceFixture::importFailure(
        jira->connect(F::kJiraEmail, F::kJiraToken, QStringLiteral("http://ada.atlassian.net")));
    EXPECT_EQ(refused.message(), QStringLiteral("The Jira site address must start with https://"));
    EXPECT_TRUE(f.apis.server().requests().empty());
    EXPECT_EQ(f.whereIs(QStringLiteral("jira_token")), QString());

    // A site stored in the clear by an older version is not asked either.
    f.preferences->setString(QStringLiteral("jira_site_url"), QStringLiteral("http://ada.atlassian.net"));
    f.preferences->setString(QStringLiteral("jira_email"), F::kJiraEmail);
    f.credentials->seed(QStringLiteral("jira_token"), F::kJiraToken);
    EXPECT_EQ(ImportServiceFixture::importFailure(jira->fetchImportableCards()).type(),
              TaskImportErrorType::api);
    EXPECT_TRUE(f.apis.server().requests().empty());
}

TEST(JiraService, ConnectStoresTheSiteAsGivenLessOneSlashAndChecksTheAccountThere) {
    ImportServiceFixture f;
    auto jira = f.jira();
    ASSERT_TRUE(awaitTask(jira->connect(F::kJiraEmail, F::kJiraToken, f.jiraSite() + QStringLiteral("/"))));
    EXPECT_EQ(f.preferences->getString(QStringLiteral("jira_site_url")), f.jiraSite());
    EXPECT_EQ(f.preferences->getString(QStringLiteral("jira_email")), F::kJiraEmail);
    const RecordedRequest myself = f.apis.requestsTo("GET", "/rest/api/3/myself").at(0);
    EXPECT_EQ(myself.header("Accept"), QByteArray("application/json"));
}

TEST(JiraService, PagesFollowUntilTheTotalIsReachedOrAPageIsEmpty) {
    ImportServiceFixture f;
    auto jira = f.jira();
    ASSERT_TRUE(awaitTask(jira->connect(F::kJiraEmail, F::kJiraToken, f.jiraSite())));

    for (int i = 0; i < 5; ++i)
        f.apis.jiraIssues.push_back(issue(i));
    f.apis.jiraPageSize = 2;
    EXPECT_EQ(awaitTask(jira->fetchImportableCards()).size(), 5u);
    EXPECT_EQ(startAts(f.apis.requestsTo("GET", "/rest/api/3/search")), QStringList({"0", "2", "4"}));
    const RecordedRequest first = f.apis.requestsTo("GET", "/rest/api/3/search").at(0);
    EXPECT_TRUE(first.rawTarget.startsWith(
        "/rest/api/3/search?jql=assignee%3DcurrentUser%28%29+AND+resolution%3DUnresolved"
        "&startAt=0&fields=summary%2Cdescription%2Cduedate%2Cproject"))
        << first.rawTarget.toStdString();

    // A short page below the total asks again; an empty one ends the listing whatever the total.
    f.apis.server().clearRequests();
    f.apis.server().onSequence("GET", "/rest/api/3/search",
                               {page(9, {issue(1), issue(2)}), page(9, {issue(3)}), page(9, {})});
    const std::vector<ExternalTaskCard> cards = awaitTask(jira->fetchImportableCards());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[2].id, QStringLiteral("10003"));
    EXPECT_EQ(startAts(f.apis.requestsTo("GET", "/rest/api/3/search")), QStringList({"0", "2", "3"}));

    f.apis.server().clearRequests();
    f.apis.server().on("GET", "/rest/api/3/search", page(0, {}));
    EXPECT_TRUE(awaitTask(jira->fetchImportableCards()).empty());
    EXPECT_EQ(f.apis.requestsTo("GET", "/rest/api/3/search").size(), 1u);
}

TEST(JiraService, ARefusedPageRevokesAndOtherStatusesAreApiErrors) {
    ImportServiceFixture f;
    auto jira = f.jira();
    ASSERT_TRUE(awaitTask(jira->connect(F::kJiraEmail, F::kJiraToken, f.jiraSite())));
    f.apis.server().on("GET", "/rest/api/3/search", ScriptedResponse::json(503, "{}"));
    EXPECT_EQ(ImportServiceFixture::importFailure(jira->fetchImportableCards()).toString(),
              QStringLiteral("TaskImportException(api): Jira API error 503"));
    EXPECT_TRUE(awaitTask(jira->isConnected()));

    f.apis.server().on("GET", "/rest/api/3/search", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(ImportServiceFixture::importFailure(jira->fetchImportableCards()).message(),
              QStringLiteral("Jira authorization was revoked"));
    for (const char* key : {"jira_site_url", "jira_email", "jira_token", "jira_name"})
        EXPECT_EQ(f.whereIs(QString::fromLatin1(key)), QString()) << key;
}

} // namespace jira_service_test
