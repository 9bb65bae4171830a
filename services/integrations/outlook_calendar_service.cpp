#include "services/integrations/outlook_calendar_service.h"

#include "models/record_error.h"
#include "platform/log/app_logger.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/net/iso_time.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

const QString kGraphWhat = QStringLiteral("Microsoft Graph");
const QByteArray kPreferUtc = "outlook.timezone=\"UTC\"";

CalendarIntegrationException unauthorized(const char* text) {
    return CalendarIntegrationException(CalendarIntegrationErrorType::unauthorized,
                                        QString::fromLatin1(text));
}

const Json& objectOrEmpty(const Json& event, const char* key) {
    static const Json empty = Json::object();
    const auto it = event.find(key);
    return it != event.end() && it->is_object() ? *it : empty;
}

} // namespace

OutlookCalendarService::OutlookCalendarService(std::shared_ptr<PreferencesStore> preferences,
                                               std::shared_ptr<TokenStore> tokens,
                                               std::shared_ptr<Clock> clock, std::shared_ptr<HttpClient> http,
                                               MicrosoftEndpoints endpoints, QString clientId)
    : m_preferences(std::move(preferences)), m_tokens(std::move(tokens)),
      m_clock(clock ? std::move(clock) : SystemClock::shared()),
      m_graph(std::make_shared<ApiClient>(http ? http : std::make_shared<HttpClient>(), endpoints.graph)),
      m_signIn(http ? http : std::make_shared<HttpClient>(), endpoints.login, std::move(clientId), kScope) {}

// --- connection

QUrl OutlookCalendarService::buildAuthorizeUrl() {
    return m_signIn.buildAuthorizeUrl();
}

TokenSession OutlookCalendarService::session() const {
    return TokenSession(StoredTokens(m_tokens, kTokenKeys, m_clock), m_signIn.refresher(), m_clock,
                        TokenSession::Expiry::renewWhenExpired);
}

