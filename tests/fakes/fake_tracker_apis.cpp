/*
 * Answers the HTTP calls of several task and chat services from one in-memory server and tells the
 * services apart by path alone. The server's fallback passes each request to answer(), which picks
 * a service handler; that one refuses bad credentials before it touches any data, then tries its
 * write function, if it has one, and then its reads. A write function returns an empty optional
 * for a request it doesn't handle, which lets control go on to the reads, and a few of them answer
 * reads of their own. Writes change member lists that later requests read. Generated ids, Teams
 * codes and Teams tokens all draw on the counter `m_serial`, so a number isn't handed out twice by
 * one instance.
 */
#include "fakes/fake_tracker_apis.h"

#include "fakes/fake_api_replies.h"
#include "platform/oauth/pkce.h"
#include "services/integrations/net/api_client.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// The last argument turns exceptions off: malformed text gives a discarded value, for which
// is_object() is false, instead of throwing inside the server's handler.
Json parsed(const QByteArray& body) {
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// A missing header reads as an empty string, so the credential checks can compare directly and
// simply fail to match.
QString header(const RecordedRequest& request, const QByteArray& name) {
    return QString::fromUtf8(request.header(name).value_or(QByteArray()));
}

// The comparison is exact, including the case of "Bearer" and the single space after it.
bool bearer(const RecordedRequest& request, const QString& token) {
    return header(request, "Authorization") == QStringLiteral("Bearer ") + token;
}

// A slice of `all` from `from`, at most `size` long.
Json slice(const std::vector<Json>& all, int from, int size) {
    Json items = Json::array();
    // Both ends are clamped, so a cursor past the end gives an empty array. With 5 elements, from
    // 4 and size 2, only index 4 is copied.
    for (int i = std::max(from, 0); i < std::min<int>(from + size, static_cast<int>(all.size())); ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    return items;
}

// The body as a JSON object; an empty one for anything else.
Json bodyObject(const QByteArray& body) {
    // Callers use value() on the result, which throws on anything but an object. Broken JSON, an
    // empty body or an array therefore becomes {} here, and every member then reads as its
    // default.
    Json parsedBody = parsed(body);
    return parsedBody.is_object() ? parsedBody : Json::object();
}

// Without a name the member is left out altogether rather than set to null or to an empty string.
void putName(Json& profile, const char* key, const std::optional<QString>& name) {
    if (name)
        profile[key] = name->toStdString();
}

// The items the user is assigned to: those whose member `key` (an object path) is absent, or
// holds an assignee for whom `isUser` is true.
std::vector<Json> assignedToUser(const std::vector<Json>& items, std::initializer_list<const char*> key,
                                 const std::function<bool(const Json&)>& isUser) {
    std::vector<Json> mine;
    for (const Json& item : items) {
        // Follows the path one member at a time. For {"fields", "assignee"} it steps from the
        // issue to its "fields" and then to "assignee"; a missing member, or a step into something
        // that isn't an object, ends the walk with a null pointer.
        const Json* at = &item;
        for (const char* part : key) {
            const auto next = at->is_object() ? at->find(part) : at->end();
            at = next == at->end() ? nullptr : &*next;
            if (!at)
                break;
        }
        // Absent and null differ here. An item without the member counts as the user's, so a
        // seeded item needs no assignee, while an explicit null is passed to `isUser`, and the
        // callers' checks reject it.
        if (!at || isUser(*at))
            mine.push_back(item);
    }
    return mine;
}

const ScriptedResponse kNotFound = jsonReply(404, Json{{"error", "not found"}});

// The id after `prefix` in a path ("/1/cards/c1" after "/1/cards/"), percent-decoded; none when the
// path is not one of those or has further segments.
std::optional<QString> idAfter(const QByteArray& path, const QByteArray& prefix) {
    // Rejects the bare prefix, so an id is never empty when found. The search for a further slash
    // runs on the still encoded path, so an encoded slash inside an id doesn't count as a
    // separator.
    if (!path.startsWith(prefix) || path.size() == prefix.size() || path.indexOf('/', prefix.size()) >= 0)
        return std::nullopt;
    return QUrl::fromPercentEncoding(path.mid(prefix.size()));
}

// The element of `items` whose `key` holds `id` as text or number.
std::vector<Json>::iterator findById(std::vector<Json>& items, const QString& id, const char* key = "id") {
    // Ids arrive as text from a path or a body, but an item may hold a number: 7 matches "7".
    // Items without the key are skipped. The iterator points into the caller's vector, so it must
    // not be used after an insertion or removal there.
    return std::find_if(items.begin(), items.end(), [&](const Json& item) {
        const auto value = item.find(key);
        if (value == item.end())
            return false;
        return value->is_string() ? QString::fromStdString(value->get<std::string>()) == id
                                  : value->is_number() && QString::number(value->get<qint64>()) == id;
    });
}

// Every member of `changes` written over `target`.
void merge(Json& target, const Json& changes) {
    // The merge is shallow: a nested object in `changes` replaces the old one whole, and a null is
    // stored as null instead of removing the member. Members that `changes` doesn't name keep
    // their values.
    if (changes.is_object())
        for (const auto& [key, value] : changes.items())
            target[key] = value;
}

} // namespace

FakeTrackerApis::FakeTrackerApis() {
    // The lambda holds `this`, so the object must stay where it was built. `down` and `garbled`
    // are read again at each request, which lets a test switch them at any time.
    m_server.setFallback([this](const RecordedRequest& request) {
        if (down)
            return ScriptedResponse::dropped();
        ScriptedResponse reply = answer(request);
        // `garbled` is asked after the request was carried out. A garbled write has therefore
        // changed the stored data although the client can't read the reply. The status stays as it
        // was, and replies outside 200 to 299 keep their own body.
        if (garbled && garbled(request) && reply.status >= 200 && reply.status < 300) {
            reply.headers = {{"Content-Type", "text/html"}};
            reply.body = "<html><body>Down for maintenance</body></html>";
        }
        return reply;
    });
}

ScriptedResponse FakeTrackerApis::answer(const RecordedRequest& request) {
    const QByteArray& path = request.path;
    // The order matters: "/api/1.0/" has to be tested before the shorter "/api/" further down, or
    // Slack's handler would get Asana's requests. "/v1/" and "/v1.0/" can't be confused, because
    // they differ at the character after the 1.
    if (path.startsWith("/api/1.0/"))
        return asana(request);
    if (path == "/user" || path == "/issues" || path == "/user/repos" || path.startsWith("/repos/"))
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
        return jsonReply(401, Json{{"errors", Json::array({Json{{"message", "Not Authorized"}}})}});
    // The task list below still gets its turn, since "/api/1.0/tasks" has no slash and id after it
    // and asanaWrite() returns nothing for a GET on it.
    if (std::optional<ScriptedResponse> written = asanaWrite(request))
        return *written;
    if (request.method == "GET" && request.path == "/api/1.0/users/me") {
        Json data{{"gid", "1201"}, {"workspaces", asanaWorkspaces}};
        putName(data, "name", names[QStringLiteral("asana")]);
        return jsonReply(200, Json{{"data", data}});
    }
    if (request.method == "GET" && request.path == "/api/1.0/tasks") {
        std::map<QString, QString> query = formFields(request.query);
        // The two-way sync reads completed tasks too, with the fields it compares.
        const bool syncRead =
            query[QStringLiteral("opt_fields")] == QLatin1String("name,completed,due_at,modified_at");
        // Both kinds of read must ask for the user's own tasks. Only the import has to send
        // completed_since=now; the sync is recognised by its exact opt_fields text, so another
        // field order would be treated as an import.
        if (query[QStringLiteral("assignee")] != QLatin1String("me") ||
            (!syncRead && query[QStringLiteral("completed_since")] != QLatin1String("now")))
            return jsonReply(400, Json{{"errors", Json::array({Json{{"message", "bad query"}}})}});
        // An unknown workspace is no error here: it answers 200 with an empty list.
        const auto tasks = asanaTasks.find(query[QStringLiteral("workspace")]);
        return jsonReply(200, Json{{"data", tasks == asanaTasks.end() ? Json::array() : Json(tasks->second)}});
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::github(const RecordedRequest& request) {
    // Tested before the token, so a request lacking both gets 403 and not 401.
    if (header(request, "User-Agent").isEmpty())
        return jsonReply(403, Json{{"message", "Request forbidden by administrative rules."}});
    if (!bearer(request, kGithubToken))
        return jsonReply(401, Json{{"message", "Bad credentials"}});
    if (request.path == "/user") {
        Json user{{"id", 1}};
        putName(user, "login", names[QStringLiteral("github")]);
        return jsonReply(200, user);
    }
    // Takes the repository list and everything under "/repos/", with a 404 for paths there that it
    // doesn't know. The issue list below is what remains.
    if (std::optional<ScriptedResponse> written = githubWrite(request))
        return *written;
    std::map<QString, QString> query = formFields(request.query);
    if (query[QStringLiteral("filter")] != QLatin1String("assigned"))
        return jsonReply(422, Json{{"message", "Validation Failed"}});
    // With no name set the login is empty. Issues without an "assignees" member are still listed
    // then, but an issue assigned to somebody with a real login is not.
    const std::string login = names[QStringLiteral("github")].value_or(QString()).toStdString();
    const std::vector<Json> assigned = assignedToUser(githubIssues, {"assignees"}, [&](const Json& people) {
        return people.is_array() && std::any_of(people.begin(), people.end(), [&](const Json& person) {
                   return person.value("login", Json()) == login;
               });
    });
    if (query[QStringLiteral("state")] == QLatin1String("all")) {
        // Pages count from 1, and a missing or unreadable page number becomes 0 and is raised to
        // 1. With per_page=2 and page=3 the slice starts at (3 - 1) * 2 = 4 and holds the fifth
        // and sixth issue. A page past the end is empty, which tells a client to stop.
        const int size = query.count(QStringLiteral("per_page")) ? query[QStringLiteral("per_page")].toInt()
                                                                 : githubPageSize;
        const int page = std::max(query[QStringLiteral("page")].toInt(), 1);
        return jsonReply(200, slice(assigned, (page - 1) * size, size));
    }
    // Paging applies to state=all only; the open list comes back in one reply whatever per_page
    // says.
    if (query[QStringLiteral("state")] != QLatin1String("open"))
        return jsonReply(422, Json{{"message", "Validation Failed"}});
    return jsonReply(200, Json(assigned));
}

ScriptedResponse FakeTrackerApis::jira(const RecordedRequest& request) {
    // Basic authentication carries the Base64 form of "email:token". The whole header is compared,
    // so a wrong address fails just like a wrong token.
    const QByteArray basic = (kJiraEmail + QLatin1Char(':') + kJiraToken).toUtf8().toBase64();
    if (header(request, "Authorization") != QString::fromLatin1("Basic " + basic))
        return jsonReply(401, Json{{"errorMessages", Json::array({"Client must be authenticated"})}});
    if (request.path == "/rest/api/3/myself") {
        Json user{{"accountId", kJiraAccountId.toStdString()}};
        putName(user, "displayName", names[QStringLiteral("jira")]);
        return jsonReply(200, user);
    }
    if (std::optional<ScriptedResponse> written = jiraWrite(request))
        return *written;
    if (request.path == "/rest/api/3/search") {
        std::map<QString, QString> query = formFields(request.query);
        const QString jql = query[QStringLiteral("jql")];
        // The query text is compared as a whole and not evaluated, so a change of spacing or of
        // clause order in the client ends in a 400.
        if (jql != QLatin1String("assignee=currentUser() AND resolution=Unresolved") &&
            jql != QLatin1String("assignee=currentUser()"))
            return jsonReply(400, Json{{"errorMessages", Json::array({"bad jql"})}});
        const int startAt = query[QStringLiteral("startAt")].toInt();
        const std::vector<Json> assigned =
            assignedToUser(jiraIssues, {"fields", "assignee"}, [](const Json& assignee) {
                return assignee.is_object() &&
                       assignee.value("accountId", Json()) == kJiraAccountId.toStdString();
            });
        // "total" counts all assigned issues, not those of this page, so a client can tell when to
        // stop. With 5 issues and a page size of 2, startAt=4 returns one issue and still reports
        // 5. A missing startAt reads as 0.
        return jsonReply(200, Json{{"startAt", startAt},
                              {"maxResults", jiraPageSize},
                              {"total", assigned.size()},
                              {"issues", slice(assigned, startAt, jiraPageSize)}});
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::linear(const RecordedRequest& request) {
    // The key is expected bare, without "Bearer " in front.
    if (header(request, "Authorization") != kLinearKey)
        return jsonReply(
            401, Json{{"errors", Json::array({Json{{"message", "Authentication required, not authenticated"},
                                                   {"extensions",
                                                    {{"code", "AUTHENTICATION_ERROR"},
                                                     {"type", "authentication error"}}}}})}});
    const Json body = bodyObject(request.body);
    const QString query = QString::fromStdString(body.value("query", std::string()));
    if (std::optional<ScriptedResponse> written = linearWrite(body))
        return *written;
    if (query.contains(QStringLiteral("viewer { id name }")) ||
        query.contains(QStringLiteral("viewer { id }"))) {
        Json viewer{{"id", kLinearViewerId.toStdString()}};
        putName(viewer, "name", names[QStringLiteral("linear")]);
        return jsonReply(200, Json{{"data", {{"viewer", viewer}}}});
    }
    // The import asks for open issues only; the two-way sync for all of them.
    if (!query.contains(QStringLiteral("assignedIssues(first: 50")))
        return jsonReply(400, Json{{"errors", Json::array({Json{{"message", "unexpected query"}}})}});
    static const QRegularExpression after(QStringLiteral("after: (null|\"([0-9]+)\")"));
    // The cursor is read from the query text itself. For `after: null` the second group is empty
    // and toInt() gives 0, the first page; `after: "50"` gives 50.
    const QRegularExpressionMatch match = after.match(query);
    const int from = match.captured(2).toInt();
    const std::vector<Json> assigned = assignedToUser(linearIssues, {"assignee"}, [](const Json& assignee) {
        return assignee.is_object() && assignee.value("id", Json()) == kLinearViewerId.toStdString();
    });
    // A cursor is the index of the next issue. For 120 issues the pages start at 0, 50 and 100 and
    // end with the cursors "50", "100" and null; on the last one 100 + 50 is no longer below 120.
    const bool more = from + 50 < static_cast<int>(assigned.size());
    Json pageInfo{{"hasNextPage", more}, {"endCursor", more ? Json(std::to_string(from + 50)) : Json()}};
    return jsonReply(
        200,
        Json{{"data",
              {{"viewer",
                {{"assignedIssues", {{"nodes", slice(assigned, from, 50)}, {"pageInfo", pageInfo}}}}}}}});
}

ScriptedResponse FakeTrackerApis::monday(const RecordedRequest& request) {
    if (header(request, "Authorization") != kMondayToken)
        return jsonReply(401, Json{{"error_message", "Not Authenticated"}, {"status_code", 401}});
    const Json body = bodyObject(request.body);
    const QString query = QString::fromStdString(body.value("query", std::string()));
    // Called for queries as well as mutations, because the paged reads of a single board are
    // answered there.
    if (std::optional<ScriptedResponse> written = mondayWrite(body))
        return *written;
    if (query.contains(QStringLiteral("me { id name }"))) {
        Json me{{"id", kMondayUserId.toStdString()}};
        putName(me, "name", names[QStringLiteral("monday")]);
        return jsonReply(200, Json{{"data", {{"me", me}}}});
    }
    if (query.contains(QStringLiteral("boards (limit: 50)")) &&
        query.contains(QStringLiteral("items_page (limit: 100)")))
        return jsonReply(200, Json{{"data", {{"boards", mondayBoards}}}});
    // A query nobody recognises still answers 200, so a client sees the failure only by looking
    // for "errors" in the body.
    return jsonReply(200, Json{{"errors", Json::array({Json{{"message", "unexpected query"}}})}});
}

ScriptedResponse FakeTrackerApis::notion(const RecordedRequest& request) {
    if (!bearer(request, kNotionToken))
        return jsonReply(401, Json{{"object", "error"}, {"status", 401}, {"code", "unauthorized"}});
    // Comes after the token check, so the version is reported as missing only to a caller with a
    // valid token. Any other version gets the same reply as none.
    if (header(request, "Notion-Version") != QLatin1String("2022-06-28"))
        return jsonReply(400, Json{{"object", "error"}, {"status", 400}, {"code", "missing_version"}});
    if (request.method == "GET" && request.path == "/v1/users/me") {
        Json user{{"object", "user"}, {"id", "92a680bb"}, {"type", "bot"}};
        putName(user, "name", names[QStringLiteral("notion")]);
        return jsonReply(200, user);
    }
    // Must run before the search and query code, which takes POST only and would answer a schema
    // read or a page update with 404.
    if (std::optional<ScriptedResponse> written = notionWrite(request))
        return *written;
    const Json body = parsed(request.body);
    // Without a start_cursor the reading starts at 0. A cursor has to be the decimal text that an
    // earlier "next_cursor" held, because std::stoi throws on anything that doesn't begin with a
    // number.
    const int from = body.is_object() ? std::stoi(body.value("start_cursor", std::string("0"))) : 0;
    const std::vector<Json>* all = nullptr;
    if (request.method == "POST" && request.path == "/v1/search") {
        // An ordered_json object compares its members in order, so the filter must send "value"
        // before "property" to be accepted.
        if (body.value("filter", Json()) != Json{{"value", "database"}, {"property", "object"}})
            return jsonReply(400, Json{{"object", "error"}, {"code", "validation_error"}});
        all = &notionDatabases;
    } else if (request.method == "POST" && request.path.startsWith("/v1/databases/") &&
               request.path.endsWith("/query")) {
        // 14 is the length of "/v1/databases/" and 6 that of "/query". For
        // "/v1/databases/db1/query", 23 characters long, this takes 3 characters from position 14:
        // "db1".
        const QString id = QUrl::fromPercentEncoding(request.path.mid(14, request.path.size() - 14 - 6));
        const auto pages = notionPages.find(id);
        if (pages == notionPages.end())
            return jsonReply(404, Json{{"object", "error"}, {"code", "object_not_found"}});
        all = &pages->second;
    } else {
        return kNotFound;
    }
    // With three entries and a page size of 2, the first reply says 0 + 2 < 3 and hands out the
    // cursor "2"; the second starts at 2, finds 4 < 3 false and ends with a null cursor.
    const bool more = from + notionPageSize < static_cast<int>(all->size());
    return jsonReply(200, Json{{"object", "list"},
                          {"results", slice(*all, from, notionPageSize)},
                          {"has_more", more},
                          {"next_cursor", more ? Json(std::to_string(from + notionPageSize)) : Json()}});
}

ScriptedResponse FakeTrackerApis::slack(const RecordedRequest& request) {
    // Refused credentials answer 200 too, so a client has to read "ok" rather than the HTTP
    // status.
    if (!bearer(request, kSlackToken))
        return jsonReply(200, Json{{"ok", false}, {"error", "invalid_auth"}});
    if (request.method == "POST" && request.path == "/api/auth.test") {
        Json answer{{"ok", true}, {"user_id", "U0123"}};
        putName(answer, "user", names[QStringLiteral("slack")]);
        return jsonReply(200, answer);
    }
    if (request.method == "GET" && request.path == "/api/conversations.list")
        return jsonReply(200, Json{{"ok", true}, {"channels", slackChannels}});
    if (request.method == "POST" && request.path == "/api/stars.list") {
        const int from = formFields(request.body)[QStringLiteral("cursor")].toInt();
        // The end of the list is marked by an empty cursor string, not by null or a missing
        // member. An empty or absent cursor in the request reads as 0 and starts from the
        // beginning.
        const bool more = from + slackPageSize < static_cast<int>(slackStars.size());
        return jsonReply(200, Json{{"ok", true},
                              {"items", slice(slackStars, from, slackPageSize)},
                              {"response_metadata",
                               {{"next_cursor", more ? std::to_string(from + slackPageSize) : ""}}}});
    }
    return kNotFound;
}

// Plays the part of a user who agrees to the sign-in. The code challenge from the authorize
// address is kept under the new code, and teamsToken() later compares it with the hash of the
// verifier that the client sends. The code is also recorded in `m_minted` for secrets().
QString FakeTrackerApis::teamsConsent(const QUrl& authorizeUrl) {
    const QUrlQuery asked(authorizeUrl);
    const QString code = QStringLiteral("M.C507_fake-teams-code-%1").arg(++m_serial);
    m_teamsCodes[code] = asked.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    m_minted << code;
    return code;
}

// Each call creates a new access token and leaves the earlier ones valid until
// expireTeamsAccessTokens(). With `teamsOmitRefreshToken` set no refresh token is created at all,
// so there is nothing the client could redeem later.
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
    // The flag is turned off for this one call because the return statement reads "refresh_token"
    // from a const object, where a missing key is undefined behaviour. The old value is put back
    // so that later token replies follow the test's setting again.
    const bool omit = teamsOmitRefreshToken;
    teamsOmitRefreshToken = false;
    const Json answer = teamsMint(true);
    teamsOmitRefreshToken = omit;
    return {QString::fromStdString(answer["access_token"]), QString::fromStdString(answer["refresh_token"])};
}

// Refresh tokens are kept. After this call Graph requests get 401, while a refresh grant still
// works and yields a new access token.
void FakeTrackerApis::expireTeamsAccessTokens() {
    m_teamsAccess.clear();
}

ScriptedResponse FakeTrackerApis::teamsToken(const RecordedRequest& request) {
    if (request.method != "POST" || request.path != "/common/oauth2/v2.0/token")
        return kNotFound;
    std::map<QString, QString> form = formFields(request.body);
    if (form[QStringLiteral("client_id")] != kTeamsClientId)
        return jsonReply(400, Json{{"error", "unauthorized_client"}});
    const QString grant = form[QStringLiteral("grant_type")];
    if (grant == QLatin1String("authorization_code")) {
        // The code must be known, the redirect address must match and the hashed verifier must
        // equal the stored challenge. All three failures give the same invalid_grant, so the reply
        // doesn't show which one it was.
        const auto code = m_teamsCodes.find(form[QStringLiteral("code")]);
        if (code == m_teamsCodes.end() ||
            form[QStringLiteral("redirect_uri")] !=
                m_server.baseUrl() + QStringLiteral("/common/oauth2/nativeclient") ||
            Pkce::challengeS256(form[QStringLiteral("code_verifier")]) != code->second)
            return jsonReply(400, Json{{"error", "invalid_grant"}});
        // Erased only once every check has passed: a code works for one successful exchange, while
        // a failed attempt leaves it usable.
        m_teamsCodes.erase(code);
        return jsonReply(200, teamsMint(true));
    }
    if (grant == QLatin1String("refresh_token")) {
        // The refresh token stays in the set after use, so an old one can be redeemed again next
        // to the new one in the reply. The scope is compared as exact text, including its order.
        if (teamsRefuseRefresh || !m_teamsRefresh.count(form[QStringLiteral("refresh_token")]) ||
            form[QStringLiteral("scope")] != QLatin1String("offline_access Chat.Read"))
            return jsonReply(400, Json{{"error", "invalid_grant"}});
        return jsonReply(200, teamsMint(true));
    }
    return jsonReply(400, Json{{"error", "unsupported_grant_type"}});
}

ScriptedResponse FakeTrackerApis::teamsGraph(const RecordedRequest& request) {
    const QString authorization = header(request, "Authorization");
    // mid(7) drops "Bearer ", which is seven characters long. Any access token issued since the
    // last expiry is accepted, not just the newest.
    if (!authorization.startsWith(QStringLiteral("Bearer ")) || !m_teamsAccess.count(authorization.mid(7)))
        return jsonReply(401, Json{{"error", {{"code", "InvalidAuthenticationToken"}}}});
    if (request.path == "/v1.0/me") {
        Json me{{"id", "87d349ed"}};
        putName(me, "displayName", names[QStringLiteral("teams")]);
        return jsonReply(200, me);
    }
    if (request.path == "/v1.0/me/chats") {
        std::map<QString, QString> query = formFields(request.query);
        if (query[QStringLiteral("$expand")] != QLatin1String("lastMessagePreview"))
            return jsonReply(400, Json{{"error", {{"code", "BadRequest"}}}});
        const int from = query[QStringLiteral("$skiptoken")].toInt();
        Json page{{"value", slice(teamsChats, from, teamsPageSize)}};
        // The next page is given as a complete address that the client follows as it stands; the
        // last page has no such member. arg() fills the lowest-numbered marker, which is %1, and
        // so leaves each %24, the encoded dollar sign, untouched. From 0 with a page size of 2,
        // the link ends in 2.
        if (from + teamsPageSize < static_cast<int>(teamsChats.size()))
            page["@odata.nextLink"] =
                (m_server.baseUrl() +
                 QStringLiteral("/v1.0/me/chats?%24expand=lastMessagePreview&%24top=50&%24skiptoken=%1")
                     .arg(from + teamsPageSize))
                    .toStdString();
        return jsonReply(200, page);
    }
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::todoist(const RecordedRequest& request) {
    // This refusal is plain text, so a client can't count on parsing JSON from an error reply.
    if (!bearer(request, kTodoistToken))
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "Forbidden", false};
    if (std::optional<ScriptedResponse> written = todoistWrite(request))
        return *written;
    if (request.method == "POST" && request.path == "/sync/v9/sync") {
        std::map<QString, QString> form = formFields(request.body);
        // One address serves two uses. A request for items goes to the incremental sync with any
        // token, while a request for the user must send "*" as its token.
        if (form[QStringLiteral("resource_types")] == QLatin1String("[\"items\"]"))
            return todoistSync(request);
        if (form[QStringLiteral("sync_token")] != QLatin1String("*") ||
            form[QStringLiteral("resource_types")] != QLatin1String("[\"user\"]"))
            return jsonReply(400, Json{{"error", "bad request"}});
        Json user{{"id", kTodoistUserId.toStdString()}, {"email", "ada@example.com"}};
        putName(user, "full_name", names[QStringLiteral("todoist")]);
        return jsonReply(200, Json{{"sync_token", "TnYUZEpuzf2FMA9qzyY3j4xky6dXiYejmSO85S5paZ_a9y1FI85mBbIWZGpW"},
                              {"full_sync", true},
                              {"user", user}});
    }
    if (request.method == "GET" && request.path == "/rest/v2/projects")
        return jsonReply(200, Json(todoistProjects));
    if (request.method == "GET" && request.path == "/rest/v2/tasks")
        return jsonReply(200, Json(todoistTasks));
    return kNotFound;
}

ScriptedResponse FakeTrackerApis::trello(const RecordedRequest& request) {
    // Key and token travel in the query string and not in a header, so they are checked here for
    // every method before any card is touched.
    std::map<QString, QString> query = formFields(request.query);
    if (query[QStringLiteral("key")] != kTrelloKey)
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "invalid key", false};
    if (query[QStringLiteral("token")] != kTrelloToken)
        return ScriptedResponse{401, {{"Content-Type", "text/plain"}}, "invalid token", false};
    if (std::optional<ScriptedResponse> written = trelloWrite(request))
        return *written;
    if (request.path == "/1/members/me") {
        Json member{{"id", "5abbe4b7ddc1b351ef961414"}};
        putName(member, "username", names[QStringLiteral("trello")]);
        return jsonReply(200, member);
    }
    // Answers from `trelloCards`; the cards that trelloWrite() creates and changes live in
    // `trelloBoardCards` and don't appear in this list.
    if (request.path == "/1/members/me/cards")
        return jsonReply(200, Json(trelloCards));
    return kNotFound;
}

// The counter is raised before it is used: if it stands at 6, the prefix "c" gives "c7". Ids of
// different services share the counter, so a test shouldn't expect consecutive numbers within one
// service.
QString FakeTrackerApis::nextId(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(++m_serial);
}

std::optional<ScriptedResponse> FakeTrackerApis::asanaWrite(const RecordedRequest& request) {
    const Json data = bodyObject(request.body).value("data", Json::object());
    if (request.method == "POST" && request.path == "/api/1.0/tasks") {
        Json task = data;
        // Set after the copy of the request's data, so a gid or completed state sent by the client
        // is overwritten. The task is then filed under its workspace, whose list is created if it
        // doesn't exist yet.
        task["gid"] = nextId("12000").toStdString();
        task["completed"] = false;
        asanaTasks[QString::fromStdString(data.value("workspace", std::string()))].push_back(task);
        return jsonReply(201, Json{{"data", task}});
    }
    const std::optional<QString> gid = idAfter(request.path, "/api/1.0/tasks/");
    if (!gid)
        return std::nullopt;
    // The path holds only the task's gid, so every workspace has to be searched. The first match
    // settles the request.
    for (auto& [workspace, tasks] : asanaTasks) {
        const auto task = findById(tasks, *gid, "gid");
        if (task == tasks.end())
            continue;
        if (request.method == "DELETE") {
            // erase() invalidates `task`, and returning at once keeps it from being used again.
            tasks.erase(task);
            return jsonReply(200, Json{{"data", Json::object()}});
        }
        if (request.method != "PUT")
            return kNotFound;
        merge(*task, data);
        return jsonReply(200, Json{{"data", *task}});
    }
    return kNotFound;
}

std::optional<ScriptedResponse> FakeTrackerApis::githubWrite(const RecordedRequest& request) {
    // The issue number is optional, so one pattern serves both creating and changing:
    // "/repos/ada/app/issues" leaves the third group empty, and "/repos/ada/app/issues/7" puts "7"
    // there.
    static const QRegularExpression issues(QStringLiteral("^/repos/([^/]+)/([^/]+)/issues(?:/([0-9]+))?$"));
    if (request.method == "GET" && request.path == "/user/repos") {
        std::map<QString, QString> query = formFields(request.query);
        // Always serves the first page, as no page parameter is read; without per_page it holds at
        // most 30 repositories.
        const int size =
            query[QStringLiteral("per_page")].isEmpty() ? 30 : query[QStringLiteral("per_page")].toInt();
        return jsonReply(200, slice(githubRepos, 0, size));
    }
    const QRegularExpressionMatch match = issues.match(QString::fromUtf8(request.path));
    // An unknown path below "/repos/" ends here with a 404. Other paths, such as "/issues", go
    // back to github() to be answered as a list.
    if (!match.hasMatch())
        return request.path.startsWith("/repos/") ? std::optional(kNotFound) : std::nullopt;
    // Owner and name are decoded only after the match, so an encoded slash in one of them can't
    // shift the groups.
    const QString repo = QUrl::fromPercentEncoding(match.captured(1).toUtf8()) + QLatin1Char('/') +
                         QUrl::fromPercentEncoding(match.captured(2).toUtf8());
    const Json body = bodyObject(request.body);
    if (request.method == "POST" && match.captured(3).isEmpty()) {
        Json issue = body;
        // GitHub answers the logins it was given as user objects.
        issue["assignees"] = Json::array();
        for (const Json& login : body.value("assignees", Json::array()))
            issue["assignees"].push_back(Json{{"login", login}});
        issue["number"] = ++m_serial;
        issue["state"] = "open";
        issue["repository"] = Json{{"full_name", repo.toStdString()}};
        githubIssues.push_back(issue);
        return jsonReply(201, issue);
    }
    if (request.method != "PATCH")
        return kNotFound;
    // Number and repository must both match, since seeded issues of two repositories may carry the
    // same number. The number is compared as an integer, so an issue that stores it as text isn't
    // found.
    for (Json& issue : githubIssues)
        if (issue.value("number", Json()) == Json(match.captured(3).toLongLong()) &&
            ApiJson::textAt(issue, {"repository", "full_name"}) == repo) {
            merge(issue, body);
            return jsonReply(200, issue);
        }
    return kNotFound;
}

std::optional<ScriptedResponse> FakeTrackerApis::jiraWrite(const RecordedRequest& request) {
    const Json fields = bodyObject(request.body).value("fields", Json::object());
    if (request.method == "POST" && request.path == "/rest/api/3/issue") {
        const QString id = nextId("100");
        Json issue{{"id", id.toStdString()}, {"key", "PRJ-" + id.toStdString()}, {"fields", fields}};
        // Written after the client's fields were copied, so a new issue starts with this status
        // whatever the request said.
        issue["fields"]["status"] = Json{{"statusCategory", {{"key", "new"}}}};
        // An explicit null is needed for an unassigned issue: assignedToUser() counts a missing
        // assignee as the current user, and the issue would then turn up in that user's search.
        if (!issue["fields"].contains("assignee"))
            issue["fields"]["assignee"] = nullptr;
        jiraIssues.push_back(issue);
        return jsonReply(201, Json{{"id", issue["id"]}, {"key", issue["key"]}});
    }
    const std::optional<QString> id = idAfter(request.path, "/rest/api/3/issue/");
    if (!id)
        return std::nullopt;
    // Looks at "id" only. An issue created above can be reached by "1007", for example, but not by
    // its key "PRJ-1007".
    const auto issue = findById(jiraIssues, *id);
    if (issue == jiraIssues.end())
        return kNotFound;
    if (request.method == "DELETE")
        jiraIssues.erase(issue);
    else if (request.method == "PUT")
        merge((*issue)["fields"], fields);
    else
        return kNotFound;
    // Shared by delete and update, neither of which sends a body back.
    return ScriptedResponse{204, {}, {}, false};
}

std::optional<ScriptedResponse> FakeTrackerApis::linearWrite(const Json& body) {
    const std::string query = body.value("query", std::string());
    // rfind() with position 0 is a test for the beginning of the text. A mutation must start with
    // that very word; even a leading space would make it pass as a query.
    if (query.rfind("mutation", 0) != 0)
        return std::nullopt;
    const Json variables = body.value("variables", Json::object());
    const Json input = variables.value("input", Json::object());
    if (query.find("issueCreate(") != std::string::npos) {
        Json issue = input;
        // The request names the assignee by "assigneeId", while reads look for an "assignee"
        // object with an "id". The member is converted here, and without one a null is stored,
        // which keeps the issue out of the viewer's list.
        issue.erase("assigneeId");
        issue["assignee"] = input.contains("assigneeId") ? Json{{"id", input["assigneeId"]}} : Json();
        issue["id"] = nextId("lin-").toStdString();
        issue["state"] = Json{{"type", "unstarted"}};
        linearIssues.push_back(issue);
        return jsonReply(200,
                    Json{{"data", {{"issueCreate", {{"success", true}, {"issue", {{"id", issue["id"]}}}}}}}});
    }
    const QString id = QString::fromStdString(variables.value("id", std::string()));
    const auto issue = findById(linearIssues, id);
    // An unknown id doesn't change the status: update and delete answer 200 with "success" false.
    // The flag is taken before erase() invalidates the iterator.
    const bool found = issue != linearIssues.end();
    if (query.find("issueUpdate(") != std::string::npos) {
        if (found)
            merge(*issue, input);
        return jsonReply(200, Json{{"data", {{"issueUpdate", {{"success", found}}}}}});
    }
    if (query.find("issueDelete(") != std::string::npos) {
        if (found)
            linearIssues.erase(issue);
        return jsonReply(200, Json{{"data", {{"issueDelete", {{"success", found}}}}}});
    }
    return jsonReply(200, Json{{"errors", Json::array({Json{{"message", "unexpected mutation"}}})}});
}

std::optional<ScriptedResponse> FakeTrackerApis::mondayWrite(const Json& body) {
    const std::string query = body.value("query", std::string());
    const Json variables = body.value("variables", Json::object());
    const QString boardId = QString::fromStdString(variables.value("boardId", std::string()));
    const auto board = findById(mondayBoards, boardId);
    // Items a page at a time, as many as the query's limit, each page with the cursor of the next
    // ("<board>:<offset>") or null after the last.
    static const QRegularExpression limitPattern(QStringLiteral("items_page\\(limit: (\\d+)"));
    const QRegularExpressionMatch limit = limitPattern.match(QString::fromStdString(query));
    // Works on copies, so the stored board keeps all its items. If the query names no limit, or
    // the board has no item array, the page goes out as it is stored.
    const auto itemsPage = [&](const Json& listedBoard, long long from) {
        Json page = listedBoard.value("items_page", Json::object());
        const Json items = page.value("items", Json::array());
        if (!limit.hasMatch() || !items.is_array())
            return page;
        const long long size = limit.captured(1).toLongLong(), count = static_cast<long long>(items.size());
        // Both bounds are held to the item count, so an offset past the end gives an empty page
        // instead of an iterator outside the array. For a board "b1" with 5 items and a limit of
        // 2, offset 2 yields the third and fourth item and the cursor "b1:4"; offset 4 yields the
        // last item and null.
        page["items"] =
            Json(items.begin() + std::min(from, count), items.begin() + std::min(from + size, count));
        page["cursor"] =
            from + size < count
                ? Json(listedBoard.value("id", std::string()) + ":" + std::to_string(from + size))
                : Json();
        return page;
    };
    if (query.find("boards(ids: [$boardId])") != std::string::npos) {
        Json boards = Json::array();
        if (board != mondayBoards.end()) {
            // Only the copy gets the shortened page. An unknown board id leaves the list empty,
            // which is not reported as an error.
            Json listed = *board;
            listed["items_page"] = itemsPage(*board, 0);
            boards.push_back(listed);
        }
        return jsonReply(200, Json{{"data", {{"boards", boards}}}});
    }
    if (query.find("next_items_page(") != std::string::npos) {
        // The cursor must split into exactly two parts, so a board id that itself contains a colon
        // can't be paged.
        const QStringList cursor =
            QString::fromStdString(variables.value("cursor", std::string())).split(QLatin1Char(':'));
        const auto listed = cursor.size() == 2 ? findById(mondayBoards, cursor.at(0)) : mondayBoards.end();
        if (listed == mondayBoards.end())
            return jsonReply(200, Json{{"errors", Json::array({Json{{"message", "invalid cursor"}}})}});
        return jsonReply(
            200, Json{{"data", {{"next_items_page", itemsPage(*listed, cursor.at(1).toLongLong())}}}});
    }
    // The paged reads have to be tested before this line, since they aren't mutations and would
    // otherwise be handed back to monday().
    if (query.rfind("mutation", 0) != 0)
        return std::nullopt;
    // operator[] on a non-const object creates what is missing. A board seeded without items thus
    // gets a null there, which loops as empty and turns into an array at the first push_back().
    const auto itemsOf = [](Json& b) -> Json& { return b["items_page"]["items"]; };
    // An unknown board skips this branch and normally ends in the "item not found" reply at the
    // bottom.
    if (query.find("create_item(") != std::string::npos && board != mondayBoards.end()) {
        const QString id = nextId("9000");
        itemsOf(*board).push_back(Json{{"id", id.toStdString()}, {"name", variables.value("itemName", "")}});
        return jsonReply(200, Json{{"data", {{"create_item", {{"id", id.toStdString()}}}}}});
    }
    const std::string itemId = variables.value("itemId", std::string());
    // An item is looked for on every board. Renaming also requires the board named in the request
    // to be the one that holds the item, while deleting goes by the item id alone.
    for (Json& b : mondayBoards)
        for (auto item = itemsOf(b).begin(); item != itemsOf(b).end(); ++item) {
            if (item->value("id", std::string()) != itemId)
                continue;
            if (query.find("change_simple_column_value(") != std::string::npos &&
                b["id"] == boardId.toStdString()) {
                (*item)["name"] = variables.value("value", "");
                return jsonReply(200, Json{{"data", {{"change_simple_column_value", {{"id", itemId}}}}}});
            }
            if (query.find("delete_item(") != std::string::npos) {
                // Returning right after the erase matters, because the loop's iterator is no
                // longer valid.
                itemsOf(b).erase(item);
                return jsonReply(200, Json{{"data", {{"delete_item", {{"id", itemId}}}}}});
            }
        }
    return jsonReply(200, Json{{"errors", Json::array({Json{{"message", "item not found"}}})}});
}

namespace {
// Page properties as a write sends them, in the form a read answers them.
Json readForm(const Json& properties) {
    // Only titles and dates are carried over; other kinds of property are dropped. A title piece
    // {"text": {"content": "A"}} becomes {"plain_text": "A"}, and each piece must have that nested
    // text, as a const object can't supply a missing key.
    Json read = Json::object();
    for (const auto& [name, value] : properties.items()) {
        if (value.contains("title")) {
            Json pieces = Json::array();
            for (const Json& piece : value["title"])
                pieces.push_back(Json{{"plain_text", piece["text"]["content"]}});
            read[name] = Json{{"type", "title"}, {"title", pieces}};
        } else if (value.contains("date")) {
            read[name] = Json{{"type", "date"}, {"date", value["date"]}};
        }
    }
    return read;
}
} // namespace

std::optional<ScriptedResponse> FakeTrackerApis::notionWrite(const RecordedRequest& request) {
    const Json body = bodyObject(request.body);
    // The only GET answered here is the schema of one database. A schema and the pages are kept in
    // separate maps, so a database may have one without the other.
    if (request.method == "GET") {
        const std::optional<QString> id = idAfter(request.path, "/v1/databases/");
        if (!id)
            return std::nullopt;
        const auto schema = notionSchemas.find(*id);
        if (schema == notionSchemas.end())
            return jsonReply(404, Json{{"object", "error"}, {"code", "object_not_found"}});
        return jsonReply(200,
                    Json{{"object", "database"}, {"id", id->toStdString()}, {"properties", schema->second}});
    }
    if (request.method == "POST" && request.path == "/v1/pages") {
        // `body` is const, so the request has to contain "parent" and "properties"; reading a
        // missing key from a const object is undefined behaviour.
        const QString database = QString::fromStdString(body["parent"].value("database_id", std::string()));
        Json page{{"object", "page"},
                  {"id", nextId("pg-").toStdString()},
                  {"properties", readForm(body["properties"])}};
        // Creates the database's list if it wasn't seeded, after which a query on that database
        // finds it instead of answering 404.
        notionPages[database].push_back(page);
        return jsonReply(200, page);
    }
    const std::optional<QString> id = idAfter(request.path, "/v1/pages/");
    if (!id || request.method != "PATCH")
        return std::nullopt;
    // The path gives only the page id, so all databases are searched.
    for (auto& [database, pages] : notionPages) {
        const auto page = findById(pages, *id);
        if (page == pages.end())
            continue;
        if (body.value("archived", false) == true) {
            // The database keeps its entry even when its last page goes, so a query then gives an
            // empty list rather than a 404.
            pages.erase(page); // archived pages leave the database's query
            return jsonReply(200, Json{{"object", "page"}, {"id", id->toStdString()}, {"archived", true}});
        }
        // Converted before merging, so that stored pages stay in the form reads return. Properties
        // the request doesn't mention keep their values, while one it does mention is replaced
        // whole.
        merge((*page)["properties"], readForm(body.value("properties", Json::object())));
        return jsonReply(200, *page);
    }
    return jsonReply(404, Json{{"object", "error"}, {"code", "object_not_found"}});
}

void FakeTrackerApis::touchTodoist(Json& item) {
    item["v"] = ++m_todoistVersion;
}

std::optional<ScriptedResponse> FakeTrackerApis::todoistWrite(const RecordedRequest& request) {
    const Json body = bodyObject(request.body);
    // Takes the date from the first ten characters of the timestamp, so YYYY-MM-DDThh:mm:ssZ gives
    // YYYY-MM-DD. Without a due time both members become empty strings.
    const auto dueOf = [](const Json& b) {
        return Json{{"date", b.value("due_datetime", "").substr(0, 10)},
                    {"datetime", b.value("due_datetime", "")}};
    };
    if (request.method == "POST" && request.path == "/rest/v2/tasks") {
        Json item{
            {"id", nextId("80").toStdString()},
            {"content", body.value("content", "")},
            {"checked", false},
            {"is_deleted", false},
            {"due", dueOf(body)},
            {"duration", {{"amount", body.value("duration", 0)}, {"unit", body.value("duration_unit", "")}}}};
        touchTodoist(item);
        todoistItems.push_back(item);
        return jsonReply(200, item);
    }
    const std::optional<QString> id = idAfter(request.path, "/rest/v2/tasks/");
    if (!id)
        return std::nullopt;
    // Deleted items stay in the list, so the flag has to be checked as well: a second delete, or
    // an update after it, gets a 404.
    const auto item = findById(todoistItems, *id);
    if (item == todoistItems.end() || item->value("is_deleted", false))
        return kNotFound;
    if (request.method == "DELETE") {
        (*item)["is_deleted"] = true;
        touchTodoist(*item);
        return ScriptedResponse{204, {}, {}, false};
    }
    if (request.method != "POST")
        return kNotFound;
    // Runs before the due_datetime branch, so a request that sends both ends up with the new time.
    // Members the request leaves out stay unchanged.
    if (body.value("due_string", "") == "no date")
        (*item)["due"] = nullptr;
    if (body.contains("content"))
        (*item)["content"] = body["content"];
    if (body.contains("due_datetime"))
        (*item)["due"] = dueOf(body);
    if (body.contains("duration"))
        (*item)["duration"] = Json{{"amount", body["duration"]}, {"unit", body.value("duration_unit", "")}};
    touchTodoist(*item);
    return jsonReply(200, *item);
}

// Items changed after the version a token stands for; "*" stands for none.
ScriptedResponse FakeTrackerApis::todoistSync(const RecordedRequest& request) {
    const QString token = formFields(request.body)[QStringLiteral("sync_token")];
    // A token is "tok" followed by a version number, so "tok7" gives 7. The next check accepts
    // only tokens that this instance has handed out.
    const int since = token == QLatin1String("*") ? 0 : token.mid(3).toInt();
    if (token != QLatin1String("*") && !m_todoistTokens.contains(token))
        return jsonReply(400, Json{{"error", "invalid sync token"}});
    Json items = Json::array();
    // Strictly greater, so what the last sync already delivered isn't sent again. With "tok7", an
    // item at version 8 is listed and one at 7 is not. An item without "v" counts as 0 and doesn't
    // appear even for "*", so a seeded item needs a version of at least 1.
    for (const Json& item : todoistItems)
        if (item.value("v", 0) > since)
            items.push_back(item);
    // Names the state this reply brings the client up to. Without a change in between, the next
    // sync gets the same token and an empty list.
    const QString next = QStringLiteral("tok") + QString::number(m_todoistVersion);
    m_todoistTokens << next;
    return jsonReply(200, Json{{"sync_token", next.toStdString()}, {"full_sync", since == 0}, {"items", items}});
}

std::optional<ScriptedResponse> FakeTrackerApis::trelloWrite(const RecordedRequest& request) {
    const std::vector<std::pair<QString, QString>> query = request.queryItems();
    // Returns the first value of that name and keeps an absent parameter apart from an empty one,
    // a difference that setTime() depends on.
    const auto param = [&](const char* key) -> std::optional<QString> {
        for (const auto& [name, value] : query)
            if (name == QLatin1String(key))
                return value;
        return std::nullopt;
    };
    // Three cases: an absent parameter leaves the card alone, an empty one stores null and so
    // clears the time, and any other text is stored as it came.
    const auto setTime = [](Json& card, const char* key, const std::optional<QString>& value) {
        if (value)
            card[key] = value->isEmpty() ? Json() : Json(value->toStdString());
    };
    if (request.method == "GET" && request.path == "/1/members/me/boards")
        return jsonReply(200, Json(trelloBoards));
    static const QRegularExpression boardCards(QStringLiteral("^/1/boards/([^/]+)/cards/all$"));
    if (const QRegularExpressionMatch match = boardCards.match(QString::fromUtf8(request.path));
        match.hasMatch()) {
        Json cards = Json::array();
        // Cards are chosen by board only, so closed ones are included.
        for (const Json& card : trelloBoardCards)
            if (card.value("idBoard", std::string()) == match.captured(1).toStdString())
                cards.push_back(card);
        return jsonReply(200, cards);
    }
    if (request.method == "POST" && request.path == "/1/cards") {
        const QString list = param("idList").value_or(QString());
        // The request names just the list, and the board is found by searching the lists of all
        // boards. If none holds it, the id stays empty and the card is refused.
        std::string boardId;
        for (const Json& board : trelloBoards)
            for (const Json& l : board.value("lists", Json::array()))
                if (l.value("id", std::string()) == list.toStdString())
                    boardId = board.value("id", std::string());
        if (boardId.empty())
            return jsonReply(400, Json{{"message", "invalid value for idList"}});
        Json card{{"id", nextId("c").toStdString()},
                  {"idBoard", boardId},
                  {"idList", list.toStdString()},
                  {"name", param("name").value_or(QString()).toStdString()},
                  {"closed", false}};
        setTime(card, "start", param("start"));
        setTime(card, "due", param("due"));
        trelloBoardCards.push_back(card);
        return jsonReply(200, card);
    }
    const std::optional<QString> id = idAfter(request.path, "/1/cards/");
    if (!id)
        return std::nullopt;
    // Only cards in `trelloBoardCards` can be changed or deleted; an id found solely in
    // `trelloCards` gets a 404.
    const auto card = findById(trelloBoardCards, *id);
    if (card == trelloBoardCards.end())
        return kNotFound;
    if (request.method == "DELETE") {
        trelloBoardCards.erase(card);
        return jsonReply(200, Json{{"limits", Json::object()}});
    }
    if (request.method != "PUT")
        return kNotFound;
    // An absent name keeps the old one, but an empty one is written, unlike the times, where empty
    // means null.
    if (const std::optional<QString> name = param("name"))
        (*card)["name"] = name->toStdString();
    setTime(*card, "start", param("start"));
    setTime(*card, "due", param("due"));
    return jsonReply(200, *card);
}

QStringList FakeTrackerApis::secrets() const {
    QStringList all{kAsanaToken,  kGithubToken, kJiraToken,    kLinearKey, kMondayToken,
                    kNotionToken, kSlackToken,  kTodoistToken, kTrelloKey, kTrelloToken};
    // Jira requests carry only this encoded form, in which the plain token doesn't appear as such,
    // so it needs an entry of its own.
    all << QString::fromLatin1((kJiraEmail + QLatin1Char(':') + kJiraToken).toUtf8().toBase64());
    // `m_minted` also keeps used codes and expired access tokens, so the list covers everything
    // issued up to this call. Tokens minted later require a new call.
    return all + m_minted;
}
