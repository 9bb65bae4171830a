#pragma once

#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/integrations/calendar_integration.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/microsoft_sign_in.h"
#include "services/integrations/oauth/token_session.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

// One pull of the calendar's changes: every changed event over all pages, in the order received,
// and the address that resumes the next pull.
struct OutlookEventChanges {
    std::vector<nlohmann::ordered_json> events;
    std::optional<QString> deltaLink{};
};

// The user's Outlook calendar through Microsoft Graph. The user signs in on Microsoft's page and
// pastes back the code it ends with; the code is exchanged with the proof key of the address built
// last. The access token, the refresh token and the token's expiry live in the credential store;
// the account's e-mail address in the preferences. Only addresses of Graph itself are followed
// (next pages, delta links), so the token never leaves for another host.
//
// Instances live in shared_ptr: an operation keeps its service alive until it ends.
class OutlookCalendarService final : public CalendarIntegration,
                                     public std::enable_shared_from_this<OutlookCalendarService> {
  public:
    static inline const QString kScope = QStringLiteral("offline_access Calendars.ReadWrite");
    static inline const QString kEmailKey = QStringLiteral("outlook_email");
    static inline const TokenKeys kTokenKeys{QStringLiteral("outlook_access_token"),
                                             QStringLiteral("outlook_refresh_token"),
                                             QStringLiteral("outlook_expires_at")};

    OutlookCalendarService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                           std::shared_ptr<Clock> clock, std::shared_ptr<HttpClient> http = {},
                           MicrosoftEndpoints endpoints = {},
                           QString clientId = MicrosoftSignIn::clientIdFromBuildSettings());

    // --- connection
    // The sign-in page to open, with a fresh proof key whose verifier replaces the pending one.
    QUrl buildAuthorizeUrl();
    // Exchanges the code with the pending verifier, stores the tokens, then the account's address
    // when Graph gives one. False without a pending verifier or when Microsoft refuses the code.
    QCoro::Task<bool> connectWithAuthorizationCode(QString code);
    // Outlook connects through the pasted code only: always false, without a request.
    QCoro::Task<bool> connect() override;
    // Connected while a refresh token is stored.
    QCoro::Task<bool> isConnected() override;
    std::optional<QString> connectedAccountEmail() const override;
    // Removes the tokens, the expiry and the address; the delta link stays.
    QCoro::Task<void> disconnect() override;

    // --- reading
    // Throws CalendarIntegrationException; a 401 that a refresh does not cure disconnects first.
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(DateTime day) override;
    // From the delta link (when it is Graph's own), else the window [start, end). None when a page
    // got no answer or another status than 200, or pointed elsewhere than Graph.
    QCoro::Task<std::optional<OutlookEventChanges>> fetchChangedEvents(std::optional<QString> deltaLink,
                                                                       DateTime start, DateTime end);

    // --- writes, each with one refresh and one retry after a 401
    QCoro::Task<std::optional<QString>> createEvent(DateTime start, DateTime end, QString title);
    QCoro::Task<bool> updateEvent(QString eventId, DateTime start, DateTime end, QString title);
    // True when the event is gone (404 included).
    QCoro::Task<bool> deleteEvent(QString eventId);

    // --- Graph's forms
    // UTC ISO-8601 with milliseconds and without the "Z"; sent with the time zone "UTC".
    static QString graphDateTime(const DateTime& time);
    // Graph's UTC date-time text ("Z" optional, up to seven fractional digits) as local time; for an
    // all-day event the local midnight of its date. Throws DateFormatError.
    static DateTime parseGraphDateTime(const QString& text, bool isAllDay);
    // One Graph event for the calendar screens.
    static ExternalCalendarEvent eventFromJson(const nlohmann::ordered_json& event);
    // {"subject", "start": {"dateTime", "timeZone": "UTC"}, "end": {...}}.
    static nlohmann::ordered_json eventBody(const QString& title, const DateTime& start, const DateTime& end);

  private:
    TokenSession session() const;
    // One try with a token: none when the request got no answer.
    static QCoro::Task<std::optional<HttpResponse>> attempt(std::shared_ptr<ApiClient> graph,
                                                            HttpRequest request, QString token);
    // The same for a read of the screens: no answer is `offline` with the failure's own text.
    static QCoro::Task<std::optional<HttpResponse>> readAttempt(std::shared_ptr<ApiClient> graph,
                                                                HttpRequest request, QString token);
    // A Graph request with a valid token and one retry after a 401; none without a token or answer.
    QCoro::Task<std::optional<HttpResponse>> authenticatedRequest(QByteArray method, QUrl url,
                                                                  std::optional<nlohmann::ordered_json> body);
    // A GET for the screens: a decoded object, or the failure as a CalendarIntegrationException.
    QCoro::Task<nlohmann::ordered_json> getJson(QUrl url);
    QCoro::Task<std::optional<QString>> fetchAccountEmail();
    // An address a Graph answer points to, when it is Graph's own.
    std::optional<QUrl> graphAddress(const std::optional<QString>& link) const;
    QUrl eventUrl(const QString& eventId) const;

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<TokenStore> m_tokens;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ApiClient> m_graph;
    MicrosoftSignIn m_signIn;
};
