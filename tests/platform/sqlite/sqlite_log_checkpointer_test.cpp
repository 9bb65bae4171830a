#include "platform/sqlite/sqlite_database.h"
#include "fakes/sqlite_sync_counter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace sqlite_log_checkpointer_test {

namespace {

// A writer that commits without pause lets the background checkpoint catch up whenever it is far
// behind: the log is started over again and again instead of growing by every commit.
TEST(SqliteLogCheckpointer, AWriterThatLetsAFarBehindCheckpointCatchUpKeepsTheLogShort) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteDatabase db(path);
    db.useWriteAheadLog();
    constexpr int kPagesToCheckpoint = 8;
    db.checkpointInBackground(kPagesToCheckpoint);
    db.executeScript(QStringLiteral("CREATE TABLE t (v TEXT)"));
    const QString row(2000, QLatin1Char('x'));
    // 200 commits of about ten 4 KiB pages each: 8 MB of log if nothing started it over.
    for (int commit = 0; commit < 200; ++commit) {
        QElapsedTimer waited;
        waited.start();
        // Bounded only so a broken checkpoint fails the test instead of hanging it.
        while (db.logFarBehind() && waited.elapsed() < 10000)
            std::this_thread::yield();
        SqliteTransaction transaction(db);
        for (int i = 0; i < 20; ++i)
            db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {row});
        transaction.commit();
    }
    EXPECT_EQ(std::get<std::int64_t>(
                  db.query(QStringLiteral("SELECT COUNT(*) AS n FROM t")).front().value(QStringLiteral("n"))),
              4000);
    // Twice the threshold, then one more commit, at most; the log's header and frame headers aside.
    EXPECT_LT(QFileInfo(path + QStringLiteral("-wal")).size(), 1024 * 1024);
}

// One policy for the file: a writer's commits count on the window's connection too. A reader's snapshot
// holds the checkpoint back while the writer commits; the window's connection, which committed nothing
// since, finds the file's log far behind. Once the reader lets go, the checkpoint catches up and the
// writer's next commit starts the log over.
TEST(SqliteLogCheckpointer, AWritersCommitsBehindAReadersSnapshotShowOnEveryConnectionOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    constexpr int kPagesToCheckpoint = 8;
    SqliteDatabase window(path);
    window.useWriteAheadLog();
    window.checkpointInBackground(kPagesToCheckpoint);
    window.executeScript(QStringLiteral("CREATE TABLE t (v TEXT)"));
    SqliteDatabase writer(path);
    writer.checkpointInBackground(kPagesToCheckpoint);
    SqliteDatabase reader(path, SqliteDatabase::Access::readOnly);
    reader.executeScript(QStringLiteral("BEGIN"));
    reader.query(QStringLiteral("SELECT COUNT(*) FROM t")); // the snapshot is taken at the first read

    const QString row(2000, QLatin1Char('x'));
    const auto commitOnWriter = [&] {
        SqliteTransaction transaction(writer);
        for (int i = 0; i < 20; ++i)
            writer.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {row});
        transaction.commit();
    };
    for (int commit = 0; commit < 10; ++commit)
        commitOnWriter();
    EXPECT_TRUE(window.logFarBehind());
    EXPECT_TRUE(writer.logFarBehind());

    reader.executeScript(QStringLiteral("COMMIT"));
    QElapsedTimer waited;
    waited.start();
    // Bounded only so a broken checkpoint fails the test instead of hanging it.
    while (window.logFarBehind() && waited.elapsed() < 10000)
        std::this_thread::yield();
    EXPECT_FALSE(window.logFarBehind());
    commitOnWriter();
    // The log holds that last commit's pages only (the eleven commits hold over a hundred).
    const std::vector<SqlRow> log = window.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_LT(std::get<std::int64_t>(log.front().value(QStringLiteral("log"))), 40);
}

// Bulk work (many large commits that rewrite the same pages) is copied into the file about once: while it
// is held, a commit asks for no checkpoint until the log reaches its bound, and its end asks for one. The
// log still starts over at its bound, so it stays bounded however long the work runs. The commits wait
// for what they asked of the checkpoint's thread, as if it ran at once each time.
TEST(SqliteLogCheckpointer, BulkWorkIsCopiedIntoTheFileOncePerBoundOfLogNotOncePerCommit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteWriteMeter meter(path);
    SqliteDatabase db(path);
    db.useWriteAheadLog();
    constexpr int kPagesToCheckpoint = 8;
    constexpr int kLogBound = 64;
    db.checkpointInBackground(kPagesToCheckpoint, kLogBound);
    db.executeScript(QStringLiteral("CREATE TABLE t (v TEXT)"));
    for (int i = 0; i < 20; ++i) // about ten pages
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QString(1800, QLatin1Char('a'))});
    db.awaitCheckpointsAsked();
    db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    meter.resetBytes();

    std::shared_ptr<void> bulk = db.holdCheckpointsForBulkWork();
    constexpr int kCommits = 12; // about 120 pages of log: past the bound once
    long long largestLog = 0;
    for (int commit = 0; commit < kCommits; ++commit) {
        db.execute(QStringLiteral("UPDATE t SET v = ?"), {QString(1800, QLatin1Char('b' + commit))});
        db.awaitCheckpointsAsked();
        largestLog = std::max(largestLog, QFileInfo(path + QStringLiteral("-wal")).size());
    }
    bulk.reset();
    db.awaitCheckpointsAsked();

    const SqliteWriteMeter::Figures written = meter.figures();
    const long long pageBytes = 4096;
    // Each commit logs the same pages; they reach the file twice (at the bound, at the end), not 12 times.
    EXPECT_LE(written.fileBytes, 2 * written.logPages * pageBytes + pageBytes)
        << written.fileBytes / pageBytes << " pages copied of " << written.logPages << " distinct";
    EXPECT_GT(written.fileBytes, 0); // the end's checkpoint ran
    // The bound and one commit's frames, at most.
    EXPECT_LE(largestLog, 32 + (kLogBound + 2 * written.logPages) * (pageBytes + 24));
    EXPECT_EQ(std::get<std::int64_t>(db.query(QStringLiteral("SELECT COUNT(*) AS n FROM t WHERE v LIKE 'm%'"))
                                         .front()
                                         .value(QStringLiteral("n"))),
              20);
}

// The connection's commits never wait for the disk: the log is synced on the checkpoint's thread.
TEST(SqliteLogCheckpointer, CommitsOfTheWatchedConnectionNeverSyncOnItsThread) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteSyncCounter syncs;
    SqliteDatabase db(path);
    db.useWriteAheadLog();
    db.checkpointInBackground(8);
    db.executeScript(QStringLiteral("CREATE TABLE t (v TEXT)"));
    const int before = syncs.onThisThread();
    for (int commit = 0; commit < 30; ++commit) {
        SqliteTransaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QString(3000, QLatin1Char('x'))});
        transaction.commit();
    }
    EXPECT_EQ(syncs.onThisThread(), before);
    db.close();
}

} // namespace

} // namespace sqlite_log_checkpointer_test
