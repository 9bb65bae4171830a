/*
 * Reads a local day by listing the account's calendars, fetching the events of each in turn, then
 * merging, sorting and caching them. These reads go through `getJson`, which throws a
 * CalendarIntegrationException on failure. Two-way sync goes through `send` instead, which turns a
 * missing token or answer into an empty result, so its callers check the status themselves. Both
 * paths take their tokens from `m_access`, and paged lists are followed until an answer carries no
 * `nextPageToken`.
 */
#include "services/integrations/google_calendar_multi_account_service.h"

#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/net/iso_time.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

const QString kCalendarListPath = QStringLiteral("/calendar/v3/users/me/calendarList");
const QString kPrimaryEventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");
const QString kCalendarWhat = QStringLiteral("Google Calendar");

// The space that ends the third text separates it from the status, so a 500 reads "Google Calendar
// API error 500". `readJson` trims it when it uses the text as a label for the answer.
const GoogleAccountAccess::ReadTexts kCalendarReadTexts{
    QStringLiteral("Google Calendar account is not connected"),
    QStringLiteral("Google Calendar authorization was revoked"),
    QStringLiteral("Google Calendar API error "),
};

// The first request of a list has no token and must go out without the parameter; later ones pass
// on the token of the page before.
void appendPageToken(QueryItems& query, const std::optional<QString>& pageToken) {
    if (pageToken)
        query.emplace_back(QStringLiteral("pageToken"), *pageToken);
}

// The inner double braces make `start` and `end` objects with the single key `dateTime`. Creating
// and updating share this body, so a field added here is also written by every update.
Json eventBody(const DateTime& start, const DateTime& end, const QString& title) {
    return Json{{"summary", title.toStdString()},
                {"start", {{"dateTime", IsoTime::utc(start).toStdString()}}},
                {"end", {{"dateTime", IsoTime::utc(end).toStdString()}}}};
}

} // namespace

// `clock` is copied into `m_access` and moved only into `m_clock`, which is declared later; moving
// it earlier would leave `m_clock` with the system clock instead of the given one. The e-mail
// scope is asked for as well because `beginConnect` adds an account only with its address.
GoogleCalendarMultiAccountService::GoogleCalendarMultiAccountService(
    std::shared_ptr<GoogleAccountStore> store, std::shared_ptr<HttpClient> http,
    const GoogleEndpoints& endpoints, GoogleOAuthClient client, std::shared_ptr<Clock> clock,
    std::shared_ptr<TimerFactory> timers)
    : m_store(store), m_api(std::make_shared<ApiClient>(http, endpoints.api)),
      m_access(store, http, endpoints, std::move(client), std::move(timers), clock,
               kCalendarScope + QLatin1Char(' ') + kEmailScope),
      m_clock(clock ? std::move(clock) : SystemClock::shared()) {}

QCoro::Task<AccountConnectionAttempt> GoogleCalendarMultiAccountService::beginConnectAccount() {
    // Keeps the service alive while the coroutine is suspended, even if the caller drops its last
    // reference. `weak_from_this().lock()` gives null for an object no shared_ptr owns, where
    // `shared_from_this()` would throw. The other public coroutines do the same.
    const auto self = weak_from_this().lock();
    co_return co_await m_access.beginConnect();
}

QCoro::Task<void> GoogleCalendarMultiAccountService::disconnectAccount(QString accountId) {
    const auto self = weak_from_this().lock();
    co_await m_access.disconnect(accountId);
    // Reached only when the disconnect ended without an exception. An account with no cached days
    // is no special case, as erasing an absent key does nothing.
    m_dayCache.erase(accountId);
}

// The calendars are read one after another, and an exception from any of them leaves before the
// cache is written. A day is therefore cached complete or not at all.
QCoro::Task<std::vector<ExternalCalendarEvent>>
GoogleCalendarMultiAccountService::fetchEventsForDay(QString accountId, DateTime day) {
    const auto self = weak_from_this().lock();
    // Every moment of a local day leads to the same cache key: 09:15 and 23:50 both become that
    // day's midnight.
    const DateTime dayStart = day.toLocal().startOfDay();
    const auto account = m_dayCache.find(accountId);
    if (account != m_dayCache.end()) {
        // An entry 299 seconds old is still served; at 300 seconds the day is read again.
        const auto cached = account->second.find(dayStart.microsecondsSinceEpoch());
        if (cached != account->second.end() &&
            cached->second.fetchedAt.secondsTo(m_clock->now()) < kDayCacheSeconds) {
            // A copy: GCC 12 would move a member named in co_return out of the cache.
            std::vector<ExternalCalendarEvent> events = cached->second.events;
            co_return events;
        }
    }
    std::vector<ExternalCalendarEvent> events;
    const std::vector<CalendarRef> calendars = co_await fetchSelectedCalendars(accountId);
    for (const CalendarRef& calendar : calendars) {
        std::vector<ExternalCalendarEvent> part = co_await fetchCalendarEvents(accountId, calendar, dayStart);
        events.insert(events.end(), part.begin(), part.end());
    }
    // Google sorts only within one calendar, so the joined list needs its own sort. Being stable,
    // it keeps events with the same start in the order of the calendar list.
    std::stable_sort(
        events.begin(), events.end(),
        [](const ExternalCalendarEvent& a, const ExternalCalendarEvent& b) { return a.start < b.start; });
    // Looks the account up again by key, since `disconnectAccount` may have erased its entry
    // during the awaits above. An expired day is overwritten, and its age counts from the end of
    // the read, not from its start.
    m_dayCache[accountId][dayStart.microsecondsSinceEpoch()] = CachedDay{events, m_clock->now()};
    co_return events;
}

