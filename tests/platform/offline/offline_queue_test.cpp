/*
 * Drives a queue that keeps cloud writes in SQLite when they fail, from the first send through
 * replay, flush, clear and reopening. The fixture gives each test a fresh CloudStack, and a write
 * made through its cloud object passes the queue on its way to the fake backend. The tests then
 * compare two views: the requests the backend recorded and the job rows left in the store.
 * Background replay needs the queue started and the stack's clock moved forward by hand, while
 * waits in real time just let the socket and event loop catch up.
 */
#include "platform/offline/offline_queue.h"

#include "fakes/busy_job_store.h"
#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/sqlite/sqlite_database.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace offline_queue_test {

namespace {

using Json = nlohmann::ordered_json;

// Equal arguments dump to the same text because ordered_json keeps insertion order, so two calls
// with the same id and name build identical request bodies.
Json categoryRow(int id, const char* name = "Writing") {
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"display_name", name},
                {"color_hex", "#3366ff"},
                {"is_focus_category", true}};
}

// The row is taken by value so that it lives in the coroutine frame; a reference to a caller's
// temporary would dangle once the coroutine suspends. The stack is a reference and must outlive
// the task.
QCoro::Task<Json> upsertCategory(CloudStack& stack, Json row) {
    co_return co_await stack.cloud->from(QStringLiteral("categories")).upsert(std::move(row));
}

// Returns 0 when the call completes without throwing. An exception that is not a CloudRequestError
// passes through and fails the test, so a network failure cannot be mistaken for a status.
int statusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudRequestError& e) {
        return e.status();
    }
    return 0;
}

class OfflineQueueTest : public ::testing::Test {
  protected:
    CloudStack stack;

    std::vector<HttpJob> jobs() { return stack.jobs().all(); }
    // Counts from the start of the test or the last clearRequests, and includes first sends as
    // well as replays. Expected totals therefore add up: one failed upsert and two passes make 3.
    int postsToCategories() {
        return static_cast<int>(stack.backend.requestsTo("POST", "/rest/v1/categories").size());
    }
    // Headers for a job put straight into the store, with the publishable key as both apikey and
    // bearer.
    QString keyHeaders() {
        const std::string key = stack.backend.publishableKey().toStdString();
        return QString::fromStdString(Json{{"apikey", key}, {"Authorization", "Bearer " + key}}.dump());
    }
    bool anyLocked() {
        for (const HttpJob& job : jobs())
            if (job.locked)
                return true;
        return false;
    }
    // Lets a pass started by the timer reach the backend and settle its job.
    void advanceAndSettle(int seconds, int expectedPosts) {
        // Moving the clock triggers the timer, but the request itself still crosses a real local
        // socket, hence the wait in real time below.
        stack.clock->advanceSeconds(seconds);
        // Both conditions are needed: the post is counted when it arrives, while the job stays
        // locked until its answer has been handled. A failed ASSERT here leaves just this helper,
        // and the calling test carries on.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return postsToCategories() == expectedPosts && !anyLocked(); }, 5000))
            << postsToCategories() << " posts";
    }
};

TEST_F(OfflineQueueTest, AcceptedWriteSendsOnePostAndLeavesNoJob) {
    const Json written = awaitTask(upsertCategory(stack, categoryRow(12)));

    ASSERT_EQ(postsToCategories(), 1);
    const RecordedRequest post = stack.backend.requestsTo("POST", "/rest/v1/categories")[0];
    EXPECT_EQ(post.query, "on_conflict=id");
    EXPECT_EQ(post.header("Prefer"), QByteArray("resolution=merge-duplicates,return=representation"));
    // The body is the single row as an object, while the answer comes back as an array of rows.
    EXPECT_EQ(Json::parse(post.body.toStdString()), categoryRow(12));
    EXPECT_EQ(written, Json::array({categoryRow(12)}));
    EXPECT_TRUE(jobs().empty());
}

