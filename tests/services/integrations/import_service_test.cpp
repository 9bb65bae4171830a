#include "services/integrations/import_service.h"

#include "fakes/log_capture.h"
#include "import_service_fixture.h"
#include "services/integrations/asana_service.h"
#include "services/integrations/github_service.h"
#include "services/integrations/linear_service.h"
#include "services/integrations/monday_service.h"
#include "services/integrations/notion_service.h"
#include "services/integrations/slack_service.h"
#include "services/integrations/todoist_service.h"
#include "services/integrations/trello_service.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace import_service_test {

namespace {

using Json = nlohmann::ordered_json;
using Cards = std::vector<ExternalTaskCard>;

ExternalTaskCard card(const char* id, const char* provider, const char* title,
                      std::optional<QString> description = std::nullopt,
                      std::optional<QString> context = std::nullopt) {
    return ExternalTaskCard{QString::fromUtf8(id), QString::fromLatin1(provider), QString::fromUtf8(title),
                            std::move(description), std::move(context)};
}

Json people(qint64 id) {
    return Json{
        {"id", "person"},
        {"type", "people"},
        {"text", "x"},
        {"value", Json{{"personsAndTeams", Json::array({Json{{"id", id}, {"kind", "person"}}})}}.dump()}};
}

// One import service as the table test drives it.
struct ServiceRow {
    QString name;
    std::function<std::shared_ptr<ImportService>(ImportServiceFixture&)> make;
    // A connect with the credential the fake accepts (`good`) or one it refuses.
    std::function<QCoro::Task<bool>(ImportService&, ImportServiceFixture&, bool good)> connect;
    QStringList entries;     // what a connection stores, in the order disconnect removes it
    QStringList credentials; // of those, what lives in the credential store
    std::function<void(FakeTrackerApis&)> seed;
    Cards cards; // what the seeded items give, in order
};

template <class Service> std::shared_ptr<ImportService> made(ImportServiceFixture& f) {
    return f.make<Service>();
}

QCoro::Task<bool> withToken(ImportService& service, QString token) {
    return service.connect(QString(), token);
}

std::vector<ServiceRow> rows() {
    using F = FakeTrackerApis;
    const QString refused = QStringLiteral("refused-credential");
    return {
        {"Asana",
         made<AsanaService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kAsanaToken : refused);
         },
         {"asana_token", "asana_name"},
         {"asana_token"},
         [](F& apis) {
             apis.asanaWorkspaces = {{{"gid", "w1"}, {"name", "Home"}}, {{"gid", "w2"}, {"name", "Work"}}};
             apis.asanaTasks[QStringLiteral("w1")] = {
                 {{"gid", "a1"},
                  {"name", "Write brief"},
                  {"notes", "For Monday"},
                  {"projects", Json::array({{{"name", "Web"}}, {{"name", ""}}, {{"name", "Launch"}}})}}};
             apis.asanaTasks[QStringLiteral("w2")] = {{{"gid", "a2"}, {"name", "File taxes"}, {"notes", ""}}};
         },
         {card("a1", "asana", "Write brief", "For Monday", "Web · Launch"),
          card("a2", "asana", "File taxes")}},
        {"GitHub",
         made<GithubService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kGithubToken : refused);
         },
         {"github_token", "github_username"},
         {"github_token"},
         [](F& apis) {
             apis.githubIssues = {{{"id", 11},
                                   {"number", 12},
                                   {"title", "Fix login"},
                                   {"body", "Steps"},
                                   {"repository", {{"full_name", "octo/app"}}}},
                                  {{"id", 13},
                                   {"number", 14},
                                   {"title", "A pull request"},
                                   {"pull_request", Json::object()},
                                   {"repository", {{"full_name", "octo/app"}}}},
                                  {{"id", 99}, {"title", nullptr}, {"body", nullptr}}};
         },
         {card("octo/app#12", "github", "Fix login", "Steps", "octo/app"), card("99", "github", "")}},
        {"Jira",
         [](ImportServiceFixture& f) -> std::shared_ptr<ImportService> { return f.jira(); },
         [refused](ImportService& s, ImportServiceFixture& f, bool good) {
             return static_cast<JiraService&>(s).connect(F::kJiraEmail, good ? F::kJiraToken : refused,
                                                         f.jiraSite() + QLatin1Char('/'));
         },
         {"jira_site_url", "jira_email", "jira_token", "jira_name"},
         {"jira_token"},
         [](F& apis) {
             apis.jiraIssues = {
                 {{"id", "10001"},
                  {"key", "PROJ-1"},
                  {"fields",
                   {{"summary", "Ship it"}, {"description", "Plain text"}, {"project", {{"name", "Proj"}}}}}},
                 {{"id", "10002"},
                  {"key", "PROJ-2"},
                  {"fields",
                   {{"summary", "Doc"},
                    {"description", {{"type", "doc"}}},
                    {"project", {{"name", "Proj"}}}}}}};
         },
         {card("10001", "jira", "Ship it", "Plain text", "Proj"),
          card("10002", "jira", "Doc", std::nullopt, "Proj")}},
        {"Linear",
         made<LinearService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kLinearKey : refused);
         },
         {"linear_token", "linear_name"},
         {"linear_token"},
         [](F& apis) {
             apis.linearIssues = {{{"id", "l1"},
                                   {"identifier", "ENG-1"},
                                   {"title", "Refactor"},
                                   {"description", "Split it"},
                                   {"team", {{"name", "Core"}}}}};
         },
         {card("l1", "linear", "Refactor", "Split it", "Core")}},
        {"Monday",
         made<MondayService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kMondayToken : refused);
         },
         {"monday_token", "monday_user_id", "monday_name"},
         {"monday_token"},
         [](F& apis) {
             apis.mondayBoards = {
                 {{"id", "b1"},
                  {"name", "Roadmap"},
                  {"items_page",
                   {{"items",
                     Json::array({
                         {{"id", "m1"}, {"name", "Mine"}, {"column_values", Json::array({people(4012)})}},
                         {{"id", "m2"}, {"name", "Theirs"}, {"column_values", Json::array({people(9)})}},
                     })}}}}};
         },
         {card("m1", "monday", "Mine", std::nullopt, "Roadmap")}},
        {"Notion",
         made<NotionService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kNotionToken : refused);
         },
         {"notion_token", "notion_name"},
         {"notion_token"},
         [](F& apis) {
             apis.notionDatabases = {
                 {{"object", "database"},
                  {"id", "d1"},
                  {"title",
                   Json::array({{{"plain_text", "Ta"}}, {{"type", "mention"}}, {{"plain_text", "sks"}}})}}};
             apis.notionPages[QStringLiteral("d1")] = {
                 {{"id", "p1"},
                  {"properties",
                   {{"Name", {{"type", "title"}, {"title", Json::array({{{"plain_text", "Plan"}}})}}}}}}};
         },
         {card("p1", "notion", "Plan", std::nullopt, "Tasks")}},
        {"Slack",
         made<SlackService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kSlackToken : refused);
         },
         {"slack_token", "slack_name"},
         {"slack_token"},
         [](F& apis) {
             apis.slackChannels = {{{"id", "C1"}, {"name", "general"}}};
             apis.slackStars = {
                 {{"type", "message"}, {"channel", "C1"}, {"message", {{"ts", "1.2"}, {"text", "Remember"}}}},
                 {{"type", "file"}, {"file", {{"id", "F1"}}}}};
         },
         {card("C1:1.2", "slack", "Remember", std::nullopt, "#general")}},
        {"Microsoft Teams",
         [](ImportServiceFixture& f) -> std::shared_ptr<ImportService> { return f.teams(); },
         [](ImportService& s, ImportServiceFixture& f, bool good) {
             auto& teams = static_cast<TeamsService&>(s);
             const QString code = f.apis.teamsConsent(teams.buildAuthorizeUrl());
             return teams.connectWithAuthorizationCode(good ? code : QStringLiteral("M.C507_wrong-code"));
         },
         {"teams_access_token", "teams_refresh_token", "teams_expires_at", "teams_name"},
         {"teams_access_token", "teams_refresh_token", "teams_expires_at"},
         [](F& apis) {
             apis.teamsChats = {
                 {{"id", "19:a"},
                  {"topic", "Launch"},
                  {"lastMessagePreview",
                   {{"body", {{"content", "<p>Hi</p>"}}}, {"from", {{"user", {{"displayName", "Ana"}}}}}}}},
                 {{"id", "19:b"},
                  {"topic", nullptr},
                  {"lastMessagePreview",
                   {{"body", {{"content", "Yo"}}}, {"from", {{"user", {{"displayName", "Ana"}}}}}}}}};
         },
         {card("19:a", "teams", "<p>Hi</p>", std::nullopt, "Launch"),
          card("19:b", "teams", "Yo", std::nullopt, "Ana")}},
        {"Todoist",
         made<TodoistService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return withToken(s, good ? F::kTodoistToken : refused);
         },
         {"todoist_token", "todoist_user_id", "todoist_name"},
         {"todoist_token"},
         [](F& apis) {
             apis.todoistProjects = {{{"id", "p1"}, {"name", "Inbox"}}};
             apis.todoistTasks = {
                 {{"id", "t1"},
                  {"content", "Buy milk"},
                  {"description", "2 l"},
                  {"project_id", "p1"},
                  {"responsible_uid", nullptr}},
                 {{"id", "t2"}, {"content", "Theirs"}, {"project_id", "p1"}, {"responsible_uid", "999"}},
                 {{"id", "t3"}, {"content", "Mine"}, {"project_id", "p9"}, {"responsible_uid", "2671355"}}};
         },
         {card("t1", "todoist", "Buy milk", "2 l", "Inbox"), card("t3", "todoist", "Mine")}},
        {"Trello",
         made<TrelloService>,
         [refused](ImportService& s, ImportServiceFixture&, bool good) {
             return s.connect(F::kTrelloKey, good ? F::kTrelloToken : refused);
         },
         {"trello_api_key", "trello_token", "trello_username"},
         {"trello_api_key", "trello_token"},
         [](F& apis) {
             apis.trelloCards = {
                 {{"id", "c1"},
                  {"name", "Card"},
                  {"desc", "D"},
                  {"closed", false},
                  {"board", {{"name", "Team"}}},
                  {"list", {{"name", "Doing"}}}},
                 {{"id", "c2"}, {"name", "Archived"}, {"closed", true}, {"board", {{"name", "Team"}}}},
                 {{"id", "c3"}, {"name", "Loose"}, {"board", {{"name", "Team"}}}, {"list", {{"name", ""}}}}};
         },
         {card("c1", "trello", "Card", "D", "Team · Doing"),
          card("c3", "trello", "Loose", std::nullopt, "Team")}},
    };
}

