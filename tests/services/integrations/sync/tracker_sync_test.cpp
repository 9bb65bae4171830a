/*
 * Puts all eight tracker services through the same tests, with a table that tells for each one how
 * to connect it and how to read, edit and remove its item in the fake APIs. The parameterized
 * tests use only that table, so they hold one rule set for pushing, pulling, conflicts,
 * completion, deletion and accounts. Two further tests cover the coordinator's ticks and the order
 * in which services are offered a task. The last suite spoils the answer to a pull and checks that
 * linked tasks survive. The clock is manual, so every sync time can be compared exactly.
 */
#include "services/integrations/sync/tracker_sync.h"

#include "fakes/log_capture.h"
#include "services/integrations/net/iso_time.h"
#include "services/integrations/sync/asana_sync_service.h"
#include "services/integrations/sync/github_sync_service.h"
#include "services/integrations/sync/jira_sync_service.h"
#include "services/integrations/sync/linear_sync_service.h"
#include "services/integrations/sync/monday_sync_service.h"
#include "services/integrations/sync/notion_sync_service.h"
#include "services/integrations/sync/todoist_sync_service.h"
#include "services/integrations/sync/trello_sync_service.h"
#include "services/tasks/task_service.h"
#include "services/tasks/task_sync_coordinator.h"
#include "sync_fixture.h"


#include <gtest/gtest.h>

namespace tracker_sync_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// Absent and null fields arrive as a null Json and give an empty text, so a cleared date reads the
// same as one that was never set.
QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// One tracker as the test sees it: how it is connected, where its remote item lives in the fake and
// how the item's fields read and change there.
struct Tracker {
    const char* provider;
    // Stores the credentials and the two-way target before building the service. The other
    // functions of a row rely on the fake data set up here, so this one has to run first.
    std::function<std::shared_ptr<TaskSyncIntegration>(SyncFixture&)> connect;
    // Points into the fake's own data, or is null when the item is not there. Adding or removing
    // items can invalidate the pointer, so the tests fetch it anew for each use.
    std::function<Json*(SyncFixture&, const QString& remoteId)> item;
    std::function<QString(const Json&)> title;
    std::function<void(Json&, const char*)> rename;
    // The schedule the item holds as "start|end" (empty parts where the tracker keeps none), and as a
    // push of start and end writes it; none: the tracker keeps no schedule.
    std::function<QString(const Json&)> schedule;
    // Set or left out together with schedule: the tests check only schedule for null before they
    // call both.
    std::function<QString(DateTime, DateTime)> pushedSchedule;
    // The item's modification time.
    std::function<void(F&, Json&, DateTime)> touch;
    // Being set says more than schedule does: Jira and Linear get a due date from a push, yet a
    // pull takes no dates from them.
    std::function<void(Json&, DateTime, DateTime)> reschedule; // none: the pull takes no dates
    std::function<void(Json&)> complete;                       // none: no remote completion
    // The item gone on the tracker's side, and whether a deletion removed, closed or archived it.
    std::function<void(SyncFixture&, const QString& remoteId)> drop;
    std::function<bool(SyncFixture&, const QString& remoteId)> removed;
    bool conflictRule = true; // Todoist applies every change its incremental sync reports
};

void PrintTo(const Tracker& tracker, std::ostream* out) {
    *out << tracker.provider;
}

// An item without the key compares as null, which equals no id, so it is skipped rather than an
// error. The result stays valid only until the vector changes.
Json* find(std::vector<Json>& items, const QString& id, const char* key = "id") {
    const auto it = std::find_if(items.begin(), items.end(), [&](const Json& item) {
        return item.value(key, Json()) == id.toStdString();
    });
    return it == items.end() ? nullptr : &*it;
}

void erase(std::vector<Json>& items, const QString& id, const char* key = "id") {
    std::erase_if(items, [&](const Json& item) { return item.value(key, Json()) == id.toStdString(); });
}

// The returned function keeps the bare pointer, so the key has to outlive it; the callers pass
// string literals. The same goes for the other helpers here that take a key.
std::function<QString(const Json&)> textAt(const char* key) {
    return [key](const Json& item) { return text(item.value(key, Json())); };
}

std::function<void(Json&, const char*)> setAt(const char* key) {
    return [key](Json& item, const char* value) { item[key] = value; };
}

// Gives "start|end", or "|end" for a tracker that stores only the due time. The bar stays in
// either case, so the result compares directly with what a schedule function reads.
std::function<QString(DateTime, DateTime)> utcRange(bool withStart) {
    return [withStart](DateTime start, DateTime end) {
        return (withStart ? IsoTime::utc(start) : QString()) + QLatin1Char('|') + IsoTime::utc(end);
    };
}

// The date is the local day of the end, not its UTC day. For a task from 4 March 23:30 to 5 March
// 00:30 this gives "|2026-03-05"; one hour east of UTC, the UTC text of that end would still say 4
// March.
QString dateOnly(DateTime, DateTime end) {
    return QLatin1Char('|') + end.toLocal().toIso8601().left(10);
}

std::function<QString(const Json&)> dueAt(const char* key) {
    return [key](const Json& item) { return QLatin1Char('|') + text(item.value(key, Json())); };
}

// The modification time is set by hand, so a test can place a remote change before, at or after
// the task's last sync.
std::function<void(F&, Json&, DateTime)> modifiedAt(const char* key) {
    return [key](F&, Json& item, DateTime when) { item[key] = IsoTime::utc(when).toStdString(); };
}

// Requires a board to be present: at(0) throws once the boards have been cleared.
Json& mondayItems(SyncFixture& f) {
    return f.apis.mondayBoards.at(0)["items_page"]["items"];
}

// Issue numbers repeat across repositories, so the repository's name has to match too. An id that
// does not parse finds nothing.
Json* githubIssue(SyncFixture& f, const QString& id) {
    const auto parsed = GithubSyncService::parseEventId(id);
    for (Json& issue : f.apis.githubIssues)
        if (parsed && issue["number"] == parsed->second &&
            issue["repository"]["full_name"] == parsed->first.toStdString())
            return &issue;
    return nullptr;
}

