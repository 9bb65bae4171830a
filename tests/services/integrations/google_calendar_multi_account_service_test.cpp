#include "services/integrations/google_calendar_multi_account_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_apis.h"
#include "fakes/manual_clock.h"
#include "fakes/time_zone_guard.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/net/iso_time.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace google_calendar_multi_account_service_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kAda = QStringLiteral("ada@example.com");

Json timed(const char* id, const char* start, const char* end) {
    return Json{{"id", id}, {"summary", id}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

Json allDay(const char* id, const char* start, const char* end) {
    return Json{{"id", id}, {"start", {{"date", start}}}, {"end", {{"date", end}}}};
}

QStringList ids(const std::vector<ExternalCalendarEvent>& events) {
    QStringList out;
    for (const ExternalCalendarEvent& e : events)
        out << e.id;
    return out;
}

struct GoogleCalendarServiceTest : ::testing::Test {
    TimeZoneGuard zone{"Europe/Berlin"};
    FakeGoogleApis google;
    QTemporaryDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<FilePreferencesStore> preferences =
        std::make_shared<FilePreferencesStore>(folder.filePath(QStringLiteral("preferences.json")));
    std::shared_ptr<GoogleAccountStore> store = std::make_shared<GoogleAccountStore>(
        preferences, std::make_shared<TokenStore>(credentials, preferences), clock);
    std::shared_ptr<GoogleCalendarMultiAccountService> service =
        std::make_shared<GoogleCalendarMultiAccountService>(store, std::make_shared<HttpClient>(),
                                                            google.endpoints(), FakeGoogleApis::client(),
                                                            clock, clock);
    const DateTime day = DateTime::local(2026, 3, 2, 15, 30);

    // An account connected earlier, its tokens as the sign-in left them.
    IntegrationAccount seed(const QString& email) {
        google.addAccount(email);
        const FakeGoogleApis::Tokens tokens = google.issueTokens(email);
        return awaitTask(store->addAccount(tokens.accessToken, email, 3600, tokens.refreshToken));
    }
    std::vector<ExternalCalendarEvent> read(const IntegrationAccount& account) {
        return awaitTask(service->fetchEventsForDay(account.id, day));
    }
    CalendarIntegrationException failure(const IntegrationAccount& account) {
        try {
            read(account);
        } catch (const CalendarIntegrationException& e) {
            return e;
        }
        throw std::runtime_error("no failure");
    }
    void primaryCalendar(const QString& email, std::vector<Json> events) {
        google.account(email).calendars = {
            {QStringLiteral("primary"), true, QStringLiteral("#a4bdfc"), std::move(events)}};
    }
};

} // namespace

TEST_F(GoogleCalendarServiceTest, ADayIsReadFromTheSelectedCalendarsPageByPageAndSortedByStart) {
    const IntegrationAccount ada = seed(kAda);
    google.account(kAda).calendars = {
        {QStringLiteral("primary"),
         true,
         QStringLiteral("#a4bdfc"),
         {timed("standup", "2026-03-02T10:00:00+01:00", "2026-03-02T10:15:00+01:00"),
          Json{{"id", "gone"}, {"status", "cancelled"}},
          timed("late-night", "2026-03-01T23:00:00+01:00", "2026-03-02T01:00:00+01:00"),
          timed("tomorrow", "2026-03-03T09:00:00+01:00", "2026-03-03T10:00:00+01:00")}},
        {QStringLiteral("team#holidays@group.calendar.google.com"),
         true,
         QStringLiteral("#16a765"),
         {allDay("holiday", "2026-03-02", "2026-03-03"), allDay("yesterday", "2026-03-01", "2026-03-02")}},
        {QStringLiteral("hidden"),
         false,
         std::nullopt,
         {timed("x", "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z")}},
        {QStringLiteral("unmarked"),
         std::nullopt,
         std::nullopt,
         {timed("y", "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z")}},
    };
    google.calendarListPageSize = 1;
    google.eventPageSize = 2;

    const std::vector<ExternalCalendarEvent> events = read(ada);
    EXPECT_EQ(ids(events), QStringList({"late-night", "holiday", "standup"}));
    EXPECT_EQ(events[1].colorHex, QStringLiteral("#16a765"));
    EXPECT_TRUE(events[1].isAllDay);
    EXPECT_EQ(events[2].colorHex, QStringLiteral("#a4bdfc"));
    EXPECT_EQ(events[2].start, DateTime::utc(2026, 3, 2, 9));

    EXPECT_EQ(google.requestsTo("GET", "/calendar/v3/users/me/calendarList").size(), 4u);
    EXPECT_TRUE(google.requestsTo("GET", "/calendar/v3/calendars/hidden/events").empty());
    EXPECT_TRUE(google.requestsTo("GET", "/calendar/v3/calendars/unmarked/events").empty());
    const auto pages = google.requestsTo("GET", "/calendar/v3/calendars/primary/events");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].queryItems(),
              (std::vector<std::pair<QString, QString>>{
                  {QStringLiteral("timeMin"), QStringLiteral("2026-03-01T23:00:00.000Z")},
                  {QStringLiteral("timeMax"), QStringLiteral("2026-03-02T23:00:00.000Z")},
                  {QStringLiteral("singleEvents"), QStringLiteral("true")},
                  {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                  {QStringLiteral("maxResults"), QStringLiteral("250")},
                  {QStringLiteral("pageToken"), QStringLiteral("2")}}));
    EXPECT_EQ(
        google.requestsTo("GET", "/calendar/v3/calendars/team%23holidays%40group.calendar.google.com/events")
            .size(),
        1u);
    EXPECT_EQ(pages[0].header("Authorization"), "Bearer " + store->accessToken(ada.id)->toUtf8());
}

