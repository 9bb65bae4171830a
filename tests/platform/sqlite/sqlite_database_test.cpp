#include "platform/sqlite/sqlite_database.h"

#include <gtest/gtest.h>

TEST(SqliteDatabase, BindsValuesAndReadsTypedColumns) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, d DOUBLE, b BLOB, n TEXT)"));
    // A value that looks like SQL stays a value.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    EXPECT_EQ(db.execute(QStringLiteral("INSERT INTO t (s, d, b, n) VALUES (?, ?, ?, ?)"),
                         {hostile, 2.5, QByteArray("\x00\x01", 2), std::monostate{}}),
              1);
    const auto rows = db.query(QStringLiteral("SELECT * FROM t WHERE s = ?"), {hostile});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(rows[0].value(QStringLiteral("id"))), db.lastInsertRowId());
    EXPECT_EQ(std::get<QString>(rows[0].value(QStringLiteral("s"))), hostile);
    EXPECT_EQ(std::get<double>(rows[0].value(QStringLiteral("d"))), 2.5);
    EXPECT_EQ(std::get<QByteArray>(rows[0].value(QStringLiteral("b"))).size(), 2);
    EXPECT_TRUE(isNull(rows[0].value(QStringLiteral("n"))));
    EXPECT_TRUE(isNull(rows[0].value(QStringLiteral("missing"))));
    EXPECT_THROW(db.query(QStringLiteral("SELECT nope FROM t")), SqliteError);
}

TEST(SqliteDatabase, TransactionsRollBackUnlessCommittedAndNestAsSavepoints) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    const auto count = [&] { return std::get<std::int64_t>(db.query(QStringLiteral("SELECT COUNT(*) AS c FROM t"))[0].value(QStringLiteral("c"))); };
    {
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
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(db.inTransaction());
}

TEST(SqliteDatabase, ClosedDatabaseReportsShutDown) {
    SqliteDatabase db(QStringLiteral(":memory:"));
    db.close();
    try {
        db.query(QStringLiteral("SELECT 1"));
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "database_closed");
    }
}