QCoro::Task<bool> OutlookCalendarService::connectWithAuthorizationCode(QString code) {
    const auto self = shared_from_this();
    const std::optional<OAuthTokens> answer = co_await m_signIn.exchangeCode(code);
    if (!answer)
        co_return false;
    TokenSession tokens = session();
    co_await tokens.tokens().save(*answer);
    // Connected from here on: the address only names the account, so failing to read it fails nothing.
    try {
        if (const std::optional<QString> email = co_await fetchAccountEmail())
            m_preferences->setString(kEmailKey, *email);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("OutlookCalendarService"),
                           QStringLiteral("account address not read: ") + QString::fromUtf8(e.what()));
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> OutlookCalendarService::fetchAccountEmail() {
    TokenSession tokens = session();
    const std::optional<QString> token = co_await tokens.validAccessToken();
    if (!token)
        co_return std::nullopt;
    const std::shared_ptr<ApiClient> graph = m_graph;
    HttpRequest request;
    request.url = graph->url(QStringLiteral("/v1.0/me"));
    request.headers.emplace_back("Prefer", kPreferUtc);
    HttpResponse response;
    try {
        response = co_await graph->send(std::move(request), *token);
    } catch (const HttpTransportError& e) {
        throw CalendarIntegrationException(CalendarIntegrationErrorType::offline,
                                           QString::fromUtf8(e.what()));
    }
    if (response.status != 200)
        co_return std::nullopt;
    const Json me = ApiClient::jsonObject(response, kGraphWhat);
    if (std::optional<QString> mail = ApiJson::text(me, "mail"))
        co_return mail;
    co_return ApiJson::text(me, "userPrincipalName");
}

QCoro::Task<bool> OutlookCalendarService::connect() {
    co_return false;
}

QCoro::Task<bool> OutlookCalendarService::isConnected() {
    const std::shared_ptr<TokenStore> tokens = m_tokens;
    const QStringList keys{kTokenKeys.refreshToken};
    co_await tokens->load(keys);
    co_return tokens->value(kTokenKeys.refreshToken).has_value();
}

std::optional<QString> OutlookCalendarService::connectedAccountEmail() const {
    return m_preferences->getString(kEmailKey);
}

QCoro::Task<void> OutlookCalendarService::disconnect() {
    const auto self = shared_from_this();
    StoredTokens tokens(m_tokens, kTokenKeys, m_clock);
    co_await tokens.clear();
    m_preferences->remove(kEmailKey);
    m_preferences->remove(kDeltaLinkKey);
}

// --- requests

QCoro::Task<std::optional<HttpResponse>> OutlookCalendarService::attempt(std::shared_ptr<ApiClient> graph,
                                                                         HttpRequest request, QString token) {
    try {
        co_return co_await graph->send(std::move(request), token);
    } catch (const HttpTransportError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<HttpResponse>>
OutlookCalendarService::authenticatedRequest(QByteArray method, QUrl url, std::optional<Json> body) {
    HttpRequest request;
    if (body) {
        request = jsonRequest(method, std::move(url), *body);
    } else {
        request.method = method;
        request.url = std::move(url);
    }
    request.headers.emplace_back("Prefer", kPreferUtc);
    const std::shared_ptr<ApiClient> graph = m_graph;
    TokenSession tokens = session();
    // A named function object: GCC 12 mishandles a temporary one inside the co_await.
    const TokenSession::Attempt once = [graph, request](QString token) {
        return attempt(graph, request, token);
    };
    co_return co_await tokens.authorized(once);
}

QCoro::Task<std::optional<HttpResponse>>
OutlookCalendarService::readAttempt(std::shared_ptr<ApiClient> graph, HttpRequest request, QString token) {
    try {
        co_return co_await graph->send(std::move(request), token);
    } catch (const HttpTransportError& e) {
        throw CalendarIntegrationException(CalendarIntegrationErrorType::offline,
                                           QString::fromUtf8(e.what()));
    }
}

QCoro::Task<Json> OutlookCalendarService::getJson(QUrl url) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers.emplace_back("Prefer", kPreferUtc);
    const std::shared_ptr<ApiClient> graph = m_graph;
    const TokenSession::Attempt once = [graph, request](QString token) {
        return readAttempt(graph, request, token);
    };
    TokenSession tokens = session();
    const std::optional<HttpResponse> response = co_await tokens.authorized(once);
    if (!response)
        throw unauthorized("Outlook Calendar is not connected");
    if (response->status == 401) {
        co_await disconnect();
        throw unauthorized("Outlook Calendar authorization was revoked");
    }
    if (response->status != 200)
        throw CalendarIntegrationException(CalendarIntegrationErrorType::api,
                                           QStringLiteral("Microsoft Graph error ") +
                                               QString::number(response->status));
    co_return ApiClient::jsonObject(*response, kGraphWhat);
}

std::optional<QUrl> OutlookCalendarService::graphAddress(const std::optional<QString>& link) const {
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid() || !m_graph->isOwnAddress(url))
        return std::nullopt;
    return url;
}

QUrl OutlookCalendarService::eventUrl(const QString& eventId) const {
    return m_graph->url(QStringLiteral("/v1.0/me/events/") + ApiClient::pathSegment(eventId));
}

// --- reading

QCoro::Task<std::vector<ExternalCalendarEvent>> OutlookCalendarService::fetchEventsForDay(DateTime day) {
    const auto self = shared_from_this();
    const DateTime rangeStart = day.toLocal().startOfDay();
    // The next local midnight: a day of a clock change lasts 23 or 25 hours.
    const DateTime rangeEnd = rangeStart.addDays(1);
    std::optional<QUrl> next = m_graph->url(QStringLiteral("/v1.0/me/calendarView"),
                                            {{QStringLiteral("startDateTime"), IsoTime::utc(rangeStart)},
                                             {QStringLiteral("endDateTime"), IsoTime::utc(rangeEnd)},
                                             {QStringLiteral("$orderby"), QStringLiteral("start/dateTime")},
                                             {QStringLiteral("$top"), QStringLiteral("50")}});
    std::vector<ExternalCalendarEvent> events;
    while (next) {
        const Json page = co_await getJson(*next);
        for (const Json& item : ApiJson::array(page, "value", kGraphWhat)) {
            ExternalCalendarEvent event = eventFromJson(item);
            if (event.start < rangeEnd && event.end > rangeStart)
                events.push_back(std::move(event));
        }
        const std::optional<QString> link = ApiJson::text(page, "@odata.nextLink");
        next = graphAddress(link);
        if (link && !next)
            throw CalendarIntegrationException(CalendarIntegrationErrorType::api,
                                               QStringLiteral("Microsoft Graph error: next page elsewhere"));
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const ExternalCalendarEvent& a, const ExternalCalendarEvent& b) { return a.start < b.start; });
    co_return events;
}

