#pragma once

#include "fakes/fake_http_server.h"
#include "services/integrations/teams_service.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <vector>

// The APIs that the task import sources read, all on one server on 127.0.0.1 (their paths do not
// overlap): Asana, GitHub, a Jira site, Linear and Monday GraphQL, Notion, Slack, Microsoft's
// sign-in and Graph for Teams, Todoist and Trello. Each checks its credential the way the real
// service does (its header, scheme word and extra headers) and refuses it as that service refuses;
// `secrets` lists every credential it accepts or hands out, so that a test can look for them where
// they must not be. What the services answer is set per service below, in their own JSON shapes.
class FakeTrackerApis {
  public:
    using Json = nlohmann::ordered_json;

    static inline const QString kAsanaToken = QStringLiteral("1/120-fake-asana-pat-0123456789");
    static inline const QString kGithubToken = QStringLiteral("gho_FakeGithubAccessToken0123456789");
    static inline const QString kJiraEmail = QStringLiteral("ada@example.com");
    static inline const QString kJiraToken = QStringLiteral("ATATT3xFfGF0-fake-jira-token-0123");
    static inline const QString kLinearKey = QStringLiteral("lin_api_FakeLinearKey0123456789");
    static inline const QString kMondayToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.fake-monday");
    static inline const QString kNotionToken = QStringLiteral("secret_FakeNotionToken0123456789");
    static inline const QString kSlackToken = QStringLiteral("xoxp-1111-2222-fake-slack-token");
    static inline const QString kTodoistToken = QStringLiteral("0123456789abcdef0fake-todoist-token");
    static inline const QString kTrelloKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    static inline const QString kTrelloToken = QStringLiteral("ATTAfakeTrelloMemberToken0123456789");
    static inline const QString kTeamsClientId = QStringLiteral("11111111-2222-3333-4444-555555555555");

    FakeTrackerApis();

