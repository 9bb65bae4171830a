/*
 * Tests the two-way sync between local tasks and Apple Calendar, with a scripted channel in place
 * of the host. A pull asks the channel for events in a range around now, updates or unlinks linked
 * tasks and adds tasks for unknown events. A push goes the other way and creates or deletes events
 * as tasks change. The preference switch, the event's modification time and the task's last sync
 * time decide what happens, so the tests set all three by hand.
 */
#include "services/integrations/sync/apple_calendar_sync_service.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/scripted_calendar_channel.h"
#include "fakes/time_zone_guard.h"
#include "local_tasks.h"
#include "models/record_error.h"
#include "platform/channel/missing_plugin_exception.h"

#include <QCborArray>

#include <limits>

#include <gtest/gtest.h>

namespace apple_calendar_sync_service_test {

namespace {

qint64 ms(const DateTime& time) {
    return time.millisecondsSinceEpoch();
}

// Without a title the key is left out of the map altogether, which is how the tests tell an event
// with no title from one with an empty title.
QCborMap event(const char* id, std::optional<const char*> title, const DateTime& start, const DateTime& end) {
    QCborMap map{{QStringLiteral("id"), QString::fromLatin1(id)},
                 {QStringLiteral("startMs"), ms(start)},
                 {QStringLiteral("endMs"), ms(end)}};
    if (title)
        map.insert(QStringLiteral("title"), QString::fromLatin1(*title));
    return map;
}

// The zone comes first because the clock is built from a local time. The channel is declared
// before the sync service, which holds a pointer to its messenger, and so is destroyed after it.
struct AppleCalendarSyncTest : ::testing::Test, LocalTasks {
    TimeZoneGuard zone{"Europe/Berlin"};
    ScriptedCalendarChannel host;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 0));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<AppleCalendarSyncService> sync = std::make_shared<AppleCalendarSyncService>(
        std::make_shared<AppleCalendarService>(preferences, &host.messenger), preferences, repository, clock,
        [] { return std::optional<QString>(QStringLiteral("user-1")); });

    void SetUp() override {
        // Dual sync is switched on for all tests here; the one about the switch removes the key
        // again.
        preferences->setBool(QStringLiteral("apple_calendar_dual_sync_enabled"), true);
        host.answer(QStringLiteral("defaultCalendarId"), QStringLiteral("cal-1"));
    }
    // Linked to event `eventId`, last synced at the clock's start.
    Task linked(const char* id, const char* eventId, const char* title = "Mine") {
        return stored(Task({.id = QString::fromLatin1(id),
                            .title = QString::fromLatin1(title),
                            .status = QStringLiteral("completed"),
                            .scheduledStart = DateTime::local(2026, 3, 2, 10),
                            .scheduledEnd = DateTime::local(2026, 3, 2, 11),
                            .completedAt = DateTime::local(2026, 3, 2, 11),
                            .externalProvider = QStringLiteral("apple_calendar"),
                            .externalEventId = QString::fromLatin1(eventId),
                            .externalSyncedAt = clock->now()}));
    }
};

} // namespace

