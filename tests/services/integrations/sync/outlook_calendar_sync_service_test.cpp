/*
 * Drives the Outlook sync service against a fake Microsoft Graph, with a manual clock and
 * in-memory stores for credentials and preferences. Pushes turn local tasks into events and record
 * the link on the task; pulls read the calendar through a delta link kept in the preferences and
 * write the changes back to the repository. Whether an event's change applies depends on its
 * modification time compared with the task's last sync, so the tests move the clock and the fake's
 * modification stamp separately.
 */
#include "services/integrations/sync/outlook_calendar_sync_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_microsoft_graph.h"
#include "fakes/manual_clock.h"
#include "fakes/time_zone_guard.h"
#include "local_tasks.h"

#include <gtest/gtest.h>

namespace outlook_calendar_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;

// The order of the members matters, since each initializer uses earlier ones: the clock needs the
// time zone, the client needs graph, clock and both stores, and sync needs the client. The
// repository comes from the LocalTasks base, which is built before them all.
struct OutlookCalendarSyncTest : ::testing::Test, LocalTasks {
    // Berlin is one hour ahead of UTC in early March, so the clock's 09:00 is 08:00 UTC. The UTC
    // texts expected in the tests below rest on this.
    TimeZoneGuard zone{"Europe/Berlin"};
    FakeMicrosoftGraph graph;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<OutlookCalendarService> client = std::make_shared<OutlookCalendarService>(
        preferences, std::make_shared<TokenStore>(credentials, preferences), clock,
        std::make_shared<HttpClient>(), graph.endpoints(), FakeMicrosoftGraph::kClientId);
    std::shared_ptr<OutlookCalendarSyncService> sync =
        std::make_shared<OutlookCalendarSyncService>(client, preferences, repository, clock, [] {
            return std::optional<QString>(QStringLiteral("user-1"));
        });

    void SetUp() override {
        const FakeMicrosoftGraph::Tokens issued = graph.issueTokens();
        credentials->seed(QStringLiteral("outlook_access_token"), issued.accessToken);
        credentials->seed(QStringLiteral("outlook_refresh_token"), issued.refreshToken);
        // The access token is valid for an hour of the manual clock, counted in milliseconds since
        // the epoch. The tests advance the clock by a minute at the most, so it does not run out
        // in between.
        credentials->seed(QStringLiteral("outlook_expires_at"),
                          QString::number(clock->now().addSeconds(3600).millisecondsSinceEpoch()));
        preferences->setBool(QStringLiteral("outlook_dual_sync_enabled"), true);
    }
    void pull() { awaitTask(sync->pullRemoteChanges()); }
};

} // namespace

