/*
 * Runs a real AppRepository on a temporary directory against a fake cloud and checks both sides of
 * each operation: the rows kept in the local store and the requests and queued jobs bound for the
 * backend. Writes are followed from the local row through the offline queue to an accepted,
 * refused or unanswered request; reads are followed from the local answer to the background
 * refresh that stores the cloud's rows. The fixture serves tests whose backend answers by itself,
 * while HeldRepository lets a test choose when each answer comes, for races between a fetch and a
 * local write. The storage preference is shared by the whole process, so both set it before
 * opening a repository and put it back afterwards. Refreshes run on after the call returns, so
 * tests poll the local store, the log or the request count before judging what a refresh did.
 */
#include "services/repository/app_repository.h"

#include "fakes/busy_job_store.h"
#include "fakes/cloud_stack.h"
#include "fakes/held_cloud.h"
#include "fakes/log_capture.h"
#include "fakes/tables_written.h"
#include "platform/cloud/cloud_errors.h"
#include "services/repository/data_preferences.h"
#include "services/shell/app_config.h"

#include <QTcpServer>
#include <QTest>


#include <gtest/gtest.h>

namespace app_repository_sync_test {

namespace {

using Json = nlohmann::ordered_json;

// The preference is read when the guard is built, so the guard must exist before a test changes
// it. Both users hold it as their first member: it is built before their set-up code runs and
// destroyed last, once the repository is gone.
struct PreferenceGuard {
    DataStoragePreference saved = DataPreferences::current();
    ~PreferenceGuard() { DataPreferences::setCurrent(saved); }
};

// Holds the same values as categoryRow(id, "Writing"), with the flags left unset here being false
// there. The first test compares a posted body with that row whole, so a change to one helper
// needs the same change in the other.
Category writing(qint64 id = 12) {
    return Category{.id = id,
                    .userId = QStringLiteral("user-a"),
                    .displayName = QStringLiteral("Writing"),
                    .colorHex = QStringLiteral("#3366ff"),
                    .isFocusCategory = true};
}

// Serves both as a row the backend holds and as the body expected of a post. An ordered_json
// object compares its keys in order too, so the order here is part of what the body comparison
// checks.
Json categoryRow(int id, const char* name) {
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"display_name", name},
                {"color_hex", "#3366ff"},
                {"is_focus_category", true},
                {"is_work_category", false},
                {"enable_idle_detection", false},
                {"is_distraction_category", false}};
}

// Without a source the column is sent as an explicit null, not left out. The title follows from
// the id, so "t-1" becomes "Task t-1". There is no updated_at here; a test about which copy is
// newer adds it itself.
Json taskRow(const char* id, const char* status, int categoryId, const char* sourceTaskId = nullptr) {
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"title", std::string("Task ") + id},
                {"status", status},
                {"category_id", categoryId},
                {"source_task_id", sourceTaskId ? Json(sourceTaskId) : Json()},
                {"created_at", "2026-03-01T08:00:00.000Z"}};
}

// The status of the cloud error that the write fails with; 0 when it succeeds.
template <typename T> int refusal(QCoro::Task<T> write) {
    // Only a refusal by the backend is turned into a number. Any other exception leaves the
    // function and fails the test, so a 0 means the write really finished without an error.
    try {
        awaitTask(std::move(write));
        return 0;
    } catch (const CloudRequestError& e) {
        return e.status();
    }
}

class RepositorySyncTest : public ::testing::Test {
  protected:
    // The order of the members matters, since they are destroyed from the last to the first: the
    // repository closes before its directory is removed and before the cloud and queue it works
    // with go away.
    PreferenceGuard guard;
    CloudStack stack;
    QTemporaryDir dir;
    std::unique_ptr<AppRepository> repository;

    // The mode is set first so that the repository never starts under a preference some earlier
    // code left behind. Tests of another mode change it afterwards, on the open repository.
    void SetUp() override {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        open();
    }
    // The old repository is destroyed before the new one is built; a plain assignment would build
    // the new one first and have two open on the same directory. The cloud is taken from the stack
    // at this moment, so a test that replaces stack.cloud must call this again for it to have an
    // effect.
    void open() {
        repository.reset();
        repository = std::make_unique<AppRepository>(
            dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    }

    // Each call reads the store anew, which is what lets the waiting conditions below see a job
    // change or vanish. The result is a copy: an element of it may be used within one expression,
    // as in jobs()[0].attempts, but no reference to it may be kept.
    std::vector<HttpJob> jobs() { return stack.jobs().all(); }
    std::size_t requests(const QByteArray& method, const QByteArray& path) {
        return stack.backend.requestsTo(method, path).size();
    }
    // Waits for a resend pair the request count with this check. The count alone may rise before
    // the outcome of the attempt is in the job, and the number of attempts would then be read too
    // early.
    bool anyLocked() {
        for (const HttpJob& job : jobs())
            if (job.locked)
                return true;
        return false;
    }
    // Asks the local store directly instead of going through the repository's get, so looking at
    // the rows neither starts a refresh nor adds to the requests a test counts.
    template <typename T> std::vector<T> local(LocalQuery query = {}) {
        return repository->localStore().get<T>(query);
    }
};

// Follows a write that goes well through every place it touches: one post, no job left, one local
// row and one cloud row. The local key on the returned category shows that the caller gets the
// stored record, not the one it passed in.
TEST_F(RepositorySyncTest, AnAcceptedCategoryWriteSendsOnePostAndLeavesNoJob) {
    const Category stored = awaitTask(repository->upsert(writing()));

    ASSERT_TRUE(stored.primaryKey.has_value());
    ASSERT_EQ(requests("POST", "/rest/v1/categories"), 1u);
    const RecordedRequest post = stack.backend.requestsTo("POST", "/rest/v1/categories")[0];
    // The conflict column lets the backend match the post with a row of the same id. That matters
    // for a queue that may send the same write more than once.
    EXPECT_EQ(post.query, "on_conflict=id");
    EXPECT_EQ(Json::parse(post.body.toStdString()), categoryRow(12, "Writing"));
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(local<Category>().size(), 1u);
    EXPECT_EQ(stack.backend.tables().rows(QStringLiteral("categories")).size(), 1u);
}

// Counts one job through three attempts: the first post fails the caller with 503, the second is
// refused as well and raises attempts from 1 to 2, and the third is accepted and removes the job.
// The caller hears only of the first.
TEST_F(RepositorySyncTest, ARefusedWriteFailsTheCallerKeepsTheRowAndIsResentByTheNextPass) {
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(refusal(repository->upsert(writing())), 503);

    ASSERT_EQ(local<Category>().size(), 1u);
    ASSERT_EQ(jobs().size(), 1u);
    // An unlocked job is one the next pass may take. If it were left locked after the refusal, the
    // resend awaited below would not come.
    EXPECT_FALSE(jobs()[0].locked);
    EXPECT_EQ(jobs()[0].attempts, 1);

    // The resend falls due by the stack's clock, which the test moves forward itself. The 5000 ms
    // of the wait are real time and only leave room for the send to run.
    stack.clock->advanceSeconds(5);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("POST", "/rest/v1/categories") == 2 && !anyLocked(); }, 5000));
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].attempts, 2);

    stack.backend.clearFailures();
    stack.clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs().empty(); }, 5000));
    EXPECT_EQ(requests("POST", "/rest/v1/categories"), 3u);
}

