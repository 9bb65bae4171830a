#include "services/integrations/sync/todoist_sync_service.h"

#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace todoist_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

Task linkedTo(const char* itemId) {
    return Task({.id = QStringLiteral("task-") + QString::fromLatin1(itemId),
                 .title = QStringLiteral("Local"),
                 .status = TaskStatus(TaskStatus::scheduled).name(),
                 .scheduledStart = at(3, 10),
                 .scheduledEnd = at(3, 11),
                 .externalProvider = QStringLiteral("todoist"),
                 .externalEventId = QString::fromLatin1(itemId),
                 .externalSyncedAt = at(9, 0)});
}

} // namespace

TEST(TodoistSyncService, EveryReportedChangeIsTakenAndTheSyncTokenMovesOnOnlyAfterAWholeAnswer) {
    SyncFixture f;
    f.secret("todoist_token", F::kTodoistToken);
    auto todoist = std::make_shared<TodoistSyncService>(f.context());
    for (const char* id : {"a", "b", "c"})
        awaitTask(f.repository->upsert(linkedTo(id)));
    f.apis.todoistItems = {
        {{"id", "a"},
         {"content", "Two days"},
         {"due", {{"datetime", "2026-03-05T09:00:00Z"}}},
         {"duration", {{"amount", 2}, {"unit", "day"}}}},
        {{"id", "b"}, {"content", "Date only"}, {"due", {{"date", "2026-03-05"}}}},
        {{"id", "c"}, {"content", "Done"}, {"checked", true}, {"date_completed", "2026-03-04T12:00:00Z"}},
        {{"id", "x"}, {"content", "Not linked"}, {"due", {{"datetime", "2026-03-05T09:00:00Z"}}}}};
    for (Json& item : f.apis.todoistItems)
        f.apis.touchTodoist(item);

    // Switched off: no request.
    awaitTask(todoist->pullRemoteChanges());
    EXPECT_TRUE(f.apis.server().requests().empty());

    f.preferences->setBool(TodoistSyncService::kEnabledKey, true);
    awaitTask(todoist->pullRemoteChanges());
    const auto form = [&](std::size_t i) {
        return formFields(f.apis.requestsTo("POST", "/sync/v9/sync").at(i).body);
    };
    EXPECT_EQ(form(0)[QStringLiteral("sync_token")], QStringLiteral("*"));
    EXPECT_EQ(form(0)[QStringLiteral("resource_types")], QStringLiteral("[\"items\"]"));
    const Task a = f.stored("task-a");
    EXPECT_EQ(a.title, QStringLiteral("Two days"));
    EXPECT_EQ(a.scheduledStart, DateTime::utc(2026, 3, 5, 9));
    EXPECT_EQ(a.scheduledEnd, DateTime::utc(2026, 3, 7, 9));
    EXPECT_EQ(a.externalSyncedAt, f.clock->now()); // taken although older than the last sync
    EXPECT_EQ(f.stored("task-b").title, QStringLiteral("Local"));
    EXPECT_EQ(f.stored("task-c").status, QStringLiteral("completed"));
    EXPECT_EQ(f.stored("task-c").completedAt, DateTime::utc(2026, 3, 4, 12));
    EXPECT_EQ(f.tasks().size(), 3u); // nothing is imported

    // An answer of another shape fails the pull and keeps the token, so the next pull sees it again.
    f.apis.todoistItems.at(0)["duration"]["amount"] = "2";
    f.apis.touchTodoist(f.apis.todoistItems.at(0));
    EXPECT_THROW(awaitTask(todoist->pullRemoteChanges()), std::exception);
    f.apis.todoistItems.at(0)["duration"]["amount"] = 45;
    f.apis.todoistItems.at(0)["duration"]["unit"] = "minute";
    awaitTask(todoist->pullRemoteChanges());
    const QString first = f.apis.todoistSyncTokens().at(0);
    EXPECT_EQ(form(1)[QStringLiteral("sync_token")], first);
    EXPECT_EQ(form(2)[QStringLiteral("sync_token")], first);
    EXPECT_EQ(f.stored("task-a").scheduledEnd, DateTime::utc(2026, 3, 5, 9, 45));
}

// An answer without its list of items reports no change it could apply: the sync token stays where
// it was, so the changes it stands for are read again by the next pull, not skipped.
TEST(TodoistSyncService, AnAnswerWithoutItsItemsKeepsTheSyncToken) {
    SyncFixture f;
    f.secret("todoist_token", F::kTodoistToken);
    f.preferences->setBool(TodoistSyncService::kEnabledKey, true);
    f.preferences->setString(TodoistSyncService::kSyncTokenKey, "token-1");
    auto todoist = std::make_shared<TodoistSyncService>(f.context());
    f.apis.server().on("POST", "/sync/v9/sync",
                       ScriptedResponse::json(200, R"({"full_sync":false,"sync_token":"token-2"})"));
    try {
        awaitTask(todoist->pullRemoteChanges());
    } catch (const ApiFormatError&) {
        // an answer of another shape ends the pull
    }
    EXPECT_EQ(f.preferences->getString(TodoistSyncService::kSyncTokenKey), QStringLiteral("token-1"));
}

} // namespace todoist_sync_service_test