TEST_F(AppleCalendarSyncTest, APullAppliesChangedEventsUnlinksVanishedOnesAndAddsNewOnes) {
    linked("moved", "e-moved");
    linked("same", "e-same");
    linked("untitled", "e-untitled");
    linked("allday", "e-allday");
    linked("gone", "e-gone"); // its event lies 40 days back, outside the listed range
    const DateTime later = DateTime::local(2026, 3, 3, 14);
    // The two modification times lie on either side of the rule: one second after the last sync is
    // applied, while a time equal to it counts as already seen and leaves the task alone.
    QCborMap moved = event("e-moved", "Moved there", later, later.addSeconds(3600));
    moved.insert(QStringLiteral("lastModifiedMs"), ms(clock->now().addSeconds(1)));
    QCborMap same = event("e-same", "Not newer", later, later.addSeconds(3600));
    same.insert(QStringLiteral("lastModifiedMs"), ms(clock->now()));
    QCborMap allDay = event("e-allday", "Holiday", DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 5));
    allDay.insert(QStringLiteral("isAllDay"), true);
    QCborMap newAllDay = allDay;
    newAllDay.insert(QStringLiteral("id"), QStringLiteral("e-new-allday"));
    // The untitled event carries no modification time and is still applied, so a missing time
    // counts as changed. The last entry has no id, could not be linked to a task and is skipped.
    host.answer(
        QStringLiteral("fetchEvents"),
        QCborArray{moved, same, event("e-untitled", std::nullopt, later, later.addSeconds(600)), allDay,
                   event("e-new", std::nullopt, later, later.addSeconds(1800)), newAllDay,
                   QCborMap{{QStringLiteral("startMs"), ms(later)}, {QStringLiteral("endMs"), ms(later)}}});
    // Moves the clock on so that the new sync time differs from the one the tasks were linked
    // with.
    clock->advanceSeconds(60);
    awaitTask(sync->pullRemoteChanges());

    const QCborValue asked = host.calls.back().arguments;
    EXPECT_EQ(asked[QStringLiteral("calendarId")].toString(), QStringLiteral("cal-1"));
    // The range runs from 30 days back to 365 days ahead, counted from the clock at the pull and
    // not from the last sync.
    EXPECT_EQ(asked[QStringLiteral("startMs")].toInteger(), ms(clock->now().addSeconds(-30 * 86400)));
    EXPECT_EQ(asked[QStringLiteral("endMs")].toInteger(), ms(clock->now().addSeconds(365 * 86400)));

    const Task t1 = byId("moved");
    EXPECT_EQ(t1.title, QStringLiteral("Moved there"));
    // A completed task whose event moved is scheduled again, but keeps its completion time.
    EXPECT_EQ(t1.status, QStringLiteral("scheduled"));
    EXPECT_EQ(t1.completedAt, DateTime::local(2026, 3, 2, 11));
    EXPECT_EQ(t1.scheduledStart, later);
    EXPECT_EQ(t1.externalSyncedAt, clock->now());
    EXPECT_EQ(byId("same").title, QStringLiteral("Mine"));
    EXPECT_EQ(byId("untitled").title, QStringLiteral("Mine")); // no title: its own stays
    EXPECT_EQ(byId("untitled").scheduledStart, later);
    // An all-day event changes nothing in its linked task, yet it was listed, so the task is not
    // unlinked as vanished either.
    EXPECT_EQ(byId("allday").status, QStringLiteral("completed"));
    const Task gone = byId("gone");
    // The task itself is kept. It loses its schedule and all link fields together, so a later pull
    // does not look for the event again.
    EXPECT_EQ(gone.status, QStringLiteral("backlog"));
    EXPECT_FALSE(gone.scheduledStart || gone.externalProvider || gone.externalEventId ||
                 gone.externalSyncedAt);

    std::vector<Task> created;
    for (const Task& task : all())
        if (task.externalEventId == QStringLiteral("e-new"))
            created.push_back(task);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].title, QString());
    EXPECT_EQ(created[0].userId, QStringLiteral("user-1"));
    // Five linked tasks and one new one.
    EXPECT_EQ(all().size(), 6u); // the all-day and the id-less events made none
}