// Follows one task through create, failed unschedule, reschedule and unschedule, and then tries
// tasks that must not create an event. The push methods return the task as it stands afterwards,
// so each step hands its result to the next to carry the link along.
TEST_F(OutlookCalendarSyncTest, WhileSwitchedOnATaskBecomesAnEventThatFollowsItAndGoesWithIt) {
    const Task linked = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    ASSERT_EQ(graph.eventCount(), 1u);
    EXPECT_EQ(linked.externalProvider, QStringLiteral("outlook_calendar"));
    EXPECT_TRUE(graph.event(*linked.externalEventId));
    EXPECT_FALSE(linked.externalAccountId);
    EXPECT_EQ(byId("t1").externalSyncedAt, clock->now());

    // Offline: the task goes back to the backlog still linked, and the next schedule updates the same event.
    graph.down = true;
    // The event could not be removed, so dropping the link here would leave an event in the
    // calendar that no task knows of.
    const Task stillLinked = awaitTask(sync->pushUnscheduledTask(toBacklog(linked)));
    EXPECT_EQ(stillLinked.externalEventId, linked.externalEventId);
    graph.down = false;
    Task moved = stillLinked;
    moved.scheduledStart = DateTime::local(2026, 3, 3, 14);
    moved.scheduledEnd = DateTime::local(2026, 3, 3, 15);
    awaitTask(sync->pushScheduledTask(moved));
    EXPECT_EQ(graph.eventCount(), 1u);
    // 14:00 in Berlin on 3 March is 13:00 UTC, which is how the event stores its start.
    EXPECT_EQ(graph.event(*linked.externalEventId)->at("start").at("dateTime"), "2026-03-03T13:00:00.000");

    const Task unlinked = awaitTask(sync->pushUnscheduledTask(toBacklog(moved)));
    EXPECT_EQ(graph.eventCount(), 0u);
    EXPECT_FALSE(unlinked.externalProvider || unlinked.externalEventId || unlinked.externalSyncedAt);
    EXPECT_EQ(byId("t1").status, QStringLiteral("backlog"));

    // Switched off: nothing new is created; a task of another service is left alone.
    preferences->remove(QStringLiteral("outlook_dual_sync_enabled"));
    EXPECT_FALSE(awaitTask(sync->pushScheduledTask(planned("t2", "Plan"))).externalProvider);
    preferences->setBool(QStringLiteral("outlook_dual_sync_enabled"), true);
    Task google = planned("t3", "Elsewhere");
    google.externalProvider = QStringLiteral("google_calendar");
    google.externalEventId = QStringLiteral("g1");
    EXPECT_EQ(awaitTask(sync->pushScheduledTask(google)).externalProvider, QStringLiteral("google_calendar"));
    // Counts creations over the whole test: only the first push of t1 made one. The reschedule
    // updated the event, and neither t2 nor t3 was sent.
    EXPECT_EQ(graph.requestsTo("POST", "/v1.0/me/events").size(), 1u);
}