// Each row lists its values in the order of the fields of Tracker, with nullptr for what the
// tracker lacks. Asana has to stay first, because the coordinator test takes the first row.
std::vector<Tracker> trackers() {
    std::vector<Tracker> all;
    // Asana holds only a due time, so its schedule reads "|end" and a remote reschedule drops the
    // start it is given.
    all.push_back(
        {"asana",
         [](SyncFixture& f) {
             f.secret("asana_token", F::kAsanaToken);
             // The workspace id contains a space, so a request that carries it in its address has
             // to encode it.
             f.preferences->setString(AsanaSyncService::kWorkspaceKey, "ws 1");
             f.apis.asanaWorkspaces = {{{"gid", "ws 1"}}};
             return std::make_shared<AsanaSyncService>(f.context());
         },
         [](SyncFixture& f, const QString& id) { return find(f.apis.asanaTasks["ws 1"], id, "gid"); },
         textAt("name"), setAt("name"), dueAt("due_at"), utcRange(false), modifiedAt("modified_at"),
         [](Json& item, DateTime, DateTime end) { item["due_at"] = IsoTime::utc(end).toStdString(); },
         [](Json& item) { item["completed"] = true; },
         [](SyncFixture& f, const QString& id) { erase(f.apis.asanaTasks["ws 1"], id, "gid"); },
         [](SyncFixture& f, const QString& id) { return !find(f.apis.asanaTasks["ws 1"], id, "gid"); }});
    // GitHub keeps no schedule, and a deleted task only closes its issue. The drop replaces the
    // issue by an object without number and repository, so that githubIssue no longer finds it
    // although the entry is still in the list.
    all.push_back(
        {"github",
         [](SyncFixture& f) {
             f.secret("github_token", F::kGithubToken);
             f.preferences->setString("github_username", "ada-gh"); // as the connection stored it
             f.preferences->setString(GithubSyncService::kRepoKey, "ada/plan");
             return std::make_shared<GithubSyncService>(f.context());
         },
         githubIssue, textAt("title"), setAt("title"), nullptr, nullptr, modifiedAt("updated_at"), nullptr,
         [](Json& item) { item["state"] = "closed"; },
         [](SyncFixture& f, const QString& id) {
             *githubIssue(f, id) = Json{{"id", 1}};
         },
         [](SyncFixture& f, const QString& id) { return (*githubIssue(f, id))["state"] == "closed"; }});
    // Jira nests what the tests read and write under "fields", so the item function returns that
    // inner object, while drop and removed work on the whole issue.
    all.push_back({"jira",
                   [](SyncFixture& f) {
                       // The site address is a preference for Jira, and pointing it at the fake
                       // server keeps its requests there.
                       f.preferences->setString("jira_site_url", f.apis.base().toString());
                       f.preferences->setString("jira_email", F::kJiraEmail);
                       f.secret("jira_token", F::kJiraToken);
                       f.preferences->setString(JiraSyncService::kProjectKey, "PRJ");
                       return std::make_shared<JiraSyncService>(f.context());
                   },
                   [](SyncFixture& f, const QString& id) -> Json* {
                       Json* issue = find(f.apis.jiraIssues, id);
                       return issue ? &(*issue)["fields"] : nullptr;
                   },
                   textAt("summary"), setAt("summary"), dueAt("duedate"), dateOnly,
                   // Jira writes its offset without a colon.
                   [](F&, Json& fields, DateTime when) {
                       // Turns "…Z" into "…+0000", so the pull has to parse that form to compare
                       // the time with the last sync at all.
                       fields["updated"] =
                           IsoTime::utc(when).replace(QLatin1Char('Z'), "+0000").toStdString();
                   },
                   nullptr, [](Json& fields) { fields["status"]["statusCategory"]["key"] = "done"; },
                   [](SyncFixture& f, const QString& id) { erase(f.apis.jiraIssues, id); },
                   [](SyncFixture& f, const QString& id) { return !find(f.apis.jiraIssues, id); }});
    // The remote completion is a canceled issue: the pull treats that state as done as well. Dates
    // go out with a push but are not taken back.
    all.push_back({"linear",
                   [](SyncFixture& f) {
                       f.secret("linear_token", F::kLinearKey);
                       f.preferences->setString(LinearSyncService::kTeamKey, "team-1");
                       return std::make_shared<LinearSyncService>(f.context());
                   },
                   [](SyncFixture& f, const QString& id) { return find(f.apis.linearIssues, id); },
                   textAt("title"), setAt("title"), dueAt("dueDate"), dateOnly, modifiedAt("updatedAt"),
                   nullptr, [](Json& item) { item["state"]["type"] = "canceled"; },
                   [](SyncFixture& f, const QString& id) { erase(f.apis.linearIssues, id); },
                   [](SyncFixture& f, const QString& id) { return !find(f.apis.linearIssues, id); }});
    // Monday has neither schedule nor remote completion here, so the shared test skips those
    // parts. Dropping an item empties the whole board, which is enough as long as a test has a
    // single item there at that moment.
    all.push_back({"monday",
                   [](SyncFixture& f) {
                       f.secret("monday_token", F::kMondayToken);
                       f.preferences->setString(MondaySyncService::kBoardKey, "4001");
                       f.apis.mondayBoards = {
                           {{"id", "4001"}, {"name", "Plan"}, {"items_page", {{"items", Json::array()}}}}};
                       return std::make_shared<MondaySyncService>(f.context());
                   },
                   [](SyncFixture& f, const QString& id) -> Json* {
                       const auto parsed = MondaySyncService::parseEventId(id);
                       // The linked id names both board and item. An id of another board is no
                       // match, even if the item number exists on this one.
                       if (!parsed || parsed->first != QLatin1String("4001"))
                           return nullptr;
                       for (Json& item : mondayItems(f))
                           if (item["id"] == parsed->second.toStdString())
                               return &item;
                       return nullptr;
                   },
                   textAt("name"), setAt("name"), nullptr, nullptr, modifiedAt("updated_at"), nullptr,
                   nullptr, [](SyncFixture& f, const QString&) { mondayItems(f) = Json::array(); },
                   [](SyncFixture& f, const QString&) { return mondayItems(f).empty(); }});
    all.push_back({"notion",
                   [](SyncFixture& f) {
                       f.secret("notion_token", F::kNotionToken);
                       f.preferences->setString(NotionSyncService::kDatabaseKey, "db-1");
                       // The database offers two date properties. The schedule is read from Due
                       // alone, so a push that wrote to Later would fail the comparison.
                       f.apis.notionSchemas["db-1"] = {{"Name", {{"type", "title"}}},
                                                       {"Due", {{"type", "date"}}},
                                                       {"Later", {{"type", "date"}}}};
                       f.apis.notionPages["db-1"] = {};
                       return std::make_shared<NotionSyncService>(f.context());
                   },
                   [](SyncFixture& f, const QString& id) { return find(f.apis.notionPages["db-1"], id); },
                   [](const Json& page) {
                       QString title;
                       for (const Json& piece : page["properties"]["Name"]["title"])
                           title += text(piece["plain_text"]);
                       return title;
                   },
                   // A title in two pieces, joined as they are.
                   [](Json& page, const char* title) {
                       const QString whole = QString::fromUtf8(title);
                       // "Renamed there" becomes "Ren" and "amed there". A pull that read only the
                       // first piece, or put something between the two, would store a wrong title.
                       page["properties"]["Name"]["title"] = {{{"plain_text", whole.left(3).toStdString()}},
                                                              {{"plain_text", whole.mid(3).toStdString()}}};
                   },
                   [](const Json& page) {
                       // A cleared date is null and not an object, and reads as "|", the same text
                       // the other trackers give for no schedule.
                       const Json date = page["properties"]["Due"].value("date", Json());
                       return date.is_object() ? text(date["start"]) + QLatin1Char('|') + text(date["end"])
                                               : QStringLiteral("|");
                   },
                   utcRange(true), modifiedAt("last_edited_time"),
                   [](Json& page, DateTime start, DateTime end) {
                       page["properties"]["Due"]["date"] = {{"start", IsoTime::utc(start).toStdString()},
                                                            {"end", IsoTime::utc(end).toStdString()}};
                   },
                   nullptr, [](SyncFixture& f, const QString& id) { erase(f.apis.notionPages["db-1"], id); },
                   [](SyncFixture& f, const QString& id) { return !find(f.apis.notionPages["db-1"], id); }});
    all.push_back(
        {"todoist",
         [](SyncFixture& f) {
             f.secret("todoist_token", F::kTodoistToken);
             f.preferences->setBool(TodoistSyncService::kEnabledKey, true);
             return std::make_shared<TodoistSyncService>(f.context());
         },
         [](SyncFixture& f, const QString& id) { return find(f.apis.todoistItems, id); }, textAt("content"),
         setAt("content"),
         [](const Json& item) {
             const Json due = item.value("due", Json());
             return due.is_object() ? text(due["datetime"]) + QLatin1Char('|') +
                                          QString::number(item["duration"]["amount"].get<int>())
                                    : QStringLiteral("|");
         },
         [](DateTime start, DateTime end) {
             // Microseconds to whole minutes: 10:00 to 11:00 is 3,600,000,000, which divided by
             // 60,000,000 gives 60.
             return IsoTime::utc(start) + QLatin1Char('|') +
                    QString::number(start.microsecondsTo(end) / 60'000'000);
         },
         [](F& apis, Json& item, DateTime) { apis.touchTodoist(item); },
         [](Json& item, DateTime start, DateTime end) {
             item["due"] = {{"datetime", IsoTime::utc(start).toStdString()}};
             item["duration"] = {{"amount", start.microsecondsTo(end) / 60'000'000}, {"unit", "minute"}};
         },
         [](Json& item) { item["checked"] = true; },
         [](SyncFixture& f, const QString& id) {
             // The item stays in the list with a deleted mark and is touched again, so the next
             // incremental sync reports the deletion. Erased outright, it would simply not be
             // mentioned. It must still exist when this is called.
             Json& item = *find(f.apis.todoistItems, id);
             item["is_deleted"] = true;
             f.apis.touchTodoist(item);
         },
         [](SyncFixture& f, const QString& id) {
             return (*find(f.apis.todoistItems, id))["is_deleted"] == true;
         },
         false});
    // Trello needs two secrets, and a board together with a list as its target.
    all.push_back({"trello",
                   [](SyncFixture& f) {
                       f.secret("trello_api_key", F::kTrelloKey);
                       f.secret("trello_token", F::kTrelloToken);
                       f.apis.trelloBoards = {{{"id", "b1"}, {"name", "Plan"}, {"lists", {{{"id", "l1"}}}}}};
                       auto trello = std::make_shared<TrelloSyncService>(f.context());
                       // The target is set through the service itself, so connect returns only
                       // once it is stored.
                       awaitTask(trello->setDualSyncBoard("b1", QStringLiteral("l1")));
                       return trello;
                   },
                   [](SyncFixture& f, const QString& id) { return find(f.apis.trelloBoardCards, id); },
                   textAt("name"), setAt("name"),
                   [](const Json& card) {
                       return text(card.value("start", Json())) + QLatin1Char('|') +
                              text(card.value("due", Json()));
                   },
                   utcRange(true), modifiedAt("dateLastActivity"),
                   [](Json& card, DateTime start, DateTime end) {
                       card["start"] = IsoTime::utc(start).toStdString();
                       card["due"] = IsoTime::utc(end).toStdString();
                   },
                   [](Json& card) { card["closed"] = true; },
                   [](SyncFixture& f, const QString& id) { erase(f.apis.trelloBoardCards, id); },
                   [](SyncFixture& f, const QString& id) { return !find(f.apis.trelloBoardCards, id); }});
    return all;
}

