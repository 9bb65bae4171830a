/*
 * Runs the job store against a real SQLite file in a temporary directory, with times passed in as
 * plain milliseconds instead of read from a clock. A request stored again is found by its fields
 * and counted as another attempt on the same row, so most checks compare ids, attempts and the
 * number of rows. Where a test needs a file from an earlier run or with an older table, an inner
 * block writes and closes it before the store under test opens the same path.
 */
#include "platform/offline/http_job_store.h"

#include "platform/sqlite/sqlite_database.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <mutex>

#include <gtest/gtest.h>

namespace http_job_store_test {

namespace {

const QString kUrl = QStringLiteral("http://127.0.0.1:9/rest/v1/categories?on_conflict=id");

// The id is the only part that varies, so equal ids give identical requests and different ids give
// different jobs.
QString bodyOf(int id) {
    return QStringLiteral(R"({"id":%1,"display_name":"Writing"})").arg(id);
}

// The statements a connection runs, as they were written.
struct StatementLog {
    std::mutex mutex;
    std::vector<QString> statements;

    // For SQLITE_TRACE_STMT the third argument is the prepared statement. sqlite3_sql gives its
    // text with the placeholders still in it, which is what the search for "body IS ?" relies on;
    // expanded text would show the bound body instead.
    static int onStatement(unsigned, void* self, void* statement, void*) {
        auto* log = static_cast<StatementLog*>(self);
        const std::lock_guard lock(log->mutex);
        log->statements.push_back(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        return 0;
    }
};

class HttpJobStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("q.sqlite"));
};

TEST_F(HttpJobStoreTest, TheLookUpOfAnIdenticalRequestGoesThroughAnIndex) {
    HttpJobStore store(path);
    store.open();
    for (int id = 0; id < 20; ++id)
        store.store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(id), QStringLiteral("utf-8"),
                    1000, {});

    StatementLog log;
    sqlite3_trace_v2(store.database().handle(), SQLITE_TRACE_STMT, &StatementLog::onStatement, &log);
    const HttpJob again = store.store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(7),
                                      QStringLiteral("utf-8"), 2000, {});
    // Tracing ends before the plans are asked for on this same connection: otherwise those queries
    // would be added to log.statements while the loop below walks through it.
    sqlite3_trace_v2(store.database().handle(), 0, nullptr, nullptr);
    // The body with id 7 was stored above, so this is its second attempt and the file still has 20
    // jobs, not 21.
    EXPECT_EQ(again.attempts, 2);
    EXPECT_EQ(store.all().size(), 20u);

    int lookUps = 0;
    for (const QString& statement : log.statements) {
        if (!statement.contains(QLatin1String("body IS ?")))
            continue;
        ++lookUps;
        QStringList plan;
        // The statement is only planned, not run, so its placeholders can stay unbound.
        for (const SqlRow& row : store.database().query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement))
            plan << std::get<QString>(row.value(QStringLiteral("detail")));
        EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QLatin1String("USING INDEX")))
            << plan.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(plan.join(QLatin1Char('\n')).contains(QLatin1String("SCAN HttpJobs")));
    }
    // Without this count the test would also pass if no statement matched the text and no plan was
    // ever looked at.
    EXPECT_EQ(lookUps, 1);
}

TEST_F(HttpJobStoreTest, JobsOfAnOlderQueueFileAreKeptAndFoundAgainByTheirFields) {
    {
        SqliteDatabase old(path);
        old.executeScript(QStringLiteral(
            "CREATE TABLE HttpJobs (id INTEGER PRIMARY KEY AUTOINCREMENT, attempts INTEGER DEFAULT 1, body "
            "TEXT, "
            "encoding TEXT, headers TEXT, locked INTEGER DEFAULT 0, request_method TEXT, updated_at INTEGER "
            "DEFAULT 0, url TEXT, created_at INTEGER DEFAULT 0, next_try_at INTEGER DEFAULT 0, record_key "
            "TEXT)"));
        // The rows get the ids 1 and 2 in this order, and the checks below name them by these ids.
        for (int id : {1, 2})
            old.execute(QStringLiteral("INSERT INTO HttpJobs (body, encoding, headers, request_method, url, "
                                       "record_key) VALUES (?, 'utf-8', '{}', 'POST', ?, ?)"),
                        {bodyOf(id), kUrl, QStringLiteral("categories\n%1").arg(id)});
        old.close();
    }
    HttpJobStore store(path);
    store.open();
    ASSERT_EQ(store.all().size(), 2u);

    const HttpJob again = store.store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(2),
                                      QStringLiteral("utf-8"), 5000, {});
    EXPECT_EQ(again.id, 2);
    EXPECT_EQ(again.attempts, 2);
    // A body taken apart later is found by its new fields.
    store.replaceBody(1, bodyOf(3), QStringLiteral("utf-8"));
    // Job 1 now has the body with id 3, so storing that request finds row 1 instead of adding a
    // third one.
    EXPECT_EQ(store
                  .store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(3),
                         QStringLiteral("utf-8"), 6000, {})
                  .id,
              1);
    EXPECT_EQ(store.all().size(), 2u);
}

