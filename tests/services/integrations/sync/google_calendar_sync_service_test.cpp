/*
 * Drives the Google Calendar sync service from end to end against a fake Google server, with a
 * real account store, HTTP client and local task repository between them. Tests push tasks to
 * create, patch or delete events, or change events in the fake and pull, then compare the recorded
 * requests and the stored tasks. Time comes from a manual clock in a fixed zone, so timestamps can
 * be checked exactly. The first pull reads a time window and yields a sync token, and later pulls
 * send that token to get only changes, so many tests pull once before they change anything.
 */
#include "services/integrations/sync/google_calendar_sync_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_calendar.h"
#include "fakes/manual_clock.h"
#include "fakes/time_zone_guard.h"
#include "local_tasks.h"

#include <gtest/gtest.h>

namespace google_calendar_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kAda = QStringLiteral("ada@example.com");
const QByteArray kEvents = "/calendar/v3/calendars/primary/events";

// Builds an event with exact times; an all-day event has a date in place of dateTime and is
// written out where a test needs one.
Json timed(const char* id, const char* summary, const char* start, const char* end) {
    return Json{
        {"id", id}, {"summary", summary}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

// Members are initialised in the order written and later ones use earlier ones, so the order
// matters: the calendar needs the server, the client needs the accounts, and the sync service
// needs nearly all of them. The repository comes from the LocalTasks base, which is built before
// any member.
struct GoogleCalendarSyncTest : ::testing::Test, LocalTasks {
    // Must stand before the clock, whose local time is worked out in this zone. Berlin is one hour
    // ahead of UTC in early March, so 9:00 local is 08:00Z and a planned task at 10:00 is sent as
    // 09:00Z.
    TimeZoneGuard zone{"Europe/Berlin"};
    FakeGoogleApis google;
    FakeGoogleCalendar calendar{google};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<GoogleAccountStore> accounts = std::make_shared<GoogleAccountStore>(
        preferences, std::make_shared<TokenStore>(std::make_shared<InMemoryCredentialStore>(), preferences),
        clock);
    std::shared_ptr<GoogleCalendarMultiAccountService> client =
        std::make_shared<GoogleCalendarMultiAccountService>(accounts, std::make_shared<HttpClient>(),
                                                            google.endpoints(), FakeGoogleApis::client(),
                                                            clock, clock);
    std::optional<QString> signedIn = QStringLiteral("user-1");
    // The lambda reads signedIn at each call, so a test can sign the user out after the service is
    // built.
    std::shared_ptr<GoogleCalendarSyncService> sync = std::make_shared<GoogleCalendarSyncService>(
        client, accounts, repository, clock, [this] { return signedIn; });
    IntegrationAccount ada;

    void SetUp() override {
        google.addAccount(kAda);
        const FakeGoogleApis::Tokens tokens = google.issueTokens(kAda);
        ada = awaitTask(accounts->addAccount(tokens.accessToken, kAda, 3600, tokens.refreshToken));
        // New events are created in the primary account, so without this line a push of an
        // unlinked task would be handed back unlinked.
        accounts->setPrimaryDualSyncAccount(ada.id);
    }
    void pull() { awaitTask(sync->pullRemoteChanges()); }
};

} // namespace

TEST_F(GoogleCalendarSyncTest, ATaskBecomesOneEventOfThePrimaryAccountAndFollowsItsRenamesAndUnscheduling) {
    // The task is stored before it is pushed, as it would be in use, and the link is checked twice
    // below: on the returned task and on the repository's row.
    const Task linked = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    ASSERT_EQ(calendar.events(kAda).size(), 1u);
    const Json event = calendar.events(kAda)[0];
    const RecordedRequest create = google.requestsTo("POST", kEvents).at(0);
    // Objects of ordered_json compare with their key order, so this fixes the order of the fields
    // as well as their values. The private quarnTaskId lets a later pull find the task again if
    // its link is lost.
    EXPECT_EQ(Json::parse(create.body.toStdString()),
              (Json{{"summary", "Write"},
                    {"start", {{"dateTime", "2026-03-02T09:00:00.000Z"}}},
                    {"end", {{"dateTime", "2026-03-02T10:00:00.000Z"}}},
                    {"extendedProperties", {{"private", {{"quarnTaskId", "t1"}}}}}}));
    EXPECT_EQ(linked.externalProvider, QStringLiteral("google_calendar"));
    EXPECT_EQ(linked.externalEventId, QString::fromStdString(event["id"].get<std::string>()));
    EXPECT_EQ(linked.externalAccountId, ada.id);
    EXPECT_EQ(linked.externalSyncedAt, clock->now());
    EXPECT_EQ(byId("t1").externalEventId, linked.externalEventId);

    // Another account chosen meanwhile: the linked task stays with its own account's event.
    accounts->setPrimaryDualSyncAccount(QStringLiteral("someone-else"));
    // Moves the clock off the time of the create, so the new externalSyncedAt can only come from
    // this push.
    clock->advanceSeconds(60);
    Task renamed = linked;
    renamed.title = QStringLiteral("Write more");
    const Task updated = awaitTask(sync->pushScheduledTask(renamed));
    const RecordedRequest patch = google.server().requests().back();
    EXPECT_EQ(patch.method, QByteArray("PATCH"));
    // The patch carries title and times but not the task id, which was written to the event when
    // it was created.
    EXPECT_EQ(Json::parse(patch.body.toStdString()),
              (Json{{"summary", "Write more"},
                    {"start", {{"dateTime", "2026-03-02T09:00:00.000Z"}}},
                    {"end", {{"dateTime", "2026-03-02T10:00:00.000Z"}}}}));
    EXPECT_EQ(updated.externalSyncedAt, clock->now());
    EXPECT_EQ(updated.externalAccountId, ada.id);

    // The event was deleted at Google already: unscheduling still clears the whole link.
    calendar.cancelEvent(kAda, *linked.externalEventId);
    Task backlog = updated;
    backlog.status = QStringLiteral("backlog");
    backlog.scheduledStart.reset();
    backlog.scheduledEnd.reset();
    const Task unlinked = awaitTask(sync->pushUnscheduledTask(backlog));
    // The four link fields go together; a single one left behind would make this expression true.
    EXPECT_FALSE(unlinked.externalProvider || unlinked.externalEventId || unlinked.externalAccountId ||
                 unlinked.externalSyncedAt);
    EXPECT_FALSE(byId("t1").externalAccountId);
}

TEST_F(GoogleCalendarSyncTest, TasksItDoesNotHandleAreHandedOnWithoutARequest) {
    // Three reasons to pass a task on: it has no end time, it belongs to another provider, or
    // there is no primary account to create its event in. Each case is otherwise a complete task,
    // so nothing else explains the missing request.
    Task noEnd = planned("t1", "Half");
    noEnd.scheduledEnd.reset();
    Task trello = planned("t2", "Card");
    trello.externalProvider = QStringLiteral("trello");
    trello.externalEventId = QStringLiteral("c1");
    for (const Task& task : {noEnd, trello})
        EXPECT_EQ(awaitTask(sync->pushScheduledTask(task)).externalProvider, task.externalProvider);
    EXPECT_EQ(awaitTask(sync->pushUnscheduledTask(trello)).externalEventId, QStringLiteral("c1"));
    accounts->clearPrimaryDualSyncAccount();
    EXPECT_FALSE(awaitTask(sync->pushScheduledTask(planned("t3", "Plan"))).externalProvider);
    EXPECT_TRUE(google.requestsTo("POST", kEvents).empty());
    // These tasks were never stored, so an empty repository shows that handing a task on writes
    // nothing either.
    EXPECT_TRUE(all().empty());

    // A refused create leaves the task unlinked for the next service.
    accounts->setPrimaryDualSyncAccount(ada.id);
    // The primary account is back and t4 is complete, so this create does reach the server and the
    // 403 alone leaves the task unlinked.
    google.server().on("POST", kEvents, ScriptedResponse::json(403, "{}"));
    EXPECT_FALSE(awaitTask(sync->pushScheduledTask(planned("t4", "Plan"))).externalProvider);
}

// Two accounts' tasks in one database, both linked to one event: the pull changes the signed-in
// user's only; with nobody signed in it asks for nothing and changes nothing.
TEST_F(GoogleCalendarSyncTest, APullTouchesOnlyTheSignedInAccountsTasks) {
    Task own = planned("mine", "Write");
    own.userId = QStringLiteral("user-1");
    const Task mine = awaitTask(sync->pushScheduledTask(stored(own)));
    ASSERT_TRUE(mine.externalEventId);
    // Copies the whole link of the first task, so that the two differ in owner but not in event or
    // account. A lookup by event id alone would find both.
    Task other = planned("theirs", "Their plan");
    other.userId = QStringLiteral("user-2");
    other.externalProvider = mine.externalProvider;
    other.externalEventId = mine.externalEventId;
    other.externalAccountId = mine.externalAccountId;
    other.externalSyncedAt = mine.externalSyncedAt;
    const Task theirs = stored(other);

    pull(); // the sync token, after which a cancellation is reported
    calendar.cancelEvent(kAda, *mine.externalEventId);
    pull();
    EXPECT_FALSE(byId("mine").externalEventId);
    EXPECT_EQ(byId("mine").status, QStringLiteral("backlog"));
    EXPECT_EQ(byId("theirs").externalEventId, theirs.externalEventId);
    EXPECT_EQ(byId("theirs").externalAccountId, ada.id);
    EXPECT_EQ(byId("theirs").status, QStringLiteral("scheduled"));

    signedIn.reset();
    // This event would become a third task if the pull ran, so the count of two at the end proves
    // that it did not.
    calendar.putEvent(kAda, timed("new", "New there", "2026-03-05T09:00:00Z", "2026-03-05T10:00:00Z"));
    const std::size_t reads = google.requestsTo("GET", kEvents).size();
    pull();
    EXPECT_EQ(google.requestsTo("GET", kEvents).size(), reads);
    EXPECT_EQ(all().size(), 2u);
}

TEST_F(GoogleCalendarSyncTest, APullAppliesMovesCancellationsAndNewEventsAndKeepsItsSyncToken) {
    const Task linked = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    Task completed = planned("t2", "Done");
    completed.status = QStringLiteral("completed");
    completed.completedAt = DateTime::local(2026, 3, 1, 18);
    completed = awaitTask(sync->pushScheduledTask(stored(completed)));
    const Task cancelled = awaitTask(sync->pushScheduledTask(stored(planned("t3", "Drop"))));
    Task lost = stored(planned("t4", "Lost link")); // its event carries its id, its link is gone
    calendar.putEvent(kAda, Json{{"id", "own"},
                                 {"summary", "Renamed there"},
                                 {"start", {{"dateTime", "2026-03-05T09:00:00Z"}}},
                                 {"end", {{"dateTime", "2026-03-05T10:00:00Z"}}},
                                 {"extendedProperties", {{"private", {{"quarnTaskId", "t4"}}}}}});

    pull();
    const auto first = google.requestsTo("GET", kEvents).at(0);
    // The window opens 30 days before the clock: 2 March 08:00Z less 30 days is 31 January 08:00Z,
    // as February 2026 has 28 days.
    EXPECT_EQ(first.query,
              QByteArray("singleEvents=true&timeMin=2026-01-31T08%3A00%3A00.000Z&maxResults=250"));
    const Task relinked = byId("t4");
    EXPECT_EQ(relinked.externalEventId, QStringLiteral("own"));
    EXPECT_EQ(relinked.externalAccountId, ada.id);
    // Relinking restores the link and nothing more: the event's own title and its time on 5 March
    // are not copied over the local ones.
    EXPECT_EQ(relinked.title, lost.title);
    EXPECT_EQ(relinked.scheduledStart, lost.scheduledStart);
    EXPECT_EQ(byId("t1").title, QStringLiteral("Write")); // unchanged since its push
    ASSERT_TRUE(accounts->syncToken(ada.id));

    clock->advanceSeconds(600);
    // The tasks were synced at 08:00Z and the clock now stands at 08:10Z. A change stamped 08:05Z
    // is newer than the sync and is therefore applied.
    calendar.updatedAt = QStringLiteral("2026-03-02T08:05:00.000Z"); // after the last sync
    calendar.changeEvent(kAda, *linked.externalEventId,
                         Json{{"summary", "Write (moved)"},
                              {"start", {{"dateTime", "2026-03-03T14:00:00Z"}}},
                              {"end", {{"dateTime", "2026-03-03T15:00:00Z"}}}});
    // Moving the event of a completed task reopens it as scheduled, while completedAt keeps its
    // old value.
    calendar.changeEvent(kAda, *completed.externalEventId,
                         Json{{"start", {{"dateTime", "2026-03-04T14:00:00Z"}}},
                              {"end", {{"dateTime", "2026-03-04T15:00:00Z"}}}});
    calendar.cancelEvent(kAda, *cancelled.externalEventId);
    calendar.putEvent(kAda, timed("by-hand", "Dentist", "2026-03-06T07:00:00Z", "2026-03-06T08:00:00Z"));
    calendar.putEvent(kAda, Json{{"id", "untitled"},
                                 {"start", {{"dateTime", "2026-03-06T09:00:00Z"}}},
                                 {"end", {{"dateTime", "2026-03-06T10:00:00Z"}}}});
    calendar.putEvent(
        kAda,
        Json{{"id", "holiday"}, {"start", {{"date", "2026-03-07"}}}, {"end", {{"date", "2026-03-08"}}}});

    pull();
    EXPECT_TRUE(google.requestsTo("GET", kEvents).back().query.startsWith("syncToken=sync-"));

    const Task moved = byId("t1");
    EXPECT_EQ(moved.title, QStringLiteral("Write (moved)"));
    EXPECT_EQ(moved.scheduledStart, DateTime::utc(2026, 3, 3, 14));
    EXPECT_EQ(moved.externalSyncedAt, clock->now());
    const Task reopened = byId("t2");
    EXPECT_EQ(reopened.status, QStringLiteral("scheduled"));
    EXPECT_EQ(reopened.completedAt, DateTime::local(2026, 3, 1, 18));
    const Task backlog = byId("t3");
    EXPECT_EQ(backlog.status, QStringLiteral("backlog"));
    EXPECT_FALSE(backlog.scheduledStart || backlog.externalProvider || backlog.externalEventId ||
                 backlog.externalAccountId || backlog.externalSyncedAt);
    // Tasks made from events have ids the test cannot know, so they are keyed by event id after
    // the four seeded tasks are left out.
    std::map<QString, Task> fromEvents;
    for (const Task& task : all())
        if (task.id != QStringLiteral("t1") && task.id != QStringLiteral("t2") &&
            task.id != QStringLiteral("t3") && task.id != QStringLiteral("t4"))
            fromEvents.emplace(task.externalEventId.value_or(QString()), task);
    ASSERT_EQ(fromEvents.size(), 2u); // the all-day event made none
    const Task dentist = fromEvents.at(QStringLiteral("by-hand"));
    EXPECT_EQ(dentist.title, QStringLiteral("Dentist"));
    EXPECT_EQ(dentist.status, QStringLiteral("scheduled"));
    EXPECT_EQ(dentist.userId, QStringLiteral("user-1"));
    EXPECT_EQ(dentist.externalAccountId, ada.id);
    EXPECT_FALSE(dentist.notes || dentist.category || dentist.estimatedDurationMinutes);
    EXPECT_EQ(fromEvents.at(QStringLiteral("untitled")).title, QString());

    // The next pull sends the token alone; a change not after the last sync is ignored, and an
    // event turned all-day leaves its task.
    calendar.updatedAt = QStringLiteral("2026-03-02T08:10:00.000Z"); // equal to the last sync
    calendar.changeEvent(kAda, *linked.externalEventId, Json{{"summary", "Ignored"}});
    // Well after the last sync at 08:10Z, so the all-day shape and not the age of the change is
    // what leaves t2 at its time of 4 March 14:00Z.
    calendar.updatedAt = QStringLiteral("2026-03-02T09:00:00.000Z");
    calendar.changeEvent(kAda, *completed.externalEventId,
                         Json{{"start", {{"date", "2026-03-04"}}}, {"end", {{"date", "2026-03-05"}}}});
    pull();
    EXPECT_TRUE(google.requestsTo("GET", kEvents).back().query.startsWith("syncToken="));
    EXPECT_EQ(byId("t1").title, QStringLiteral("Write (moved)"));
    EXPECT_EQ(byId("t2").scheduledStart, DateTime::utc(2026, 3, 4, 14));
}

TEST_F(GoogleCalendarSyncTest, AnExpiredSyncTokenIsDroppedAndThePullStartsOverOnce) {
    pull();
    ASSERT_TRUE(accounts->syncToken(ada.id));
    calendar.expireSyncTokens();
    calendar.putEvent(kAda, timed("new", "New", "2026-03-06T07:00:00Z", "2026-03-06T08:00:00Z"));
    pull();
    const auto asked = google.requestsTo("GET", kEvents);
    // One read for the first pull, then two for the second: the refused token and the full read
    // that replaces it.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[1].query.startsWith("syncToken="));
    EXPECT_TRUE(asked[2].query.startsWith("singleEvents=true&timeMin="));
    EXPECT_EQ(all().size(), 1u);

    // Expired again in the same pull: only the token goes.
    google.server().on("GET", kEvents, ScriptedResponse::json(410, "{}"));
    pull();
    EXPECT_EQ(google.requestsTo("GET", kEvents).size(), 5u);
    EXPECT_FALSE(accounts->syncToken(ada.id));
}

TEST_F(GoogleCalendarSyncTest, DeletingALinkedTaskDeletesItsEventInItsOwnAccount) {
    const Task linked = awaitTask(sync->pushScheduledTask(stored(planned("t1", "Write"))));
    // With no primary account left, the delete can find its calendar only through the account id
    // kept on the task.
    accounts->clearPrimaryDualSyncAccount();
    awaitTask(sync->pushDeletedTask(linked));
    EXPECT_TRUE(calendar.events(kAda).empty());
    Task halfLinked = linked;
    // Provider and event id remain but the account is gone, so there is no calendar to address and
    // nothing is sent.
    halfLinked.externalAccountId.reset();
    google.server().clearRequests();
    awaitTask(sync->pushDeletedTask(halfLinked));
    EXPECT_TRUE(google.server().requests().empty());
}

} // namespace google_calendar_sync_service_test