TEST_F(GoogleCalendarServiceTest, ADayIsKeptForThreeHundredSecondsPerAccount) {
    const IntegrationAccount ada = seed(kAda);
    primaryCalendar(kAda, {timed("standup", "2026-03-02T10:00:00+01:00", "2026-03-02T10:15:00+01:00")});
    read(ada);
    const std::size_t asked = google.apiRequests().size();
    clock->advanceSeconds(299);
    EXPECT_EQ(ids(read(ada)), QStringList{"standup"});
    EXPECT_EQ(awaitTask(service->fetchEventsForDay(ada.id, day.startOfDay())).size(),
              1u); // same day, another hour
    EXPECT_EQ(google.apiRequests().size(), asked);
    clock->advanceSeconds(1);
    read(ada);
    EXPECT_EQ(google.apiRequests().size(), 2 * asked);
}

// A day of a clock change ends at the next local midnight: the autumn day has 25 hours, the spring
// day 23; an event of the last hour belongs to that day, one of the next day's first hour does not.
TEST_F(GoogleCalendarServiceTest, ADayOfAClockChangeEndsAtTheNextLocalMidnight) {
    const IntegrationAccount ada = seed(kAda);
    struct Case {
        DateTime day;
        const char* timeMax;
    };
    for (const Case& c : {Case{DateTime::local(2026, 10, 25, 12), "2026-10-25T23:00:00.000Z"},
                          Case{DateTime::local(2026, 3, 29, 12), "2026-03-29T22:00:00.000Z"}}) {
        const DateTime lastHour = DateTime::local(c.day.year(), c.day.month(), c.day.day(), 23, 30);
        const DateTime nextDay = DateTime::local(c.day.year(), c.day.month(), c.day.day() + 1, 0, 30);
        const auto event = [](const char* id, DateTime start) {
            return Json{{"id", id},
                        {"start", {{"dateTime", IsoTime::utc(start).toStdString()}}},
                        {"end", {{"dateTime", IsoTime::utc(start.addMinutes(15)).toStdString()}}}};
        };
        const Json late = event("late", lastHour);
        const Json next = event("next", nextDay);
        primaryCalendar(kAda, {late, next});
        const std::size_t before = google.requestsTo("GET", "/calendar/v3/calendars/primary/events").size();

        EXPECT_EQ(ids(awaitTask(service->fetchEventsForDay(ada.id, c.day))), QStringList{"late"})
            << c.timeMax;
        const auto pages = google.requestsTo("GET", "/calendar/v3/calendars/primary/events");
        ASSERT_EQ(pages.size(), before + 1);
        const auto items = pages.back().queryItems();
        const auto timeMax = std::find_if(items.begin(), items.end(),
                                          [](const auto& item) { return item.first == "timeMax"; });
        ASSERT_NE(timeMax, items.end());
        EXPECT_EQ(timeMax->second, QString::fromLatin1(c.timeMax));
    }
}