    QUrl base() const { return QUrl(m_server.baseUrl()); }
    MicrosoftEndpoints microsoft() const { return {base(), base()}; }
    FakeHttpServer& server() { return m_server; }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }

    // Every request is dropped without an answer (the service cannot be reached).
    bool down = false;
    // The requests it picks get their success answer as an HTML page (a proxy's maintenance page),
    // with the status they would have had.
    std::function<bool(const RecordedRequest&)> garbled;

    // The profiles' names (none: the profile has no name).
    std::map<QString, std::optional<QString>> names{
        {QStringLiteral("asana"), QStringLiteral("Ada Asana")},
        {QStringLiteral("github"), QStringLiteral("ada-gh")},
        {QStringLiteral("jira"), QStringLiteral("Ada Jira")},
        {QStringLiteral("linear"), QStringLiteral("Ada Linear")},
        {QStringLiteral("monday"), QStringLiteral("Ada Monday")},
        {QStringLiteral("notion"), QStringLiteral("Ada Notion")},
        {QStringLiteral("slack"), QStringLiteral("ada.slack")},
        {QStringLiteral("teams"), QStringLiteral("Ada Teams")},
        {QStringLiteral("todoist"), QStringLiteral("Ada Todoist")},
        {QStringLiteral("trello"), QStringLiteral("adatrello")}};
    static inline const QString kMondayUserId = QStringLiteral("4012");
    static inline const QString kJiraAccountId = QStringLiteral("5b10a2844c20165700ede21g");
    static inline const QString kLinearViewerId =
        QStringLiteral("8f8990917b7e520efcd51f8ebe84055a251f53f8738bb7e6");
    static inline const QString kTodoistUserId = QStringLiteral("2671355");

    // What the listings read. The GitHub, Jira and Linear listings of the user's assigned issues leave
    // out an issue whose assignee is someone else or nobody ("assignees" on GitHub, "fields" →
    // "assignee" on Jira, "assignee" on Linear); an issue seeded without that member counts as the
    // user's. Issues created through the API carry the assignee the request named (or none).
    std::vector<Json> asanaWorkspaces;               // {"gid", "name"}
    std::map<QString, std::vector<Json>> asanaTasks; // by workspace gid
    std::vector<Json> githubIssues;
    std::vector<Json> jiraIssues;
    int jiraPageSize = 50;
    std::vector<Json> linearIssues; // fifty a page, as asked
    std::vector<Json> mondayBoards; // each with its "items_page"
    std::vector<Json> notionDatabases;
    std::map<QString, std::vector<Json>> notionPages; // by database id
    int notionPageSize = 100;
    std::vector<Json> slackChannels;
    std::vector<Json> slackStars;
    int slackPageSize = 100;
    std::vector<Json> teamsChats;
    int teamsPageSize = 50;
    std::vector<Json> todoistProjects;
    std::vector<Json> todoistTasks;
    std::vector<Json> trelloCards;

    // What the two-way sync reads and writes. Writes change these lists as the services would, so a
    // later read sees them; ids are handed out in turn. The import listings above are the same
    // lists where the two share one (Asana, GitHub, Jira, Linear, Monday, Notion).
    std::vector<Json> trelloBoards;     // {"id", "name", "lists": [{"id", "name"}]}
    std::vector<Json> trelloBoardCards; // each with its "idBoard" and "idList"
    std::vector<Json> todoistItems;     // as the Sync API reports them
    int githubPageSize = 30;
    std::vector<Json> githubRepos; // what GET /user/repos answers, most recently updated first
    // Notion databases' schemas by id: their "properties" as GET /v1/databases/{id} answers them.
    std::map<QString, Json> notionSchemas;
    // A Todoist item changed: the next sync reports it.
    void touchTodoist(Json& item);
    // The Todoist sync tokens handed out so far.
    QStringList todoistSyncTokens() const { return m_todoistTokens; }

    // Microsoft's sign-in page: the user agrees and is shown a code that is good for one exchange
    // with the verifier of the address's challenge.
    QString teamsConsent(const QUrl& authorizeUrl);
    // Token answers leave out "expires_in" / "refresh_token".
    bool teamsOmitExpiresIn = false;
    bool teamsOmitRefreshToken = false;
    // The Teams access tokens handed out so far answer 401 from now on.
    void expireTeamsAccessTokens();
    // Teams refresh tokens are refused from now on.
    bool teamsRefuseRefresh = false;
    // Tokens as an earlier sign-in left them.
    struct TeamsTokens {
        QString accessToken;
        QString refreshToken;
    };
    TeamsTokens issueTeamsTokens();

    QStringList secrets() const;

  private:
    ScriptedResponse answer(const RecordedRequest& request);
    ScriptedResponse asana(const RecordedRequest& request);
    ScriptedResponse github(const RecordedRequest& request);
    ScriptedResponse jira(const RecordedRequest& request);
    ScriptedResponse linear(const RecordedRequest& request);
    ScriptedResponse monday(const RecordedRequest& request);
    ScriptedResponse notion(const RecordedRequest& request);
    ScriptedResponse slack(const RecordedRequest& request);
    ScriptedResponse teamsToken(const RecordedRequest& request);
    ScriptedResponse teamsGraph(const RecordedRequest& request);
    ScriptedResponse todoist(const RecordedRequest& request);
    ScriptedResponse trello(const RecordedRequest& request);
    Json teamsMint(bool withRefresh);
    // The writes of the two-way sync; none when the request is not one of them.
    std::optional<ScriptedResponse> asanaWrite(const RecordedRequest& request);
    std::optional<ScriptedResponse> githubWrite(const RecordedRequest& request);
    std::optional<ScriptedResponse> jiraWrite(const RecordedRequest& request);
    std::optional<ScriptedResponse> linearWrite(const Json& body);
    std::optional<ScriptedResponse> mondayWrite(const Json& body);
    std::optional<ScriptedResponse> notionWrite(const RecordedRequest& request);
    std::optional<ScriptedResponse> todoistWrite(const RecordedRequest& request);
    ScriptedResponse todoistSync(const RecordedRequest& request);
    std::optional<ScriptedResponse> trelloWrite(const RecordedRequest& request);
    QString nextId(const char* prefix);

    FakeHttpServer m_server;
    std::map<QString, QString> m_teamsCodes; // code → challenge
    std::set<QString> m_teamsAccess;
    std::set<QString> m_teamsRefresh;
    QStringList m_minted;
    int m_serial = 0;
    int m_todoistVersion = 0;
    QStringList m_todoistTokens;
};