class TrackerSyncTest : public ::testing::TestWithParam<Tracker> {};

// sourceTaskId and the notes serve as witnesses: the tests check that a pull leaves the first
// alone and that losing the link does not cost the second.
Task scheduledTask(const char* id, DateTime start, DateTime end) {
    return Task({.id = QString::fromLatin1(id),
                 .userId = QStringLiteral("user-1"),
                 .title = QStringLiteral("Write report"),
                 .notes = QStringLiteral("the draft"),
                 .status = TaskStatus(TaskStatus::scheduled).name(),
                 .scheduledStart = start,
                 .scheduledEnd = end,
                 .sourceTaskId = QStringLiteral("backlog-1")});
}

// A task scheduled on 3 March from 10:00 to 11:00, stored and pushed: linked to a new item there.
Task pushedTask(SyncFixture& f, TaskSyncIntegration& sync, const char* id) {
    // The task is stored before it is pushed, and the pushed copy is returned because that one
    // carries the link.
    return awaitTask(
        sync.pushScheduledTask(awaitTask(f.repository->upsert(scheduledTask(id, at(3, 10), at(3, 11))))));
}

} // namespace

// Takes one task through its whole life with a tracker. The steps build on each other, so their
// order is fixed: each starts from the link, title and sync time the one before left behind. Parts
// a tracker has no function for are skipped.
TEST_P(TrackerSyncTest, PushesAndPullsOneTask) {
    const Tracker& t = GetParam();
    SyncFixture f;
    const std::shared_ptr<TaskSyncIntegration> sync = t.connect(f);
    const QString provider = QString::fromLatin1(t.provider);
    ASSERT_EQ(sync->providerId(), provider);
    // Looks the item up afresh on each call, edits it, then stamps it, as a real change would be.
    // The assertion leaves only this helper and not the test around it.
    const auto editRemote = [&](const QString& remoteId, DateTime modified,
                                const std::function<void(Json&)>& edit) {
        Json* item = t.item(f, remoteId);
        ASSERT_NE(item, nullptr);
        edit(*item);
        t.touch(f.apis, *item, modified);
    };

    // Scheduled: the remote item is created with the task's fields and the task is linked to it.
    Task task = awaitTask(f.repository->upsert(scheduledTask("t1", at(3, 10), at(3, 11))));
    task = awaitTask(sync->pushScheduledTask(task));
    ASSERT_EQ(task.externalProvider, provider);
    ASSERT_TRUE(task.externalEventId);
    const QString remoteId = *task.externalEventId;
    // The manual clock stands still during a push, so the sync time can be checked for equality.
    EXPECT_EQ(task.externalSyncedAt, f.clock->now());
    EXPECT_EQ(f.stored("t1").externalEventId, remoteId);
    ASSERT_NE(t.item(f, remoteId), nullptr) << remoteId.toStdString();
    EXPECT_EQ(t.title(*t.item(f, remoteId)), QStringLiteral("Write report"));
    if (t.schedule) {
        EXPECT_EQ(t.schedule(*t.item(f, remoteId)), t.pushedSchedule(at(3, 10), at(3, 11)));
    }

    // Rescheduled and retitled: the item follows and the link is renewed.
    f.clock->advanceSeconds(60);
    task.title = QStringLiteral("Write the report");
    // The span crosses midnight on purpose: trackers that keep only a date must store the day of
    // the end, 5 March.
    task.scheduledStart = at(4, 23, 30);
    task.scheduledEnd = at(5, 0, 30);
    awaitTask(sync->pushScheduledTask(task));
    EXPECT_EQ(t.title(*t.item(f, remoteId)), QStringLiteral("Write the report"));
    if (t.schedule) {
        EXPECT_EQ(t.schedule(*t.item(f, remoteId)), t.pushedSchedule(at(4, 23, 30), at(5, 0, 30)));
    }
    EXPECT_EQ(f.stored("t1").externalSyncedAt, f.clock->now());

    // Pull: a remote rename after the last sync wins.
    f.clock->advanceSeconds(60);
    // The edit lies one minute after the last sync and the pull another minute after the edit.
    // Three distinct times show that the task takes the pull's time as its new sync time, not the
    // item's modification time.
    editRemote(remoteId, f.clock->now(), [&](Json& item) { t.rename(item, "Renamed there"); });
    f.clock->advanceSeconds(60);
    awaitTask(sync->pullRemoteChanges());
    task = f.stored("t1");
    // The item it created is among those the pull reads: the task stays linked and planned.
    EXPECT_EQ(task.externalProvider, provider);
    EXPECT_EQ(task.status, QStringLiteral("scheduled"));
    EXPECT_TRUE(task.scheduledStart);
    EXPECT_EQ(task.title, QStringLiteral("Renamed there"));
    EXPECT_EQ(task.externalSyncedAt, f.clock->now());
    // No tracker is told of this field, so it survives only if the pull changes the stored task
    // rather than building a new one from the item.
    EXPECT_EQ(task.sourceTaskId, QStringLiteral("backlog-1"));

    // Pull: a remote date change moves the task, where the tracker has dates.
    if (t.reschedule) {
        f.clock->advanceSeconds(60);
        // A span of 75 minutes, so a default length put in place of the real end would show.
        editRemote(remoteId, f.clock->now(), [&](Json& item) { t.reschedule(item, at(6, 8), at(6, 9, 15)); });
        f.clock->advanceSeconds(60);
        awaitTask(sync->pullRemoteChanges());
        task = f.stored("t1");
        // Asana keeps only the due time: the start is 30 minutes before it.
        EXPECT_EQ(task.scheduledStart, provider == QLatin1String("asana") ? at(6, 8, 45) : at(6, 8));
        EXPECT_EQ(task.scheduledEnd, at(6, 9, 15));
        EXPECT_EQ(task.status, QStringLiteral("scheduled"));
    }

    // Pull: a local change newer than the remote one stays, untouched.
    if (t.conflictRule) {
        f.clock->advanceSeconds(60);
        const DateTime syncedAt = *f.stored("t1").externalSyncedAt;
        // The modification time equals the last sync exactly. The rename is not taken, so a remote
        // change has to be strictly later to win.
        editRemote(remoteId, syncedAt, [&](Json& item) { t.rename(item, "Stale"); });
        awaitTask(sync->pullRemoteChanges());
        EXPECT_EQ(f.stored("t1").title, QStringLiteral("Renamed there"));
        EXPECT_EQ(f.stored("t1").externalSyncedAt, syncedAt);
    }

    // Unscheduled: the item's dates are cleared; nothing is sent where the tracker keeps none.
    f.clock->advanceSeconds(60);
    task = f.stored("t1");
    task.scheduledStart.reset();
    task.scheduledEnd.reset();
    task.status = TaskStatus(TaskStatus::backlog).name();
    // Counted before the push, so that the requests of the earlier steps do not enter the
    // comparison.
    const std::size_t sent = f.apis.server().requests().size();
    const Task unscheduled = awaitTask(sync->pushUnscheduledTask(task));
    if (t.schedule) {
        EXPECT_EQ(t.schedule(*t.item(f, remoteId)), QStringLiteral("|"));
        EXPECT_EQ(unscheduled.externalSyncedAt, f.clock->now());
    } else {
        EXPECT_EQ(f.apis.server().requests().size(), sent);
        // Without a request there was no sync, so the old sync time has to stay; a newer one would
        // hide remote edits made in the meantime.
        EXPECT_EQ(unscheduled.externalSyncedAt, task.externalSyncedAt);
    }

    // Pull: a remote completion wins, however old its modification time.
    if (t.complete) {
        f.clock->advanceSeconds(60);
        // An hour before the current time is older than the last sync, so the ordinary comparison
        // would reject this change. Completion has to be decided ahead of it.
        editRemote(remoteId, f.clock->now().addSeconds(-3600), t.complete);
        awaitTask(sync->pullRemoteChanges());
        EXPECT_EQ(f.stored("t1").status, QStringLiteral("completed"));
        const DateTime completedAt = f.clock->now();
        EXPECT_EQ(f.stored("t1").completedAt, completedAt);
        EXPECT_EQ(f.stored("t1").externalProvider, provider);

        // Already completed here: the next pull writes nothing.
        f.clock->advanceSeconds(60);
        const DateTime syncedAt = *f.stored("t1").externalSyncedAt;
        awaitTask(sync->pullRemoteChanges());
        EXPECT_EQ(f.stored("t1").completedAt, completedAt);
        EXPECT_EQ(f.stored("t1").externalSyncedAt, syncedAt);

        // Reopened here while still done there: the remote completion wins again.
        if (t.conflictRule) {
            Task reopened = f.stored("t1");
            reopened.status = TaskStatus(TaskStatus::scheduled).name();
            awaitTask(f.repository->upsert(reopened));
            // The completion time must be that of this pull and not the one recorded the first
            // time, so the clock has to move in between.
            f.clock->advanceSeconds(60);
            awaitTask(sync->pullRemoteChanges());
            EXPECT_EQ(f.stored("t1").status, QStringLiteral("completed"));
            EXPECT_EQ(f.stored("t1").completedAt, f.clock->now());
        }
    }

    // Pull: the item vanished, so the task goes back to the backlog without its link.
    f.clock->advanceSeconds(60);
    // For most trackers the item is now missing from the list the pull reads, and absence is the
    // only sign of a deletion it gets.
    t.drop(f, remoteId);
    awaitTask(sync->pullRemoteChanges());
    task = f.stored("t1");
    EXPECT_FALSE(task.externalProvider);
    EXPECT_FALSE(task.externalEventId);
    EXPECT_FALSE(task.externalSyncedAt);
    EXPECT_EQ(task.status, QStringLiteral("backlog"));
    EXPECT_FALSE(task.scheduledStart);
    EXPECT_EQ(task.notes, QStringLiteral("the draft"));

    // Deleted: the remote item is deleted, closed or archived.
    const Task other = awaitTask(f.repository->upsert(scheduledTask("t2", at(7, 10), at(7, 11))));
    const Task linked = awaitTask(sync->pushScheduledTask(other));
    ASSERT_EQ(linked.externalProvider, provider);
    awaitTask(sync->pushDeletedTask(linked));
    EXPECT_TRUE(t.removed(f, *linked.externalEventId));
}