// A refusal may pass: the write stays queued, tried later and later, for as long as its record is
// kept here; once the record is gone here (a local-only delete) the next refusal lets it go.
TEST_F(RepositorySyncTest, ARefusedWriteStaysQueuedWhileItsRecordIsKeptHere) {
    stack.backend.failPath("/rest/v1/categories", 403);
    EXPECT_EQ(refusal(repository->upsert(writing(12))), 403);
    EXPECT_EQ(refusal(repository->upsert(writing(13))), 403);
    ASSERT_EQ(jobs().size(), 2u);

    // Both are refused again at their next attempt; one record is deleted here meanwhile.
    repository->localStore().remove(
        local<Category>(LocalQuery::whereEquals(QStringLiteral("id"), qint64(13))).at(0));
    // The delay is given in milliseconds and the clock moves in whole seconds, so the division
    // fits only a delay that is a multiple of 1000. The counts below go from two first posts to 3
    // and then to 4, as each step forward resends one of the two jobs.
    stack.clock->advanceSeconds(OfflineQueueClient::kFirstRefusalDelayMs / 1000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("POST", "/rest/v1/categories") == 3 && !anyLocked(); }, 5000));
    stack.clock->advanceSeconds(5);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requests("POST", "/rest/v1/categories") == 4 && !anyLocked(); }, 5000));
    ASSERT_EQ(jobs().size(), 1u);
    // Either job has been refused twice by now, so the number of attempts cannot tell which one
    // was kept; the body can. Ids 12 and 13 are the only ones here, so the text cannot match a
    // longer number by chance.
    EXPECT_NE(jobs()[0].body.indexOf(QStringLiteral("\"id\":12")), -1);
    EXPECT_EQ(jobs()[0].attempts, 2);
}

TEST_F(RepositorySyncTest, WithoutAnAnswerTheWriteIsDoneLocallyAndItsJobStays) {
    // Port 0 lets the system choose a free port, and the probe gives it up at the end of the
    // block. A connection to it is then refused at once, so the test does not have to sit through
    // a timeout.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // This client still sends through the queue's own client, which is why the unanswered write
    // leaves a job behind. The repository opened in SetUp was given the earlier cloud, so it has
    // to be opened again.
    stack.cloud = std::make_shared<CloudClient>(QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
                                                stack.backend.publishableKey(), stack.queue->client(),
                                                stack.credentials, stack.clock);
    open();

    // Taken by the local store and queued: done, for every screen; nothing refused it.
    EXPECT_EQ(awaitTask(repository->upsert(writing())).displayName, writing().displayName);
    EXPECT_EQ(local<Category>().size(), 1u);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_FALSE(jobs()[0].locked);
    // A delete follows the same rule as a write: without an answer it reports success, and the
    // local row is gone.
    EXPECT_TRUE(awaitTask(repository->remove(writing())));
    EXPECT_TRUE(local<Category>().empty());
}