// Follows one job through its whole life: kept with attempts 1 after the caller's send, attempts 2
// after a failed pass, and deleted after a pass that succeeds.
TEST_F(OfflineQueueTest, RetriedStatusFailsTheCallerAndTheNextPassResendsTheJob) {
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    ASSERT_EQ(jobs().size(), 1u);
    // The lock has to be released after the failed send, or the next pass could not take the job.
    EXPECT_FALSE(jobs()[0].locked);
    EXPECT_EQ(jobs()[0].attempts, 1);
    EXPECT_EQ(jobs()[0].requestMethod, QStringLiteral("POST"));
    EXPECT_EQ(jobs()[0].encoding, QStringLiteral("utf-8"));

    stack.queue->start();
    // Two posts in total: the caller's own and the one from this first pass.
    advanceAndSettle(5, 2);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].attempts, 2);
    EXPECT_FALSE(jobs()[0].locked);

    stack.backend.clearFailures();
    advanceAndSettle(5, 3);
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(stack.backend.tables().rows(QStringLiteral("categories")), Json::array({categoryRow(12)}));
}

TEST_F(OfflineQueueTest, NoAnswerKeepsTheJobAndSaysItIsQueuedNotRefused) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of this scope, so
        // the number then belongs to a port where nobody listens and the connection is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    HttpRequest request;
    request.method = "POST";
    request.url =
        QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/categories?on_conflict=id").arg(closedPort));
    request.body = QByteArray::fromStdString(categoryRow(12).dump());
    // Sent through the queue's client directly, because requests from the stack's cloud object go
    // to the fake backend's address and not to the closed port.
    EXPECT_THROW(awaitTask(stack.queue->client()->send(request)), QueuedWithoutAnswer);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_FALSE(jobs()[0].locked);

    // A dropped connection is the same as no answer.
    stack.backend.dropPath("/rest/v1/categories");
    EXPECT_THROW(awaitTask(upsertCategory(stack, categoryRow(13))), QueuedWithoutAnswer);
    EXPECT_EQ(jobs().size(), 2u);

    // A replay without an answer gives the made-up status and keeps the job.
    stack.clock->advanceSeconds(5);
    // Either job may be taken here: one points at the closed port and the other at the dropped
    // path, so neither can get an answer.
    std::optional<HttpJob> next = awaitTask(stack.queue->client()->takeNextJob());
    ASSERT_TRUE(next);
    const HttpResponse replayed = awaitTask(stack.queue->client()->transmit(*next));
    // The replay returns a response where the first send threw. A 501 that the backend really
    // answers removes the job, as the status table in the next test shows, yet here both jobs must
    // remain.
    EXPECT_EQ(replayed.status, 501);
    EXPECT_EQ(replayed.body, QByteArray("unknown internal error"));
    EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(OfflineQueueTest, KeepsTheJobExactlyForTheRetriedStatuses) {
    const std::vector<std::pair<int, bool>> cases = {
        {200, false}, {201, false}, {204, false}, {301, false}, {400, true}, {401, true}, {402, false},
        {403, true},  {404, true},  {405, true},  {406, false}, {408, true}, {409, true}, {410, false},
        {422, false}, {429, true},  {500, true},  {501, false}, {502, true}, {503, true}, {504, true}};
    // Each case writes a record of its own, starting with 101 for status 200.
    int id = 100;
    for (const auto& [status, kept] : cases) {
        SCOPED_TRACE(status);
        // The count of 1 limits the forced answer to this one request, and success codes are
        // forced the same way. A 204 carries no content, so its body is empty.
        stack.backend.failPath("/rest/v1/categories", status, 1,
                               status == 204 ? QByteArray() : QByteArray("[]"));
        // Some of these statuses throw and others return normally; the outcome for the caller does
        // not matter here, just whether a job stays.
        try {
            awaitTask(upsertCategory(stack, categoryRow(++id)));
        } catch (const CloudRequestError&) {
        }
        EXPECT_EQ(jobs().size(), kept ? 1u : 0u);
        // Empties the store so that the next case's count is again 0 or 1.
        stack.jobs().clear();
    }
}

