/*
 * Runs one pull of the Notion sync service against a fake database of two pages, each already
 * linked to a completed local task. The page's date decides how much of it reaches the task: a
 * start with a time reschedules and reopens it, while a bare date changes the title alone. Results
 * are read back from the repository after the pull.
 */
#include "services/integrations/sync/notion_sync_service.h"

#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace notion_sync_service_test {

namespace {
using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

// Also is a second date property with a start of its own in 2027, so a pull that took its schedule
// from there would fail the checks on When.
Json page(const char* id, const char* title, Json date) {
    return {{"id", id},
            {"properties",
             {{"Name", {{"type", "title"}, {"title", {{{"plain_text", title}}}}}},
              {"When", {{"type", "date"}, {"date", date}}},
              {"Also", {{"type", "date"}, {"date", {{"start", "2027-01-01T00:00:00Z"}}}}}}}};
}
} // namespace

TEST(NotionSyncService, AStartWithATimeSchedulesHalfAnHourABareDateOnlyRetitles) {
    SyncFixture f;
    f.secret("notion_token", F::kNotionToken);
    f.preferences->setString(NotionSyncService::kDatabaseKey, "db-1");
    auto notion = std::make_shared<NotionSyncService>(f.context());
    f.apis.notionPages["db-1"] = {page("p-timed", "Timed", {{"start", "2025-03-01T09:00:00.000+01:00"}}),
                                  page("p-date", "Dated", {{"start", "2025-03-01"}})};
    for (const char* id : {"p-timed", "p-date"})
        awaitTask(f.repository->upsert(Task({.id = QString::fromLatin1(id),
                                             .title = QStringLiteral("Local"),
                                             .status = TaskStatus(TaskStatus::completed).name(),
                                             .externalProvider = QStringLiteral("notion"),
                                             .externalEventId = QString::fromLatin1(id)})));
    awaitTask(notion->pullRemoteChanges());

    const Task timed = f.stored("p-timed");
    EXPECT_EQ(timed.title, QStringLiteral("Timed"));
    // 09:00 at +01:00 is 08:00 UTC. The page gives no end, so the task ends 30 minutes later, at
    // 08:30.
    EXPECT_EQ(timed.scheduledStart, DateTime::utc(2025, 3, 1, 8));
    EXPECT_EQ(timed.scheduledEnd, DateTime::utc(2025, 3, 1, 8, 30));
    EXPECT_EQ(timed.status, QStringLiteral("scheduled"));
    const Task dated = f.stored("p-date");
    EXPECT_EQ(dated.title, QStringLiteral("Dated"));
    EXPECT_FALSE(dated.scheduledStart);
    // A bare date yields no start, so the completed status survives although the title was taken.
    EXPECT_EQ(dated.status, QStringLiteral("completed"));
    EXPECT_EQ(f.apis.requestsTo("POST", "/v1/databases/db-1/query").at(0).body, QByteArray("{}"));
}

} // namespace notion_sync_service_test