// A dropped path gives no answer at all, unlike a failed one, which answers with a status. Only
// the second is an error for the caller, and the test sets both against each other on the tasks
// path.
TEST_F(RepositorySyncTest, WithTheBackendDownEveryScreensWriteIsDoneAndQueued) {
    // The calendar's tasks, the categories screen's settings, the rules and the categories.
    for (const char* path :
         {"/rest/v1/tasks", "/rest/v1/user_category_settings", "/rest/v1/tracking_rules", "/rest/v1/categories"})
        stack.backend.dropPath(path);
    Task::Params task;
    task.id = QStringLiteral("task-1");
    task.title = QStringLiteral("Offline task Alpha");
    task.status = QStringLiteral("backlog");
    EXPECT_EQ(awaitTask(repository->upsert(Task(task))).title, task.title);
    const UserCategorySetting setting{
        .id = QStringLiteral("setting-1"), .userId = QStringLiteral("user-a"), .categoryId = 3, .isFocusCategory = true};
    EXPECT_TRUE(awaitTask(repository->upsert(setting)).isFocusCategory);
    // The rule is given the category as the write returned it, with its local key, so that it
    // links to the row already stored. The count of one category below would show a second copy.
    const auto category = std::make_shared<const Category>(awaitTask(repository->upsert(writing())));
    TrackingRule::Params rule;
    rule.id = QStringLiteral("rule-1");
    rule.appName = QStringLiteral("Code");
    rule.category = category;
    awaitTask(repository->upsert(TrackingRule(rule)));

    EXPECT_EQ(local<Task>().size(), 1u);
    ASSERT_EQ(local<UserCategorySetting>().size(), 1u);
    EXPECT_TRUE(local<UserCategorySetting>()[0].isFocusCategory);
    EXPECT_EQ(local<TrackingRule>().size(), 1u);
    EXPECT_EQ(local<Category>().size(), 1u);
    // One job for each of the four writes: storing the rule with its category does not queue the
    // category a second time.
    EXPECT_EQ(jobs().size(), 4u);

    // A refusal by the backend is still an error.
    stack.backend.clearFailures();
    stack.backend.failPath("/rest/v1/tasks", 409);
    // The id is still task-1, so this is a second write of a record that is already stored and
    // queued. What was accepted offline before does not soften the refusal now.
    task.title = QStringLiteral("Refused");
    EXPECT_EQ(refusal(repository->upsert(Task(task))), 409);
}

TEST_F(RepositorySyncTest, ATransportErrorOfTheCloudClientIsLoggedAndTheLocalWriteStands) {
    // A cloud client that sends straight to the network (not through the queue) throws when
    // nothing answers.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // The sender is what differs from the test of the unanswered write above: HttpClientSender
    // goes to the network by itself, so no queue takes the request over and the failure reaches
    // the repository as an exception.
    stack.cloud = std::make_shared<CloudClient>(
        QStringLiteral("http://127.0.0.1:%1").arg(closedPort), stack.backend.publishableKey(),
        std::make_shared<HttpClientSender>(), stack.credentials, stack.clock);
    open();
    // The capture has to exist before the write, as the warning is logged while the write runs.
    // That warning is the only sign of the failure, since the caller gets its stored record as
    // usual.
    LogCapture log;
    EXPECT_TRUE(awaitTask(repository->upsert(writing())).primaryKey.has_value());
    EXPECT_TRUE(log.contains(AppLogger::Level::warning, QStringLiteral("did not reach the backend")));
    EXPECT_EQ(local<Category>().size(), 1u);
}

TEST_F(RepositorySyncTest, TheQueueOperationsActOnTheQueuedJobs) {
    stack.backend.failPath("/rest/v1/categories", 500);
    EXPECT_EQ(refusal(repository->upsert(writing(12))), 500);
    EXPECT_EQ(refusal(repository->upsert(writing(13))), 500);
    // Moving the clock makes both jobs due, and a running queue could send them before the flush
    // does. The recorded requests are cleared as well, so that the count after the flush holds the
    // flush's own sends only.
    stack.queue->stop(); // so that only the flush sends
    stack.clock->advanceSeconds(5);
    stack.backend.clearRequests();

    // A job that stays queued ends the flush after one send; a stopped queue stays stopped.
    awaitTask(repository->flushOfflineQueue());
    // Two jobs are due but only one is sent: the first is refused and stays queued, and that ends
    // the flush. Going on for as long as jobs remain would never end against a backend that
    // refuses them all.
    EXPECT_EQ(requests("POST", "/rest/v1/categories"), 1u);
    EXPECT_EQ(jobs().size(), 2u);
    EXPECT_FALSE(stack.queue->isRunning());
    stack.queue->start();

    awaitTask(repository->deleteOfflineQueueJobsForDifferentUser(QStringLiteral("user-a")));
    EXPECT_EQ(jobs().size(), 2u); // the jobs of user-a stay
    // Another account signed in: user-a's jobs wait for user-a, never sent as user-b.
    awaitTask(repository->deleteOfflineQueueJobsForDifferentUser(QStringLiteral("user-b")));
    EXPECT_EQ(jobs().size(), 2u);

    // The path still fails, so this adds a third job to the two waiting ones. Clearing must remove
    // all three and leave the queue running.
    EXPECT_EQ(refusal(repository->upsert(writing(14))), 500);
    awaitTask(repository->clearOfflineQueue());
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(stack.queue->isRunning());
}

TEST_F(RepositorySyncTest, UnderOfflineOnlyOnlyCategoriesAndFeedbackReachTheCloud) {
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    awaitTask(repository->upsert(Task({.id = QStringLiteral("t-1"),
                                       .title = QStringLiteral("Plan"),
                                       .status = QStringLiteral("backlog")})));
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(stack.backend.requests().empty());
    EXPECT_EQ(local<Task>().size(), 1u);
    EXPECT_TRUE(awaitTask(repository->get<Task>()).size() == 1u);
    // A refresh started by the read would send its request only as the event loop turns. Without
    // this turn the check for no requests could pass before a request had its chance.
    processEvents();
    EXPECT_TRUE(stack.backend.requests().empty()); // nor read from it

    awaitTask(repository->upsert(writing()));
    EXPECT_EQ(requests("POST", "/rest/v1/categories"), 1u);
    EXPECT_TRUE(jobs().empty());
}

