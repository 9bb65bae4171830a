/*
 * Plays Google sign-in, token refresh and read access to calendars and starred mail for accounts
 * kept in memory. Requests reach `answer` through the server's fallback; it serves the token and
 * revocation paths first, then maps the bearer token to an account and picks the reply by path.
 * Codes and tokens are minted here and remembered in maps that later requests are checked against.
 * An account has to be added before a request with one of its tokens arrives. Calendar requests
 * can be taken over by `calendarHook`.
 */
#include "fakes/fake_google_apis.h"

#include "fakes/fake_api_replies.h"
#include "platform/oauth/pkce.h"
#include "utils/uuid.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

using Json = nlohmann::ordered_json;

ScriptedResponse error(int status, const char* code) {
    return jsonReply(status, Json{{"error", code}});
}

const QByteArray kCalendarsPrefix = "/calendar/v3/calendars/";
const QByteArray kMessagesPath = "/gmail/v1/users/me/messages";

} // namespace

FakeGoogleApis::FakeGoogleApis() {
    // No route is scripted here, so a test that scripts one on `server()` overrides the answer for
    // that method and path.
    m_server.setFallback([this](const RecordedRequest& request) { return answer(request); });
    m_secrets << kClientSecret;
}

FakeGoogleApis::Account& FakeGoogleApis::addAccount(const QString& email) {
    // Adding an address twice returns the same account with its calendars and mail kept. The
    // reference stays valid when more accounts are added, since a std::map does not move its
    // elements.
    Account& account = m_accounts[email];
    account.email = email;
    return account;
}

QString FakeGoogleApis::issueCode(const QString& email, const QString& codeChallenge) {
    const QString code = QStringLiteral("4/fake-code-%1-%2").arg(++m_serial).arg(Uuid::v4().left(8));
    // The challenge is kept with the code, so that `token` can compare it with the verifier sent
    // later.
    m_codes[code] = {email, codeChallenge};
    m_secrets << code;
    return code;
}

// The parameters are taken by value so that they live in the coroutine's frame across the
// `co_await`.
QCoro::Task<HttpResponse> FakeGoogleApis::consent(QUrl authorizeUrl, std::optional<QString> email) {
    const QUrlQuery asked(authorizeUrl);
    const QString redirect = asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    QUrlQuery back;
    if (email)
        back.addQueryItem(QStringLiteral("code"),
                          issueCode(*email, asked.queryItemValue(QStringLiteral("code_challenge"))));
    else
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    // The state goes back on agreement and refusal alike, so the listener can match either one to
    // its request.
    back.addQueryItem(QStringLiteral("state"),
                      asked.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    HttpRequest request;
    request.url = QUrl(redirect + QStringLiteral("/?") + back.toString(QUrl::FullyEncoded));
    HttpClient browser;
    co_return co_await browser.send(request);
}

FakeGoogleApis::Tokens FakeGoogleApis::issueTokens(const QString& email) {
    return mint(email, true);
}

// Both tokens of one call share a serial number. Without `withRefresh` the refresh token stays
// empty, as a refresh answer hands out only a new access token.
FakeGoogleApis::Tokens FakeGoogleApis::mint(const QString& email, bool withRefresh) {
    Tokens tokens;
    ++m_serial;
    tokens.accessToken = QStringLiteral("ya29.fake-access-%1-%2").arg(m_serial).arg(Uuid::v4().left(12));
    m_accessTokens[tokens.accessToken] = email;
    m_secrets << tokens.accessToken;
    if (withRefresh) {
        tokens.refreshToken = QStringLiteral("1//fake-refresh-%1-%2").arg(m_serial).arg(Uuid::v4().left(12));
        m_refreshTokens[tokens.refreshToken] = email;
        m_secrets << tokens.refreshToken;
    }
    return tokens;
}

void FakeGoogleApis::expireAccessTokens(const QString& email) {
    // Only tokens that exist now are marked; one minted afterwards works. They stay in
    // `m_accessTokens`, and `accountOf` turns them away by looking in `m_expired`.
    for (const auto& [token, owner] : m_accessTokens)
        if (owner == email)
            m_expired.insert(token);
}

QStringList FakeGoogleApis::secrets() const {
    return m_secrets;
}

std::vector<RecordedRequest> FakeGoogleApis::apiRequests() const {
    std::vector<RecordedRequest> out;
    // The server records a request before it is answered, so calls refused with 401 are included.
    for (const RecordedRequest& r : m_server.requests())
        if (r.method == "GET" && (r.path.startsWith("/calendar/") || r.path.startsWith("/gmail/")))
            out.push_back(r);
    return out;
}

// None stands for a missing header, another scheme, an unknown token or an expired one; `answer`
// turns all of these into 401.
std::optional<QString> FakeGoogleApis::accountOf(const RecordedRequest& request) const {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7));
    const auto it = m_accessTokens.find(token);
    if (it == m_accessTokens.end() || m_expired.count(token))
        return std::nullopt;
    return it->second;
}

