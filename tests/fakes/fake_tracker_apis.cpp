#include "fakes/fake_tracker_apis.h"

#include "platform/oauth/pkce.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using Json = nlohmann::ordered_json;

ScriptedResponse json(int status, const Json& body) {
    return ScriptedResponse::json(status, QByteArray::fromStdString(body.dump()));
}

Json parsed(const QByteArray& body) {
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

QString header(const RecordedRequest& request, const QByteArray& name) {
    return QString::fromUtf8(request.header(name).value_or(QByteArray()));
}

bool bearer(const RecordedRequest& request, const QString& token) {
    return header(request, "Authorization") == QStringLiteral("Bearer ") + token;
}

// A slice of `all` from `from`, at most `size` long.
Json slice(const std::vector<Json>& all, int from, int size) {
    Json items = Json::array();
    for (int i = std::max(from, 0); i < std::min<int>(from + size, static_cast<int>(all.size())); ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    return items;
}

void putName(Json& profile, const char* key, const std::optional<QString>& name) {
    if (name)
        profile[key] = name->toStdString();
}

const ScriptedResponse kNotFound = json(404, Json{{"error", "not found"}});

} // namespace

FakeTrackerApis::FakeTrackerApis() {
    m_server.setFallback([this](const RecordedRequest& request) {
        return down ? ScriptedResponse::dropped() : answer(request);
    });
}

ScriptedResponse FakeTrackerApis::answer(const RecordedRequest& request) {
    const QByteArray& path = request.path;
    if (path.startsWith("/api/1.0/"))
        return asana(request);
    if (path == "/user" || path == "/issues")
        return github(request);
    if (path.startsWith("/rest/api/3/"))
        return jira(request);
    if (path == "/graphql")
        return linear(request);
    if (path == "/v2")
        return monday(request);
    if (path.startsWith("/v1/"))
        return notion(request);
    if (path.startsWith("/api/"))
        return slack(request);
    if (path.startsWith("/common/oauth2/"))
        return teamsToken(request);
    if (path.startsWith("/v1.0/"))
        return teamsGraph(request);
    if (path.startsWith("/sync/v9/") || path.startsWith("/rest/v2/"))
        return todoist(request);
    if (path.startsWith("/1/"))
        return trello(request);
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::asana(const RecordedRequest& request) {
    if (!bearer(request, kAsanaToken))
        return json(401, Json{{"errors", Json::array({Json{{"message", "Not Authorized"}}})}});
    if (request.method == "GET" && request.path == "/api/1.0/users/me") {
        Json data{{"gid", "1201"}, {"workspaces", asanaWorkspaces}};
        putName(data, "name", names[QStringLiteral("asana")]);
        return json(200, Json{{"data", data}});
    }
    if (request.method == "GET" && request.path == "/api/1.0/tasks") {
        std::map<QString, QString> query = formFields(request.query);
        if (query[QStringLiteral("assignee")] != QLatin1String("me") ||
            query[QStringLiteral("completed_since")] != QLatin1String("now"))
            return json(400, Json{{"errors", Json::array({Json{{"message", "bad query"}}})}});
        const auto tasks = asanaTasks.find(query[QStringLiteral("workspace")]);
        return json(200, Json{{"data", tasks == asanaTasks.end() ? Json::array() : Json(tasks->second)}});
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::github(const RecordedRequest& request) {
    if (header(request, "User-Agent").isEmpty())
        return json(403, Json{{"message", "Request forbidden by administrative rules."}});
    if (!bearer(request, kGithubToken))
        return json(401, Json{{"message", "Bad credentials"}});
    if (request.path == "/user") {
        Json user{{"id", 1}};
        putName(user, "login", names[QStringLiteral("github")]);
        return json(200, user);
    }
    std::map<QString, QString> query = formFields(request.query);
    if (query[QStringLiteral("filter")] != QLatin1String("assigned") ||
        query[QStringLiteral("state")] != QLatin1String("open"))
        return json(422, Json{{"message", "Validation Failed"}});
    return json(200, Json(githubIssues));
}

ScriptedResponse FakeTrackerApis::jira(const RecordedRequest& request) {
    const QByteArray basic = (kJiraEmail + QLatin1Char(':') + kJiraToken).toUtf8().toBase64();
    if (header(request, "Authorization") != QString::fromLatin1("Basic " + basic))
        return json(401, Json{{"errorMessages", Json::array({"Client must be authenticated"})}});
    if (request.path == "/rest/api/3/myself") {
        Json user{{"accountId", "5b10a2844c20165700ede21g"}};
        putName(user, "displayName", names[QStringLiteral("jira")]);
        return json(200, user);
    }
    if (request.path == "/rest/api/3/search") {
        std::map<QString, QString> query = formFields(request.query);
        if (query[QStringLiteral("jql")] != QLatin1String("assignee=currentUser() AND resolution=Unresolved"))
            return json(400, Json{{"errorMessages", Json::array({"bad jql"})}});
        const int startAt = query[QStringLiteral("startAt")].toInt();
        return json(200, Json{{"startAt", startAt},
                              {"maxResults", jiraPageSize},
                              {"total", jiraIssues.size()},
                              {"issues", slice(jiraIssues, startAt, jiraPageSize)}});
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::linear(const RecordedRequest& request) {
    if (header(request, "Authorization") != kLinearKey)
        return json(
            401, Json{{"errors", Json::array({Json{{"message", "Authentication required, not authenticated"},
                                                   {"extensions",
                                                    {{"code", "AUTHENTICATION_ERROR"},
                                                     {"type", "authentication error"}}}}})}});
    const QString query = QString::fromStdString(parsed(request.body).value("query", std::string()));
    if (query.contains(QStringLiteral("viewer { id name }"))) {
        Json viewer{{"id", "8f8990917b7e520efcd51f8ebe84055a251f53f8738bb7e6"}};
        putName(viewer, "name", names[QStringLiteral("linear")]);
        return json(200, Json{{"data", {{"viewer", viewer}}}});
    }
    if (!query.contains(QStringLiteral("assignedIssues(first: 50")) ||
        !query.contains(QStringLiteral("nin: [\"completed\", \"canceled\"]")))
        return json(400, Json{{"errors", Json::array({Json{{"message", "unexpected query"}}})}});
    static const QRegularExpression after(QStringLiteral("after: (null|\"([0-9]+)\")"));
    const QRegularExpressionMatch match = after.match(query);
    const int from = match.captured(2).toInt();
    const bool more = from + 50 < static_cast<int>(linearIssues.size());
    Json pageInfo{{"hasNextPage", more}, {"endCursor", more ? Json(std::to_string(from + 50)) : Json()}};
    return json(
        200,
        Json{{"data",
              {{"viewer",
                {{"assignedIssues", {{"nodes", slice(linearIssues, from, 50)}, {"pageInfo", pageInfo}}}}}}}});
}

ScriptedResponse FakeTrackerApis::monday(const RecordedRequest& request) {
    if (header(request, "Authorization") != kMondayToken)
        return json(401, Json{{"error_message", "Not Authenticated"}, {"status_code", 401}});
    const QString query = QString::fromStdString(parsed(request.body).value("query", std::string()));
    if (query.contains(QStringLiteral("me { id name }"))) {
        Json me{{"id", kMondayUserId.toStdString()}};
        putName(me, "name", names[QStringLiteral("monday")]);
        return json(200, Json{{"data", {{"me", me}}}});
    }
    if (query.contains(QStringLiteral("boards (limit: 50)")) &&
        query.contains(QStringLiteral("items_page (limit: 100)")))
        return json(200, Json{{"data", {{"boards", mondayBoards}}}});
    return json(200, Json{{"errors", Json::array({Json{{"message", "unexpected query"}}})}});
}

ScriptedResponse FakeTrackerApis::notion(const RecordedRequest& request) {
    if (!bearer(request, kNotionToken))
        return json(401, Json{{"object", "error"}, {"status", 401}, {"code", "unauthorized"}});
    if (header(request, "Notion-Version") != QLatin1String("2022-06-28"))
        return json(400, Json{{"object", "error"}, {"status", 400}, {"code", "missing_version"}});
    if (request.method == "GET" && request.path == "/v1/users/me") {
        Json user{{"object", "user"}, {"id", "92a680bb"}, {"type", "bot"}};
        putName(user, "name", names[QStringLiteral("notion")]);
        return json(200, user);
    }
    const Json body = parsed(request.body);
    const int from = body.is_object() ? std::stoi(body.value("start_cursor", std::string("0"))) : 0;
    const std::vector<Json>* all = nullptr;
    if (request.method == "POST" && request.path == "/v1/search") {
        if (body.value("filter", Json()) != Json{{"value", "database"}, {"property", "object"}})
            return json(400, Json{{"object", "error"}, {"code", "validation_error"}});
        all = &notionDatabases;
    } else if (request.method == "POST" && request.path.startsWith("/v1/databases/") &&
               request.path.endsWith("/query")) {
        const QString id = QUrl::fromPercentEncoding(request.path.mid(14, request.path.size() - 14 - 6));
        const auto pages = notionPages.find(id);
        if (pages == notionPages.end())
            return json(404, Json{{"object", "error"}, {"code", "object_not_found"}});
        all = &pages->second;
    } else {
        return kNotFound;
    }
    const bool more = from + notionPageSize < static_cast<int>(all->size());
    return json(200, Json{{"object", "list"},
                          {"results", slice(*all, from, notionPageSize)},
                          {"has_more", more},
                          {"next_cursor", more ? Json(std::to_string(from + notionPageSize)) : Json()}});
}

ScriptedResponse FakeTrackerApis::slack(const RecordedRequest& request) {
    if (!bearer(request, kSlackToken))
        return json(200, Json{{"ok", false}, {"error", "invalid_auth"}});
    if (request.method == "POST" && request.path == "/api/auth.test") {
        Json answer{{"ok", true}, {"user_id", "U0123"}};
        putName(answer, "user", names[QStringLiteral("slack")]);
        return json(200, answer);
    }
    if (request.method == "GET" && request.path == "/api/conversations.list")
        return json(200, Json{{"ok", true}, {"channels", slackChannels}});
    if (request.method == "POST" && request.path == "/api/stars.list") {
        const int from = formFields(request.body)[QStringLiteral("cursor")].toInt();
        const bool more = from + slackPageSize < static_cast<int>(slackStars.size());
        return json(200, Json{{"ok", true},
                              {"items", slice(slackStars, from, slackPageSize)},
                              {"response_metadata",
                               {{"next_cursor", more ? std::to_string(from + slackPageSize) : ""}}}});
    }
    return kNotFound;
}

QString FakeTrackerApis::teamsConsent(const QUrl& authorizeUrl) {
    const QUrlQuery asked(authorizeUrl);
    const QString code = QStringLiteral("M.C507_fake-teams-code-%1").arg(++m_serial);
    m_teamsCodes[code] = asked.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    m_minted << code;
    return code;
}

FakeTrackerApis::Json FakeTrackerApis::teamsMint(bool withRefresh) {
    const QString access = QStringLiteral("eyJ0eXAi.fake-teams-access-%1").arg(++m_serial);
    m_teamsAccess.insert(access);
    m_minted << access;
    Json answer{{"token_type", "Bearer"}, {"scope", "Chat.Read"}, {"access_token", access.toStdString()}};
    if (!teamsOmitExpiresIn)
        answer["expires_in"] = 3599;
    if (withRefresh && !teamsOmitRefreshToken) {
        const QString refresh = QStringLiteral("M.R3_fake-teams-refresh-%1").arg(++m_serial);
        m_teamsRefresh.insert(refresh);
        m_minted << refresh;
        answer["refresh_token"] = refresh.toStdString();
    }
    return answer;
}

FakeTrackerApis::TeamsTokens FakeTrackerApis::issueTeamsTokens() {
    const bool omit = teamsOmitRefreshToken;
    teamsOmitRefreshToken = false;
    const Json answer = teamsMint(true);
    teamsOmitRefreshToken = omit;
    return {QString::fromStdString(answer["access_token"]), QString::fromStdString(answer["refresh_token"])};
}

void FakeTrackerApis::expireTeamsAccessTokens() {
    m_teamsAccess.clear();
}

ScriptedResponse FakeTrackerApis::teamsToken(const RecordedRequest& request) {
    if (request.method != "POST" || request.path != "/common/oauth2/v2.0/token")
        return kNotFound;
    std::map<QString, QString> form = formFields(request.body);
    if (form[QStringLiteral("client_id")] != kTeamsClientId)
        return json(400, Json{{"error", "unauthorized_client"}});
    const QString grant = form[QStringLiteral("grant_type")];
    if (grant == QLatin1String("authorization_code")) {
        const auto code = m_teamsCodes.find(form[QStringLiteral("code")]);
        if (code == m_teamsCodes.end() ||
            form[QStringLiteral("redirect_uri")] !=
                m_server.baseUrl() + QStringLiteral("/common/oauth2/nativeclient") ||
            Pkce::challengeS256(form[QStringLiteral("code_verifier")]) != code->second)
            return json(400, Json{{"error", "invalid_grant"}});
        m_teamsCodes.erase(code);
        return json(200, teamsMint(true));
    }
    if (grant == QLatin1String("refresh_token")) {
        if (teamsRefuseRefresh || !m_teamsRefresh.count(form[QStringLiteral("refresh_token")]) ||
            form[QStringLiteral("scope")] != QLatin1String("offline_access Chat.Read"))
            return json(400, Json{{"error", "invalid_grant"}});
        return json(200, teamsMint(true));
    }
    return json(400, Json{{"error", "unsupported_grant_type"}});
}

ScriptedResponse FakeTrackerApis::teamsGraph(const RecordedRequest& request) {
    const QString authorization = header(request, "Authorization");
    if (!authorization.startsWith(QStringLiteral("Bearer ")) || !m_teamsAccess.count(authorization.mid(7)))
        return json(401, Json{{"error", {{"code", "InvalidAuthenticationToken"}}}});
    if (request.path == "/v1.0/me") {
        Json me{{"id", "87d349ed"}};
        putName(me, "displayName", names[QStringLiteral("teams")]);
        return json(200, me);
    }
    if (request.path == "/v1.0/me/chats") {
        std::map<QString, QString> query = formFields(request.query);
        if (query[QStringLiteral("$expand")] != QLatin1String("lastMessagePreview"))
            return json(400, Json{{"error", {{"code", "BadRequest"}}}});
        const int from = query[QStringLiteral("$skiptoken")].toInt();
        Json page{{"value", slice(teamsChats, from, teamsPageSize)}};
        if (from + teamsPageSize < static_cast<int>(teamsChats.size()))
            page["@odata.nextLink"] =
                (m_server.baseUrl() +
                 QStringLiteral("/v1.0/me/chats?%24expand=lastMessagePreview&%24top=50&%24skiptoken=%1")
                     .arg(from + teamsPageSize))
                    .toStdString();
        return json(200, page);
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::todoist(const RecordedRequest& request) {
    if (!bearer(request, kTodoistToken))
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "Forbidden", false};
    if (request.method == "POST" && request.path == "/sync/v9/sync") {
        std::map<QString, QString> form = formFields(request.body);
        if (form[QStringLiteral("sync_token")] != QLatin1String("*") ||
            form[QStringLiteral("resource_types")] != QLatin1String("[\"user\"]"))
            return json(400, Json{{"error", "bad request"}});
        Json user{{"id", kTodoistUserId.toStdString()}, {"email", "ada@example.com"}};
        putName(user, "full_name", names[QStringLiteral("todoist")]);
        return json(200, Json{{"sync_token", "TnYUZEpuzf2FMA9qzyY3j4xky6dXiYejmSO85S5paZ_a9y1FI85mBbIWZGpW"},
                              {"full_sync", true},
                              {"user", user}});
    }
    if (request.method == "GET" && request.path == "/rest/v2/projects")
        return json(200, Json(todoistProjects));
    if (request.method == "GET" && request.path == "/rest/v2/tasks")
        return json(200, Json(todoistTasks));
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::trello(const RecordedRequest& request) {
    std::map<QString, QString> query = formFields(request.query);
    if (query[QStringLiteral("key")] != kTrelloKey)
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "invalid key", false};
    if (query[QStringLiteral("token")] != kTrelloToken)
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "invalid token", false};
    if (request.path == "/1/members/me") {
        Json member{{"id", "5abbe4b7ddc1b351ef961414"}};
        putName(member, "username", names[QStringLiteral("trello")]);
        return json(200, member);
    }
    if (request.path == "/1/members/me/cards")
        return json(200, Json(trelloCards));
    return kNotFound;
}

QStringList FakeTrackerApis::secrets() const {
    QStringList all{kAsanaToken,  kGithubToken, kJiraToken,    kLinearKey, kMondayToken,
                    kNotionToken, kSlackToken,  kTodoistToken, kTrelloKey, kTrelloToken};
    all << QString::fromLatin1((kJiraEmail + QLatin1Char(':') + kJiraToken).toUtf8().toBase64());
    return all + m_minted;
}