TEST_F(RepositorySyncTest, SessionsStayLocalWhileSessionSyncIsOff) {
    // The fixture runs under cloud sync, so the mode is not what keeps the session local here;
    // this switch is. Were it on, the expectations below would not hold, so the test stops at
    // once.
    ASSERT_FALSE(syncSessions());
    const AppSession session({.id = QStringLiteral("s-1"),
                              .appName = QStringLiteral("Code"),
                              .startTime = DateTime::local(2026, 3, 2, 9, 0)});
    awaitTask(repository->upsert(session));
    // This policy is the one that would start a cloud refresh behind the local answer, which makes
    // it the strictest read to try. The check for no requests comes after the events were
    // processed.
    EXPECT_EQ(awaitTask(repository->get<AppSession>(ReadPolicy::alwaysHydrate)).size(), 1u);
    EXPECT_TRUE(awaitTask(repository->remove(session)));
    processEvents();
    EXPECT_TRUE(stack.backend.requests().empty());
    EXPECT_TRUE(jobs().empty());
}

TEST_F(RepositorySyncTest, AlwaysHydrateAnswersLocallyAndWritesTheCloudRowsIntoTheLocalDatabase) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(4, "Deep work")});
    // The copy is placed before the task it was copied from on purpose: when its row is read, t-1
    // is not stored yet, so the link can only be made once the whole answer is known.
    stack.backend.tables().rows(QStringLiteral("tasks")) =
        Json::array({taskRow("t-copy", "scheduled", 4, "t-1"), taskRow("t-1", "backlog", 4)});

    EXPECT_TRUE(awaitTask(repository->get<Task>()).empty()); // the local rows, at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return local<Task>().size() == 2; }, 5000));

    const RecordedRequest fetch = stack.backend.requestsTo("GET", "/rest/v1/tasks").at(0);
    EXPECT_EQ(fetch.queryItems().at(0).second, adapterFor<Task>().mapping().cloudSelect());
    const auto copy = local<Task>(LocalQuery::whereEquals(QStringLiteral("id"), QStringLiteral("t-copy")));
    ASSERT_EQ(copy.size(), 1u);
    ASSERT_TRUE(copy[0].category);
    EXPECT_EQ(copy[0].category->displayName, QStringLiteral("Deep work")); // embedded, stored once
    // Both tasks carry category 4, and it still ends up as a single local row.
    EXPECT_EQ(local<Category>().size(), 1u);
    ASSERT_TRUE(copy[0].sourceTask); // linked although its source came later in the answer
    EXPECT_EQ(copy[0].sourceTask->id, QStringLiteral("t-1"));

    // A second refresh updates the rows in place.
    stack.backend.tables().rows(QStringLiteral("tasks"))[1]["title"] = "Renamed";
    // The read answers with the two rows already here, whatever the cloud now holds; the new title
    // arrives behind it. The count after the wait shows that t-1 was updated and not added again.
    EXPECT_EQ(awaitTask(repository->get<Task>()).size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return local<Task>(LocalQuery::whereEquals(QStringLiteral("title"), QStringLiteral("Renamed")))
                       .size() == 1;
        },
        5000));
    EXPECT_EQ(local<Task>().size(), 2u);
}

TEST_F(RepositorySyncTest, ACloudRefreshLeavesRowsWithQueuedWritesAlone) {
    awaitTask(repository->upsert(writing()));
    Category renamed = writing();
    renamed.displayName = QStringLiteral("Renamed offline");
    // The limit of one failure matters because the path is the same for reads: the post uses the
    // failure up, and the refresh further down can then fetch the categories.
    stack.backend.failPath("/rest/v1/categories", 503, 1);
    EXPECT_EQ(refusal(repository->upsert(renamed)), 503);
    ASSERT_EQ(jobs().size(), 1u);
    // Row 13 is there as a marker. It is not held locally, so its arrival shows that the answer
    // has been stored, and only then does the unchanged name of row 12 mean anything.
    stack.backend.tables().rows(QStringLiteral("categories")).push_back(categoryRow(13, "Other"));

    awaitTask(repository->get<Category>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return local<Category>().size() == 2; }, 5000));
    EXPECT_EQ(local<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(12)))[0].displayName,
              QStringLiteral("Renamed offline")); // not the older cloud row
}

// A row deleted here whose cloud deletion is still owed (not handed to the queue yet, as after a cut
// rebuild) is never brought back by a pull; nor is one whose write is owed.
TEST_F(RepositorySyncTest, APullNeverBringsBackARowWhoseDeletionIsOwed) {
    stack.backend.tables().rows(QStringLiteral("categories")) =
        Json::array({categoryRow(12, "Deleted here"), categoryRow(13, "Other"), categoryRow(14, "Cloud copy")});
    Category edited = writing(14);
    edited.displayName = QStringLiteral("Edited here");
    {
        // The edit and both entries in the outbox are committed together, so no reader sees one
        // without the other. The block ends the transaction before the pull starts to write.
        SqliteTransaction transaction(repository->database());
        repository->localStore().upsert(edited);
        // Row 12 has no local copy and no queued job, so this entry is all that tells a deleted
        // row from one the pull has yet to bring. In the same way the entry for row 14 is all that
        // guards its local name.
        repository->cloudOutbox().owe(QStringLiteral("user-a"), QStringLiteral("categories"), QStringLiteral("12"),
                                      CloudOutbox::Action::remove);
        repository->cloudOutbox().owe(QStringLiteral("user-a"), QStringLiteral("categories"), QStringLiteral("14"),
                                      CloudOutbox::Action::upsert);
        transaction.commit();
    }

    awaitTask(repository->get<Category>());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !local<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(13))).empty(); },
        5000));
    EXPECT_TRUE(local<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(12))).empty());
    EXPECT_EQ(local<Category>(LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(14)))[0].displayName,
              QStringLiteral("Edited here"));
}