QCoro::Task<std::optional<OutlookEventChanges>>
OutlookCalendarService::fetchChangedEvents(std::optional<QString> deltaLink, DateTime start, DateTime end) {
    const auto self = shared_from_this();
    const QUrl window = m_graph->url(QStringLiteral("/v1.0/me/calendarView/delta"),
                                     {{QStringLiteral("startDateTime"), IsoTime::utc(start)},
                                      {QStringLiteral("endDateTime"), IsoTime::utc(end)}});
    // A stored link that is not Graph's own is not followed: the pull starts over from the window.
    std::optional<QUrl> next = graphAddress(deltaLink);
    bool fromStoredLink = next.has_value();
    if (!next)
        next = window;
    OutlookEventChanges changes;
    while (next) {
        const std::optional<HttpResponse> response =
            co_await authenticatedRequest("GET", *next, std::nullopt);
        // Graph refuses a link whose sync state expired, or one of another account, every time it is
        // asked: such a link would end every later pull. A 401 is the token's, not the link's.
        const bool linkRefused =
            fromStoredLink && response && response->status != 200 && response->status != 401;
        fromStoredLink = false;
        if (linkRefused) {
            next = window;
            continue;
        }
        if (!response || response->status != 200)
            co_return std::nullopt;
        const Json page = ApiClient::jsonObject(*response, kGraphWhat);
        for (const Json& item : ApiJson::array(page, "value", kGraphWhat))
            changes.events.push_back(item);
        const std::optional<QString> link = ApiJson::text(page, "@odata.nextLink");
        next = graphAddress(link);
        if (link && !next)
            co_return std::nullopt;
        const std::optional<QString> delta = ApiJson::text(page, "@odata.deltaLink");
        if (delta && !graphAddress(delta))
            co_return std::nullopt;
        changes.deltaLink = delta;
    }
    co_return changes;
}

// --- writes

QCoro::Task<std::optional<QString>> OutlookCalendarService::createEvent(DateTime start, DateTime end,
                                                                        QString title) {
    const auto self = shared_from_this();
    const Json body = eventBody(title, start, end);
    const std::optional<HttpResponse> response =
        co_await authenticatedRequest("POST", m_graph->url(QStringLiteral("/v1.0/me/events")), body);
    if (!response || response->status != 201)
        co_return std::nullopt;
    co_return ApiJson::text(ApiClient::jsonObject(*response, kGraphWhat), "id");
}

QCoro::Task<bool> OutlookCalendarService::updateEvent(QString eventId, DateTime start, DateTime end,
                                                      QString title) {
    const auto self = shared_from_this();
    const Json body = eventBody(title, start, end);
    const std::optional<HttpResponse> response =
        co_await authenticatedRequest("PATCH", eventUrl(eventId), body);
    co_return response && response->status == 200;
}

QCoro::Task<bool> OutlookCalendarService::deleteEvent(QString eventId) {
    const auto self = shared_from_this();
    const std::optional<HttpResponse> response =
        co_await authenticatedRequest("DELETE", eventUrl(eventId), std::nullopt);
    if (!response)
        co_return false;
    const int status = response->status;
    co_return status == 200 || status == 204 || status == 404;
}

// --- Graph's forms

QString OutlookCalendarService::graphDateTime(const DateTime& time) {
    QString text = IsoTime::utc(time);
    text.chop(1); // the "Z": the zone travels as "timeZone"
    return text;
}

Json OutlookCalendarService::eventBody(const QString& title, const DateTime& start, const DateTime& end) {
    return Json{{"subject", title.toStdString()},
                {"start", {{"dateTime", graphDateTime(start).toStdString()}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", graphDateTime(end).toStdString()}, {"timeZone", "UTC"}}}};
}

DateTime OutlookCalendarService::parseGraphDateTime(const QString& text, bool isAllDay) {
    // Graph writes up to seven fractional digits; a microsecond is as fine as a time is kept.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{6})\\d+"));
    QString utcText = text;
    utcText.replace(longFraction, QStringLiteral("\\1"));
    if (!utcText.endsWith(QLatin1Char('Z')))
        utcText += QLatin1Char('Z');
    const DateTime utc = IsoTime::parse(utcText, kGraphWhat).toUtc();
    return isAllDay ? utc.localMidnight() : utc.toLocal();
}

ExternalCalendarEvent OutlookCalendarService::eventFromJson(const Json& item) {
    if (!item.is_object())
        throw TypeError("Outlook event: not an object");
    ExternalCalendarEvent event;
    event.id = ApiJson::text(item, "id").value_or(QString());
    event.title = ApiJson::text(item, "subject");
    const auto allDay = item.find("isAllDay");
    event.isAllDay = allDay != item.end() && allDay->is_boolean() && allDay->get<bool>();
    const auto dateTime = [&item](const char* key) {
        const std::optional<QString> text = ApiJson::text(objectOrEmpty(item, key), "dateTime");
        if (!text)
            throw DateFormatError(std::string("Outlook event: \"") + key + ".dateTime\" is missing");
        return *text;
    };
    event.start = parseGraphDateTime(dateTime("start"), event.isAllDay);
    event.end = parseGraphDateTime(dateTime("end"), event.isAllDay);
    return event;
}
