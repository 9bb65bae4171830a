/*
 * Exercises OutlookCalendarService against a fake Microsoft Graph server with a hand-set clock and
 * a fixed time zone. The tests follow an account from the authorize page through code exchange,
 * token refresh and disconnect, then cover day reads, event writes and delta pulls. The service
 * and the tests share one TokenStore, so a token changed on one side is seen on the other. Most
 * checks look at the recorded requests as well as the result, since the number and form of calls
 * are part of the behaviour.
 */
#include "services/integrations/outlook_calendar_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_microsoft_graph.h"
#include "fakes/manual_clock.h"
#include "fakes/time_zone_guard.h"
#include "services/integrations/calendar_integration_exception.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace outlook_calendar_service_test {

namespace {

using Json = nlohmann::ordered_json;
using Items = std::vector<std::pair<QString, QString>>;

// Member order matters: the zone is set before the clock is built from a local time, and the
// server and stores exist before the service that takes them. Destruction runs the other way
// round, so the zone is restored last.
struct OutlookCalendarServiceTest : ::testing::Test {
    TimeZoneGuard zone{"Europe/Berlin"};
    FakeMicrosoftGraph graph;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(credentials, preferences);
    std::shared_ptr<OutlookCalendarService> service =
        std::make_shared<OutlookCalendarService>(preferences, tokens, clock, std::make_shared<HttpClient>(),
                                                 graph.endpoints(), FakeMicrosoftGraph::kClientId);

    // Connected earlier: tokens that expire in an hour.
    void seedTokens() {
        // The tokens come from the fake server, so it accepts them. They go straight into the
        // credential store, which skips the consent steps, and leaves no account address in the
        // preferences.
        const FakeMicrosoftGraph::Tokens issued = graph.issueTokens();
        credentials->seed(QStringLiteral("outlook_access_token"), issued.accessToken);
        credentials->seed(QStringLiteral("outlook_refresh_token"), issued.refreshToken);
        credentials->seed(QStringLiteral("outlook_expires_at"),
                          QString::number(clock->now().addSeconds(3600).millisecondsSinceEpoch()));
    }
    // Loads the key before reading it, because a value that was not loaded reads as absent even
    // when the credential store has it.
    std::optional<QString> stored(const char* key) {
        awaitTask(tokens->load({QString::fromLatin1(key)}));
        return tokens->value(QString::fromLatin1(key));
    }
    // Hands the failure back as a value so that a test can check its type and text. A read that
    // succeeds throws here, which fails the test instead of comparing a made-up exception.
    CalendarIntegrationException dayFailure() {
        try {
            awaitTask(service->fetchEventsForDay(DateTime::local(2026, 3, 2)));
        } catch (const CalendarIntegrationException& e) {
            return e;
        }
        throw std::runtime_error("no failure");
    }
};

} // namespace