// A pull's rows (tasks and the category they name) are stored on the
// repository's own writer: nothing is written on the window's connection, so neither a commit nor a sync
// of the log holds the window's thread.
TEST_F(RepositorySyncTest, APullWritesNothingOnTheWindowsConnection) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(13, "Other")});
    stack.backend.tables().rows(QStringLiteral("tasks")) = Json::array({taskRow("t-1", "backlog", 13)});
    QSet<QString> written;
    {
        // Only this connection is watched, and only while the object lives, so the set is copied
        // out before the block ends. The wait polls through the same connection, but reading adds
        // nothing to the set.
        const TablesWritten window(repository->database());
        awaitTask(repository->get<Task>());
        ASSERT_TRUE(QTest::qWaitFor([&] { return local<Task>().size() == 1; }, 5000));
        written = window.tables;
    }
    EXPECT_TRUE(written.isEmpty()) << QStringList(written.values()).join(QStringLiteral(", ")).toStdString();
    const std::vector<Task> stored = local<Task>();
    ASSERT_TRUE(stored[0].category);
    EXPECT_EQ(stored[0].category->displayName, QStringLiteral("Other"));
}

// The queue's disk busy (a slow sync of its file): a pull's look at the queued writes is handed back,
// so the window's thread goes on turning meanwhile.
TEST_F(RepositorySyncTest, APullNeverHoldsTheWindowsThreadForTheQueuesDisk) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(13, "Other")});
    // The store is made busy before the read begins, so that the pull meets it when it looks for
    // queued writes. The row arriving after the release shows that the pull was only held up and
    // not given up.
    BusyJobStore busy(stack.jobs());

    awaitTask(repository->get<Category>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("GET", "/rest/v1/categories") == 1; }, 5000));
    // The answer is read and the pull goes on to the queue; a window held by the disk would turn no more
    // until the store gives up.
    EXPECT_TRUE(BusyJobStore::turns(100));
    EXPECT_FALSE(busy.release());
    EXPECT_TRUE(QTest::qWaitFor([&] { return local<Category>().size() == 1; }, 5000));
}

TEST_F(RepositorySyncTest, TheCloudReadCarriesTheQueryInTheBackendsFilterLanguage) {
    // The three conditions cover an equality, a comparison and a condition without a value. With
    // no local tasks this policy waits for the cloud, so the request is complete when the call
    // returns.
    LocalQuery query{
        .where = {{.field = QStringLiteral("status"), .value = QStringLiteral("scheduled")},
                  {.field = QStringLiteral("scheduledStart"),
                   .compare = LocalQuery::Compare::greaterOrEqual,
                   .value = QStringLiteral("2026-03-02T00:00:00.000")},
                  {.field = QStringLiteral("completedAt"), .compare = LocalQuery::Compare::equals}},
        .orderBy = QStringLiteral("scheduledStart"),
        .descending = true,
        .limit = 10};
    awaitTask(repository->get<Task>(ReadPolicy::awaitRemoteWhenNoneExist, query));
    ASSERT_EQ(requests("GET", "/rest/v1/tasks"), 1u);
    const auto items = stack.backend.requestsTo("GET", "/rest/v1/tasks")[0].queryItems();
    // The six items are the select, the three conditions in their given order, the order and the
    // limit. Field names are turned into column names on the way, as scheduledStart becomes
    // scheduled_start.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1], std::make_pair(QStringLiteral("status"), QStringLiteral("eq.scheduled")));
    EXPECT_EQ(items[2], std::make_pair(QStringLiteral("scheduled_start"),
                                       QStringLiteral("gte.2026-03-02T00:00:00.000")));
    // An equality without a value has to become a test for null, because in SQL nothing equals
    // null and an ordinary comparison would match no row.
    EXPECT_EQ(items[3], std::make_pair(QStringLiteral("completed_at"), QStringLiteral("is.null")));
    EXPECT_EQ(items[4], std::make_pair(QStringLiteral("order"), QStringLiteral("scheduled_start.desc")));
    EXPECT_EQ(items[5], std::make_pair(QStringLiteral("limit"), QStringLiteral("10")));

    // Booleans compare as the backend writes them; a local key has no cloud column.
    awaitTask(repository->get<Category>(
        ReadPolicy::awaitRemoteWhenNoneExist,
        LocalQuery::whereEquals(QStringLiteral("isFocusCategory"), std::int64_t(1))));
    EXPECT_EQ(stack.backend.requestsTo("GET", "/rest/v1/categories").at(0).queryItems().at(1).second,
              QStringLiteral("eq.true"));
    stack.backend.clearRequests();
    // The read is dropped altogether. Sending it without the condition that cannot be translated
    // would fetch categories the caller did not ask for.
    awaitTask(
        repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist,
                                  LocalQuery::whereEquals(QStringLiteral("primaryKey"), std::int64_t(3))));
    EXPECT_TRUE(stack.backend.requests().empty());
}

TEST_F(RepositorySyncTest, AwaitRemoteAsksTheCloudOnlyWhenNothingMatchesLocally) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(4, "Deep work")});
    const auto byId = LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(4));

    const auto first = awaitTask(repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist, byId));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].primaryKey.has_value()); // answered from the local database
    EXPECT_EQ(awaitTask(repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist, byId)).size(), 1u);
    // Still one request after two reads: the first found nothing here and stored what the cloud
    // sent, and the second was answered from that row.
    EXPECT_EQ(requests("GET", "/rest/v1/categories"), 1u);

    // A refused cloud read answers with nothing and a warning.
    LogCapture log;
    // No limit is given, so the path keeps failing for the background refresh further down too. Id
    // 5 is not stored here, which is what sends this read to the cloud.
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_TRUE(
        awaitTask(repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist,
                                            LocalQuery::whereEquals(QStringLiteral("id"), std::int64_t(5))))
            .empty());
    EXPECT_TRUE(log.contains(AppLogger::Level::warning, QStringLiteral("Cloud read of Category failed")));

    // A failed background refresh never reaches the caller.
    log.clear();
    EXPECT_EQ(awaitTask(repository->get<Category>()).size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.contains(AppLogger::Level::warning,
                                QStringLiteral("Background cloud refresh of Category failed"));
        },
        5000));
}