// Jobs stored held (a queue file of an older version gains the columns): never taken for a replay,
// however old, until released; a released job identical to a stored one gives way to it.
TEST_F(HttpJobStoreTest, ASendCutByTheEndOfARunIsDueAtTheNextRunsFirstPass) {
    // Declared outside the block, as it must outlive the store of the ended run.
    std::int64_t id = 0;
    {
        HttpJobStore ended(path);
        ended.open();
        // Stored as being sent, and the run ends before the answer.
        id = ended.store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(1), QStringLiteral("utf-8"),
                         1000, {}).id;
        ended.close();
    }
    HttpJobStore next(path);
    next.open();
    // Only the minimum age has passed since the job was stored at 1000, not the age of a stale
    // lock: a lock left by the ended run must not delay the next one.
    const std::optional<HttpJob> taken = next.takeNext(1000 + HttpJobStore::kMinimumAgeMs, {});
    ASSERT_TRUE(taken) << "the ended run's lock held the replay";
    EXPECT_EQ(taken->id, id);
}

TEST_F(HttpJobStoreTest, AHeldJobIsNeverTakenUntilItIsReleased) {
    {
        SqliteDatabase old(path);
        old.executeScript(QStringLiteral(
            "CREATE TABLE HttpJobs (id INTEGER PRIMARY KEY AUTOINCREMENT, attempts INTEGER DEFAULT 1, body TEXT, "
            "encoding TEXT, headers TEXT, locked INTEGER DEFAULT 0, request_method TEXT, updated_at INTEGER "
            "DEFAULT 0, url TEXT, created_at INTEGER DEFAULT 0)"));
        old.close();
    }
    HttpJobStore store(path);
    store.open();
    // Made by the same account as the held ones: only then does one stand in for another.
    const HttpJob stored = store.store(QStringLiteral("POST"), kUrl, QStringLiteral("{}"), bodyOf(2),
                                       QStringLiteral("utf-8"), 1000, {}, QString(), QStringLiteral("u1"));
    // Ends the attempt that store() began, so this is an ordinary waiting job when takeNext is
    // called below.
    store.releaseAfterAttempt(stored.id, 1000);
    const auto held = [](int id, std::int64_t reference) {
        return HttpJobStore::HeldRequest{.method = QStringLiteral("POST"), .url = kUrl,
                                         .headers = QStringLiteral("{}"), .body = bodyOf(id),
                                         .encoding = QStringLiteral("utf-8"), .recordKey = {}, .reference = reference};
    };
    // The second held request is identical to the stored job, yet it gets a row of its own: 1
    // stored and 2 held make the 3 known jobs. Identical jobs are brought together only at the
    // release.
    const std::vector<std::int64_t> ids = store.storeHeld({held(1, 7), held(2, 8)}, QStringLiteral("u1"), 1000);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(store.knownJobCount(), 3);
    // Held jobs come back in the order they were handed in, each with its reference, and only to
    // the account that stored them.
    EXPECT_EQ(store.heldJobs(QStringLiteral("u1")).at(1).reference, 8);
    EXPECT_TRUE(store.heldJobs(QStringLiteral("u2")).empty());

    // Ten minutes on: only the job that was never held is taken.
    const std::int64_t later = 1000 + 600000;
    const std::optional<HttpJob> taken = store.takeNext(later, {});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, stored.id);
    store.releaseAfterAttempt(stored.id, later);
    // Past the age of a stale lock too.
    EXPECT_EQ(store.takeNext(later + HttpJobStore::kStaleLockMs + 10000, {})->id, stored.id);
    store.releaseAfterAttempt(stored.id, later);
    EXPECT_EQ(store.heldJobs(QStringLiteral("u1")).size(), 2u);

    // The answer follows the order of ids. The first job has no twin and keeps its id; the second
    // gives way to the stored job, so its own row goes and 3 jobs become 2.
    const std::vector<HttpJob> released = store.release(ids, later, {});
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].id, ids[0]);
    EXPECT_EQ(released[1].id, stored.id) << "the identical stored job is sent in its place";
    // The job was stored once and taken twice above, yet the count is 2: takeNext by itself does
    // not count as an attempt.
    EXPECT_EQ(released[1].attempts, 2);
    EXPECT_TRUE(store.heldJobs(QStringLiteral("u1")).empty());
    EXPECT_EQ(store.all().size(), 2u);

    // A run that quits before sending what it released leaves it due for the next run at once, not
    // locked until a stale lock would be given up.
    const std::optional<HttpJob> next = store.takeNext(later + HttpJobStore::kMinimumAgeMs, {});
    ASSERT_TRUE(next) << "released jobs are not left locked";
    EXPECT_EQ(next->id, ids[0]);
}

} // namespace

} // namespace http_job_store_test