QStringList allEntries() {
    QStringList keys;
    for (const ServiceRow& row : rows())
        keys << row.entries;
    return keys;
}

} // namespace

TEST(ImportServices, EachServiceConnectsListsItsCardsAndDisconnectsAgainstItsApi) {
    LogCapture log;
    for (const ServiceRow& row : rows()) {
        SCOPED_TRACE(row.name.toStdString());
        ImportServiceFixture f;
        row.seed(f.apis);
        // Another service's entry, which nothing here may touch.
        f.credentials->seed(QStringLiteral("unrelated_token"), QStringLiteral("keep"));
        f.preferences->setString(QStringLiteral("unrelated_name"), QStringLiteral("keep"));
        const std::shared_ptr<ImportService> service = row.make(f);
        EXPECT_EQ(service->descriptor().name, row.name);

        // A refused credential: false, nothing stored.
        EXPECT_FALSE(awaitTask(row.connect(*service, f, false)));
        EXPECT_FALSE(awaitTask(service->isConnected()));
        for (const QString& key : allEntries())
            EXPECT_EQ(f.whereIs(key), QString()) << key.toStdString();

        // An accepted one: every entry where it belongs, the account name from the profile.
        ASSERT_TRUE(awaitTask(row.connect(*service, f, true)));
        EXPECT_TRUE(awaitTask(service->isConnected()));
        EXPECT_EQ(service->connectedAccountName(), f.apis.names[service->descriptor().providerId]);
        for (const QString& key : row.entries)
            EXPECT_EQ(f.whereIs(key), row.credentials.contains(key) ? QStringLiteral("credentials")
                                                                    : QStringLiteral("preferences"))
                << key.toStdString();

        EXPECT_EQ(awaitTask(service->fetchImportableCards()), row.cards);

        // The service out of reach: the transport failure's own text, as an offline failure.
        f.apis.down = true;
        const TaskImportException offline =
            ImportServiceFixture::importFailure(service->fetchImportableCards());
        EXPECT_EQ(offline.type(), TaskImportErrorType::offline);
        EXPECT_FALSE(offline.message().isEmpty());
        f.apis.down = false;

        // Disconnecting removes exactly the service's entries.
        awaitTask(service->disconnect());
        EXPECT_FALSE(awaitTask(service->isConnected()));
        EXPECT_FALSE(service->connectedAccountName());
        for (const QString& key : row.entries)
            EXPECT_EQ(f.whereIs(key), QString()) << key.toStdString();
        EXPECT_EQ(f.whereIs(QStringLiteral("unrelated_token")), QStringLiteral("credentials"));
        EXPECT_EQ(f.whereIs(QStringLiteral("unrelated_name")), QStringLiteral("preferences"));

        // Nothing stored, nothing asked: "{name} is not connected" before any request.
        const std::size_t asked = f.apis.server().requests().size();
        const TaskImportException notConnected =
            ImportServiceFixture::importFailure(service->fetchImportableCards());
        EXPECT_EQ(notConnected.type(), TaskImportErrorType::unauthorized);
        EXPECT_EQ(notConnected.message(), row.name + QStringLiteral(" is not connected"));
        EXPECT_EQ(f.apis.server().requests().size(), asked);

        // A connect that cannot reach the service fails (the notifiers count it as a failed connect).
        f.apis.down = true;
        EXPECT_ANY_THROW(awaitTask(row.connect(*service, f, true)));
        EXPECT_FALSE(awaitTask(service->isConnected()));

        for (const QString& secret : f.apis.secrets()) {
            EXPECT_FALSE(offline.toString().contains(secret)) << secret.toStdString();
            EXPECT_FALSE(log.all().contains(secret)) << secret.toStdString();
        }
    }
}