TEST_F(RepositorySyncTest, DefaultRulesArePulledUnderEveryModeWithoutAskingForTheUsersOwn) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(1, "Coding")});
    const auto rule = [](const char* id, Json userId, const char* app) {
        // A rule whose user is null belongs to everyone; "shared" is such a rule and "own" is the
        // user's. Only the first may arrive under the offline mode set below.
        return Json{{"id", id}, {"user_id", std::move(userId)}, {"app_name", app}, {"url_domain", nullptr},
                    {"window_title_regex", nullptr}, {"category_id", 1}};
    };
    stack.backend.tables().rows(QStringLiteral("tracking_rules")) =
        Json::array({rule("shared", nullptr, "XTerm"), rule("own", "user-a", "Private Tool")});

    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    awaitTask(repository->pullDefaultRules());
    const auto pulled = local<TrackingRule>();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0].appName, QStringLiteral("XTerm"));
    EXPECT_EQ(pulled[0].category->displayName, QStringLiteral("Coding"));
    const auto gets = stack.backend.requestsTo("GET", "/rest/v1/tracking_rules");
    ASSERT_EQ(gets.size(), 1u);
    // The restriction is part of the request itself, so the user's own rules are not even fetched,
    // rather than being fetched and thrown away.
    EXPECT_TRUE(gets[0].query.contains("user_id=is.null")) << gets[0].query.toStdString();

    // Under cloud sync the rules' own refresh brings them: no second read.
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    awaitTask(repository->pullDefaultRules());
    EXPECT_EQ(requests("GET", "/rest/v1/tracking_rules"), 1u);
}

// Pages appended to the write-ahead log since it was last emptied: every write, by any connection.
std::int64_t loggedPages(SqliteDatabase& db) {
    const auto rows = db.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    return std::get<std::int64_t>(rows.at(0).columns().at(1).second);
}

TEST_F(RepositorySyncTest, AnUnchangedDefaultRuleSetIsNotWrittenAgainAndAChangeWritesOnlyTheChangedRule) {
    stack.backend.tables().rows(QStringLiteral("categories")) =
        Json::array({categoryRow(1, "Coding"), categoryRow(2, "Browsing")});
    const auto rule = [](const char* id, const char* app, int category) {
        return Json{{"id", id},
                    {"user_id", nullptr},
                    {"app_name", app},
                    {"url_domain", nullptr},
                    {"window_title_regex", nullptr},
                    {"category_id", category},
                    {"updated_at", "2026-03-01T08:00:00.000Z"}};
    };
    // A reference into the backend's own table: the edits made through it further down are what
    // the next pull is sent.
    Json& cloudRules = stack.backend.tables().rows(QStringLiteral("tracking_rules"));
    cloudRules = Json::array({rule("r1", "XTerm", 1), rule("r2", "Firefox", 2), rule("r3", "Vim", 1)});
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    awaitTask(repository->pullDefaultRules());
    ASSERT_EQ(local<TrackingRule>().size(), 3u);
    SqliteDatabase& db = repository->database();
    // Empties the log, so that any page counted afterwards was written by the pull that follows.
    db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    awaitTask(repository->pullDefaultRules());
    EXPECT_EQ(requests("GET", "/rest/v1/tracking_rules"), 2u) << "every start still asks";
    EXPECT_EQ(loggedPages(db), 0) << "an unchanged set is not written again";

    // One rule moved to another category in the cloud: it alone is written; the others keep their rows.
    const std::vector<TrackingRule> before = local<TrackingRule>();
    // Rule r3 moves from category 1 to 2 and gets a later updated_at, as a real edit in the cloud
    // would. The rules are copied beforehand so that their local keys can be compared: an equal
    // key means the row was updated in place, not deleted and stored anew.
    cloudRules[2]["category_id"] = 2;
    cloudRules[2]["updated_at"] = "2026-03-02T08:00:00.000Z";
    awaitTask(repository->pullDefaultRules());
    std::map<QString, TrackingRule> after;
    for (TrackingRule& r : local<TrackingRule>())
        after.emplace(*r.id, std::move(r));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at(QStringLiteral("r3")).category->displayName, QStringLiteral("Browsing"));
    EXPECT_EQ(after.at(QStringLiteral("r1")).category->displayName, QStringLiteral("Coding"));
    for (const TrackingRule& r : before)
        EXPECT_EQ(after.at(*r.id).primaryKey, r.primaryKey);
    db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    awaitTask(repository->pullDefaultRules());
    EXPECT_EQ(loggedPages(db), 0) << "the changed set is stored as the last one";

    // A category the rules name changed here since (the same number of rules, other rows): the same answer
    // stores its copy again.
    Category renamed = *after.at(QStringLiteral("r1")).category;
    renamed.displayName = QStringLiteral("Renamed here");
    // Written straight to the local store, so no cloud write of this name is queued that could
    // protect it from the pull. The cloud's answer is the same as last time, so comparing answers
    // alone would leave the changed name in place.
    repository->localStore().upsert(renamed);
    awaitTask(repository->pullDefaultRules());
    // Rule r1 is in category 1, whose name must be back to Coding; r2 and, since its move, r3 are
    // in category 2.
    for (const TrackingRule& r : local<TrackingRule>())
        EXPECT_EQ(r.category->displayName, r.id == QStringLiteral("r1") ? QStringLiteral("Coding")
                                                                         : QStringLiteral("Browsing"));
}

