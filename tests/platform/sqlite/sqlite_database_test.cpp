/*
 * Runs SqliteDatabase against the real SQLite engine, in memory except where a test needs a log on
 * disk. Values go in through bound parameters and come back as typed variants read by column name.
 * Transactions, statements run again, digests and closing are then judged by what a later query or
 * call reports. Each test opens its own database, so no rows pass from one test to another.
 */
#include "platform/sqlite/sqlite_database.h"

#include "fakes/sqlite_write_meter.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace sqlite_database_test {

TEST(SqliteDatabase, BindsValuesAndReadsTypedColumns) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, d DOUBLE, b BLOB, n TEXT)"));
    // A value that looks like SQL stays a value.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    // The byte array needs its explicit length of 2: built from the literal alone, it would end at
    // the leading zero byte and be empty. The call returns the number of rows changed.
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO t (s, d, b, n) VALUES (?, ?, ?, ?)"),
                         {hostile, 2.5, QByteArray("\x00\x01", 2), std::monostate{}}),
              1);
    const auto rows = db.query(QStringLiteral("SELECT * FROM t WHERE s = ?"), {hostile});
    ASSERT_EQ(rows.size(), 1u);
    // The insert names no id, so SQLite assigns the INTEGER PRIMARY KEY itself, and that key is
    // the last insert row id.
    EXPECT_EQ(std::get<std::int64_t>(rows[0].value(QStringLiteral("id"))), db.lastInsertRowId());
    EXPECT_EQ(std::get<QString>(rows[0].value(QStringLiteral("s"))), hostile);
    EXPECT_EQ(std::get<double>(rows[0].value(QStringLiteral("d"))), 2.5);
    EXPECT_EQ(std::get<QByteArray>(rows[0].value(QStringLiteral("b"))).size(), 2);
    EXPECT_TRUE(isNull(rows[0].value(QStringLiteral("n"))));
    // A column the result does not have reads as null, just like a stored NULL; has() tells the
    // two apart.
    EXPECT_TRUE(isNull(rows[0].value(QStringLiteral("missing"))));
    EXPECT_THROW(db.query(QStringLiteral("SELECT nope FROM t")), SqliteError);
}