// Links four tasks, takes a baseline pull that stores the delta link, then changes the events in
// four different ways and adds a fifth. The last part probes the comparison of modification time
// and last sync at its boundary.
TEST_F(OutlookCalendarSyncTest, ThePullAppliesMovedRemovedAndNewEventsThroughTheDeltaLink) {
    const Task moved = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    Task completed = planned("t2", "Done");
    completed.status = QStringLiteral("completed");
    completed.completedAt = DateTime::local(2026, 3, 1, 18);
    completed = awaitTask(sync->pushScheduledTask(stored(completed)));
    const Task removed = awaitTask(sync->pushScheduledTask(stored(planned("t3", "Drop"))));
    const Task allDay = awaitTask(sync->pushScheduledTask(stored(planned("t4", "Stays"))));

    pull(); // the first pull: the events as pushed, none newer than its task's last sync
    const auto first = graph.requestsTo("GET", "/v1.0/me/calendarView/delta").at(0);
    // The window is laid around the clock's 2026-03-02 08:00 UTC: 30 days back gives 31 January,
    // 365 days ahead gives 2 March 2027.
    EXPECT_EQ(first.queryItems(),
              (std::vector<std::pair<QString, QString>>{{"startDateTime", "2026-01-31T08:00:00.000Z"},
                                                        {"endDateTime", "2027-03-02T08:00:00.000Z"}}));
    EXPECT_EQ(all().size(), 4u);
    EXPECT_EQ(byId("t1").title, QStringLiteral("Write"));
    ASSERT_TRUE(preferences->getString(QStringLiteral("outlook_calendar_delta_link")));

    clock->advanceSeconds(60);
    // Lies between the last sync at 08:00:00 UTC and the coming pull at 08:01:00, so the edits
    // count as newer. The seven fractional digits have to be parsed as well.
    graph.modifiedAt = QStringLiteral("2026-03-02T08:00:30.1234567Z"); // after the pushes
    graph.putEvent(*moved.externalEventId, QStringLiteral("Write (moved)"),
                   QStringLiteral("2026-03-04T13:00:00.0000000"),
                   QStringLiteral("2026-03-04T14:00:00.0000000"));
    graph.putEvent(*completed.externalEventId, QStringLiteral("Done"), QStringLiteral("2026-03-05T13:00:00"),
                   QStringLiteral("2026-03-05T14:00:00"));
    graph.removeEvent(*removed.externalEventId);
    // The last argument marks the event as all day. Its linked task must keep the old title, so
    // such an event is passed over rather than applied in part.
    graph.putEvent(*allDay.externalEventId, QStringLiteral("Now all day"),
                   QStringLiteral("2026-03-06T00:00:00"), QStringLiteral("2026-03-07T00:00:00"), true);
    graph.putEvent(QStringLiteral("made-there"), QStringLiteral("Dentist"),
                   QStringLiteral("2026-03-06T07:00:00"), QStringLiteral("2026-03-06T08:00:00"));
    pull();
    // The second read goes through the stored link, which carries the token, and not through a new
    // date window.
    EXPECT_TRUE(graph.requestsTo("GET", "/v1.0/me/calendarView/delta").back().query.contains("deltatoken"));

    const Task t1 = byId("t1");
    EXPECT_EQ(t1.title, QStringLiteral("Write (moved)"));
    EXPECT_EQ(t1.scheduledStart, DateTime::utc(2026, 3, 4, 13));
    EXPECT_EQ(t1.externalSyncedAt, clock->now());
    const Task t2 = byId("t2");
    EXPECT_EQ(t2.status, QStringLiteral("scheduled"));
    // Moving the event of a completed task puts the task back to scheduled, yet the earlier
    // completion time stays on record.
    EXPECT_EQ(t2.completedAt, DateTime::local(2026, 3, 1, 18));
    const Task t3 = byId("t3");
    EXPECT_EQ(t3.status, QStringLiteral("backlog"));
    EXPECT_FALSE(t3.scheduledStart || t3.scheduledEnd || t3.externalProvider || t3.externalEventId ||
                 t3.externalSyncedAt);
    EXPECT_EQ(byId("t4").title, QStringLiteral("Stays"));
    std::optional<Task> dentist;
    // The task made for a new event has a local id the test cannot know, so it is looked up by its
    // event id.
    for (const Task& task : all())
        if (task.externalEventId == QStringLiteral("made-there"))
            dentist = task;
    ASSERT_TRUE(dentist);
    EXPECT_EQ(dentist->title, QStringLiteral("Dentist"));
    // The user id comes from the callback given to the sync service in the fixture.
    EXPECT_EQ(dentist->userId, QStringLiteral("user-1"));
    EXPECT_EQ(dentist->status, QStringLiteral("scheduled"));
    EXPECT_EQ(dentist->scheduledStart, DateTime::utc(2026, 3, 6, 7));

    // A change not later than the last sync is ignored; one a second later applies.
    graph.modifiedAt = QStringLiteral("2026-03-02T08:01:00Z"); // equal to t1's last sync
    graph.putEvent(*moved.externalEventId, QStringLiteral("Ignored"), QStringLiteral("2026-03-04T13:00:00"),
                   QStringLiteral("2026-03-04T14:00:00"));
    pull();
    EXPECT_EQ(byId("t1").title, QStringLiteral("Write (moved)"));
    // The clock still stands at 08:01:00, so the comparison is with the task's last sync and not
    // with the current time.
    graph.modifiedAt = QStringLiteral("2026-03-02T08:01:01Z");
    graph.putEvent(*moved.externalEventId, QStringLiteral("Applied"), QStringLiteral("2026-03-04T13:00:00"),
                   QStringLiteral("2026-03-04T14:00:00"));
    pull();
    EXPECT_EQ(byId("t1").title, QStringLiteral("Applied"));
}