TEST_F(RepositorySyncTest, ConcurrentLookUpsOfOneCategoryShareOneQuery) {
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(7, "Meetings")});
    const auto query =
        LocalQuery{.where = {{.field = QStringLiteral("id"), .value = std::int64_t(7)}}, .limit = 1};
    // Both look-ups are started before either is awaited. A QCoro task runs as soon as it is
    // created, so the first is already under way when the second asks for the same thing and can
    // join it.
    auto first = repository->getAssociation<Category>(query);
    auto second = repository->getAssociation<Category>(query);
    const auto a = awaitTask(std::move(first));
    const auto b = awaitTask(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->front().displayName, QStringLiteral("Meetings"));
    EXPECT_EQ(b->front().displayName, QStringLiteral("Meetings"));
    EXPECT_EQ(requests("GET", "/rest/v1/categories"), 1u);

    // Nothing found is absent; the finished key is not reused.
    EXPECT_FALSE(awaitTask(repository->getAssociation<Category>(
        LocalQuery{.where = {{.field = QStringLiteral("id"), .value = std::int64_t(99)}}, .limit = 1})));
    // The second request is the one for id 99. It finds nothing, and the result is then absent
    // instead of an empty list.
    EXPECT_EQ(requests("GET", "/rest/v1/categories"), 2u);
}

TEST_F(RepositorySyncTest, HydratedRowsNamingTheirCategoryByIdFetchItOnce) {
    // The backend left the category out of the rows (not embedded): it is looked up by id.
    stack.backend.tables().rows(QStringLiteral("categories")) = Json::array({categoryRow(4, "Deep work")});
    Json rows = Json::array();
    for (int i = 0; i < 3; ++i)
        rows.push_back(Json{{"id", "agg-" + std::to_string(i)},
                            {"user_id", "user-a"},
                            {"category", nullptr},
                            {"category_id", 4},
                            {"hour", "2026-03-02T09:00:00.000Z"},
                            {"duration_seconds", 60 * i},
                            {"switch_count", 0}});
    // An injected answer stands in for the table.
    stack.backend.failPath("/rest/v1/hourly_category_aggregates", 200, 1,
                           QByteArray::fromStdString(rows.dump()));
    // All three rows name category 4, which is not stored here, so each of them needs the same
    // look-up. The single request for categories below shows that they share it.
    const auto aggregates =
        awaitTask(repository->get<HourlyCategoryAggregate>(ReadPolicy::awaitRemoteWhenNoneExist));
    ASSERT_EQ(aggregates.size(), 3u);
    for (const auto& aggregate : aggregates) {
        ASSERT_TRUE(aggregate.category);
        EXPECT_EQ(aggregate.category->displayName, QStringLiteral("Deep work"));
    }
    EXPECT_EQ(requests("GET", "/rest/v1/categories"), 1u);
}

TEST_F(RepositorySyncTest, DeletingAReferencedRecordClearsTheReferences) {
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly); // tasks local, categories to the cloud
    // The stored categories and tasks are used for the links from here on, since they carry the
    // local keys. The copy t-copy gets no category of its own, so it tests only the link to its
    // source.
    const Category category = awaitTask(repository->upsert(writing(4)));
    const auto shared = std::make_shared<const Category>(category);
    awaitTask(repository->upsert(AppSession({.id = QStringLiteral("s-1"),
                                             .appName = QStringLiteral("Code"),
                                             .category = shared,
                                             .startTime = DateTime::local(2026, 3, 2, 9, 0)})));
    const Task backlog = awaitTask(repository->upsert(Task({.id = QStringLiteral("t-1"),
                                                            .title = QStringLiteral("Plan"),
                                                            .status = QStringLiteral("backlog"),
                                                            .category = shared})));
    awaitTask(repository->upsert(Task({.id = QStringLiteral("t-copy"),
                                       .title = QStringLiteral("Plan"),
                                       .status = QStringLiteral("scheduled"),
                                       .sourceTask = std::make_shared<const Task>(backlog)})));

    EXPECT_TRUE(awaitTask(repository->remove(backlog)));
    const auto tasks = local<Task>();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0].sourceTask);
    // The link and the id are separate: the link needs a row that exists here, while the id
    // remains as a record of where the copy came from.
    EXPECT_EQ(tasks[0].sourceTaskId, QStringLiteral("t-1")); // the id it was copied from stays

    EXPECT_TRUE(awaitTask(repository->remove(category)));
    EXPECT_TRUE(local<Category>().empty());
    ASSERT_EQ(local<AppSession>().size(), 1u);
    EXPECT_FALSE(local<AppSession>()[0].category);
    const auto deletes = stack.backend.requestsTo("DELETE", "/rest/v1/categories");
    ASSERT_EQ(deletes.size(), 1u);
    // The delete names the row by its cloud id, not by the local key. The filter is essential, as
    // a delete without one would apply to the whole table.
    EXPECT_EQ(deletes[0].query, "id=eq.4");
}