QCoro::Task<std::vector<GoogleCalendarMultiAccountService::CalendarRef>>
GoogleCalendarMultiAccountService::fetchSelectedCalendars(QString accountId) {
    std::vector<CalendarRef> calendars;
    std::optional<QString> pageToken;
    do {
        QueryItems query;
        appendPageToken(query, pageToken);
        const Json page = co_await getJson(accountId, m_api->url(kCalendarListPath, query));
        for (const Json& item : ApiJson::array(page, "items", kCalendarWhat)) {
            // A calendar without `selected` counts as not selected. The type is tested before
            // `get<bool>()`, which throws on a value that is not a boolean.
            const auto selected = item.find("selected");
            if (selected == item.end() || !selected->is_boolean() || !selected->get<bool>())
                continue;
            calendars.push_back(
                {ApiJson::requiredText(item, "id", kCalendarWhat), ApiJson::text(item, "backgroundColor")});
        }
        pageToken = ApiJson::text(page, "nextPageToken");
    } while (pageToken);
    co_return calendars;
}

QCoro::Task<std::vector<ExternalCalendarEvent>>
GoogleCalendarMultiAccountService::fetchCalendarEvents(QString accountId, CalendarRef calendar,
                                                       DateTime dayStart) {
    // The next local midnight: a day of a clock change lasts 23 or 25 hours.
    const DateTime dayEnd = dayStart.addDays(1);
    // The id is text from Google and may hold characters such as `#`, which would end the path if
    // put in as they are.
    const QString path = QStringLiteral("/calendar/v3/calendars/") + ApiClient::pathSegment(calendar.id) +
                         QStringLiteral("/events");
    std::vector<ExternalCalendarEvent> events;
    std::optional<QString> pageToken;
    do {
        // Google accepts `orderBy=startTime` only together with `singleEvents=true`, which also
        // turns a recurring series into its single occurrences. The query is rebuilt for each
        // page, so the filters stay the same beside the page token.
        QueryItems query{{QStringLiteral("timeMin"), IsoTime::utc(dayStart)},
                         {QStringLiteral("timeMax"), IsoTime::utc(dayEnd)},
                         {QStringLiteral("singleEvents"), QStringLiteral("true")},
                         {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                         {QStringLiteral("maxResults"), QStringLiteral("250")}};
        appendPageToken(query, pageToken);
        const Json page = co_await getJson(accountId, m_api->url(path, query));
        for (const Json& item : ApiJson::array(page, "items", kCalendarWhat)) {
            // An absent status compares unequal to the text, so such an event is kept.
            if (ApiJson::text(item, "status") == QStringLiteral("cancelled"))
                continue;
            ExternalCalendarEvent event =
                ExternalCalendarEvent::fromGoogleJson(item, calendar.backgroundColor);
            // Keeps what overlaps the day, with both ends exclusive. An event from 23:30 to 00:30
            // belongs to both days; one that ends exactly at midnight belongs only to the day
            // before.
            if (event.start < dayEnd && event.end > dayStart)
                events.push_back(std::move(event));
        }
        pageToken = ApiJson::text(page, "nextPageToken");
    } while (pageToken);
    co_return events;
}

// Anything awaiting this must expect more than an exception: a 401 that outlasts the refresh also
// removes the account from the store.
QCoro::Task<Json> GoogleCalendarMultiAccountService::getJson(QString accountId, QUrl url) {
    return m_access.readJson<CalendarIntegrationException>(
        accountId, m_api, url, TokenSession::Expiry::renewWhenExpired, kCalendarReadTexts);
}

// The request is built once and copied for each attempt, so the retry after a token refresh sends
// the same method, address and body.
QCoro::Task<std::optional<HttpResponse>> GoogleCalendarMultiAccountService::send(QString accountId,
                                                                                 QByteArray method, QUrl url,
                                                                                 std::optional<Json> body) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    // GET and DELETE calls pass no body and so go out without a content type.
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = QByteArray::fromStdString(body->dump());
    }
    const std::shared_ptr<ApiClient> api = m_api;
    TokenSession session = m_access.session(accountId, TokenSession::Expiry::renewWhenExpired);
    // A named function object: GCC 12 mishandles a temporary one inside the co_await.
    const TokenSession::Attempt attempt = [api, request](QString token) {
        return sendAttempt(api, request, token);
    };
    co_return co_await session.authorized(attempt);
}

