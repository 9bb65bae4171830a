#pragma once

#include "fakes/fake_http_server.h"
#include "services/integrations/teams_service.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <vector>

// Microsoft's sign-in (token endpoint of the common tenant) and Graph's calendar of one user on
// 127.0.0.1. Codes are exchanged only with the verifier of their challenge; bearer tokens are
// checked; the calendar keeps its events and a change log, so that calendarView pages, delta pages
// (with "@removed" entries) and delta links behave as Graph's do. Every token and code it hands out
// is listed in `secrets`.
class FakeMicrosoftGraph {
  public:
    using Json = nlohmann::ordered_json;

    static inline const QString kClientId = QStringLiteral("99999999-8888-7777-6666-555555555555");

    FakeMicrosoftGraph();

    QUrl base() const { return QUrl(m_server.baseUrl()); }
    MicrosoftEndpoints endpoints() const { return {base(), base()}; }
    FakeHttpServer& server() { return m_server; }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }
    // Requests to Graph (the token endpoint left out), in order, as "METHOD path".
    QStringList graphCalls() const;

    // Every request is dropped without an answer (no network).
    bool down = false;

    // --- sign-in
    // The user agrees on the sign-in page of `authorizeUrl`; the code shown is good for one exchange
    // with the verifier of the address's challenge.
    QString consent(const QUrl& authorizeUrl);
    struct Tokens {
        QString accessToken;
        QString refreshToken;
    };
    // Tokens as an earlier sign-in left them.
    Tokens issueTokens();
    // The access tokens handed out so far answer 401 from now on.
    void expireAccessTokens();
    bool refuseRefresh = false;
    // Every bearer token answers 401, fresh ones too (the user withdrew the app's consent).
    bool revoked = false;
    bool omitExpiresIn = false;
    bool omitRefreshToken = false;
    std::optional<QString> mail = QStringLiteral("ada@contoso.example");
    QString userPrincipalName = QStringLiteral("ada@contoso.onmicrosoft.example");

    // --- the calendar
    // Adds (or replaces) an event as the user made it in Outlook: times as Graph's UTC text.
    void putEvent(const QString& id, const QString& subject, const QString& start, const QString& end,
                  bool isAllDay = false);
    void removeEvent(const QString& id);
    std::optional<Json> event(const QString& id) const;
    std::size_t eventCount() const { return m_events.size(); }
    // What "lastModifiedDateTime" says of the next change.
    QString modifiedAt = QStringLiteral("2026-03-02T08:00:00.0000000Z");
    // Page sizes of calendarView ($top when smaller) and of delta pages.
    int viewPageSize = 50;
    // calendarView lists only the events that overlap its range; false: every event.
    bool viewFiltersRange = true;
    int deltaPageSize = 50;
    // A next page address or delta link on another host than Graph's.
    bool foreignLinks = false;

    QStringList secrets() const { return m_secrets; }
    void clearRequests() { m_server.clearRequests(); }

  private:
    ScriptedResponse answer(const RecordedRequest& request);
    ScriptedResponse token(const RecordedRequest& request);
    ScriptedResponse graph(const RecordedRequest& request);
    ScriptedResponse calendarView(const RecordedRequest& request);
    ScriptedResponse delta(const RecordedRequest& request);
    Json mint(bool withRefresh);
    QString link(const QString& pathAndQuery) const;
    void touch(const QString& id);

    FakeHttpServer m_server;
    std::map<QString, QString> m_codes; // code → challenge
    std::set<QString> m_access;
    std::set<QString> m_expired;
    std::set<QString> m_refresh;
    QStringList m_secrets;
    std::map<QString, Json> m_events;
    std::map<QString, int> m_changedAt; // event id → version of its last change (removals included)
    std::set<QString> m_removed;
    int m_version = 0;
    int m_serial = 0;
};