// A repository over a cloud whose answers the test gives, one request at a time.
struct HeldRepository {
    // As in the fixture, the order of the members counts: the guard comes first so that it
    // restores the preference last, the two references need the held cloud to exist already, and
    // the repository is destroyed before the cloud it uses.
    PreferenceGuard guard;
    HeldCloud held;
    std::shared_ptr<HeldHttpSender>& sender = held.sender;
    std::shared_ptr<OfflineQueue>& queue = held.queue;
    std::unique_ptr<AppRepository> repository;

    HeldRepository() {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        repository = std::make_unique<AppRepository>(held.dir.filePath(QStringLiteral("records")), held.remote());
    }
    // The request held last, once it has been sent.
    std::size_t lastHeld() {
        // Events are processed first because a request just started may not have been sent yet. At
        // least one request must have been held by then: the size is unsigned, so subtracting from
        // zero would give a huge index. An index taken earlier remains usable while later requests
        // are added and answered.
        processEvents();
        return sender->held.size() - 1;
    }
    template <typename T> std::vector<T> local(const QString& field, SqlValue value) {
        return repository->localStore().get<T>(LocalQuery::whereEquals(field, std::move(value)));
    }
};

TEST(RepositoryRefresh, KeepsWhatWasWrittenOrDeletedHereAfterItsFetchBegan) {
    HeldRepository h;
    h.repository->localStore().upsert(writing(12));
    Category gone = writing(13);
    h.repository->localStore().upsert(gone);

    awaitTask(h.repository->get<Category>()); // answers locally; the refresh waits for the cloud
    const std::size_t fetch = h.lastHeld();
    ASSERT_TRUE(h.sender->held[fetch].request.url.path().endsWith(QLatin1String("/categories")));

    // Meanwhile an edit and a delete reach the cloud: no write of them is queued any more.
    Category renamed = writing(12);
    renamed.displayName = QStringLiteral("Renamed");
    // The write is started but not awaited, because its request has to be answered first; awaiting
    // it before that would block on an answer only this test can give.
    auto editing = h.repository->upsert(renamed);
    h.sender->answer(h.lastHeld(), 201);
    awaitTask(std::move(editing));
    auto deleting = h.repository->remove(gone);
    h.sender->answer(h.lastHeld(), 204);
    awaitTask(std::move(deleting));
    // With nothing queued, the rule that spares rows with waiting writes cannot apply. The refresh
    // has to know by other means that both rows were changed after its fetch began.
    EXPECT_TRUE(h.queue->client()->store().all().empty());

    // The fetch brings the rows as they were before both.
    h.sender->answerWith(
        fetch, 200,
        QByteArray::fromStdString(
            Json::array({categoryRow(12, "Writing"), categoryRow(13, "Gone"), categoryRow(14, "New")})
                .dump()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !h.local<Category>(QStringLiteral("id"), std::int64_t(14)).empty(); }, 5000));
    EXPECT_EQ(h.local<Category>(QStringLiteral("id"), std::int64_t(12))[0].displayName,
              QStringLiteral("Renamed"));
    EXPECT_TRUE(h.local<Category>(QStringLiteral("id"), std::int64_t(13)).empty());
}

TEST(RepositoryRefresh, KeepsANewerLocalRowAndTheLocalCategoryLinkWhenTheCategoryCannotBeFound) {
    HeldRepository h;
    // The two tasks differ in age around the cloud's 09:00: t-1 was changed here at 10:00 and must
    // stay, while t-2 is from 08:00 and must take the cloud's title. Both are linked to category
    // 4.
    const Category planning = h.repository->localStore().upsert(writing(4));
    h.repository->localStore().upsert(Task({.id = QStringLiteral("t-1"),
                                            .userId = QStringLiteral("user-a"),
                                            .title = QStringLiteral("Edited here"),
                                            .status = QStringLiteral("backlog"),
                                            .category = std::make_shared<const Category>(planning),
                                            .updatedAt = DateTime::utc(2026, 3, 2, 10, 0)}));
    h.repository->localStore().upsert(Task({.id = QStringLiteral("t-2"),
                                            .userId = QStringLiteral("user-a"),
                                            .title = QStringLiteral("Old title"),
                                            .status = QStringLiteral("backlog"),
                                            .category = std::make_shared<const Category>(planning),
                                            .updatedAt = DateTime::utc(2026, 3, 2, 8, 0)}));
    awaitTask(h.repository->get<Task>());
    const std::size_t fetch = h.lastHeld();
    Json older = taskRow("t-1", "backlog", 4);
    older["title"] = "Stale";
    older["updated_at"] = "2026-03-02T09:00:00.000Z";
    Json newer = taskRow("t-2", "backlog", 7); // a category that is not here
    newer["title"] = "New title";
    newer["updated_at"] = "2026-03-02T09:00:00.000Z";
    h.sender->answerWith(fetch, 200, QByteArray::fromStdString(Json::array({older, newer}).dump()));
    // The look-up of category 7 fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sender->held.size() > fetch + 1; }, 5000));
    h.sender->answer(h.sender->held.size() - 1, 503);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return h.local<Task>(QStringLiteral("id"), QStringLiteral("t-2"))[0].title ==
                   QStringLiteral("New title");
        },
        5000));
    // The new title shows that the cloud's row was taken, so the link to category 4 was kept on
    // purpose and not because the row was skipped. A failed look-up costs the row neither its
    // other columns nor the category it had.
    const Task stored = h.local<Task>(QStringLiteral("id"), QStringLiteral("t-2"))[0];
    ASSERT_TRUE(stored.category);
    EXPECT_EQ(stored.category->id, 4); // the local link stays
    EXPECT_EQ(h.local<Task>(QStringLiteral("id"), QStringLiteral("t-1"))[0].title,
              QStringLiteral("Edited here"));
}

} // namespace

} // namespace app_repository_sync_test