// Only a transport failure becomes an empty result, which callers then cannot tell from a missing
// token; other exceptions pass through. The move takes this call's own copy, so the request held
// by the attempt stays whole for a retry.
QCoro::Task<std::optional<HttpResponse>>
GoogleCalendarMultiAccountService::sendAttempt(std::shared_ptr<ApiClient> api, HttpRequest request,
                                               QString token) {
    try {
        co_return co_await api->send(std::move(request), token);
    } catch (const HttpTransportError&) {
        co_return std::nullopt;
    }
}

// Without an id this is the address of the whole collection, used for listing and creating; with
// the id `abc` it ends in `/events/abc`.
QUrl GoogleCalendarMultiAccountService::primaryEventsUrl(const QString& eventId) const {
    return m_api->url(eventId.isEmpty()
                          ? kPrimaryEventsPath
                          : kPrimaryEventsPath + QLatin1Char('/') + ApiClient::pathSegment(eventId));
}

QCoro::Task<std::optional<GoogleEventChanges>>
GoogleCalendarMultiAccountService::fetchChangedEvents(QString accountId, std::optional<QString> syncToken,
                                                      std::optional<DateTime> earliest) {
    const auto self = weak_from_this().lock();
    GoogleEventChanges changes;
    std::optional<QString> pageToken;
    do {
        QueryItems query;
        // Google does not accept `timeMin` beside a sync token, so `earliest` has no effect when a
        // token is given.
        if (syncToken) {
            query.emplace_back(QStringLiteral("syncToken"), *syncToken);
        } else {
            query.emplace_back(QStringLiteral("singleEvents"), QStringLiteral("true"));
            if (earliest)
                query.emplace_back(QStringLiteral("timeMin"), IsoTime::utc(*earliest));
        }
        query.emplace_back(QStringLiteral("maxResults"), QStringLiteral("250"));
        appendPageToken(query, pageToken);
        const std::optional<HttpResponse> response =
            co_await send(accountId, "GET", m_api->url(kPrimaryEventsPath, query));
        if (!response)
            co_return std::nullopt;
        // 410 is Google's answer to a sync token it no longer honours. A fresh result is returned
        // so that pages already collected are dropped, and the flag lets the caller tell this from
        // a failure.
        if (response->status == 410) {
            GoogleEventChanges expired;
            expired.syncTokenExpired = true;
            co_return expired;
        }
        // One failed page discards the whole read. The next sync token comes with the last page,
        // so a partial list would have none to continue from.
        if (response->status != 200)
            co_return std::nullopt;
        const Json page = ApiClient::jsonObject(*response, kCalendarWhat);
        // Cancelled events are kept here, unlike in the day view, because they are how a sync
        // learns of deletions.
        for (const Json& item : ApiJson::array(page, "items", kCalendarWhat))
            changes.events.push_back(item);
        if (std::optional<QString> next = ApiJson::text(page, "nextSyncToken"))
            changes.nextSyncToken = next;
        pageToken = ApiJson::text(page, "nextPageToken");
    } while (pageToken);
    co_return changes;
}

QCoro::Task<bool> GoogleCalendarMultiAccountService::deleteEvent(QString accountId, QString eventId) {
    const auto self = weak_from_this().lock();
    const std::optional<HttpResponse> response =
        co_await send(accountId, "DELETE", primaryEventsUrl(eventId));
    if (!response)
        co_return false;
    const int status = response->status;
    // 404 and 410 mean the event is gone already, so repeating a delete still gives true; a 401 or
    // 500 gives false.
    co_return status == 200 || status == 204 || status == 404 || status == 410;
}

QCoro::Task<std::optional<QString>>
GoogleCalendarMultiAccountService::createEvent(QString accountId, DateTime start, DateTime end,
                                               QString taskId, QString title) {
    const auto self = weak_from_this().lock();
    Json body = eventBody(start, end, title);
    // Stored on the event itself, so the items of a later `fetchChangedEvents` can be matched to
    // their task.
    body["extendedProperties"] = {{"private", {{"quarnTaskId", taskId.toStdString()}}}};
    const std::optional<HttpResponse> response = co_await send(accountId, "POST", primaryEventsUrl(), body);
    if (!response || response->status != 200)
        co_return std::nullopt;
    co_return ApiJson::text(ApiClient::jsonObject(*response, kCalendarWhat), "id");
}

QCoro::Task<bool> GoogleCalendarMultiAccountService::updateEvent(QString accountId, QString eventId,
                                                                 DateTime start, DateTime end,
                                                                 QString title) {
    const auto self = weak_from_this().lock();
    // PATCH leaves fields that are not sent unchanged, so the `quarnTaskId` set by `createEvent`
    // survives. Unlike in `deleteEvent`, a 404 here is a failure.
    const std::optional<HttpResponse> response =
        co_await send(accountId, "PATCH", primaryEventsUrl(eventId), eventBody(start, end, title));
    co_return response && response->status == 200;
}
