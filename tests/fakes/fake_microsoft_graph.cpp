/*
 * Answers HTTP requests as Microsoft's token endpoint and a one-user Graph calendar would. Each
 * request enters at answer, which hands it to token or graph; graph checks the bearer token before
 * it serves the profile, the calendar views or changes to events. mint fills the token sets that
 * these checks read. Every change to an event, by request or by a test, raises m_version and is
 * noted in m_changedAt, from which delta works out what is new since a given link.
 */
#include "fakes/fake_microsoft_graph.h"

#include "fakes/fake_api_replies.h"
#include "platform/oauth/pkce.h"
#include "utils/uuid.h"

#include <QUrlQuery>

namespace {

using Json = nlohmann::ordered_json;

// Gives a body such as {"error":{"code":"NotFound"}}; the token endpoint's refusals use the same
// shape.
ScriptedResponse graphError(int status, const char* code) {
    return jsonReply(status, Json{{"error", {{"code", code}}}});
}

// "2026-03-02T09:00:00" of any UTC text Graph or the client writes: comparable as text.
QString utcSeconds(const QString& text) {
    return text.left(19);
}

const QByteArray kGraphEventsPath = "/v1.0/me/events";
const QString kScope = QStringLiteral("offline_access Calendars.ReadWrite");

} // namespace

FakeMicrosoftGraph::FakeMicrosoftGraph() {
    // The handler keeps this, so the object must stay at its address while the server can call it.
    m_server.setFallback([this](const RecordedRequest& request) { return answer(request); });
}

QStringList FakeMicrosoftGraph::graphCalls() const {
    QStringList calls;
    for (const RecordedRequest& r : m_server.requests())
        if (r.path.startsWith("/v1.0/"))
            calls << QString::fromUtf8(r.method + ' ' + r.path);
    return calls;
}

QString FakeMicrosoftGraph::consent(const QUrl& authorizeUrl) {
    const QUrlQuery asked(authorizeUrl);
    const QString code = QStringLiteral("M.C507_fake-code-%1-%2").arg(++m_serial).arg(Uuid::v4().left(8));
    // The challenge is kept with the code so that token can check the verifier against it later.
    m_codes[code] = asked.queryItemValue(QStringLiteral("code_challenge"));
    m_secrets << code;
    return code;
}

FakeMicrosoftGraph::Tokens FakeMicrosoftGraph::issueTokens() {
    // Uses the same minting as a real exchange, so these tokens pass the same checks.
    // omitRefreshToken must be off, as the refresh token is read below.
    const Json minted = mint(true);
    return {QString::fromStdString(minted["access_token"].get<std::string>()),
            QString::fromStdString(minted["refresh_token"].get<std::string>())};
}

void FakeMicrosoftGraph::expireAccessTokens() {
    // The tokens stay in m_access and are refused through m_expired. Those minted later are not in
    // that set and work; refresh tokens are unaffected.
    m_expired.insert(m_access.begin(), m_access.end());
}

Json FakeMicrosoftGraph::mint(bool withRefresh) {
    // Codes, tokens and created events share this counter: a first consent takes 1 and the tokens
    // of its exchange carry 2.
    ++m_serial;
    const QString access =
        QStringLiteral("EwBwA8l6-fake-graph-access-%1-%2").arg(m_serial).arg(Uuid::v4().left(12));
    m_access.insert(access);
    m_secrets << access;
    Json answer{{"token_type", "Bearer"}, {"scope", kScope.toStdString()}};
    if (!omitExpiresIn)
        answer["expires_in"] = 3599;
    answer["access_token"] = access.toStdString();
    if (withRefresh && !omitRefreshToken) {
        const QString refresh =
            QStringLiteral("M.R3_fake-graph-refresh-%1-%2").arg(m_serial).arg(Uuid::v4().left(12));
        m_refresh.insert(refresh);
        m_secrets << refresh;
        answer["refresh_token"] = refresh.toStdString();
    }
    return answer;
}

ScriptedResponse FakeMicrosoftGraph::answer(const RecordedRequest& request) {
    // Checked first, so sign-in fails as well as the calendar.
    if (down)
        return ScriptedResponse::dropped();
    if (request.path == "/common/oauth2/v2.0/token" && request.method == "POST")
        return token(request);
    if (request.path.startsWith("/v1.0/"))
        return graph(request);
    return graphError(404, "NotFound");
}