TEST_F(OfflineQueueTest, ReadsAuthenticationAndStorageRequestsAreNeverQueued) {
    stack.backend.failPath("/rest/v1/categories", 503);
    // 503 keeps a job for a write, so an empty queue afterwards shows that the kind of request
    // decides, not the status.
    EXPECT_EQ(statusOf([&] { awaitTask(stack.cloud->from(QStringLiteral("categories")).fetch()); }), 503);
    EXPECT_THROW(awaitTask(stack.cloud->auth().signInWithPassword(QStringLiteral("nobody@example.com"),
                                                                  QStringLiteral("wrong-1"))),
                 CloudAuthError);
    HttpRequest upload{
        "POST", QUrl(stack.backend.baseUrl() + QStringLiteral("/storage/v1/object/a.png")), {}, "x"};
    // Goes through the queue's own client, so the upload is left out of the queue by its path and
    // not by taking another route.
    awaitTask(stack.queue->client()->send(upload));
    EXPECT_TRUE(jobs().empty());
}

TEST_F(OfflineQueueTest, AnIdenticalRequestReusesItsJob) {
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    ASSERT_EQ(jobs().size(), 1u);
    // The second send is counted on the existing row, giving one job with 2 attempts instead of
    // two jobs with 1 each.
    EXPECT_EQ(jobs()[0].attempts, 2);
}

// Matching is by record, not by body: a different body or even a different method for the same id
// replaces what was queued.
TEST_F(OfflineQueueTest, ANewerWriteOfARecordSupersedesItsQueuedJobs) {
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12, "Old"))); }), 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(13, "Other"))); }), 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12, "Newer"))); }), 503);
    // Three failed writes leave two jobs: "Old" is gone, record 13 comes first and "Newer" for
    // record 12 comes second.
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_NE(jobs()[1].body.indexOf(QStringLiteral("Newer")), -1);

    // The delete of record 12 replaces its upsert; record 13 is untouched.
    stack.backend.clearFailures();
    // Fails one request only, so the delete below is queued and the upsert after it succeeds.
    stack.backend.failPath("/rest/v1/categories", 503, 1);
    EXPECT_EQ(statusOf([&] {
                  awaitTask(stack.cloud->from(QStringLiteral("categories"))
                                .eq(QStringLiteral("id"), QStringLiteral("12"))
                                .remove());
              }),
              503);
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_EQ(jobs()[1].requestMethod, QStringLiteral("DELETE"));

    // Once the newest write has gone through, nothing older of that record is left to replay.
    awaitTask(upsertCategory(stack, categoryRow(12, "Newest")));
    // The successful upsert removes the queued delete too. Were it left, its replay would delete
    // the row just written.
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_NE(jobs()[0].body.indexOf(QStringLiteral("Other")), -1);
}