// A success answer that is no JSON at all (a proxy's page) fails that one request: the push hands the
// task on as it came, for the next service in the order to take.
TEST_P(TrackerSyncTest, AnAnswerOfAnotherShapeFailsOnlyThePush) {
    const Tracker& t = GetParam();
    SyncFixture f;
    const std::shared_ptr<TaskSyncIntegration> sync = t.connect(f);
    const Task linked = pushedTask(f, *sync, "t1");
    ASSERT_EQ(linked.externalProvider, QString::fromLatin1(t.provider));
    // Set after the first push, so one task is linked properly before every answer turns
    // unreadable.
    f.apis.garbled = [](const RecordedRequest&) { return true; };
    f.clock->advanceSeconds(60);

    const Task fresh = awaitTask(f.repository->upsert(scheduledTask("t2", at(4, 10), at(4, 11))));
    // Starts out as the linked task, so the check on the provider passes only if the push really
    // returned the fresh, unlinked one.
    Task handed = linked;
    ASSERT_NO_THROW(handed = awaitTask(sync->pushScheduledTask(fresh)));
    EXPECT_FALSE(handed.externalProvider);
    EXPECT_FALSE(f.stored("t2").externalProvider);

    // The linked task keeps its link, whatever became of the update.
    Task moved = linked;
    moved.title = QStringLiteral("Moved");
    ASSERT_NO_THROW(handed = awaitTask(sync->pushScheduledTask(moved)));
    EXPECT_EQ(handed.externalEventId, linked.externalEventId);
    Task backlog = moved;
    backlog.scheduledStart.reset();
    backlog.scheduledEnd.reset();
    backlog.status = TaskStatus(TaskStatus::backlog).name();
    ASSERT_NO_THROW(handed = awaitTask(sync->pushUnscheduledTask(backlog)));
    EXPECT_EQ(handed.externalEventId, linked.externalEventId);
    EXPECT_EQ(f.stored("t1").externalEventId, linked.externalEventId);
}