ScriptedResponse FakeGoogleApis::token(const RecordedRequest& request) {
    std::map<QString, QString> form = formFields(request.body);
    // Indexing the map yields an empty string for a missing field, so an absent id or secret fails
    // the comparison like a wrong one.
    if (form[QStringLiteral("client_id")] != kClientId ||
        form[QStringLiteral("client_secret")] != kClientSecret)
        return error(401, "invalid_client");
    Json answer;
    const QString grant = form[QStringLiteral("grant_type")];
    if (grant == QLatin1String("authorization_code")) {
        const auto code = m_codes.find(form[QStringLiteral("code")]);
        // The S256 hash of the verifier must equal the challenge stored with the code. A failed
        // attempt leaves the code in place; only a successful exchange uses it up.
        if (code == m_codes.end() || form[QStringLiteral("redirect_uri")].isEmpty() ||
            Pkce::challengeS256(form[QStringLiteral("code_verifier")]) != code->second.challenge)
            return error(400, "invalid_grant");
        // Minted before the erase, because the address is read through the iterator that the erase
        // invalidates.
        const Tokens tokens = mint(code->second.email, true);
        m_codes.erase(code);
        answer = {{"access_token", tokens.accessToken.toStdString()},
                  {"refresh_token", tokens.refreshToken.toStdString()}};
    } else if (grant == QLatin1String("refresh_token")) {
        const auto owner = m_refreshTokens.find(form[QStringLiteral("refresh_token")]);
        // Refusal goes by account, not by token, so refresh tokens issued after `refuseRefresh`
        // are refused as well.
        if (owner == m_refreshTokens.end() || m_refusedRefresh.count(owner->second))
            return error(400, "invalid_grant");
        // The answer carries no refresh token; the client goes on using the one it has.
        answer = {{"access_token", mint(owner->second, false).accessToken.toStdString()}};
    } else {
        return error(400, "unsupported_grant_type");
    }
    if (!omitExpiresIn)
        answer["expires_in"] = 3599;
    answer["token_type"] = "Bearer";
    return jsonReply(200, answer);
}

// The page token is simply the index of the next item. With 5 items and a size of 2, token "2"
// gives items 2 and 3 and the next token "4"; that one gives item 4 and no further token, which
// ends the listing.
ScriptedResponse FakeGoogleApis::page(const std::vector<Json>& all, const char* key, int size,
                                      const RecordedRequest& request) {
    const int asked = queryItem(request, QStringLiteral("maxResults")).toInt();
    // "maxResults" can only make a page smaller; zero or text that is no number leaves the size
    // alone.
    if (asked > 0)
        size = std::min(size, asked);
    const int from = queryItem(request, QStringLiteral("pageToken")).toInt();
    Json body = Json::object();
    // For an empty list the key itself is left out and the body is {}, so clients must cope with
    // its absence.
    if (!all.empty()) {
        Json items = Json::array();
        for (int i = from; i < std::min<int>(from + size, static_cast<int>(all.size())); ++i)
            items.push_back(all[static_cast<std::size_t>(i)]);
        body[key] = items;
        if (from + size < static_cast<int>(all.size()))
            body["nextPageToken"] = std::to_string(from + size);
    }
    return jsonReply(200, body);
}

ScriptedResponse FakeGoogleApis::answer(const RecordedRequest& request) {
    // These two come before the bearer check because the client has no access token to show when
    // it asks for one.
    if (request.method == "POST" && request.path == "/token")
        return token(request);
    if (request.method == "POST" && request.path == "/revoke")
        return jsonReply(200, Json::object());
    const std::optional<QString> email = accountOf(request);
    if (!email)
        return error(401, "UNAUTHENTICATED");
    // `at` throws if tokens were issued for an address that `addAccount` never saw.
    const Account& account = m_accounts.at(*email);
    // The hook runs before the method check, since otherwise its POST, PATCH and DELETE requests
    // would end in 405. When it returns none, the request goes on to the answers below.
    if (calendarHook && request.path.startsWith("/calendar/"))
        if (std::optional<ScriptedResponse> hooked = calendarHook(*email, request))
            return *hooked;
    if (request.method != "GET")
        return error(405, "method not allowed");
    if (request.path == "/oauth2/v2/userinfo")
        return userInfoStatus == 200 ? jsonReply(200, Json{{"email", email->toStdString()}})
                                     : error(userInfoStatus, "no");
    if (request.path == "/calendar/v3/users/me/calendarList") {
        std::vector<Json> items;
        for (const Calendar& calendar : account.calendars) {
            Json item{{"id", calendar.id.toStdString()}, {"summary", calendar.id.toStdString()}};
            if (calendar.selected)
                item["selected"] = *calendar.selected;
            if (calendar.backgroundColor)
                item["backgroundColor"] = calendar.backgroundColor->toStdString();
            items.push_back(item);
        }
        return page(items, "items", calendarListPageSize, request);
    }
    if (request.path.startsWith(kCalendarsPrefix) && request.path.endsWith("/events")) {
        // Cuts the id out between the prefix and the 7 characters of "/events", then decodes it:
        // "work%20plan" becomes "work plan".
        const QString id = QUrl::fromPercentEncoding(
            request.path.mid(kCalendarsPrefix.size(), request.path.size() - kCalendarsPrefix.size() - 7));
        for (const Calendar& calendar : account.calendars)
            if (calendar.id == id)
                return page(calendar.events, "items", eventPageSize, request);
        return error(404, "notFound");
    }
    if (request.path == kMessagesPath) {
        std::vector<Json> list;
        // The list gives only ids, so a client has to fetch each message by its own path, handled
        // below.
        for (const Json& message : account.starred)
            list.push_back(Json{{"id", message["id"]}, {"threadId", message["id"]}});
        return page(list, "messages", 500, request);
    }
    if (request.path.startsWith(kMessagesPath + '/')) {
        const std::string id =
            QUrl::fromPercentEncoding(request.path.mid(kMessagesPath.size() + 1)).toStdString();
        for (const Json& message : account.starred)
            if (message["id"] == id)
                return jsonReply(200, message);
        return error(404, "notFound");
    }
    return error(404, "notFound");
}