TEST_F(AppleCalendarSyncTest, SwitchedOffItNeitherPullsNorCreatesButLinkedTasksStillFollow) {
    // A missing key counts as switched off.
    preferences->remove(QStringLiteral("apple_calendar_dual_sync_enabled"));
    awaitTask(sync->pullRemoteChanges());
    const Task plain({.id = QStringLiteral("t1"),
                      .title = QStringLiteral("Plan"),
                      .status = QStringLiteral("scheduled"),
                      .scheduledStart = DateTime::local(2026, 3, 2, 10),
                      .scheduledEnd = DateTime::local(2026, 3, 2, 11)});
    EXPECT_FALSE(awaitTask(sync->pushScheduledTask(plain)).externalProvider);
    // Not a single call reached the host, not even to ask for the default calendar.
    EXPECT_TRUE(host.calls.empty());

    host.answer(QStringLiteral("deleteEvent"), true);
    // A task that already has an event is still followed with the switch off; otherwise its event
    // would be left behind in the calendar.
    awaitTask(sync->pushDeletedTask(linked("t2", "e-2")));
    EXPECT_EQ(host.methods(), QStringList({"deleteEvent"}));

    preferences->setBool(QStringLiteral("apple_calendar_dual_sync_enabled"), true);
    host.answer(QStringLiteral("createEvent"), QCborMap{{QStringLiteral("id"), QStringLiteral("e-3")}});
    const Task created = awaitTask(sync->pushScheduledTask(stored(plain)));
    EXPECT_EQ(created.externalEventId, QStringLiteral("e-3"));
    Task backlog = created;
    backlog.scheduledStart.reset();
    backlog.scheduledEnd.reset();
    // Taking away the schedule also ends the link, so the task returned has no event id. The
    // delete answer scripted earlier serves this call too.
    EXPECT_FALSE(awaitTask(sync->pushUnscheduledTask(backlog)).externalEventId);
}

TEST_F(AppleCalendarSyncTest, OnAHostWithoutTheCalendarDeletingALinkedTaskFails) {
    // With no messenger there is nobody to answer a call, which stands for a platform without the
    // calendar plugin.
    auto unanswered = std::make_shared<AppleCalendarSyncService>(
        std::make_shared<AppleCalendarService>(preferences, nullptr), preferences, repository, clock,
        [] { return std::optional<QString>(); });
    const Task task = linked("t1", "e-1");
    EXPECT_THROW(awaitTask(unanswered->pushDeletedTask(task)), MissingPluginException);
    // A push absorbs it: the task is handed on unchanged.
    Task renamed = task;
    renamed.title = QStringLiteral("Renamed");
    // The sync time must not advance here, since the change never reached the calendar.
    EXPECT_EQ(awaitTask(unanswered->pushScheduledTask(renamed)).externalSyncedAt, task.externalSyncedAt);
}

TEST_F(AppleCalendarSyncTest, AnEventListedTwiceBecomesOneTask) {
    const DateTime later = DateTime::local(2026, 3, 3, 14);
    const QCborMap twice = event("e-twice", "Dentist", later, later.addSeconds(3600));
    // Neither entry has a task when the pull begins, so checking against the tasks stored
    // beforehand is not enough; the second entry has to be matched with the task made for the
    // first.
    host.answer(QStringLiteral("fetchEvents"), QCborArray{twice, twice});
    awaitTask(sync->pullRemoteChanges());
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all().at(0).externalEventId, QStringLiteral("e-twice"));
}

// A time beyond any instant ends the pull before anything is written: no task takes a schedule
// wrapped around from it.
TEST_F(AppleCalendarSyncTest, AnEventTimeOutOfRangeEndsThePullWithAFormatError) {
    const Task mine = linked("t1", "e-1");
    const DateTime later = DateTime::local(2026, 3, 3, 14);
    for (const char* key : {"startMs", "endMs"}) {
        QCborMap broken = event("e-1", "Moved", later, later.addSeconds(3600));
        // The value fits into 64 bits as milliseconds but would overflow when multiplied by 1000
        // for microseconds. Both ends of the event are tried, since each is converted on its own.
        broken.insert(QString::fromLatin1(key), std::numeric_limits<qint64>::max() / 100);
        host.answer(QStringLiteral("fetchEvents"),
                    QCborArray{broken, event("e-new", "New", later, later.addSeconds(60))});
        EXPECT_THROW(awaitTask(sync->pullRemoteChanges()), DateFormatError) << key;
        ASSERT_EQ(all().size(), 1u) << key;
        EXPECT_EQ(all().at(0).scheduledStart, mine.scheduledStart) << key;
        EXPECT_EQ(all().at(0).title, mine.title) << key;
    }
}

} // namespace apple_calendar_sync_service_test