TEST(ImportServices, AConnectionWithoutANameKeepsANameAnEarlierOneLeft) {
    ImportServiceFixture f;
    auto asana = f.make<AsanaService>();
    ASSERT_TRUE(awaitTask(asana->connect(QString(), FakeTrackerApis::kAsanaToken)));
    f.apis.names[QStringLiteral("asana")] = std::nullopt;
    ASSERT_TRUE(awaitTask(asana->connect(QString(), FakeTrackerApis::kAsanaToken)));
    EXPECT_EQ(asana->connectedAccountName(), QStringLiteral("Ada Asana"));

    auto github = f.make<GithubService>();
    f.apis.names[QStringLiteral("github")] = std::nullopt;
    ASSERT_TRUE(awaitTask(github->connect(QString(), FakeTrackerApis::kGithubToken)));
    EXPECT_EQ(github->connectedAccountName(), std::nullopt);
}

TEST(ImportServices, ATokenRefusedWhileListingDisconnectsUntilTheUserConnectsAgain) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ImportService>(ImportServiceFixture&)> make;
        QString token;
        QString tokenKey;
    };
    const Case cases[] = {
        {"Asana", made<AsanaService>, FakeTrackerApis::kAsanaToken, QStringLiteral("asana_token")},
        {"GitHub", made<GithubService>, FakeTrackerApis::kGithubToken, QStringLiteral("github_token")},
        {"Todoist", made<TodoistService>, FakeTrackerApis::kTodoistToken, QStringLiteral("todoist_token")},
        {"Notion", made<NotionService>, FakeTrackerApis::kNotionToken, QStringLiteral("notion_token")},
        {"Slack", made<SlackService>, FakeTrackerApis::kSlackToken, QStringLiteral("slack_token")},
        {"Linear", made<LinearService>, FakeTrackerApis::kLinearKey, QStringLiteral("linear_token")},
        {"Monday", made<MondayService>, FakeTrackerApis::kMondayToken, QStringLiteral("monday_token")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportServiceFixture f;
        const auto service = c.make(f);
        ASSERT_TRUE(awaitTask(service->connect(QString(), c.token)));
        // Revoked at the service: the stored token is no longer what it accepts.
        awaitTask(f.tokens->write(c.tokenKey, QStringLiteral("revoked-at-the-service")));

        const TaskImportException revoked =
            ImportServiceFixture::importFailure(service->fetchImportableCards());
        EXPECT_EQ(revoked.type(), TaskImportErrorType::unauthorized);
        EXPECT_EQ(revoked.message(),
                  QString::fromLatin1(c.name) + QStringLiteral(" authorization was revoked"));
        EXPECT_FALSE(awaitTask(service->isConnected()));
        EXPECT_FALSE(service->connectedAccountName());
        EXPECT_EQ(ImportServiceFixture::importFailure(service->fetchImportableCards()).message(),
                  QString::fromLatin1(c.name) + QStringLiteral(" is not connected"));
    }
}

} // namespace import_service_test
