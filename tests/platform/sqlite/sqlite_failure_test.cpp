#include "platform/sqlite/sqlite_failure.h"

#include "platform/sqlite/sqlite_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace sqlite_failure_test {

TEST(SqliteFailure, EveryResultCodeHasOneKindExtendedCodesThoseOfTheirPrimary) {
    const std::vector<std::pair<int, StorageFailure>> cases{
        {SQLITE_CORRUPT, StorageFailure::damage},
        {SQLITE_NOTADB, StorageFailure::damage},
        {SQLITE_CORRUPT_INDEX, StorageFailure::damage},
        {SQLITE_FULL, StorageFailure::full},
        {SQLITE_READONLY, StorageFailure::readOnly},
        {SQLITE_PERM, StorageFailure::readOnly},
        {SQLITE_AUTH, StorageFailure::readOnly},
        {SQLITE_READONLY_DBMOVED, StorageFailure::readOnly},
        {SQLITE_BUSY, StorageFailure::locked},
        {SQLITE_LOCKED, StorageFailure::locked},
        {SQLITE_BUSY_SNAPSHOT, StorageFailure::locked},
        {SQLITE_CANTOPEN, StorageFailure::cannotOpen},
        {SQLITE_IOERR, StorageFailure::io},
        {SQLITE_IOERR_WRITE, StorageFailure::io},
        {SQLITE_ERROR, StorageFailure::other},
        {SQLITE_MISUSE, StorageFailure::other},
        {SQLITE_CONSTRAINT_UNIQUE, StorageFailure::other},
        {SQLITE_INTERRUPT, StorageFailure::other}};
    for (const auto& [code, kind] : cases) {
        EXPECT_EQ(storageFailureOf(code), kind) << code;
        // Only damage and faults of the program's own are not tried again.
        EXPECT_EQ(isPassing(kind), kind != StorageFailure::damage && kind != StorageFailure::other) << code;
    }
    EXPECT_EQ(SqliteError::damage("x").failure(), StorageFailure::damage);
    EXPECT_EQ(SqliteError::closed().failure(), StorageFailure::other);
    EXPECT_STREQ(SqliteError::closed().what(), "database_closed");
}

TEST(SqliteFailure, RealFailuresReadAsTheirKind) {
    QTemporaryDir dir;
    const auto kindOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const SqliteError& e) {
            return e.failure();
        }
        ADD_FAILURE() << "no failure";
        return StorageFailure::other;
    };
    // A file that is no database.
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_EQ(kindOf([&] { SqliteDatabase(junk).query(QStringLiteral("SELECT * FROM sqlite_master")); }),
              StorageFailure::damage);

    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteDatabase writer(path);
    writer.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    // A connection that may not write.
    SqliteDatabase reader(path, SqliteDatabase::Access::readOnly);
    EXPECT_EQ(kindOf([&] { reader.execute(QStringLiteral("INSERT INTO t VALUES (1)")); }),
              StorageFailure::readOnly);
    // Another connection holds the write lock, and this one does not wait for it.
    SqliteDatabase other(path);
    other.executeScript(QStringLiteral("PRAGMA busy_timeout = 0"));
    writer.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_EQ(kindOf([&] { other.execute(QStringLiteral("INSERT INTO t VALUES (1)")); }),
              StorageFailure::locked);
    writer.executeScript(QStringLiteral("ROLLBACK"));
    // A file in a folder that does not exist.
    EXPECT_EQ(kindOf([&] {
                  SqliteDatabase(dir.filePath(QStringLiteral("none/x.sqlite")),
                                 SqliteDatabase::Access::readOnly);
              }),
              StorageFailure::cannotOpen);
}

} // namespace sqlite_failure_test
