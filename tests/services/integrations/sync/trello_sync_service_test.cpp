/*
 * Runs the Trello sync service against a fake API and checks the requests it sends as well as the
 * tasks and preferences it leaves behind. Each test builds its own fixture, and those that pull or
 * push first store board b1 with list l1 as the sync target. Service calls return coroutines,
 * which awaitTask drives to their end before the test reads recorded requests, preferences or the
 * task repository.
 */
#include "services/integrations/sync/trello_sync_service.h"

#include "services/integrations/task_import_exception.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

namespace trello_sync_service_test {

namespace {

using Json = nlohmann::ordered_json;
using F = FakeTrackerApis;

struct TrelloFixture : SyncFixture {
    TrelloFixture() {
        secret("trello_api_key", F::kTrelloKey);
        secret("trello_token", F::kTrelloToken);
        // b1 has two open lists, so taking the first one is observable; b2 has none, which covers
        // a board without a list to offer.
        apis.trelloBoards = {{{"id", "b1"}, {"name", "Plan"}, {"lists", {{{"id", "l1"}}, {{"id", "l2"}}}}},
                             {{"id", "b2"}, {"name", "Empty"}, {"lists", Json::array()}}};
    }
    // Default member initialisers run before the constructor body, so the service exists before
    // the secrets are stored. The tests thus rely on credentials being read when a call is made,
    // not at construction.
    std::shared_ptr<TrelloSyncService> trello = std::make_shared<TrelloSyncService>(context());
};

// The defaults describe an open card. update() overwrites existing keys, so a caller can pass
// closed as true to get an archived one.
Json card(const char* id, const char* board, Json fields) {
    Json c{{"id", id}, {"idBoard", board}, {"closed", false}};
    c.update(fields);
    return c;
}

} // namespace

TEST(TrelloSyncService, BoardsOfferTheirFirstOpenListAndAChoiceIsStored) {
    TrelloFixture f;
    const std::vector<TrelloBoard> boards = awaitTask(f.trello->fetchSyncTargets());
    EXPECT_EQ(boards, (std::vector<TrelloBoard>{{QStringLiteral("l1"), "b1", "Plan"},
                                                {std::nullopt, "b2", "Empty"}}));
    // The whole query is compared as one string, so parameter order matters too.
    EXPECT_EQ(f.apis.requestsTo("GET", "/1/members/me/boards").at(0).query,
              "fields=name&filter=open&lists=open&list_fields=name&key=" + F::kTrelloKey.toUtf8() +
                  "&token=" + F::kTrelloToken.toUtf8());

    awaitTask(f.trello->setDualSyncBoard("b1", QStringLiteral("l1")));
    // Choosing b2 without a list must also remove the l1 stored just before, or a list of b1 would
    // stay paired with b2.
    awaitTask(f.trello->setDualSyncBoard("b2", std::nullopt));
    EXPECT_EQ(f.preferences->getString(TrelloBoardSync::kBoardIdKey), QStringLiteral("b2"));
    EXPECT_FALSE(f.preferences->containsKey(TrelloBoardSync::kListIdKey));

    f.apis.server().on("GET", "/1/members/me/boards", ScriptedResponse::json(401, "{}"));
    try {
        awaitTask(f.trello->fetchSyncTargets());
        FAIL() << "no error";
    } catch (const TaskImportException& e) {
        EXPECT_EQ(e.type(), TaskImportErrorType::api);
        EXPECT_EQ(e.message(), QStringLiteral("Trello API error 401"));
    }
}

TEST(TrelloSyncService, APullTakesTheBoardsOpenUnlinkedCardsInAsTasks) {
    TrelloFixture f;
    awaitTask(f.trello->setDualSyncBoard("b1", QStringLiteral("l1")));
    // A task linked to a card of another board.
    awaitTask(f.repository->upsert(Task({.id = QStringLiteral("t-elsewhere"),
                                         .title = QStringLiteral("Elsewhere"),
                                         .status = TaskStatus(TaskStatus::scheduled).name(),
                                         .scheduledStart = at(3, 10),
                                         .scheduledEnd = at(3, 11),
                                         .externalProvider = QStringLiteral("trello"),
                                         .externalEventId = QStringLiteral("c-other"),
                                         .externalSyncedAt = at(2, 8)})));
    // One card for each case: both dates, a due date without a start, an archived card, and a
    // linked card whose idBoard is b2 rather than the chosen b1.
    f.apis.trelloBoardCards = {
        card("c-dated", "b1",
             {{"name", "Dated"}, {"start", "2026-03-04T09:00:00.000Z"}, {"due", "2026-03-04T10:00:00.000Z"}}),
        card("c-due-only", "b1", {{"name", "Due only"}, {"due", "2026-03-04T10:00:00.000Z"}}),
        card("c-archived", "b1", {{"name", "Archived"}, {"closed", true}}),
        card("c-other", "b2", {{"name", "Elsewhere"}})};

    awaitTask(f.trello->pullRemoteChanges());
    awaitTask(f.trello->pullRemoteChanges()); // a second pull imports nothing again

    std::map<QString, Task> byCard;
    for (const Task& task : f.tasks())
        byCard.emplace(task.externalEventId.value_or(QStringLiteral("-") + task.title), task);
    ASSERT_EQ(byCard.size(), 3u);
    const Task& dated = byCard.at("c-dated");
    EXPECT_EQ(dated.status, QStringLiteral("scheduled"));
    EXPECT_EQ(dated.scheduledStart, DateTime::utc(2026, 3, 4, 9));
    EXPECT_EQ(dated.userId, QStringLiteral("user-1"));
    EXPECT_EQ(dated.externalProvider, QStringLiteral("trello"));
    EXPECT_EQ(dated.createdAt, f.clock->now());
    EXPECT_EQ(byCard.at("c-due-only").status, QStringLiteral("backlog"));
    // Without a start the card is not scheduled, and its due time is not kept as an end.
    EXPECT_FALSE(byCard.at("c-due-only").scheduledEnd);
    // The card on the other board counts as gone from the chosen one.
    const Task& elsewhere = byCard.at("-Elsewhere");
    EXPECT_EQ(elsewhere.status, QStringLiteral("backlog"));
    EXPECT_FALSE(elsewhere.externalProvider);
}

TEST(TrelloSyncService, AnOutsideIdStaysOneSegmentOfThePath) {
    TrelloFixture f;
    awaitTask(f.trello->setDualSyncBoard("b1", QStringLiteral("l1")));
    Task task({.id = QStringLiteral("t1"),
               .title = QStringLiteral("T"),
               .status = TaskStatus(TaskStatus::backlog).name(),
               .externalProvider = QStringLiteral("trello"),
               .externalEventId = QStringLiteral("../members/me?x")});
    awaitTask(f.trello->pushDeletedTask(task));
    ASSERT_EQ(f.apis.server().requests().size(), 1u);
    EXPECT_EQ(f.apis.server().requests().at(0).path, QByteArray("/1/cards/..%2Fmembers%2Fme%3Fx"));
}

TEST(TrelloSyncService, TwoPullsStartedTogetherMakeOneTaskOfANewCard) {
    TrelloFixture f;
    awaitTask(f.trello->setDualSyncBoard("b1", QStringLiteral("l1")));
    f.apis.trelloBoardCards = {card("c-new", "b1", {{"name", "New"}})};
    // A QCoro task starts running when called, so the first pull is already under way when the
    // second begins. Awaiting them in reverse order shows that the joined call completes as well.
    QCoro::Task<void> first = f.trello->pullRemoteChanges();
    QCoro::Task<void> second = f.trello->pullRemoteChanges();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(f.apis.requestsTo("GET", "/1/boards/b1/cards/all").size(), 1u); // the second joined the first
    ASSERT_EQ(f.tasks().size(), 1u);
    EXPECT_EQ(f.tasks().at(0).externalEventId, QStringLiteral("c-new"));
}

} // namespace trello_sync_service_test