// Deleting a task whose item the tracker holds sends nothing once the two-way target is cleared: a
// task taken in from the tracker is linked too, and deleting it here must not delete it there.
TEST_P(TrackerSyncTest, ALinkedTaskDeletedWhileTheTargetIsClearedSendsNothing) {
    const Tracker& t = GetParam();
    SyncFixture f;
    const std::shared_ptr<TaskSyncIntegration> sync = t.connect(f);
    const Task linked = pushedTask(f, *sync, "t1");
    ASSERT_EQ(linked.externalProvider, QString::fromLatin1(t.provider));
    // Names the preference that makes each service two-way. The lookup below throws for a provider
    // without an entry, so a new tracker has to be added here too.
    const std::map<QString, QString> targets{
        {"asana", AsanaSyncService::kWorkspaceKey},   {"github", GithubSyncService::kRepoKey},
        {"jira", JiraSyncService::kProjectKey},       {"linear", LinearSyncService::kTeamKey},
        {"monday", MondaySyncService::kBoardKey},     {"notion", NotionSyncService::kDatabaseKey},
        {"todoist", TodoistSyncService::kEnabledKey}, {"trello", TrelloSyncService::kBoardIdKey}};
    f.preferences->remove(targets.at(QString::fromLatin1(t.provider)));
    const std::size_t sent = f.apis.server().requests().size();

    awaitTask(sync->pushDeletedTask(linked));
    EXPECT_EQ(f.apis.server().requests().size(), sent);
    // No request was counted, and the item is still there as well; the two checks confirm each
    // other.
    EXPECT_FALSE(t.removed(f, *linked.externalEventId));
}