TEST_F(OfflineQueueTest, AJobThatKeepsFailingGoesBehindTheOthers) {
    stack.backend.failPath("/rest/v1/categories", 503);
    stack.backend.failPath("/rest/v1/tasks", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    // Puts the two jobs 1000 ms apart, so their order of creation is clear.
    stack.clock->advanceSeconds(1);
    EXPECT_EQ(statusOf([&] {
                  awaitTask(stack.cloud->from(QStringLiteral("tasks")).upsert(Json{{"id", "t1"}}));
              }),
              503);
    // From here the request count equals the number of passes, which the wait in the loop relies
    // on.
    stack.backend.clearRequests();

    stack.queue->start();
    std::vector<QByteArray> order;
    for (int pass = 0; pass < 3; ++pass) {
        stack.clock->advanceSeconds(5);
        // Expects exactly one more request per pass and waits for its job to be unlocked, so the
        // next pass can choose between both jobs.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return stack.backend.requests().size() == order.size() + 1 && !anyLocked(); }, 5000));
        order.push_back(stack.backend.requests().back().path);
    }
    // Categories is older and goes first; its failure puts it behind tasks, and the failure of
    // tasks brings it forward again. Ordering by creation time alone would send categories three
    // times and starve tasks.
    EXPECT_EQ(order,
              (std::vector<QByteArray>{"/rest/v1/categories", "/rest/v1/tasks", "/rest/v1/categories"}));
    // Failed attempts change the sending order but leave the creation times alone, so the gap is
    // still one second.
    EXPECT_EQ(jobs()[0].createdAt, jobs()[1].createdAt - 1000);
}

TEST_F(OfflineQueueTest, AStaleLockIsReleasedAfterTwoMinutes) {
    // A job left locked by a run that ended while sending it.
    const HttpJob stuck =
        stack.jobs().store(QStringLiteral("POST"),
                           stack.backend.baseUrl() + QStringLiteral("/rest/v1/categories?on_conflict=id"),
                           keyHeaders(), QString::fromStdString(categoryRow(12).dump()),
                           QStringLiteral("utf-8"), stack.clock->now().millisecondsSinceEpoch(), {});
    // A stored job starts out locked, which is what makes it look like one abandoned in the middle
    // of a send.
    ASSERT_TRUE(stack.jobs().find(stuck.id)->locked);
    stack.queue->start();
    // 24 steps of 5 s bring the lock to exactly 120 s, the last moment at which it still holds.
    for (int second = 0; second < 120; second += 5)
        stack.clock->advanceSeconds(5);
    // Gives pending work a chance to run first, since checking at once that nothing was sent would
    // prove little.
    processEvents(10);
    EXPECT_EQ(postsToCategories(), 0);
    EXPECT_TRUE(stack.jobs().find(stuck.id)->locked);

    stack.clock->advanceSeconds(5); // more than 120 s old: released, nothing sent in this pass
    processEvents(10);
    EXPECT_FALSE(stack.jobs().find(stuck.id)->locked);
    EXPECT_EQ(postsToCategories(), 0);

    // Release and resend take separate passes, so the post goes out 130 s after the job was
    // stored.
    advanceAndSettle(5, 1);
    EXPECT_TRUE(jobs().empty());
}

TEST_F(OfflineQueueTest, FlushSendsTheOldestJobOnceAndStopsWhenItStaysQueued) {
    stack.backend.failPath("/rest/v1/categories", 500);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 500);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(13))); }), 500);
    stack.clock->advanceSeconds(5);

    awaitTask(stack.queue->flush());
    // Two first sends plus one from the flush. The flush stops at the failure of record 12, so
    // record 13 keeps its single attempt.
    EXPECT_EQ(postsToCategories(), 3);
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_EQ(jobs()[0].attempts, 2);
    EXPECT_EQ(jobs()[1].attempts, 1);
    // The queue was not started in this test so far, and flushing must not start it as a side
    // effect.
    EXPECT_FALSE(stack.queue->isRunning());

    // A healthy backend takes every job; the pass resumes only when it ran before.
    stack.backend.clearFailures();
    stack.clock->advanceSeconds(5);
    stack.queue->start();
    awaitTask(stack.queue->flush());
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(stack.queue->isRunning());
    awaitTask(stack.queue->flush()); // empty: returns at once
    EXPECT_TRUE(stack.queue->isRunning());
    // The three earlier posts plus one for each of the two jobs; a higher number would mean that
    // the timer and the flush had both sent a job.
    EXPECT_EQ(postsToCategories(), 5);
}

TEST_F(OfflineQueueTest, ClearDropsEveryJobAndKeepsTheQueueRunningStateWhenTheTableIsGone) {
    // Has to exist before the queue is cleared, because the test checks messages logged during
    // that call.
    LogCapture log;
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    stack.queue->start();
    awaitTask(stack.queue->clear());
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(stack.queue->isRunning());
    EXPECT_TRUE(
        log.contains(AppLogger::Level::debug,
                     QStringLiteral("[AppRepository] Cleared all jobs from offline queue SQLite database.")));

    // Removes the table behind the queue's back, so that the next clear runs into a real SQLite
    // error.
    stack.jobs().database().executeScript(QStringLiteral("DROP TABLE HttpJobs"));
    awaitTask(stack.queue->clear()); // never throws
    EXPECT_TRUE(log.contains(AppLogger::Level::error,
                             QStringLiteral("[AppRepository] Error clearing offline queue database table")));
    EXPECT_TRUE(stack.queue->isRunning());
}

