#pragma once

#include "platform/sqlite/sqlite_failure.h"
#include "platform/sqlite/sqlite_log_checkpointer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

// A value of a column or a bound parameter. Outside input only ever reaches
// SQLite as one of these, bound to a placeholder.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) {
    return std::holds_alternative<std::monostate>(v);
}

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    // A file whose contents do not check out.
    static SqliteError damage(const std::string& message);
    // A use of a connection after its close. The text matters: callers treat "database_closed" as a
    // shut-down, not a fault.
    static SqliteError closed();
    // SQLite's general error: a missing table, a setting the file refused.
    static SqliteError general(const std::string& message);

    int code() const { return m_code; }
    StorageFailure failure() const { return storageFailureOf(m_code); }

  private:
    int m_code;
};

// One result row: column names and values in the statement's column order.
class SqlRow {
  public:
    void reserve(std::size_t columns) { m_columns.reserve(columns); }
    // Empties the row, keeping its storage for the next one.
    void clear() { m_columns.clear(); }
    void append(QString name, SqlValue value) { m_columns.emplace_back(std::move(name), std::move(value)); }
    bool has(const QString& name) const;
    // The value of a column; NULL when the column is missing.
    const SqlValue& value(const QString& name) const;
    // The same, for a name known at compile time: compared without making a QString of it.
    const SqlValue& value(QLatin1String name) const;
    const std::vector<std::pair<QString, SqlValue>>& columns() const { return m_columns; }
    bool isEmpty() const { return m_columns.empty(); }

  private:
    std::vector<std::pair<QString, SqlValue>> m_columns;
};

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, const SqlValue& value); // 1-based
    void bindAll(const std::vector<SqlValue>& values);
    // Advances to the next row; false when done.
    bool step();
    SqlRow row() const;
    // The current row into `row`, reusing its storage: a loop over many rows allocates less.
    void readRow(SqlRow& row) const;
    // Column `index` (from 0) of the current row, read in place for loops over many rows that keep few
    // of the values: whether it is an integer, its integer value, and its text as UTF-8 bytes (empty
    // unless it is text; valid until the next step).
    bool isIntegerAt(int index) const;
    std::int64_t integerAt(int index) const;
    QByteArrayView textAt(int index) const;
    void reset();
    sqlite3_stmt* handle() const { return m_stmt; }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // The column names, made once for all the rows of the statement (rows share them).
    mutable std::vector<QString> m_names;
};

class SqliteDatabase {
  public:
    enum class Access { readWrite, readOnly };

    // Opens (creating when missing) the file; ":memory:" gives a private in-memory database. A read-only
    // connection never creates the file and refuses every write.
    explicit SqliteDatabase(const QString& path, Access access = Access::readWrite);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    void close();
    // Switches the file to write-ahead logging: readers never wait for a writer, and a commit is one
    // append to the log instead of a rewrite of the journal. Kept by the file for later opens.
    void useWriteAheadLog();
    // Moves the copying of the write-ahead log back into the file off this connection's thread (see
    // SqliteLogCheckpointer). For a file in write-ahead logging.
    void checkpointInBackground(int pagesToCheckpoint = SqliteLogCheckpointer::kDefaultPagesToCheckpoint,
                                int logBoundPages = 0);
    // A hold for bulk work on the file (SqliteLogCheckpointer::holdForBulkWork); none without
    // checkpointInBackground.
    std::shared_ptr<void> holdCheckpointsForBulkWork() {
        return m_checkpointer ? m_checkpointer->holdForBulkWork() : nullptr;
    }
    // Waits until the background checkpoint's thread has done what was asked of it so far.
    void awaitCheckpointsAsked() {
        if (m_checkpointer)
            m_checkpointer->awaitAsked();
    }
    // Whether the background checkpoint has fallen far behind the file's log, whichever connection wrote
    // it (SqliteLogCheckpointer::farBehind).
    bool logFarBehind() { return m_checkpointer && m_checkpointer->farBehind(); }
    // Makes this connection the one whose writes come first (the window's): while it waits for the file's
    // write lock, the writers of the file (see paceWrites) start no transaction, so it waits for one at
    // most. Needs checkpointInBackground, which the writers share. Its waits are measured.
    void takeWritePrecedence();
    // Before a writer's transaction, on its thread: gives way to a connection with precedence that waits
    // for the write lock, then waits while the file's log is far behind (each bounded).
    void paceWrites();
    // Whether a connection with precedence waits for the file's write lock now: a writer that holds a
    // long transaction commits at its next step.
    bool writeLockWanted() const { return m_checkpointer && m_checkpointer->waitingForWriteLock(); }
    // The pages this connection's transactions have written to the log before their commit so far,
    // because they outgrew its page cache.
    int spilledPages() const;
    // The longest this connection has waited for the file's write lock so far.
    std::chrono::microseconds longestLockWait() const { return m_longestLockWait; }

    // Runs one or more statements without parameters (schema changes).
    void executeScript(const QString& sql);
    // Runs one statement with bound parameters; returns the number of changed rows.
    int execute(const QString& sql, const std::vector<SqlValue>& params = {});
    std::vector<SqlRow> query(const QString& sql, const std::vector<SqlValue>& params = {});
    // A 64-bit digest of every value of every row the query yields, in order, with its type: equal
    // results give equal digests, so a caller can tell rows it read before are unchanged without
    // reading them into values again.
    std::uint64_t digest(const QString& sql, const std::vector<SqlValue>& params = {});
    std::int64_t lastInsertRowId() const;
    std::unique_ptr<SqliteStatement> prepare(const QString& sql);
    // A kept statement of `sql` for a loop over its rows (see `cached`), reset when the last holder lets
    // it go. A read nested in another one of the same text gets a statement of its own.
    std::shared_ptr<SqliteStatement> reusable(const QString& sql);
    bool inTransaction() const;

    sqlite3* handle() const { return m_db; }

  private:
    sqlite3* checkedHandle() const;
    // The statement of `sql`, prepared once and kept: rebuilds and batches run the same few statements
    // thousands of times, and preparing costs more than running them. While the kept one is in use (a
    // loop over its rows runs a nested statement of the same text), a new one is prepared, not kept.
    std::shared_ptr<SqliteStatement> cached(const QString& sql);

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
    std::unique_ptr<SqliteLogCheckpointer> m_checkpointer;
    std::chrono::steady_clock::time_point m_lockWaitStart;
    std::chrono::microseconds m_longestLockWait{0};
};

// Holds the connection's lock while it lives, for a loop over many rows: each call into SQLite then
// re-enters the lock its thread holds instead of taking it anew. Never across a suspension.
class SqliteLockHold {
  public:
    explicit SqliteLockHold(SqliteDatabase& db);
    ~SqliteLockHold();
    SqliteLockHold(const SqliteLockHold&) = delete;
    SqliteLockHold& operator=(const SqliteLockHold&) = delete;

  private:
    sqlite3_mutex* m_mutex;
};

// Commits on `commit()`, rolls back when left without it. Nests as savepoints.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

  private:
    SqliteDatabase& m_db;
    QString m_savepoint; // empty for an outer transaction
    bool m_done = false;
};
