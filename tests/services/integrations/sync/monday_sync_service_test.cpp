#include "services/integrations/sync/monday_sync_service.h"

#include "fakes/log_capture.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace monday_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

struct MondayBoard {
    SyncFixture f;
    std::shared_ptr<MondaySyncService> monday;

    explicit MondayBoard(int items) {
        f.secret("monday_token", F::kMondayToken);
        f.preferences->setString(MondaySyncService::kBoardKey, "4001");
        Json listed = Json::array();
        for (int i = 0; i < items; ++i)
            listed.push_back({{"id", std::to_string(7000 + i)}, {"name", "Item " + std::to_string(i)}});
        f.apis.mondayBoards = {{{"id", "4001"}, {"name", "Plan"}, {"items_page", {{"items", listed}}}}};
        monday = std::make_shared<MondaySyncService>(f.context());
    }

    // A task linked to the board's item of that number.
    void link(const QString& id, int item) {
        awaitTask(
            f.repository->upsert(Task({.id = id,
                                       .title = QStringLiteral("Local"),
                                       .status = TaskStatus(TaskStatus::backlog).name(),
                                       .externalProvider = QStringLiteral("monday"),
                                       .externalEventId = QStringLiteral("4001#%1").arg(7000 + item)})));
    }
};

} // namespace

// Every page along the cursor is read before anything is unlinked: a task on the last page keeps its
// link and takes its item's name.
TEST(MondaySyncService, ABoardOfThreePagesIsPulledWholeAndUnlinksNothing) {
    MondayBoard board(450);
    for (int item : {0, 199, 200, 449})
        board.link(QStringLiteral("t%1").arg(item), item);

    awaitTask(board.monday->pullRemoteChanges());

    const auto pages = board.f.apis.requestsTo("POST", "/v2");
    ASSERT_EQ(pages.size(), 3u);
    const Json second = Json::parse(pages.at(1).body.toStdString());
    EXPECT_NE(second["query"].get<std::string>().find("next_items_page(limit: 200, cursor: $cursor)"),
              std::string::npos);
    EXPECT_EQ(second["variables"], (Json{{"cursor", "4001:200"}}));
    for (int item : {0, 199, 200, 449}) {
        const Task task = board.f.stored(QStringLiteral("t%1").arg(item));
        EXPECT_EQ(task.externalProvider, QStringLiteral("monday")) << item;
        EXPECT_EQ(task.title, QStringLiteral("Item %1").arg(item));
    }
}

// A read that stops short of the last page is a failed pull: past the page bound (logged), a next
// page that is refused, or a cursor not understood.
TEST(MondaySyncService, ABoardReadShortOfItsLastPageUnlinksNothing) {
    MondayBoard board(3);
    board.link(QStringLiteral("t1"), 0);
    const Json endless{
        {"data",
         {{"boards", {{{"id", "4001"}, {"items_page", {{"cursor", "more"}, {"items", Json::array()}}}}}},
          {"next_items_page", {{"cursor", "more"}, {"items", Json::array()}}}}}};
    board.f.apis.server().onHandler("POST", "/v2", [&](const RecordedRequest&) {
        return ScriptedResponse::json(200, QByteArray::fromStdString(endless.dump()));
    });
    LogCapture log;
    awaitTask(board.monday->pullRemoteChanges());
    EXPECT_EQ(board.f.apis.requestsTo("POST", "/v2").size(), std::size_t(MondaySyncService::kPageLimit));
    EXPECT_TRUE(
        log.contains(AppLogger::Level::warning, QStringLiteral("[MondaySyncService] Board 4001 has more "
                                                               "than 10000 items")))
        << log.all().toStdString();
    EXPECT_EQ(board.f.stored("t1").externalProvider, QStringLiteral("monday"));

    int asked = 0;
    board.f.apis.server().onHandler("POST", "/v2", [&](const RecordedRequest&) {
        if (++asked == 2)
            return ScriptedResponse::json(200, R"({"errors":[{"message":"rate limited"}]})");
        return ScriptedResponse::json(200, QByteArray::fromStdString(endless.dump()));
    });
    awaitTask(board.monday->pullRemoteChanges());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(board.f.stored("t1").externalProvider, QStringLiteral("monday"));
    // A cursor of a shape not understood (not a text, not null) does not end the read as complete.
    const Json oddCursor{
        {"data", {{"boards", {{{"id", "4001"}, {"items_page", {{"cursor", 42}, {"items", Json::array()}}}}}}}}};
    board.f.apis.server().onHandler("POST", "/v2", [&](const RecordedRequest&) {
        return ScriptedResponse::json(200, QByteArray::fromStdString(oddCursor.dump()));
    });
    awaitTask(board.monday->pullRemoteChanges());
    EXPECT_EQ(board.f.stored("t1").externalProvider, QStringLiteral("monday"));
}

} // namespace monday_sync_service_test