TEST_F(GoogleCalendarServiceTest, A401IsAnsweredByOneRefreshAndOneRetryWithTheNewTokenStored) {
    const IntegrationAccount ada = seed(kAda);
    primaryCalendar(kAda, {timed("standup", "2026-03-02T10:00:00+01:00", "2026-03-02T10:15:00+01:00")});
    const QString before = *store->accessToken(ada.id);
    google.expireAccessTokens(kAda); // Google stopped taking it before its expiry

    EXPECT_EQ(ids(read(ada)), QStringList{"standup"});
    EXPECT_EQ(google.requestsTo("POST", "/token").size(), 1u);
    const QString after = *store->accessToken(ada.id);
    EXPECT_NE(after, before);
    const auto lists = google.requestsTo("GET", "/calendar/v3/users/me/calendarList");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].header("Authorization"), "Bearer " + before.toUtf8());
    EXPECT_EQ(lists[1].header("Authorization"), "Bearer " + after.toUtf8());
    EXPECT_EQ(store->tokenExpiresAt(ada.id), clock->now().addSeconds(3599));
    EXPECT_TRUE(store->refreshToken(ada.id)); // kept: the refresh answer had none
}

TEST_F(GoogleCalendarServiceTest, AnExpiredTokenIsRenewedBeforeTheRequest) {
    const IntegrationAccount ada = seed(kAda);
    primaryCalendar(kAda, {});
    clock->advanceSeconds(3600); // the stored expiry
    read(ada);
    const auto lists = google.requestsTo("GET", "/calendar/v3/users/me/calendarList");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].header("Authorization"), "Bearer " + store->accessToken(ada.id)->toUtf8());
    EXPECT_EQ(google.requestsTo("POST", "/token").size(), 1u);
}

TEST_F(GoogleCalendarServiceTest, A401AfterTheRefreshRemovesTheAccountAndSaysTheAuthorizationWasRevoked) {
    const IntegrationAccount ada = seed(kAda);
    const IntegrationAccount bob = seed(QStringLiteral("bob@example.com"));
    store->setPrimaryDualSyncAccount(ada.id);
    google.server().on("GET", "/calendar/v3/users/me/calendarList", ScriptedResponse::json(401, "{}"));

    const CalendarIntegrationException revoked = failure(ada);
    EXPECT_EQ(revoked.type(), CalendarIntegrationErrorType::unauthorized);
    EXPECT_EQ(revoked.message(), QStringLiteral("Google Calendar authorization was revoked"));
    EXPECT_EQ(google.requestsTo("GET", "/calendar/v3/users/me/calendarList").size(), 2u); // one retry only
    EXPECT_EQ(service->listAccounts(), std::vector<IntegrationAccount>{bob});
    EXPECT_FALSE(store->primaryDualSyncAccountId());
    EXPECT_FALSE(store->accessToken(ada.id));
    EXPECT_EQ(failure(ada).message(), QStringLiteral("Google Calendar account is not connected"));

    // Without a refresh token the first 401 removes the account at once.
    const FakeGoogleApis::Tokens tokens = google.issueTokens(kAda);
    const IntegrationAccount noRefresh =
        awaitTask(store->addAccount(tokens.accessToken, kAda, 3600, std::nullopt));
    const std::size_t refreshes = google.requestsTo("POST", "/token").size();
    EXPECT_EQ(failure(noRefresh).message(), QStringLiteral("Google Calendar authorization was revoked"));
    EXPECT_EQ(google.requestsTo("POST", "/token").size(), refreshes);
    EXPECT_EQ(service->listAccounts(), std::vector<IntegrationAccount>{bob});
}

TEST_F(GoogleCalendarServiceTest, FailuresAreTypedAndNothingIsCached) {
    const IntegrationAccount ada = seed(kAda);
    primaryCalendar(kAda, {});
    google.server().on("GET", "/calendar/v3/users/me/calendarList", ScriptedResponse::dropped());
    EXPECT_EQ(failure(ada).type(), CalendarIntegrationErrorType::offline);

    google.server().on("GET", "/calendar/v3/users/me/calendarList", ScriptedResponse::json(500, "{}"));
    const CalendarIntegrationException api = failure(ada);
    EXPECT_EQ(api.type(), CalendarIntegrationErrorType::api);
    EXPECT_EQ(api.message(), QStringLiteral("Google Calendar API error 500"));

    EXPECT_EQ(failure(IntegrationAccount{QStringLiteral("unknown"), {}, {}, {}}).message(),
              QStringLiteral("Google Calendar account is not connected"));
}