TEST_F(OfflineQueueTest, JobsOfOlderFilesTakeTheAccountTheyNameAndOtherAccountsJobsAreKept) {
    const QString base = stack.backend.baseUrl();
    // Jobs as an older version stored them: no account.
    const struct {
        const char* method;
        const char* url;
        const char* body;
        // The account expected after reopening. It is taken from a user_id=eq. filter in the URL,
        // or from user_id or userId at the top level of a JSON object body. An array, malformed
        // JSON or a filter on id alone yields none.
        std::optional<QString> account;
    } cases[] = {
        {"DELETE", "/rest/v1/sessions?user_id=eq.user-a&id=eq.1", "", QStringLiteral("user-a")},
        {"DELETE", "/rest/v1/sessions?user_id=eq.user-b", "", QStringLiteral("user-b")},
        {"POST", "/rest/v1/categories", R"({"id":1,"user_id":"user-a"})", QStringLiteral("user-a")},
        {"POST", "/rest/v1/feedback", R"({"userId":"user-a"})", QStringLiteral("user-a")},
        {"POST", "/rest/v1/categories", R"({"id":2,"user_id":"user-b"})", QStringLiteral("user-b")},
        // Naming no user: sent only with the token of an account signed in.
        {"POST", "/rest/v1/categories", R"([{"user_id":"user-a"}])", std::nullopt},
        {"POST", "/rest/v1/categories", "{user_id: oops", std::nullopt},
        {"POST", "/functions/v1/classify", R"({"app":"x"})", std::nullopt},
        {"DELETE", "/rest/v1/categories?id=eq.4", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const HttpJob job = stack.jobs().store(QString::fromLatin1(c.method), base + QString::fromLatin1(c.url),
                                               QStringLiteral("{}"), QString::fromUtf8(c.body),
                                               QStringLiteral("utf-8"), 0, {});
        // Storing leaves the job locked, so it is released to look like one that was tried and is
        // waiting.
        stack.jobs().releaseAfterAttempt(job.id, 0);
        // Clears the column by SQL, so that any account found later must have been worked out
        // again from the URL or body.
        stack.jobs().waitFor([&] {
            stack.jobs().database().execute(QStringLiteral("UPDATE HttpJobs SET account = NULL WHERE id = ?"),
                                            {job.id});
        });
    }
    // The accounts are filled in when the store is opened, so it has to be closed first for
    // initialize to do that work.
    stack.jobs().close();
    awaitTask(stack.queue->initialize());
    const std::vector<HttpJob> all = jobs();
    ASSERT_EQ(all.size(), std::size(cases));
    // Pairs jobs with cases by position, which relies on the store listing them in the order they
    // were inserted.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].account, cases[i].account) << cases[i].url << " " << cases[i].body;

    // Another account signs in: its jobs wait for it, none is dropped.
    awaitTask(stack.queue->deleteJobsForDifferentUser(QStringLiteral("user-b")));
    EXPECT_EQ(jobs().size(), std::size(cases));
}

TEST_F(OfflineQueueTest, QueuedJobsSurviveReopeningAndOldTablesAreCompleted) {
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    // Read before the close, as a copy to compare with what a second store finds in the same file.
    const HttpJob before = jobs().at(0);
    awaitTask(stack.queue->close());

    HttpJobStore reopened(stack.dir.filePath(OfflineQueue::kDatabaseFileName));
    reopened.open();
    const auto after = reopened.all();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].body, before.body);
    EXPECT_EQ(after[0].url, before.url);
    EXPECT_EQ(after[0].headers, before.headers);
    EXPECT_EQ(after[0].createdAt, before.createdAt);
    reopened.close();

    // A table from before `created_at` existed gets the column and keeps its rows.
    const QString legacyPath = stack.dir.filePath(QStringLiteral("legacy.sqlite"));
    {
        // The inner scope closes this connection before the store opens the file and alters its
        // table.
        SqliteDatabase legacy(legacyPath);
        legacy.executeScript(QStringLiteral("CREATE TABLE HttpJobs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                            "attempts INTEGER DEFAULT 1, body TEXT, "
                                            "encoding TEXT, headers TEXT, locked INTEGER DEFAULT 0, "
                                            "request_method TEXT, updated_at INTEGER DEFAULT 0, "
                                            "url TEXT); INSERT INTO HttpJobs (body, url, request_method) "
                                            "VALUES ('{}', 'http://x/rest/v1/t', 'POST')"));
    }
    HttpJobStore legacyStore(legacyPath);
    legacyStore.open();
    ASSERT_EQ(legacyStore.all().size(), 1u);
    // Rows from before the column existed read as 0. This old table has no account column either,
    // and its row must still be readable.
    EXPECT_EQ(legacyStore.all()[0].createdAt, 0);
}