// Two accounts' tasks in one database: a pull reads and changes only the signed-in user's, and with
// nobody signed in it sends nothing and changes nothing.
TEST_P(TrackerSyncTest, APullTouchesOnlyTheSignedInAccountsTasks) {
    const Tracker& t = GetParam();
    SyncFixture f;
    const std::shared_ptr<TaskSyncIntegration> sync = t.connect(f);
    const QString provider = QString::fromLatin1(t.provider);
    const Task mine = pushedTask(f, *sync, "mine");
    ASSERT_EQ(mine.externalProvider, provider);
    // Another account's tasks, linked with this service: one to the same item, one to an item this
    // connection does not see.
    const auto theirs = [&](const char* id, const QString& remoteId) {
        Task task = scheduledTask(id, at(3, 10), at(3, 11));
        task.userId = QStringLiteral("user-2");
        return awaitTask(
            f.repository->upsert(TaskRebuild::withLink(task, provider, remoteId, f.clock->now())));
    };
    // Shares its remote id with the signed-in user's task. A pull that matched tasks by item id
    // alone would unlink this one too when the item vanishes.
    const Task sameItem = theirs("theirs-1", *mine.externalEventId);
    // An id the tracker does not know looks exactly like a vanished item, so this task would go to
    // the backlog if the pull did not filter by user.
    const Task elsewhere = theirs("theirs-2", QStringLiteral("9999"));

    f.clock->advanceSeconds(60);
    t.drop(f, *mine.externalEventId);
    awaitTask(sync->pullRemoteChanges());
    EXPECT_FALSE(f.stored("mine").externalProvider);
    EXPECT_EQ(f.stored("mine").status, QStringLiteral("backlog"));
    for (const Task& task : {sameItem, elsewhere}) {
        SCOPED_TRACE(task.id->toStdString());
        const Task after = f.stored(*task.id);
        EXPECT_EQ(after.externalProvider, provider);
        EXPECT_EQ(after.externalEventId, task.externalEventId);
        EXPECT_EQ(after.externalSyncedAt, task.externalSyncedAt);
        EXPECT_EQ(after.status, QStringLiteral("scheduled"));
    }

    // Signed out: no request, no change.
    const Task again = pushedTask(f, *sync, "mine-2");
    f.signedIn.reset();
    f.clock->advanceSeconds(60);
    t.drop(f, *again.externalEventId);
    const std::size_t sent = f.apis.server().requests().size();
    awaitTask(sync->pullRemoteChanges());
    EXPECT_EQ(f.apis.server().requests().size(), sent);
    EXPECT_EQ(f.stored("mine-2").externalEventId, again.externalEventId);
    EXPECT_EQ(f.stored("mine-2").externalSyncedAt, again.externalSyncedAt);
}

// The provider becomes the end of each test's name. GoogleTest accepts only letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Trackers, TrackerSyncTest, ::testing::ValuesIn(trackers()),
                         [](const auto& info) { return std::string(info.param.provider); });

namespace {

// Runs the event loop until `done` holds; bounded only so that what never comes fails the test instead of
// hanging it, far beyond what a loaded machine takes.
bool spinUntil(const std::function<bool()>& done) {
    return runUntil(done, 60000);
}

} // namespace