TEST_F(GoogleCalendarServiceTest, ConnectingSignsInReadsTheAddressAndKeepsTheTokensOutOfThePreferences) {
    const AccountConnectionAttempt attempt = awaitTask(service->beginConnectAccount());
    EXPECT_EQ(QUrlQuery(attempt.authorizeUrl).queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/calendar.events "
                             "https://www.googleapis.com/auth/userinfo.email"));
    google.addAccount(kAda);
    awaitTask(google.consent(attempt.authorizeUrl, kAda));
    const std::optional<IntegrationAccount> added =
        awaitTask([](AccountConnectionAttempt a) -> QCoro::Task<std::optional<IntegrationAccount>> {
            co_return co_await *a.account;
        }(attempt));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->displayName, kAda);
    EXPECT_EQ(service->listAccounts(), std::vector<IntegrationAccount>{*added});

    QStringList stored;
    for (const QString& kind :
         {QStringLiteral("access_token_"), QStringLiteral("refresh_token_"), QStringLiteral("expires_at_")}) {
        const auto entry = credentials->cached(QStringLiteral("google_calendar_") + kind + added->id);
        ASSERT_TRUE(entry) << kind.toStdString();
        stored << *entry;
    }
    QFile file(preferences->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.contains(kAda.toUtf8()));
    for (const QString& secret : google.secrets())
        EXPECT_FALSE(onDisk.contains(secret.toUtf8())) << secret.toStdString();
    EXPECT_TRUE(google.secrets().contains(stored[0]) && google.secrets().contains(stored[1]));
}

TEST_F(GoogleCalendarServiceTest, WithoutTheAccountsAddressNoAccountIsAdded) {
    const AccountConnectionAttempt attempt = awaitTask(service->beginConnectAccount());
    google.addAccount(kAda);
    google.userInfoStatus = 403;
    awaitTask(google.consent(attempt.authorizeUrl, kAda));
    const auto added =
        awaitTask([](AccountConnectionAttempt a) -> QCoro::Task<std::optional<IntegrationAccount>> {
            co_return co_await *a.account;
        }(attempt));
    EXPECT_FALSE(added);
    EXPECT_TRUE(service->listAccounts().empty());
    EXPECT_TRUE(google.requestsTo("POST", "/revoke").empty());
}

TEST_F(GoogleCalendarServiceTest,
       DisconnectingRevokesTheRefreshTokenAndForgetsTheAccountEvenWhenRevocationFails) {
    const IntegrationAccount ada = seed(kAda);
    const IntegrationAccount bob = seed(QStringLiteral("bob@example.com"));
    primaryCalendar(kAda, {timed("standup", "2026-03-02T10:00:00+01:00", "2026-03-02T10:15:00+01:00")});
    read(ada);
    const QString refresh = *store->refreshToken(ada.id);
    awaitTask(service->disconnectAccount(ada.id));
    const auto revocations = google.requestsTo("POST", "/revoke");
    ASSERT_EQ(revocations.size(), 1u);
    EXPECT_EQ(revocations[0].body, "token=" + QUrl::toPercentEncoding(refresh));
    EXPECT_FALSE(revocations[0].header("Authorization"));
    EXPECT_EQ(service->listAccounts(), std::vector<IntegrationAccount>{bob});
    // Its cached day went with it.
    EXPECT_EQ(failure(ada).message(), QStringLiteral("Google Calendar account is not connected"));

    google.server().on("POST", "/revoke", ScriptedResponse::dropped());
    awaitTask(service->disconnectAccount(bob.id));
    EXPECT_TRUE(service->listAccounts().empty());
}

