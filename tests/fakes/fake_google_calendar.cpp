/*
 * Keeps an editable primary calendar per account and answers its requests through the hook of
 * FakeGoogleApis. Changes made by the test and by the client both end in `touch`, which stamps the
 * event with the next number of one running version. A sync token is that version at the time of
 * the listing, so a later list can pick out the events stamped after it. Cancelled events stay
 * stored for that purpose.
 */
#include "fakes/fake_google_calendar.h"

#include "fakes/fake_api_replies.h"
#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

const QByteArray kEventsPath = "/calendar/v3/calendars/primary/events";

} // namespace

FakeGoogleCalendar::FakeGoogleCalendar(FakeGoogleApis& google) {
    // The hook holds `this`, so this object must live as long as `google` receives calendar
    // requests. There is one hook per FakeGoogleApis; a second calendar on it would replace the
    // first.
    google.calendarHook = [this](const QString& email, const RecordedRequest& request) {
        return answer(email, request);
    };
}

void FakeGoogleCalendar::touch(const QString& email, const QString& id) {
    Calendar& calendar = m_calendars[email];
    calendar.events[id]["updated"] = updatedAt.toStdString();
    // Only the latest version is kept per event, so one changed twice since a token is listed
    // once, in its final state.
    calendar.changedAt[id] = ++m_version;
}

void FakeGoogleCalendar::putEvent(const QString& email, const Json& event) {
    const QString id = QString::fromStdString(event.at("id").get<std::string>());
    Json stored = event;
    // Each stored event gets a status here or in the POST branch, and the listings rely on it
    // being there. Putting an event under a cancelled id revives it.
    stored["status"] = "confirmed";
    m_calendars[email].events[id] = stored;
    touch(email, id);
}

void FakeGoogleCalendar::changeEvent(const QString& email, const QString& id, const Json& fields) {
    // `at` throws for an id that was never stored.
    Json& event = m_calendars[email].events.at(id);
    // Fields are replaced whole at the top level: a new "start" object drops what the old one
    // held.
    for (const auto& [key, value] : fields.items())
        event[key] = value;
    touch(email, id);
}

void FakeGoogleCalendar::cancelEvent(const QString& email, const QString& id) {
    m_calendars[email].events.at(id)["status"] = "cancelled";
    touch(email, id);
}

std::optional<Json> FakeGoogleCalendar::event(const QString& email, const QString& id) const {
    const auto calendar = m_calendars.find(email);
    if (calendar == m_calendars.end())
        return std::nullopt;
    const auto it = calendar->second.events.find(id);
    if (it == calendar->second.events.end())
        return std::nullopt;
    // A cancelled event is returned too, with its status, unlike in `events`.
    return it->second;
}

std::vector<Json> FakeGoogleCalendar::events(const QString& email) const {
    std::vector<Json> out;
    const auto calendar = m_calendars.find(email);
    if (calendar != m_calendars.end())
        for (const auto& [id, event] : calendar->second.events)
            if (event["status"] != "cancelled")
                out.push_back(event);
    return out;
}

std::optional<ScriptedResponse> FakeGoogleCalendar::answer(const QString& email,
                                                           const RecordedRequest& request) {
    Calendar& calendar = m_calendars[email];
    if (request.path == kEventsPath && request.method == "POST") {
        Json body = Json::parse(request.body.toStdString());
        // Any id in the request body is overwritten. The serial is shared by all accounts, so
        // created ids do not repeat between them.
        const QString id = QStringLiteral("gev%1").arg(++m_serial);
        body["id"] = id.toStdString();
        body["status"] = "confirmed";
        calendar.events[id] = body;
        // Runs before the reply is built so that the reply includes "updated".
        touch(email, id);
        return jsonReply(200, calendar.events[id]);
    }
    if (request.path == kEventsPath && request.method == "GET") {
        QString syncToken;
        for (const auto& [key, value] : request.queryItems())
            if (key == QLatin1String("syncToken"))
                syncToken = value;
        Json items = Json::array();
        // A full listing leaves cancelled events out, as a client starting afresh has nothing to
        // remove.
        if (syncToken.isEmpty()) {
            for (const auto& [id, event] : calendar.events)
                if (event["status"] != "cancelled")
                    items.push_back(event);
        } else {
            // Skips the 5 characters of "sync-", so "sync-3" gives 3; an event stamped 3 is then
            // left out and one stamped 5 is listed.
            const int since = syncToken.mid(5).toInt();
            if (!syncToken.startsWith(QLatin1String("sync-")) || since < m_expiredBelow)
                return jsonReply(410,
                            Json{{"error", {{"code", 410}, {"message", "Sync token is no longer valid"}}}});
            // Cancelled events are included here, which is how a client learns of a deletion.
            for (const auto& [id, at] : calendar.changedAt)
                if (at > since)
                    items.push_back(calendar.events.at(id));
        }
        return jsonReply(200, Json{{"items", items}, {"nextSyncToken", "sync-" + std::to_string(m_version)}});
    }
    if (request.path.startsWith(kEventsPath + '/')) {
        const QString id = QUrl::fromPercentEncoding(request.path.mid(kEventsPath.size() + 1));
        const auto event = calendar.events.find(id);
        // An id never stored gives 404, while a cancelled one gives 410, so deleting twice gets
        // 204 and then 410.
        if (event == calendar.events.end())
            return jsonReply(404, Json{{"error", {{"code", 404}}}});
        if (event->second["status"] == "cancelled")
            return jsonReply(410, Json{{"error", {{"code", 410}}}});
        if (request.method == "PATCH") {
            const Json changes = Json::parse(request.body.toStdString());
            for (const auto& [key, value] : changes.items())
                event->second[key] = value;
            touch(email, id);
            return jsonReply(200, event->second);
        }
        if (request.method == "DELETE") {
            event->second["status"] = "cancelled";
            touch(email, id);
            return ScriptedResponse{204, {}, {}, false};
        }
    }
    // None hands the request back to FakeGoogleApis, which answers the calendar list and other
    // calendars.
    return std::nullopt;
}