TEST_F(OutlookCalendarServiceTest, APastedCodeIsExchangedWithTheProofKeyAndTheTokensGoToTheCredentialStore) {
    // No authorize page has been built yet, so there is no proof key to go with the code. The
    // service refuses it without a request to the server.
    EXPECT_FALSE(awaitTask(service->connectWithAuthorizationCode(QStringLiteral("M.C507_any"))));
    EXPECT_TRUE(graph.server().requests().empty());
    EXPECT_FALSE(awaitTask(service->connect()));

    const QUrl page = service->buildAuthorizeUrl();
    EXPECT_EQ(page.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
    const QUrlQuery query(page);
    QStringList keys;
    for (const auto& [key, value] : query.queryItems())
        keys << key;
    // The comparison covers the order of the parameters too, and any additional parameter would
    // fail it.
    EXPECT_EQ(keys, QStringList({"client_id", "response_type", "redirect_uri", "response_mode", "scope",
                                 "code_challenge", "code_challenge_method"}));
    // The space between the two scopes is written as a plus sign, which is why the fully encoded
    // text is checked here and not the decoded query item.
    EXPECT_TRUE(page.toString(QUrl::FullyEncoded).contains("scope=offline_access+Calendars.ReadWrite"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              graph.base().toString() + QStringLiteral("/common/oauth2/nativeclient"));

    const QString code = graph.consent(page);
    service->buildAuthorizeUrl(); // a second page: the first page's code no longer fits
    EXPECT_FALSE(awaitTask(service->connectWithAuthorizationCode(code)));

    graph.mail.reset(); // an account without "mail" goes by its principal name
    // Building the page and giving consent happen inside one expression, so the code belongs to
    // the latest proof key.
    EXPECT_TRUE(
        awaitTask(service->connectWithAuthorizationCode(graph.consent(service->buildAuthorizeUrl()))));
    EXPECT_TRUE(awaitTask(service->isConnected()));
    EXPECT_EQ(service->connectedAccountEmail(), graph.userPrincipalName);
    // The expiry is an absolute time: the clock at the exchange plus the 3599 seconds of the
    // token's life, stored as milliseconds in decimal text.
    EXPECT_EQ(stored("outlook_expires_at"),
              QString::number(clock->now().addSeconds(3599).millisecondsSinceEpoch()));
    // Looks at all preference keys by name, so a token or expiry written there under another key
    // would be noticed too.
    for (const QString& key : preferences->getKeys())
        EXPECT_FALSE(key.contains(QLatin1String("token")) || key.contains(QLatin1String("expires")))
            << key.toStdString();

    awaitTask(service->disconnect());
    EXPECT_FALSE(awaitTask(service->isConnected()));
    // Reading through the store loads again, so this shows that the credentials themselves are
    // gone and not just the loaded values.
    EXPECT_FALSE(stored("outlook_access_token") || stored("outlook_expires_at"));
    EXPECT_FALSE(service->connectedAccountEmail());
}

TEST_F(OutlookCalendarServiceTest, AnAccountWhoseAddressCannotBeReadIsStillConnected) {
    // The tokens are stored, then the address read gets no answer, or one of another shape.
    for (const char* body : {"", "<html>busy</html>"}) {
        const QByteArray answer(body);
        // An empty body stands for a connection dropped without an answer. The other case is a 200
        // whose body is not JSON, so the status alone does not tell that the address is
        // unreadable.
        graph.server().onHandler("GET", "/v1.0/me", [answer](const RecordedRequest&) {
            return answer.isEmpty() ? ScriptedResponse::dropped() : ScriptedResponse::json(200, answer);
        });
        EXPECT_TRUE(
            awaitTask(service->connectWithAuthorizationCode(graph.consent(service->buildAuthorizeUrl()))))
            << body;
        EXPECT_TRUE(awaitTask(service->isConnected()));
        EXPECT_FALSE(service->connectedAccountEmail());
        // Disconnects so that the second round has to connect by itself and cannot pass on the
        // tokens of the first.
        awaitTask(service->disconnect());
    }
}

TEST_F(OutlookCalendarServiceTest, AnAccessTokenIsUsedUpToItsLastMillisecondThenRefreshed) {
    seedTokens();
    graph.putEvent(QStringLiteral("e1"), QStringLiteral("Standup"),
                   QStringLiteral("2026-03-02T09:00:00.0000000"),
                   QStringLiteral("2026-03-02T09:15:00.0000000"));
    const QString first = *stored("outlook_access_token");
    const QString refresh = *stored("outlook_refresh_token");

    // The tokens were seeded at 09:00 to expire at 10:00, so this is 09:59:59.999 and the old
    // token must still be used without a refresh.
    clock->set(clock->now().addSeconds(3600).addMilliseconds(-1));
    awaitTask(service->fetchEventsForDay(DateTime::local(2026, 3, 2)));
    EXPECT_TRUE(graph.requestsTo("POST", "/common/oauth2/v2.0/token").empty());

    clock->advance(std::chrono::milliseconds(1)); // expiry equal to now: expired
    // Without a lifetime in the answer the service assumes 3600 seconds, which the stored expiry
    // below shows.
    graph.omitExpiresIn = true;
    awaitTask(service->fetchEventsForDay(DateTime::local(2026, 3, 2)));
    const auto refreshes = graph.requestsTo("POST", "/common/oauth2/v2.0/token");
    ASSERT_EQ(refreshes.size(), 1u);
    // The fields are compared as a map, so their order in the body is free, but a missing or
    // additional field fails.
    EXPECT_EQ(formFields(refreshes[0].body),
              (std::map<QString, QString>{{"client_id", FakeMicrosoftGraph::kClientId},
                                          {"grant_type", "refresh_token"},
                                          {"refresh_token", refresh},
                                          {"scope", "offline_access Calendars.ReadWrite"}}));
    EXPECT_NE(stored("outlook_access_token"), first);
    EXPECT_EQ(stored("outlook_refresh_token"), refresh); // the answer had none: the old one stays
    EXPECT_EQ(stored("outlook_expires_at"),
              QString::number(clock->now().addSeconds(3600).millisecondsSinceEpoch()));
}

TEST_F(OutlookCalendarServiceTest, WithoutAStoredExpiryNothingIsSentNorRefreshed) {
    seedTokens();
    // Removed through the shared store, so the service sees the change at once. The access and
    // refresh tokens stay, which is why the account still counts as connected at the end.
    awaitTask(tokens->remove(QStringLiteral("outlook_expires_at")));
    EXPECT_FALSE(awaitTask(service->deleteEvent(QStringLiteral("e1"))));
    // The day read reports the missing expiry as not connected, while the delete above just
    // answers false.
    EXPECT_EQ(dayFailure().message(), QStringLiteral("Outlook Calendar is not connected"));
    EXPECT_TRUE(graph.server().requests().empty());
    EXPECT_TRUE(awaitTask(service->isConnected()));
}

TEST_F(OutlookCalendarServiceTest, A401IsRefreshedAndRetriedOnceAndASecond401DisconnectsOnlyTheDayRead) {
    seedTokens();
    graph.putEvent(QStringLiteral("e1"), QStringLiteral("Standup"), QStringLiteral("2026-03-02T09:00:00"),
                   QStringLiteral("2026-03-02T09:15:00"));
    // The stored expiry still lies in the future, so the service cannot know beforehand and learns
    // of it from the 401. One refresh later the same PATCH is sent again, giving two calls and one
    // token request.
    graph.expireAccessTokens();
    EXPECT_TRUE(awaitTask(service->updateEvent(QStringLiteral("e1"), DateTime::local(2026, 3, 2, 11),
                                               DateTime::local(2026, 3, 2, 12), QStringLiteral("Moved"))));
    EXPECT_EQ(graph.graphCalls(), QStringList({"PATCH /v1.0/me/events/e1", "PATCH /v1.0/me/events/e1"}));
    EXPECT_EQ(graph.requestsTo("POST", "/common/oauth2/v2.0/token").size(), 1u);

    graph.revoked = true; // the retry is refused as well
    EXPECT_FALSE(awaitTask(service->deleteEvent(QStringLiteral("e1"))));
    EXPECT_TRUE(awaitTask(service->isConnected())); // a write never disconnects
    // Two requests and no third: the retry is not repeated, even though it was refused again.
    EXPECT_EQ(graph.requestsTo("DELETE", "/v1.0/me/events/e1").size(), 2u);

    // Seeding stored no address, so one is put here; otherwise the last check, that a disconnect
    // clears it, would hold without any clearing.
    preferences->setString(QStringLiteral("outlook_email"), QStringLiteral("ada@contoso.example"));
    const CalendarIntegrationException revoked = dayFailure();
    EXPECT_EQ(revoked.type(), CalendarIntegrationErrorType::unauthorized);
    EXPECT_EQ(revoked.message(), QStringLiteral("Outlook Calendar authorization was revoked"));
    EXPECT_FALSE(awaitTask(service->isConnected()));
    // The day read drops the credentials when its retry is refused too, unlike the delete before
    // it.
    EXPECT_FALSE(stored("outlook_access_token") || stored("outlook_expires_at"));
    EXPECT_FALSE(service->connectedAccountEmail());
}

TEST_F(OutlookCalendarServiceTest, ADayIsReadPageByPageInUtcAndKeepsWhatTouchesTheDay) {
    seedTokens();
    // Five events at two a page make three requests, because the range filter of the fake is off
    // and none is left out.
    graph.viewPageSize = 2;
    graph.viewFiltersRange = false; // the service keeps only what touches the day
    // Graph writes seven decimals. The time read keeps six, so .1234567 becomes 123456
    // microseconds, cut and not rounded.
    graph.putEvent(QStringLiteral("a"), QStringLiteral("Review"),
                   QStringLiteral("2026-03-02T09:00:00.1234567"),
                   QStringLiteral("2026-03-02T10:00:00.0000000"));
    graph.putEvent(QStringLiteral("b"), QStringLiteral("Night"), QStringLiteral("2026-03-01T22:00:00"),
                   QStringLiteral("2026-03-01T23:30:00")); // 23:00 to 00:30 local
    // This one ends at 23:00 UTC, which is local midnight, so it touches the day's first instant
    // without reaching into it and is left out.
    graph.putEvent(QStringLiteral("c"), QStringLiteral("Until midnight"),
                   QStringLiteral("2026-03-01T21:00:00"), QStringLiteral("2026-03-01T23:00:00"));
    // An all-day event comes as midnights in UTC but means calendar days. It is read as local
    // midnight to local midnight; a plain conversion would start it at 01:00 in Berlin.
    graph.putEvent(QStringLiteral("d"), QStringLiteral("Holiday"),
                   QStringLiteral("2026-03-02T00:00:00.0000000"),
                   QStringLiteral("2026-03-03T00:00:00.0000000"), true);
    graph.putEvent(QStringLiteral("e"), QStringLiteral("Tomorrow"), QStringLiteral("2026-03-03T09:00:00"),
                   QStringLiteral("2026-03-03T10:00:00"));

    const std::vector<ExternalCalendarEvent> events =
        awaitTask(service->fetchEventsForDay(DateTime::local(2026, 3, 2, 15, 30)));
    // The order is by start: "b" at 23:00 the evening before, "d" at midnight, "a" at 10:00.
    QStringList ids;
    for (const ExternalCalendarEvent& event : events)
        ids << event.id;
    EXPECT_EQ(ids, QStringList({"b", "d", "a"}));
    EXPECT_EQ(events[2].start, DateTime::utc(2026, 3, 2, 9).addMicroseconds(123456));
    EXPECT_EQ(events[2].start.hour(), 10);
    EXPECT_EQ(events[2].title, QStringLiteral("Review"));
    EXPECT_FALSE(events[2].isAllDay);
    EXPECT_TRUE(events[1].isAllDay);
    EXPECT_EQ(events[1].start, DateTime::local(2026, 3, 2));
    EXPECT_EQ(events[1].end, DateTime::local(2026, 3, 3));
    EXPECT_FALSE(events[1].colorHex);

    const auto pages = graph.requestsTo("GET", "/v1.0/me/calendarView");
    ASSERT_EQ(pages.size(), 3u);
    // Any time within the day asks for the whole day: 15:30 on 2 March gives local midnight to
    // local midnight, 23:00 to 23:00 in UTC. The upper bound is the next midnight, not the last
    // millisecond.
    EXPECT_EQ(pages[0].queryItems(), (Items{{"startDateTime", "2026-03-01T23:00:00.000Z"},
                                            {"endDateTime", "2026-03-02T23:00:00.000Z"},
                                            {"$orderby", "start/dateTime"},
                                            {"$top", "50"}}));
    // The zone header has to go with the later pages as well, or their times could come back in
    // another zone than those of the first.
    for (const RecordedRequest& page : pages)
        EXPECT_EQ(page.header("Prefer"), QByteArray("outlook.timezone=\"UTC\""));
}

// A day of a clock change ends at the next local midnight: the autumn day has 25 hours, the spring
// day 23; an event of the last hour belongs to that day, one of the next day's first hour does not.
TEST_F(OutlookCalendarServiceTest, ADayOfAClockChangeEndsAtTheNextLocalMidnight) {
    seedTokens();
    graph.viewFiltersRange = false; // the service keeps only what touches the day
    struct Case {
        DateTime day;
        const char* lastHour; // 23:30 local, in UTC
        const char* nextDay;  // 00:30 local of the next day, in UTC
        const char* rangeEnd;
    };
    // Adding 24 hours to the start would fail both ways. The autumn day starts at 22:00 UTC and
    // would end at 22:00, losing the late event at 22:30. The spring day starts at 23:00 UTC and
    // would end at 23:00, taking in the next day's event at 22:30.
    for (const Case& c : {Case{DateTime::local(2026, 10, 25, 12), "2026-10-25T22:30:00",
                               "2026-10-25T23:30:00", "2026-10-25T23:00:00.000Z"},
                          Case{DateTime::local(2026, 3, 29, 12), "2026-03-29T21:30:00", "2026-03-29T22:30:00",
                               "2026-03-29T22:00:00.000Z"}}) {
        graph.putEvent(QStringLiteral("late"), QStringLiteral("Late"), QString::fromLatin1(c.lastHour),
                       QString::fromLatin1(c.lastHour).replace(":30:", ":45:"));
        graph.putEvent(QStringLiteral("next"), QStringLiteral("Next"), QString::fromLatin1(c.nextDay),
                       QString::fromLatin1(c.nextDay).replace(":30:", ":45:"));

        QStringList ids;
        for (const ExternalCalendarEvent& event : awaitTask(service->fetchEventsForDay(c.day)))
            ids << event.id;
        EXPECT_EQ(ids, QStringList{"late"}) << c.rangeEnd;
        // The server keeps the requests of both rounds, so the last one is the read just made.
        const auto query = graph.requestsTo("GET", "/v1.0/me/calendarView").back().queryItems();
        ASSERT_GE(query.size(), 2u);
        EXPECT_EQ(query[1], (std::pair<QString, QString>{"endDateTime", c.rangeEnd}));
    }
}

TEST_F(OutlookCalendarServiceTest, FailuresOfADayReadAreTyped) {
    // Nothing is seeded yet, so this first failure comes from the missing tokens.
    EXPECT_EQ(dayFailure().message(), QStringLiteral("Outlook Calendar is not connected"));
    seedTokens();
    graph.server().on("GET", "/v1.0/me/calendarView", ScriptedResponse::json(503, "{}"));
    EXPECT_EQ(dayFailure().toString(),
              QStringLiteral("CalendarIntegrationException(api): Microsoft Graph error 503"));
    // A dropped connection gives its own type, so a caller can tell being offline from an error
    // Graph answered with. Neither of the two disconnects the account.
    graph.server().on("GET", "/v1.0/me/calendarView", ScriptedResponse::dropped());
    EXPECT_EQ(dayFailure().type(), CalendarIntegrationErrorType::offline);
    EXPECT_TRUE(awaitTask(service->isConnected()));
}

TEST_F(OutlookCalendarServiceTest, EventsAreWrittenInUtcWithTheirIdsAsOnePathSegment) {
    // Replaces the fixture's zone until the end of this test, when this guard is destroyed before
    // the fixture's. The offset now differs from Berlin's, so 10:00 local has to be written as
    // 08:00 UTC.
    TimeZoneGuard twoAhead{"Africa/Cairo"}; // two hours ahead of UTC in March
    seedTokens();
    const auto id = awaitTask(service->createEvent(DateTime::local(2026, 3, 2, 10),
                                                   DateTime::local(2026, 3, 2, 11), QStringLiteral("Write")));
    ASSERT_TRUE(id);
    const RecordedRequest created = graph.requestsTo("POST", "/v1.0/me/events").at(0);
    EXPECT_EQ(created.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(created.header("Prefer"), QByteArray("outlook.timezone=\"UTC\""));
    // Compares parsed JSON, so spacing in the body is free. The times are written without a
    // trailing Z because the zone stands in its own field.
    EXPECT_EQ(Json::parse(created.body.toStdString()),
              (Json{{"subject", "Write"},
                    {"start", {{"dateTime", "2026-03-02T08:00:00.000"}, {"timeZone", "UTC"}}},
                    {"end", {{"dateTime", "2026-03-02T09:00:00.000"}, {"timeZone", "UTC"}}}}));

    // Graph's ids end in "="; one with a slash must stay one segment.
    graph.putEvent(QStringLiteral("AA/k="), QStringLiteral("Odd"), QStringLiteral("2026-03-02T09:00:00"),
                   QStringLiteral("2026-03-02T10:00:00"));
    EXPECT_TRUE(awaitTask(service->updateEvent(QStringLiteral("AA/k="), DateTime::local(2026, 3, 2, 12),
                                               DateTime::local(2026, 3, 2, 13), QStringLiteral("Odd"))));
    // Both characters are escaped, the slash as %2F and the equals sign as %3D, and the server
    // still finds the event by its plain id.
    EXPECT_EQ(graph.server().requests().back().path, QByteArray("/v1.0/me/events/AA%2Fk%3D"));
    EXPECT_EQ(graph.event(QStringLiteral("AA/k="))->at("start").at("dateTime"), "2026-03-02T10:00:00.000");

    EXPECT_TRUE(awaitTask(service->deleteEvent(*id)));
    // A second delete succeeds because the wanted state is already reached. An update has nothing
    // left to change, so the same missing event gives false there.
    EXPECT_TRUE(awaitTask(service->deleteEvent(*id))); // 404: gone already
    EXPECT_FALSE(awaitTask(service->updateEvent(*id, DateTime::local(2026, 3, 2, 12),
                                                DateTime::local(2026, 3, 2, 13), QStringLiteral("Gone"))));
    // A write that gets no answer returns false instead of throwing, unlike a day read.
    graph.server().on("DELETE", "/v1.0/me/events/x", ScriptedResponse::dropped());
    EXPECT_FALSE(awaitTask(service->deleteEvent(QStringLiteral("x"))));
}

TEST_F(OutlookCalendarServiceTest, ChangesArePulledOverAllPagesAndOnlyGraphsOwnAddressesAreFollowed) {
    seedTokens();
    // One event a page forces a second request, so the pull has to collect across pages before it
    // returns the delta link.
    graph.deltaPageSize = 1;
    graph.putEvent(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("2026-03-02T09:00:00"),
                   QStringLiteral("2026-03-02T10:00:00"));
    graph.putEvent(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2026-03-03T09:00:00"),
                   QStringLiteral("2026-03-03T10:00:00"));
    const DateTime from = DateTime::local(2026, 1, 31, 9);
    const DateTime to = DateTime::local(2027, 3, 2, 9);
    // Without a stored link the pull lists the whole range, given by the two times converted to
    // UTC.
    const auto first = awaitTask(service->fetchChangedEvents(std::nullopt, from, to));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->events.size(), 2u);
    ASSERT_TRUE(first->deltaLink);
    const auto pages = graph.requestsTo("GET", "/v1.0/me/calendarView/delta");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].queryItems(), (Items{{"startDateTime", "2026-01-31T08:00:00.000Z"},
                                            {"endDateTime", "2027-03-02T08:00:00.000Z"}}));

    graph.removeEvent(QStringLiteral("a"));
    // With the stored link the answer holds just what changed since. A deleted event arrives as an
    // entry marked "@removed", so a caller must check for that before reading its other fields.
    const auto next = awaitTask(service->fetchChangedEvents(first->deltaLink, from, to));
    ASSERT_TRUE(next);
    ASSERT_EQ(next->events.size(), 1u);
    EXPECT_TRUE(next->events[0].contains("@removed"));

    // A next page elsewhere ends the pull without a result; a stored link elsewhere is not used.
    graph.foreignLinks = true;
    // Clears the earlier requests so that the count below belongs to this pull alone: the first
    // page is read and its next link is not followed.
    graph.clearRequests();
    EXPECT_FALSE(awaitTask(service->fetchChangedEvents(std::nullopt, from, to)));
    EXPECT_EQ(graph.requestsTo("GET", "/v1.0/me/calendarView/delta").size(), 1u);
    graph.foreignLinks = false;
    graph.clearRequests();
    EXPECT_TRUE(awaitTask(service->fetchChangedEvents(
        QStringLiteral("https://graph.elsewhere.example/v1.0/me/calendarView/delta?$deltatoken=1"), from,
        to)));
    // A first parameter of startDateTime shows that the pull began afresh over the range instead
    // of continuing from the token in the foreign link.
    EXPECT_EQ(graph.requestsTo("GET", "/v1.0/me/calendarView/delta").at(0).queryItems().at(0).first,
              QStringLiteral("startDateTime"));

    // A server error also gives no result, so a caller can tell a failed pull from one that found
    // no changes.
    graph.server().on("GET", "/v1.0/me/calendarView/delta", ScriptedResponse::json(500, "{}"));
    EXPECT_FALSE(awaitTask(service->fetchChangedEvents(std::nullopt, from, to)));
}

} // namespace outlook_calendar_service_test