TEST_F(OfflineQueueTest, TheQueueDatabaseHoldsNoAccessToken) {
    // Signing in first makes the upsert below go out with a session token instead of the
    // publishable key.
    const CloudSession session = stack.signIn();
    stack.backend.failPath("/rest/v1/categories", 503);
    EXPECT_EQ(statusOf([&] { awaitTask(upsertCategory(stack, categoryRow(12))); }), 503);
    // What went out carried the token; what was kept does not.
    EXPECT_EQ(stack.backend.requestsTo("POST", "/rest/v1/categories")[0].header("Authorization"),
              "Bearer " + session.accessToken.toUtf8());
    QFile file(stack.dir.filePath(OfflineQueue::kDatabaseFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the file rather than its rows, so a token in any column, or in
    // space SQLite has freed but not wiped, would be found.
    EXPECT_EQ(file.readAll().indexOf(session.accessToken.toUtf8()), -1);
    // The kept headers hold the publishable key as bearer in place of the session's token.
    EXPECT_NE(jobs()[0].headers.indexOf(QStringLiteral("Bearer ") + stack.backend.publishableKey()), -1);
}

// The queue's disk busy (a slow sync of its file): the start, a pass that finds the file shut, a close and
// the end of a client leave the window's thread turning; what they asked for runs once the disk is free.
TEST_F(OfflineQueueTest, NothingOfTheQueueWaitsForItsDiskOnTheWindowsThread) {
    // Closes the store so that the initialize below really has to open the file.
    awaitTask(stack.queue->close());
    auto busy = std::make_unique<BusyJobStore>(stack.jobs());
    // A QCoro task starts running when it is called, so the open is already under way. Awaiting it
    // here would block until the store is released, and the test could not look at the thread
    // meanwhile.
    QCoro::Task<void> starting = stack.queue->initialize();
    stack.clock->advanceSeconds(5); // a pass, while the open waits for the disk

    // The end of a client (a sign-out's or the application's) while its store is busy.
    auto otherStore = std::make_shared<HttpJobStore>(stack.dir.filePath(QStringLiteral("other.sqlite")));
    auto otherBusy = std::make_unique<BusyJobStore>(*otherStore);
    auto other = std::make_shared<OfflineQueueClient>(otherStore, stack.authenticated, stack.clock,
                                                      stack.backend.publishableKey());
    // Drops the test's only reference to the client while its store is still held; a destructor
    // that waited for the store would hang here.
    other.reset();

    EXPECT_TRUE(BusyJobStore::turns(100));
    EXPECT_FALSE(busy->release());
    EXPECT_FALSE(otherBusy->release());
    // Awaited only after the release, when the open can finish.
    awaitTask(std::move(starting));
    EXPECT_TRUE(stack.jobs().isOpen());
    // The pass that found the file shut must not be recorded as a failure to open.
    EXPECT_FALSE(stack.queue->openProblem());

    busy = std::make_unique<BusyJobStore>(stack.jobs());
    // The close is held up in the same way: begun while the store is busy, and finished only after
    // the release below.
    QCoro::Task<void> closing = stack.queue->close();
    EXPECT_TRUE(BusyJobStore::turns(100));
    EXPECT_FALSE(busy->release());
    awaitTask(std::move(closing));
    EXPECT_FALSE(stack.jobs().isOpen());
}

} // namespace

} // namespace offline_queue_test
