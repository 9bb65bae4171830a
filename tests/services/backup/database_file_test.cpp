/*
 * Copies a live SQLite database into a second file while a timer keeps inserting rows into the
 * first, then checks that the copy holds just the rows counted before it began. That run is made
 * twice, with and without write-ahead logging, and a second test covers a source that does not
 * exist.
 */
#include "services/backup/database_file.h"

#include "fakes/await_task.h"
#include "platform/sqlite/sqlite_database.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace database_file_test {

namespace {

std::int64_t rows(SqliteDatabase& db) {
    return std::get<std::int64_t>(db.query(QStringLiteral("SELECT count(*) FROM t"))[0].columns()[0].second);
}

TEST(DatabaseFileCopy, AWalDatabaseIsCopiedAsTheSnapshotItHadWhenTheCopyBegan) {
    for (const bool wal : {true, false}) {
        SCOPED_TRACE(wal ? "wal" : "rollback journal");
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("live.sqlite"));
        SqliteDatabase live(source);
        if (wal)
            live.query(QStringLiteral("PRAGMA journal_mode=WAL"));
        live.executeScript(QStringLiteral("CREATE TABLE t (v TEXT)"));
        {
            // One transaction spares a commit per row; the 2000 rows of 500 characters hold about
            // 1 MB of text.
            SqliteTransaction transaction(live);
            for (int i = 0; i < 2000; ++i)
                live.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(500, QLatin1Char('x'))});
            transaction.commit();
        }
        const std::int64_t before = rows(live);

        // Writes land between the copy's steps, as the tracker's would.
        int written = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            live.execute(QStringLiteral("INSERT INTO t VALUES ('later')"));
            ++written;
        });
        // An interval of 0 fires whenever the event loop turns, so inserts land only while the
        // awaited copy hands control back to the loop.
        writer.start(0);
        const QString target = dir.filePath(QStringLiteral("copy.sqlite"));
        awaitTask(DatabaseFile::copyConsistently(source, target, 4));
        writer.stop();

        SqliteDatabase copy(target);
        EXPECT_EQ(rows(copy), before);
        // Without WAL no claim is made that a write got in; the row count must match either way.
        if (wal) {
            EXPECT_GT(written, 0) << "the loop ran while the copy was made";
        }
        EXPECT_NO_THROW(DatabaseFile::requireSound(target));
    }
}

TEST(DatabaseFileCopy, AMissingSourceIsAnErrorAndNoEmptyDatabase) {
    QTemporaryDir dir;
    EXPECT_THROW(awaitTask(DatabaseFile::copyConsistently(dir.filePath(QStringLiteral("none.sqlite")),
                                                          dir.filePath(QStringLiteral("copy.sqlite")))),
                 SqliteError);
    // SQLite's default way of opening a path creates a missing file, so this shows that the failed
    // copy left none behind at the source.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.sqlite"))));
}

} // namespace

} // namespace database_file_test