// Uses Asana as the example, since its pull reads the user's profile once, which makes the number
// of pulls countable from the requests. The first half starts two ticks together; the second makes
// a pull fail and recover under the running coordinator.
TEST(TrackerSyncCoordination, PullsNeverOverlapAndAFailedPullIsLoggedBeforeTheNextTickRuns) {
    SyncFixture f;
    const Tracker asana = trackers().at(0);
    const std::shared_ptr<TaskSyncIntegration> sync = asana.connect(f);
    const Task linked = awaitTask(
        sync->pushScheduledTask(awaitTask(f.repository->upsert(scheduledTask("t1", at(3, 10), at(3, 11))))));
    ASSERT_TRUE(linked.externalEventId);
    int synced = 0;
    // The callback counts completed pulls. It refers to the counter above, which therefore has to
    // be declared before the coordinator.
    TaskSyncCoordinator coordinator(
        sync, [&] { ++synced; }, f.clock);
    const auto profileReads = [&] { return f.apis.requestsTo("GET", "/api/1.0/users/me").size(); };

    // A tick while a pull is under way is dropped: the service sees one pull at a time.
    QCoro::Task<void> first = coordinator.tick();
    QCoro::Task<void> second = coordinator.tick();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    // One profile read and one callback for two ticks: the dropped tick neither pulled nor
    // reported a sync.
    EXPECT_EQ(profileReads(), 1u);
    EXPECT_EQ(synced, 1);

    // An answer of another shape fails the pull: logged, and the timer's next tick pulls again.
    bool broken = true;
    // The handler looks at the flag again on each request, so clearing it later repairs the answer
    // without registering another handler.
    f.apis.server().onHandler("GET", "/api/1.0/users/me", [&](const RecordedRequest&) {
        if (broken)
            return ScriptedResponse::json(200, "<html>maintenance</html>");
        const Json profile{{"data", {{"gid", "1201"}, {"workspaces", f.apis.asanaWorkspaces}}}};
        return ScriptedResponse::json(200, QByteArray::fromStdString(profile.dump()));
    });
    // Has to exist before the coordinator starts, or the first warning could pass unseen.
    LogCapture log;
    coordinator.start();
    ASSERT_TRUE(spinUntil([&] { return log.contains(AppLogger::Level::warning, "pull sync tick failed"); }));
    EXPECT_TRUE(log.contains(AppLogger::Level::warning, "[TaskSyncCoordinator[asana]]"));
    // Still the count from the first half: a failed pull does not report a sync.
    EXPECT_EQ(synced, 1);

    broken = false;
    Json* item = asana.item(f, *linked.externalEventId);
    (*item)["name"] = "Renamed there";
    // Moves the clock on by one full interval, so the next tick is due.
    f.clock->advanceSeconds(TaskSyncCoordinator::kInterval.count());
    ASSERT_TRUE(spinUntil([&] { return synced == 2; }));
    EXPECT_EQ(f.stored("t1").title, QStringLiteral("Renamed there"));
    coordinator.stop();
}

// Connects all eight services to one fixture and lets the task service schedule three tasks: with
// every tracker ready, with the first switched off, and with the first failing. Each task must end
// up with exactly one tracker.
TEST(TrackerSyncCoordination, TheFirstTrackerInTheFixedOrderKeepsTheTask) {
    SyncFixture f;
    TaskService::Integrations integrations;
    for (const Tracker& tracker : trackers())
        integrations.push_back(tracker.connect(f));
    // The fixed order of the trackers.
    const QStringList order{"todoist", "trello", "github", "asana", "jira", "linear", "monday", "notion"};
    // The table is in alphabetical order, which would put Asana first, so the services are sorted
    // into the order the test is about. The task service offers a task in the order of this list.
    std::sort(integrations.begin(), integrations.end(), [&](const auto& a, const auto& b) {
        return order.indexOf(a->providerId()) < order.indexOf(b->providerId());
    });
    auto service = std::make_shared<TaskService>(
        f.repository, integrations, [] { return std::optional<QString>(QStringLiteral("user-1")); }, f.clock);

    Task task = awaitTask(service->createTask(QStringLiteral("Write report")));
    // Creating the task sends it nowhere yet; the link comes with scheduling.
    task = awaitTask(service->scheduleTask(task, at(3, 10), at(3, 11)));
    EXPECT_EQ(task.externalProvider, QStringLiteral("todoist"));
    EXPECT_EQ(f.apis.todoistItems.size(), 1u);
    // Every later tracker passed it over: nothing was created there.
    EXPECT_TRUE(f.apis.trelloBoardCards.empty());
    EXPECT_TRUE(f.apis.githubIssues.empty());
    EXPECT_TRUE(f.apis.asanaTasks["ws 1"].empty());
    EXPECT_TRUE(f.apis.jiraIssues.empty());
    EXPECT_TRUE(f.apis.linearIssues.empty());
    EXPECT_TRUE(mondayItems(f).empty());
    EXPECT_TRUE(f.apis.notionPages["db-1"].empty());

    // Without Todoist's switch, the next in order (Trello) takes a new task.
    f.preferences->setBool(TodoistSyncService::kEnabledKey, false);
    Task next = awaitTask(service->createTask(QStringLiteral("Plan")));
    next = awaitTask(service->scheduleTask(next, at(4, 10), at(4, 11)));
    EXPECT_EQ(next.externalProvider, QStringLiteral("trello"));
    // GitHub comes right after Trello, so an empty issue list shows that the search stopped once
    // Trello had the task.
    EXPECT_TRUE(f.apis.githubIssues.empty());

    // Todoist answers with a page that is no JSON: its push fails alone, and the next takes the task.
    f.preferences->setBool(TodoistSyncService::kEnabledKey, true);
    f.apis.garbled = [](const RecordedRequest& request) { return request.path.startsWith("/rest/v2/"); };
    Task third = awaitTask(service->createTask(QStringLiteral("Review")));
    ASSERT_NO_THROW(third = awaitTask(service->scheduleTask(third, at(5, 10), at(5, 11))));
    EXPECT_EQ(third.externalProvider, QStringLiteral("trello"));
    // The failure on the way must not cost the schedule, which is local data.
    EXPECT_EQ(f.stored(*third.id).scheduledStart, at(5, 10));
}

