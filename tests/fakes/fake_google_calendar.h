#pragma once

#include "fakes/fake_google_apis.h"

#include <map>
#include <optional>
#include <set>

// The primary calendar of each account of a FakeGoogleApis, with Google's writes and change list:
// events are created, patched and deleted (a deleted event stays as "cancelled" in the changes),
// and a list with a sync token gives the changes since that token, or 410 for a token Google no
// longer knows.
class FakeGoogleCalendar {
  public:
    using Json = nlohmann::ordered_json;

    explicit FakeGoogleCalendar(FakeGoogleApis& google);

    // An event as the user made it in Google Calendar (times as RFC 3339 text; none: an all-day
    // event of that date). Replaces one with that id.
    void putEvent(const QString& email, const Json& event);
    // The user moves or renames an event.
    void changeEvent(const QString& email, const QString& id, const Json& fields);
    void cancelEvent(const QString& email, const QString& id);
    std::optional<Json> event(const QString& email, const QString& id) const;
    // The events that are not cancelled.
    std::vector<Json> events(const QString& email) const;
    // Sync tokens handed out so far answer 410 from now on.
    void expireSyncTokens() { m_expiredBelow = m_version + 1; }
    // What "updated" says of the next change.
    QString updatedAt = QStringLiteral("2026-03-02T08:00:00.000Z");

  private:
    std::optional<ScriptedResponse> answer(const QString& email, const RecordedRequest& request);
    void touch(const QString& email, const QString& id);

    struct Calendar {
        std::map<QString, Json> events;
        std::map<QString, int> changedAt;
    };
    std::map<QString, Calendar> m_calendars; // by the account's e-mail
    int m_version = 0;
    int m_expiredBelow = 0;
    int m_serial = 0;
};