TEST_F(GoogleCalendarServiceTest, ChangeReadsFollowPagesAndStartOverWhenTheSyncTokenExpired) {
    const IntegrationAccount ada = seed(kAda);
    const QByteArray path = "/calendar/v3/calendars/primary/events";
    google.server().onSequence("GET", path,
                               {ScriptedResponse::json(200, R"({"items":[{"id":"a"}],"nextPageToken":"p2"})"),
                                ScriptedResponse::json(200, R"({"items":[{"id":"b"}],"nextSyncToken":"s2"})"),
                                ScriptedResponse::json(200, R"({"items":[{"id":"c"}],"nextPageToken":"p2"})"),
                                ScriptedResponse::json(410, "{}")});
    const auto changes =
        awaitTask(service->fetchChangedEvents(ada.id, std::nullopt, DateTime::local(2026, 2, 1)));
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->events.size(), 2u);
    EXPECT_EQ(changes->events[1]["id"], "b");
    EXPECT_EQ(changes->nextSyncToken, QStringLiteral("s2"));
    EXPECT_FALSE(changes->syncTokenExpired);
    const auto asked = google.requestsTo("GET", path);
    EXPECT_EQ(asked[0].query,
              QByteArray("singleEvents=true&timeMin=2026-01-31T23%3A00%3A00.000Z&maxResults=250"));
    EXPECT_EQ(
        asked[1].query,
        QByteArray("singleEvents=true&timeMin=2026-01-31T23%3A00%3A00.000Z&maxResults=250&pageToken=p2"));

    const auto expired = awaitTask(service->fetchChangedEvents(ada.id, QStringLiteral("s2"), std::nullopt));
    ASSERT_TRUE(expired);
    EXPECT_TRUE(expired->syncTokenExpired);
    EXPECT_TRUE(expired->events.empty());
    EXPECT_EQ(google.requestsTo("GET", path)[2].query, QByteArray("syncToken=s2&maxResults=250"));

    EXPECT_FALSE(
        awaitTask(service->fetchChangedEvents(QStringLiteral("unknown"), std::nullopt, std::nullopt)));
}

TEST_F(GoogleCalendarServiceTest, EventWritesGoToThePrimaryCalendarAndAGoneEventCountsAsDeleted) {
    const IntegrationAccount ada = seed(kAda);
    const QByteArray event = "/calendar/v3/calendars/primary/events/ev%2F1";
    for (const auto& [status, deleted] : std::vector<std::pair<int, bool>>{
             {200, true}, {204, true}, {404, true}, {410, true}, {403, false}}) {
        google.server().on("DELETE", event, {status, {}, {}, false});
        EXPECT_EQ(awaitTask(service->deleteEvent(ada.id, QStringLiteral("ev/1"))), deleted) << status;
    }
    google.server().on("DELETE", event, ScriptedResponse::dropped());
    EXPECT_FALSE(awaitTask(service->deleteEvent(ada.id, QStringLiteral("ev/1"))));

    google.server().on("POST", "/calendar/v3/calendars/primary/events",
                       ScriptedResponse::json(200, R"({"id":"new-1"})"));
    EXPECT_EQ(awaitTask(service->createEvent(ada.id, DateTime::local(2026, 3, 2, 10),
                                             DateTime::local(2026, 3, 2, 11), QStringLiteral("task-1"),
                                             QStringLiteral("Write"))),
              QStringLiteral("new-1"));
    const RecordedRequest created = google.requestsTo("POST", "/calendar/v3/calendars/primary/events").at(0);
    EXPECT_EQ(created.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(Json::parse(created.body.toStdString()),
              (Json{{"summary", "Write"},
                    {"start", {{"dateTime", "2026-03-02T09:00:00.000Z"}}},
                    {"end", {{"dateTime", "2026-03-02T10:00:00.000Z"}}},
                    {"extendedProperties", {{"private", {{"quarnTaskId", "task-1"}}}}}}));

    google.server().on("PATCH", event, ScriptedResponse::json(200, "{}"));
    EXPECT_TRUE(
        awaitTask(service->updateEvent(ada.id, QStringLiteral("ev/1"), DateTime::local(2026, 3, 2, 10),
                                       DateTime::local(2026, 3, 2, 11), QStringLiteral("Write more"))));
    google.server().on("PATCH", event, ScriptedResponse::json(401, "{}"));
    EXPECT_FALSE(
        awaitTask(service->updateEvent(ada.id, QStringLiteral("ev/1"), DateTime::local(2026, 3, 2, 10),
                                       DateTime::local(2026, 3, 2, 11), QStringLiteral("Write more"))));
    EXPECT_EQ(service->listAccounts().size(), 1u); // a refused write keeps the account
}

} // namespace google_calendar_multi_account_service_test