namespace {

// A pull whose read may have missed items: `spoil` makes the tracker answer so after three tasks were
// linked to it.
struct PartialRead {
    const char* name;
    // Must name a row of trackers(): the test uses the result of its search without checking it.
    const char* provider;
    std::function<void(SyncFixture&)> spoil;
};

void PrintTo(const PartialRead& read, std::ostream* out) {
    *out << read.name;
}

ScriptedResponse jsonAnswer(const Json& body) {
    return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// The handler keeps its own copy of the body, since it runs long after this call has returned. It
// answers every request to that method and path alike, whatever the request contains.
void answerWith(SyncFixture& f, const QByteArray& method, const QByteArray& path, const Json& body) {
    f.apis.server().onHandler(method, path, [body](const RecordedRequest&) { return jsonAnswer(body); });
}

// The cases fall into three kinds: an answer that announces more than it delivers, one that leaves
// open whether more exists, and one that lacks the list altogether. In each, an empty result must
// not be read as proof that the items are gone. With a Notion page size of 1, three tasks take
// three pages, so stopping after the first would miss two.
std::vector<PartialRead> partialReads() {
    return {
        {"NotionPagesBeyondTheFirst", "notion", [](SyncFixture& f) { f.apis.notionPageSize = 1; }},
        {"NotionMoreWithoutACursor", "notion",
         [](SyncFixture& f) {
             // More pages are announced, but there is no cursor to fetch them with.
             answerWith(f, "POST", "/v1/databases/db-1/query",
                        Json{{"object", "list"},
                             {"results", Json::array()},
                             {"has_more", true},
                             {"next_cursor", nullptr}});
         }},
        {"MondayPageWithoutACursor", "monday",
         [](SyncFixture& f) {
             // The items are an empty array with no cursor field beside it, so nothing confirms
             // that the list is complete.
             answerWith(
                 f, "POST", "/v2",
                 Json{{"data",
                       {{"boards", {Json{{"id", "4001"}, {"items_page", {{"items", Json::array()}}}}}}}}});
         }},
        {"MondayBoardNotAnswered", "monday", [](SyncFixture& f) { f.apis.mondayBoards.clear(); }},
        {"MondayWithoutItems", "monday",
         [](SyncFixture& f) {
             // The right board is there but has no items page at all, which is different from an
             // empty one.
             answerWith(f, "POST", "/v2", Json{{"data", {{"boards", {Json{{"id", "4001"}}}}}}});
         }},
        {"AsanaProfileWithoutWorkspaces", "asana",
         [](SyncFixture& f) {
             // A valid profile without its workspaces gives no ground to decide whether the chosen
             // one still exists.
             answerWith(f, "GET", "/api/1.0/users/me", Json{{"data", {{"gid", "1201"}}}});
         }},
        {"AsanaTasksWithAPageBehind", "asana",
         [](SyncFixture& f) {
             // The page itself is empty, but next_page points to another one behind it.
             answerWith(
                 f, "GET", "/api/1.0/tasks",
                 Json{{"data", Json::array()}, {"next_page", {{"offset", "eyJ0"}, {"path", "/tasks"}}}});
         }},
        {"JiraEmptyPageShortOfTheTotal", "jira",
         [](SyncFixture& f) {
             // The total says 3 and the page brings none, so the items exist and were merely not
             // delivered. Reading on until the total is reached would never end here either.
             answerWith(f, "GET", "/rest/api/3/search",
                        Json{{"startAt", 0}, {"total", 3}, {"issues", Json::array()}});
         }},
        {"JiraWithoutATotal", "jira",
         [](SyncFixture& f) {
             // Without a total, an empty page cannot be told from a cut-off one.
             answerWith(f, "GET", "/rest/api/3/search", Json{{"issues", Json::array()}});
         }},
        {"LinearWithoutNodes", "linear",
         [](SyncFixture& f) {
             // The page info claims there is nothing further, yet the list of nodes it refers to
             // is absent.
             answerWith(f, "POST", "/graphql",
                        Json{{"data",
                              {{"viewer", {{"assignedIssues", {{"pageInfo", {{"hasNextPage", false}}}}}}}}}});
         }},
    };
}

class TrackerPartialReadTest : public ::testing::TestWithParam<PartialRead> {};

} // namespace

// A read that may have missed items is a failed pull: no linked task is taken for vanished, sent back
// to the backlog and unlinked.
TEST_P(TrackerPartialReadTest, UnlinksNothing) {
    const PartialRead& read = GetParam();
    // Kept in a variable because the tracker below is a reference into it.
    const auto all = trackers();
    const Tracker& t = *std::find_if(all.begin(), all.end(), [&](const Tracker& tracker) {
        return QString::fromLatin1(tracker.provider) == QLatin1String(read.provider);
    });
    SyncFixture f;
    const std::shared_ptr<TaskSyncIntegration> sync = t.connect(f);
    std::vector<Task> linked;
    // Three tasks match the total of 3 in the Jira case and give the Notion case more pages than
    // one.
    for (const char* id : {"t1", "t2", "t3"}) {
        linked.push_back(pushedTask(f, *sync, id));
        ASSERT_TRUE(linked.back().externalEventId) << id;
    }
    // Only now, after the pushes: for Monday and Linear the replaced path serves writes as well as
    // reads, so an earlier call would have kept the tasks from being linked.
    read.spoil(f);
    f.clock->advanceSeconds(60);

    // The pull may end normally, if it read on or gave up quietly, or with a format error; both
    // are accepted. Another kind of exception still fails the test.
    try {
        awaitTask(sync->pullRemoteChanges());
    } catch (const ApiFormatError&) {
        // an answer of another shape ends the pull: the coordinator logs it
    }
    for (const Task& task : linked) {
        const Task now = f.stored(*task.id);
        // Link, status and start are checked for each of the three tasks, since an unlink would
        // change all of them and could hit just some of the tasks.
        EXPECT_EQ(now.externalEventId, task.externalEventId) << task.id->toStdString();
        EXPECT_EQ(now.status, QStringLiteral("scheduled")) << task.id->toStdString();
        EXPECT_EQ(now.scheduledStart, at(3, 10)) << task.id->toStdString();
    }
}

// Named by case and not by provider, because several cases share a provider and names must be
// unique.
INSTANTIATE_TEST_SUITE_P(Trackers, TrackerPartialReadTest, ::testing::ValuesIn(partialReads()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace tracker_sync_test