ScriptedResponse FakeMicrosoftGraph::token(const RecordedRequest& request) {
    // Not const because operator[] adds an empty value for an absent field; a request without
    // client_id thus fails the comparison like a wrong one.
    std::map<QString, QString> form = formFields(request.body);
    if (form[QStringLiteral("client_id")] != kClientId)
        return graphError(400, "invalid_client");
    const QString grant = form[QStringLiteral("grant_type")];
    if (grant == QLatin1String("authorization_code")) {
        const auto code = m_codes.find(form[QStringLiteral("code")]);
        if (code == m_codes.end() ||
            !form[QStringLiteral("redirect_uri")].endsWith("/common/oauth2/nativeclient") ||
            Pkce::challengeS256(form[QStringLiteral("code_verifier")]) != code->second)
            return graphError(400, "invalid_grant");
        // Erased only on success: a second exchange of the code gets invalid_grant, while a
        // refused attempt leaves it usable.
        m_codes.erase(code);
        return jsonReply(200, mint(true));
    }
    if (grant == QLatin1String("refresh_token")) {
        // The scope must equal kScope to the letter. The refresh token is not used up, and the
        // answer brings no new one, so the client has to keep the old.
        if (refuseRefresh || !m_refresh.count(form[QStringLiteral("refresh_token")]) ||
            form[QStringLiteral("scope")] != kScope)
            return graphError(400, "invalid_grant");
        return jsonReply(200, mint(false));
    }
    return graphError(400, "unsupported_grant_type");
}

ScriptedResponse FakeMicrosoftGraph::graph(const RecordedRequest& request) {
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    // Cuts off the 7 characters of "Bearer "; a shorter header gives an empty token, which the
    // next check refuses.
    const QString token = QString::fromUtf8(header.mid(7));
    if (!header.startsWith("Bearer ") || !m_access.count(token) || m_expired.count(token) || revoked)
        return graphError(401, "InvalidAuthenticationToken");
    if (request.method == "GET" && request.path == "/v1.0/me") {
        Json me{{"displayName", "Ada"}, {"userPrincipalName", userPrincipalName.toStdString()}};
        if (mail)
            me["mail"] = mail->toStdString();
        return jsonReply(200, me);
    }
    if (request.method == "GET" && request.path == "/v1.0/me/calendarView")
        return calendarView(request);
    if (request.method == "GET" && request.path == "/v1.0/me/calendarView/delta")
        return delta(request);
    if (request.method == "POST" && request.path == kGraphEventsPath) {
        Json body = Json::parse(request.body.toStdString());
        const QString id = QStringLiteral("AAMkAGI2-fake-%1=").arg(++m_serial);
        // Set after parsing, so an id or isAllDay sent by the client is overwritten.
        body["id"] = id.toStdString();
        body["isAllDay"] = false;
        m_events[id] = body;
        // Comes before the reply is built, so that the reply carries lastModifiedDateTime.
        touch(id);
        return jsonReply(201, m_events[id]);
    }
    if (request.path.startsWith(kGraphEventsPath + '/')) {
        // Ids may arrive encoded: AAMkAGI2-fake-3%3D has to find the event AAMkAGI2-fake-3=.
        const QString id = QUrl::fromPercentEncoding(request.path.mid(kGraphEventsPath.size() + 1));
        const auto event = m_events.find(id);
        if (event == m_events.end())
            return graphError(404, "ErrorItemNotFound");
        if (request.method == "PATCH") {
            const Json changes = Json::parse(request.body.toStdString());
            // Replaces whole top-level values without merging: a new start object must bring its
            // own timeZone.
            for (const auto& [key, value] : changes.items())
                event->second[key] = value;
            touch(id);
            return jsonReply(200, event->second);
        }
        if (request.method == "DELETE") {
            removeEvent(id);
            return {204, {}, {}, false};
        }
    }
    // Also the answer to a GET of a single existing event, which has no branch above.
    return graphError(405, "MethodNotAllowed");
}

QString FakeMicrosoftGraph::link(const QString& pathAndQuery) const {
    const QString host = foreignLinks ? QStringLiteral("http://graph.elsewhere.example") : m_server.baseUrl();
    return host + pathAndQuery;
}