// The pull ends without an exception when access is revoked, and the old delta link stays in
// place. Had it moved on, event x would never be reported again.
TEST_F(OutlookCalendarSyncTest, ARefusedPullChangesNothingAndKeepsTheDeltaLink) {
    pull();
    const auto link = preferences->getString(QStringLiteral("outlook_calendar_delta_link"));
    ASSERT_TRUE(link);
    graph.putEvent(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("2026-03-06T07:00:00"),
                   QStringLiteral("2026-03-06T08:00:00"));
    graph.revoked = true;
    pull();
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(preferences->getString(QStringLiteral("outlook_calendar_delta_link")), link);

    // The requests are cleared first so that the check sees this pull alone: with the switch off,
    // nothing at all is sent.
    preferences->setBool(QStringLiteral("outlook_dual_sync_enabled"), false);
    graph.clearRequests();
    pull();
    EXPECT_TRUE(graph.server().requests().empty());
}

// The switch governs new links. An event that is already linked is still removed with its task, or
// it would stay in the calendar with nothing left to remove it.
TEST_F(OutlookCalendarSyncTest, DeletingALinkedTaskDeletesItsEventWhateverTheSwitch) {
    const Task linked = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    preferences->remove(QStringLiteral("outlook_dual_sync_enabled"));
    awaitTask(sync->pushDeletedTask(linked));
    EXPECT_EQ(graph.eventCount(), 0u);
}

TEST_F(OutlookCalendarSyncTest, ADeltaLinkGraphRefusesStartsOverFromAFreshWindowAndDisconnectingForgetsIt) {
    pull();
    const auto expired = preferences->getString(QStringLiteral("outlook_calendar_delta_link"));
    ASSERT_TRUE(expired);
    graph.expireDeltaLinks();
    graph.putEvent(QStringLiteral("x"), QStringLiteral("Dentist"), QStringLiteral("2026-03-06T07:00:00"),
                   QStringLiteral("2026-03-06T08:00:00"));
    graph.clearRequests();
    pull();
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all().at(0).externalEventId, QStringLiteral("x"));
    const auto reads = graph.requestsTo("GET", "/v1.0/me/calendarView/delta");
    // The first read tries the stored link and is refused; the second starts again with a date
    // window. Both happen within a single pull, so event x arrives without waiting for the next
    // one.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_TRUE(reads.at(0).query.contains("deltatoken"));
    EXPECT_EQ(reads.at(1).queryItems().at(0).first, QStringLiteral("startDateTime"));
    const auto renewed = preferences->getString(QStringLiteral("outlook_calendar_delta_link"));
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, expired);

    // The renewed link serves the next pull.
    graph.putEvent(QStringLiteral("y"), QStringLiteral("Gym"), QStringLiteral("2026-03-07T07:00:00"),
                   QStringLiteral("2026-03-07T08:00:00"));
    graph.clearRequests();
    pull();
    EXPECT_EQ(all().size(), 2u);
    // One read is enough here, where a refused link would have cost two.
    EXPECT_EQ(graph.requestsTo("GET", "/v1.0/me/calendarView/delta").size(), 1u);

    // The link belongs to the account: a disconnect forgets it.
    awaitTask(client->disconnect());
    EXPECT_FALSE(preferences->getString(QStringLiteral("outlook_calendar_delta_link")));
}

TEST_F(OutlookCalendarSyncTest, TwoPullsStartedTogetherMakeOneTaskOfANewEvent) {
    graph.putEvent(QStringLiteral("x"), QStringLiteral("Dentist"), QStringLiteral("2026-03-06T07:00:00"),
                   QStringLiteral("2026-03-06T08:00:00"));
    // A QCoro task starts running when it is called, so both pulls are under way before either is
    // awaited. Two independent pulls could each find event x unknown and store a task for it.
    QCoro::Task<void> first = sync->pullRemoteChanges();
    QCoro::Task<void> second = sync->pullRemoteChanges();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(graph.requestsTo("GET", "/v1.0/me/calendarView/delta").size(),
              1u); // the second joined the first
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all().at(0).externalEventId, QStringLiteral("x"));
}

} // namespace outlook_calendar_sync_service_test
