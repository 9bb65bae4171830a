/*
 * Checks how SQLite result codes are sorted into StorageFailure kinds and which kinds may pass by
 * themselves. A table covers the mapping code by code. Real files and connections then provoke
 * damage, a refused write, a held lock and a failed open, and the kind is read from the
 * SqliteError thrown. The kinds full and io are covered by the table only.
 */
#include "platform/sqlite/sqlite_failure.h"

#include "platform/sqlite/sqlite_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace sqlite_failure_test {

TEST(SqliteFailure, EveryResultCodeHasOneKindExtendedCodesThoseOfTheirPrimary) {
    // Passing: the same write may work later. Only damage and faults of the program's own do not.
    const struct {
        // An extended code carries its primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
        // and 779 & 0xff is 11, SQLITE_CORRUPT.
        int code;
        StorageFailure kind;
        bool passing;
    } cases[] = {{SQLITE_CORRUPT, StorageFailure::damage, false},
                 {SQLITE_NOTADB, StorageFailure::damage, false},
                 {SQLITE_CORRUPT_INDEX, StorageFailure::damage, false},
                 {SQLITE_FULL, StorageFailure::full, true},
                 {SQLITE_READONLY, StorageFailure::readOnly, true},
                 {SQLITE_PERM, StorageFailure::readOnly, true},
                 {SQLITE_AUTH, StorageFailure::readOnly, true},
                 {SQLITE_READONLY_DBMOVED, StorageFailure::readOnly, true},
                 {SQLITE_BUSY, StorageFailure::locked, true},
                 {SQLITE_LOCKED, StorageFailure::locked, true},
                 {SQLITE_BUSY_SNAPSHOT, StorageFailure::locked, true},
                 {SQLITE_CANTOPEN, StorageFailure::cannotOpen, true},
                 {SQLITE_IOERR, StorageFailure::io, true},
                 {SQLITE_IOERR_WRITE, StorageFailure::io, true},
                 {SQLITE_ERROR, StorageFailure::other, false},
                 {SQLITE_MISUSE, StorageFailure::other, false},
                 {SQLITE_CONSTRAINT_UNIQUE, StorageFailure::other, false},
                 {SQLITE_INTERRUPT, StorageFailure::other, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(storageFailureOf(c.code), c.kind) << c.code;
        // Whether a failure passes is asked of the kind, not the code, so rows of one kind must
        // agree on it.
        EXPECT_EQ(isPassing(c.kind), c.passing) << c.code;
    }
    EXPECT_EQ(SqliteError::damage("x").failure(), StorageFailure::damage);
    // A closed database counts as other and so, by the table above, as not passing: trying again
    // does not help.
    EXPECT_EQ(SqliteError::closed().failure(), StorageFailure::other);
    EXPECT_STREQ(SqliteError::closed().what(), "database_closed");
}

TEST(SqliteFailure, RealFailuresReadAsTheirKind) {
    QTemporaryDir dir;
    // Catches SqliteError alone; another exception leaves the lambda and fails the test.
    const auto kindOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const SqliteError& e) {
            return e.failure();
        }
        // FAIL() returns without a value and cannot be used in a lambda that returns one, so the
        // failure is recorded and a kind is returned after it.
        ADD_FAILURE() << "no failure";
        return StorageFailure::other;
    };
    // A file that is no database.
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // SQLite reads the header at first use rather than on opening, so a query is needed to find
    // the damage. Opening inside the lambda catches the error from either step.
    EXPECT_EQ(kindOf([&] { SqliteDatabase(junk).query(QStringLiteral("SELECT * FROM sqlite_master")); }),
              StorageFailure::damage);

    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteDatabase writer(path);
    writer.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    // A connection that may not write.
    SqliteDatabase reader(path, SqliteDatabase::Access::readOnly);
    // The file itself can be written, as the writer just showed; the refusal comes from how this
    // connection was opened.
    EXPECT_EQ(kindOf([&] { reader.execute(QStringLiteral("INSERT INTO t VALUES (1)")); }),
              StorageFailure::readOnly);
    // Another connection holds the write lock, and this one does not wait for it.
    SqliteDatabase other(path);
    // With no busy timeout the insert fails at once instead of retrying while the writer holds on.
    other.executeScript(QStringLiteral("PRAGMA busy_timeout = 0"));
    // IMMEDIATE takes the write lock right away; a plain BEGIN would wait for the first write and
    // leave the other connection free to insert.
    writer.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_EQ(kindOf([&] { other.execute(QStringLiteral("INSERT INTO t VALUES (1)")); }),
              StorageFailure::locked);
    writer.executeScript(QStringLiteral("ROLLBACK"));
    // A file in a folder that does not exist.
    EXPECT_EQ(kindOf([&] {
                  // No query follows, so the constructor itself has to throw.
                  SqliteDatabase(dir.filePath(QStringLiteral("none/x.sqlite")),
                                 SqliteDatabase::Access::readOnly);
              }),
              StorageFailure::cannotOpen);
}

} // namespace sqlite_failure_test