ScriptedResponse FakeMicrosoftGraph::calendarView(const RecordedRequest& request) {
    const QString from = utcSeconds(queryItem(request, QStringLiteral("startDateTime")));
    const QString to = utcSeconds(queryItem(request, QStringLiteral("endDateTime")));
    std::vector<Json> within;
    for (const auto& [id, event] : m_events) {
        const QString start =
            utcSeconds(QString::fromStdString(event["start"]["dateTime"].get<std::string>()));
        const QString end = utcSeconds(QString::fromStdString(event["end"]["dateTime"].get<std::string>()));
        // Strict on both sides: an event from 09:00 to 10:00 is not in a view that starts at
        // 10:00.
        if (!viewFiltersRange || (start < to && end > from))
            within.push_back(event);
    }
    int size = viewPageSize;
    // An absent $top reads as 0 and is ignored; a larger one cannot raise the page size.
    if (const int top = queryItem(request, QStringLiteral("$top")).toInt(); top > 0)
        size = std::min(size, top);
    const int skip = queryItem(request, QStringLiteral("$skip")).toInt();
    Json page{{"value", Json::array()}};
    for (int i = skip; i < std::min<int>(skip + size, int(within.size())); ++i)
        page["value"].push_back(within[std::size_t(i)]);
    // With 120 events and pages of 50, $skip goes 0, 50, 100; at 100, 150 is not below 120, so no
    // next link follows.
    if (skip + size < int(within.size())) {
        QUrlQuery next(QString::fromUtf8(request.query));
        // The other query items stay, so the next page has the same range and $top. The old $skip
        // must go first, or the address would hold two.
        next.removeAllQueryItems(QStringLiteral("$skip"));
        next.addQueryItem(QStringLiteral("$skip"), QString::number(skip + size));
        page["@odata.nextLink"] =
            link(QStringLiteral("/v1.0/me/calendarView?") + next.toString(QUrl::FullyEncoded)).toStdString();
    }
    return jsonReply(200, page);
}

ScriptedResponse FakeMicrosoftGraph::delta(const RecordedRequest& request) {
    const QString since = queryItem(request, QStringLiteral("$deltatoken"));
    // A token reads version.epoch. If the part after the dot differs from m_deltaEpoch, the client
    // gets 410 and no changes.
    if (!since.isEmpty() && since.section(QLatin1Char('.'), 1).toInt() != m_deltaEpoch)
        return graphError(410, "SyncStateNotFound");
    std::vector<Json> changes;
    // Without a token the list is the events that exist now; removals are left out, since the
    // client has nothing to delete yet.
    if (since.isEmpty()) {
        for (const auto& [id, event] : m_events)
            changes.push_back(event);
    } else {
        const int version = since.section(QLatin1Char('.'), 0, 0).toInt();
        // Each id has one entry with its latest version, so an event changed twice is listed once.
        // With a token of version 3, an event put at 4 and removed at 5 appears only as removed.
        for (const auto& [id, at] : m_changedAt) {
            if (at <= version)
                continue;
            if (m_removed.count(id))
                changes.push_back(Json{{"id", id.toStdString()}, {"@removed", {{"reason", "deleted"}}}});
            else
                changes.push_back(m_events.at(id));
        }
    }
    const int skip = queryItem(request, QStringLiteral("$skiptoken")).toInt();
    Json page{{"value", Json::array()}};
    for (int i = skip; i < std::min<int>(skip + deltaPageSize, int(changes.size())); ++i)
        page["value"].push_back(changes[std::size_t(i)]);
    if (skip + deltaPageSize < int(changes.size())) {
        QString next =
            QStringLiteral("/v1.0/me/calendarView/delta?$skiptoken=") + QString::number(skip + deltaPageSize);
        // The token travels along, or the next page would be cut from the full list instead of the
        // changes.
        if (!since.isEmpty())
            next += QStringLiteral("&$deltatoken=") + since;
        page["@odata.nextLink"] = link(next).toStdString();
    } else {
        // Only the last page has the delta link. It carries the current version, so the next round
        // starts after the changes listed here.
        page["@odata.deltaLink"] = link(QStringLiteral("/v1.0/me/calendarView/delta?$deltatoken=%1.%2")
                                            .arg(m_version)
                                            .arg(m_deltaEpoch))
                                       .toStdString();
    }
    return jsonReply(200, page);
}

void FakeMicrosoftGraph::touch(const QString& id) {
    // Store the event before calling this: operator[] would create an empty one for an unknown id.
    m_events[id]["lastModifiedDateTime"] = modifiedAt.toStdString();
    m_changedAt[id] = ++m_version;
    // An id put back after its removal is reported as an event again.
    m_removed.erase(id);
}

void FakeMicrosoftGraph::putEvent(const QString& id, const QString& subject, const QString& start,
                                  const QString& end, bool isAllDay) {
    // Replaces the whole event, so fields added by an earlier PATCH are lost.
    m_events[id] = Json{{"id", id.toStdString()},
                        {"subject", subject.toStdString()},
                        {"isAllDay", isAllDay},
                        {"start", {{"dateTime", start.toStdString()}, {"timeZone", "UTC"}}},
                        {"end", {{"dateTime", end.toStdString()}, {"timeZone", "UTC"}}}};
    touch(id);
}

void FakeMicrosoftGraph::removeEvent(const QString& id) {
    m_events.erase(id);
    // The entry outlives the event so that delta can report the removal.
    m_changedAt[id] = ++m_version;
    m_removed.insert(id);
}

std::optional<Json> FakeMicrosoftGraph::event(const QString& id) const {
    const auto it = m_events.find(id);
    if (it == m_events.end())
        return std::nullopt;
    return it->second;
}