TEST(SqliteDatabase, TransactionsRollBackUnlessCommittedAndNestAsSavepoints) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    // COUNT(*) gives one row even for an empty table, so index 0 exists.
    const auto count = [&] { return std::get<std::int64_t>(db.query(QStringLiteral("SELECT COUNT(*) AS c FROM t"))[0].value(QStringLiteral("c"))); };
    {
        // Leaving the scope without commit() undoes the insert.
        SqliteTransaction tx(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    EXPECT_EQ(count(), 0);
    {
        SqliteTransaction outer(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        {
            SqliteTransaction inner(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        } // inner rolled back only
        {
            SqliteTransaction inner(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (3)"));
            inner.commit();
        }
        outer.commit();
    }
    // Values 1 and 3 remain. The first inner level took 2 with it, while the second was committed
    // into the outer one.
    EXPECT_EQ(count(), 2);
    // Nested commits only fold into the level above; the outermost commit ends the transaction
    // itself.
    EXPECT_FALSE(db.inTransaction());

    // Three deep: a rolled-back innermost level takes only its own row with it.
    {
        SqliteTransaction outer(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
        SqliteTransaction middle(db);
        db.execute(QStringLiteral("INSERT INTO t VALUES (5)"));
        {
            SqliteTransaction inner(db);
            db.execute(QStringLiteral("INSERT INTO t VALUES (6)"));
        }
        // Levels are committed from the inside out. Values 4 and 5 join the two rows already there
        // and 6 is gone, hence 4.
        middle.commit();
        outer.commit();
    }
    EXPECT_EQ(count(), 4);
}

TEST(SqliteDatabase, AStatementRunAgainSeesSchemaChangesAndRecoversFromAFailure) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER UNIQUE)"));
    const QString insert = QStringLiteral("INSERT INTO t (v) VALUES (?)");
    db.execute(insert, {std::int64_t(1)});
    // The second 1 breaks the UNIQUE constraint. The same SQL text must then run again with a new
    // value, so the failure may leave neither a transaction open nor the statement stuck halfway.
    EXPECT_THROW(db.execute(insert, {std::int64_t(1)}), SqliteError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.execute(insert, {std::int64_t(2)}), 1);

    const QString all = QStringLiteral("SELECT * FROM t ORDER BY v");
    EXPECT_EQ(db.query(all).front().columns().size(), 1u);
    db.executeScript(QStringLiteral("ALTER TABLE t ADD COLUMN w TEXT"));
    // The text is the same as before the ALTER, yet SELECT * must now give both columns, not the
    // single one it had when first run.
    const auto rows = db.query(all);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows.back().has(QStringLiteral("w")));
    // Plain sqlite3_close refuses with SQLITE_BUSY while a prepared statement is not finalized, so
    // statements kept for reuse must not hold the connection open.
    db.close(); // with kept statements
    EXPECT_FALSE(db.isOpen());
}

TEST(SqliteDatabase, DigestChangesWithAnyValueOfAnyRow) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    // Columns a and b have no declared type, so SQLite converts nothing on insert: the text "1"
    // and the integer 1 stay different values.
    db.executeScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, a, b)"));
    const auto digestOf = [&](const std::vector<std::vector<SqlValue>>& rows) {
        db.execute(QStringLiteral("DELETE FROM t"));
        for (const auto& row : rows)
            db.execute(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)"), row);
        // The key only fixes the order of the rows and is left out of the digest, so it depends on
        // the values and their sequence alone.
        return db.digest(QStringLiteral("SELECT a, b FROM t ORDER BY k"));
    };
    const std::vector<std::vector<SqlValue>> base{{QStringLiteral("ab"), QStringLiteral("c")},
                                                  {std::int64_t(1), 2.5}};
    const std::uint64_t digest = digestOf(base);
    EXPECT_EQ(digestOf(base), digest);
    // Each entry differs from the base in one respect. In the first, both rows' texts join to
    // "abc", so a digest that ran values together without marking where each ends would miss the
    // change.
    const std::vector<std::vector<std::vector<SqlValue>>> others{
        {{QStringLiteral("a"), QStringLiteral("bc")}, {std::int64_t(1), 2.5}},     // moved between columns
        {{QStringLiteral("ab"), QStringLiteral("c")}, {QStringLiteral("1"), 2.5}}, // same text, other type
        {{QStringLiteral("ab"), QStringLiteral("c")}, {std::int64_t(1), 2.25}},
        {{QStringLiteral("ab"), QString()}, {std::int64_t(1), 2.5}}, // empty text
        {{QStringLiteral("ab"), SqlValue{}}, {std::int64_t(1), 2.5}},
        {{std::int64_t(1), 2.5}, {QStringLiteral("ab"), QStringLiteral("c")}}, // other order
        {{QStringLiteral("ab"), QStringLiteral("c")}},
    };
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_NE(digestOf(others[i]), digest) << i;
}

TEST(SqliteDatabase, ClosedDatabaseReportsShutDown) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.close();
    // A plain EXPECT_THROW would not look at the message, which is checked here too. FAIL() covers
    // a query that returns normally.
    try {
        db.query(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "database_closed");
    }
}

// SQLite takes a lock of the whole process on every allocation while it counts them: the connections'
// threads would hold one another (and the window's). The counting is off before any connection opens.
TEST(SqliteDatabase, AllocationsAreNotCountedUnderAProcessWideLock) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
    db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(4096, QLatin1Char('x'))});
    // SQLite reports 0 here only while its memory statistics are off: the open in-memory database
    // holds at least the 4096 characters just stored.
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

// A deleted row's pages that the file frees are not written again to zero them: its deletion logs the
// pages that stay in use and change, not the 100 KB it held.
TEST(SqliteDatabase, ADeletedRowsFreedPagesAreNotWrittenAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.sqlite"));
    SqliteWriteMeter meter(path);
    SqliteDatabase db(path);
    db.useWriteAheadLog();
    db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)"));
    db.execute(QStringLiteral("INSERT INTO t (body) VALUES (?)"), {QString(100 * 1024, QLatin1Char('x'))});
    // Drops what creating the table and inserting the row logged, so the figures cover the DELETE
    // alone.
    meter.reset();
    db.execute(QStringLiteral("DELETE FROM t"));
    // With 4 KiB pages the body fills about 25 pages. Zeroing them would log each one, far above
    // this limit.
    EXPECT_LE(meter.figures().logFrames, 4);
}

} // namespace sqlite_database_test
