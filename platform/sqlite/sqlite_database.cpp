#include "platform/sqlite/sqlite_database.h"

#include "platform/files/private_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace {

[[noreturn]] void fail(sqlite3* db, int rc, const char* what) {
    std::string message = what;
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc, message);
}

const SqlValue kNull{};

// How long a connection waits for the file's write lock before its statement fails as busy.
constexpr std::chrono::milliseconds kBusyTimeout{5000};
// A connection with precedence looks again this soon: the writers give way to it between transactions.
constexpr std::chrono::microseconds kPrecedenceRetry{250};
// The most a writer gives way, or waits for the log, before one transaction.
constexpr std::chrono::milliseconds kGiveWayLimit{1000};
constexpr std::chrono::milliseconds kLogCatchUpLimit{2000};

// SQLite counts its allocations under one lock of the whole process unless told not to: every
// connection's thread (the window's, the writer's, the workers', the checkpointer's) then takes it on
// each allocation, and one of them preempted while holding it holds all the others. Set as the library
// loads, before SQLite starts.
const bool kAllocationsUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// The file whose write lock the statement running on this thread waits for: a busy handler runs inside
// the statement's step on the same thread, so the wait ends when that step returns.
thread_local SqliteLogCheckpointer* waitingOn = nullptr;

void endLockWait() {
    if (waitingOn)
        std::exchange(waitingOn, nullptr)->endWaitForWriteLock();
}

} // namespace

SqliteError SqliteError::damage(const std::string& message) {
    return SqliteError(SQLITE_CORRUPT, message);
}

SqliteError SqliteError::closed() {
    return SqliteError(SQLITE_MISUSE, "database_closed");
}

SqliteError SqliteError::general(const std::string& message) {
    return SqliteError(SQLITE_ERROR, message);
}

bool SqlRow::has(const QString& name) const {
    for (const auto& [n, v] : m_columns)
        if (n == name)
            return true;
    return false;
}

const SqlValue& SqlRow::value(const QString& name) const {
    for (const auto& [n, v] : m_columns)
        if (n == name)
            return v;
    return kNull;
}

const SqlValue& SqlRow::value(QLatin1String name) const {
    for (const auto& [n, v] : m_columns)
        if (n == name)
            return v;
    return kNull;
}

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, "prepare failed");
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                rc = sqlite3_bind_null(m_stmt, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                rc = sqlite3_bind_int64(m_stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                rc = sqlite3_bind_double(m_stmt, index, v);
            else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
            } else
                rc = sqlite3_bind_blob(m_stmt, index, v.constData(), static_cast<int>(v.size()),
                                       SQLITE_TRANSIENT);
        },
        value);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind failed");
}

void SqliteStatement::bindAll(const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    endLockWait();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc, "step failed");
}

SqlRow SqliteStatement::row() const {
    SqlRow row;
    readRow(row);
    return row;
}

void SqliteStatement::readRow(SqlRow& row) const {
    row.clear();
    const int n = sqlite3_column_count(m_stmt);
    if (m_names.size() != std::size_t(n)) {
        m_names.clear();
        for (int i = 0; i < n; ++i)
            m_names.push_back(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
    }
    row.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const QString& name = m_names[std::size_t(i)];
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            row.append(name, static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, i)));
            break;
        case SQLITE_FLOAT:
            row.append(name, sqlite3_column_double(m_stmt, i));
            break;
        case SQLITE_TEXT:
            row.append(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                               sqlite3_column_bytes(m_stmt, i)));
            break;
        case SQLITE_BLOB:
            row.append(name, QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                        sqlite3_column_bytes(m_stmt, i)));
            break;
        default:
            row.append(name, std::monostate{});
        }
    }
}

bool SqliteStatement::isIntegerAt(int index) const {
    return sqlite3_column_type(m_stmt, index) == SQLITE_INTEGER;
}

std::int64_t SqliteStatement::integerAt(int index) const {
    return sqlite3_column_int64(m_stmt, index);
}

QByteArrayView SqliteStatement::textAt(int index) const {
    if (sqlite3_column_type(m_stmt, index) != SQLITE_TEXT)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, index));
}

SqliteLockHold::SqliteLockHold(SqliteDatabase& db) : m_mutex(sqlite3_db_mutex(db.handle())) {
    sqlite3_mutex_enter(m_mutex);
}

SqliteLockHold::~SqliteLockHold() {
    sqlite3_mutex_leave(m_mutex);
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_names.clear(); // a schema change may prepare the statement anew before its next run
}

SqliteDatabase::SqliteDatabase(const QString& path, Access access) : m_path(path) {
    // SQLite gives its -wal and -shm files the mode of the database file: a new one starts owner-only.
    if (access != Access::readOnly && !path.isEmpty() && path != QLatin1String(":memory:") &&
        !path.startsWith(QLatin1String("file:")))
        PrivateFiles::createIfMissing(path);
    const int mode =
        access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, mode | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message =
            std::string("open failed: ") + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, message);
    }
    sqlite3_busy_timeout(m_db, static_cast<int>(kBusyTimeout.count()));
    // Statement journals of savepoints and temporary trees of sorts stay in memory: in files, a batch
    // of upserts (each a savepoint) writes every page it touches out again, many times the batch.
    if (access != Access::readOnly)
        sqlite3_exec(m_db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // Where the library overwrites deleted content with zeros by default, a page freed by a deletion
    // (an emptied leaf, a long value's overflow) would be written again just to zero it, and logged and
    // copied into the file once more. Deleted content on pages written anyway is still zeroed; what
    // stays on free pages is the user's own records, which the same file keeps in the clear.
    if (access != Access::readOnly)
        sqlite3_exec(m_db, "PRAGMA secure_delete = FAST", nullptr, nullptr, nullptr);
}

SqliteDatabase::~SqliteDatabase() {
    close();
}

void SqliteDatabase::close() {
    // A wait of this thread's for this file never outlives the connection's checkpointer.
    if (m_checkpointer && waitingOn == m_checkpointer.get())
        endLockWait();
    // Its thread ends before the connection it watches.
    m_checkpointer.reset();
    m_statements.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDatabase::useWriteAheadLog() {
    const auto rows = query(QStringLiteral("PRAGMA journal_mode = WAL"));
    const SqlValue mode =
        rows.empty() || rows.front().columns().empty() ? SqlValue{} : rows.front().columns().front().second;
    // An in-memory database answers "memory"; it has no log to keep.
    if (const auto* text = std::get_if<QString>(&mode);
        !text || (*text != QLatin1String("wal") && *text != QLatin1String("memory")))
        throw SqliteError::general("could not switch " + m_path.toStdString() + " to write-ahead logging");
}

void SqliteDatabase::checkpointInBackground(int pagesToCheckpoint, int logBoundPages) {
    if (m_path.isEmpty() || m_path == QLatin1String(":memory:") || m_checkpointer)
        return;
    m_checkpointer =
        std::make_unique<SqliteLogCheckpointer>(checkedHandle(), m_path, pagesToCheckpoint, logBoundPages);
}

void SqliteDatabase::takeWritePrecedence() {
    sqlite3_busy_handler(
        checkedHandle(),
        [](void* self, int retries) {
            auto& db = *static_cast<SqliteDatabase*>(self);
            const auto now = std::chrono::steady_clock::now();
            if (retries == 0)
                db.m_lockWaitStart = now;
            const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - db.m_lockWaitStart);
            db.m_longestLockWait = std::max(db.m_longestLockWait, waited);
            if (waited >= kBusyTimeout)
                return 0;
            if (SqliteLogCheckpointer* checkpointer = db.m_checkpointer.get()) {
                checkpointer->noteWaitingForWriteLock();
                if (waitingOn != checkpointer) {
                    endLockWait();
                    waitingOn = checkpointer;
                    checkpointer->beginWaitForWriteLock();
                }
            }
            std::this_thread::sleep_for(kPrecedenceRetry);
            return 1;
        },
        this);
}

void SqliteDatabase::paceWrites() {
    if (!m_checkpointer)
        return;
    m_checkpointer->giveWayToWaiting(kGiveWayLimit);
    m_checkpointer->awaitCaughtUp(kLogCatchUpLimit);
}

int SqliteDatabase::spilledPages() const {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(checkedHandle(), SQLITE_DBSTATUS_CACHE_SPILL, &current, &highest, 0);
    return current;
}

sqlite3* SqliteDatabase::checkedHandle() const {
    if (!m_db)
        throw SqliteError::closed();
    return m_db;
}

void SqliteDatabase::executeScript(const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(checkedHandle(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    endLockWait();
    if (rc != SQLITE_OK) {
        const std::string message = std::string("execute failed: ") + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

namespace {

// A kept statement goes back to its first state however its use ends, so it holds no read lock and
// no bound value.
struct ResetAfterUse {
    std::shared_ptr<SqliteStatement> statement;
    ~ResetAfterUse() { statement->reset(); }
};

} // namespace

std::shared_ptr<SqliteStatement> SqliteDatabase::cached(const QString& sql) {
    sqlite3* db = checkedHandle();
    if (const auto found = m_statements.constFind(sql); found != m_statements.cend()) {
        if (found->use_count() == 1)
            return *found;
        return std::make_shared<SqliteStatement>(db, sql);
    }
    // Texts built with values inside would grow the set without end; those are never kept long.
    constexpr qsizetype kKept = 128;
    if (m_statements.size() >= kKept)
        m_statements.clear();
    auto statement = std::make_shared<SqliteStatement>(db, sql);
    m_statements.insert(sql, statement);
    return statement;
}

std::shared_ptr<SqliteStatement> SqliteDatabase::reusable(const QString& sql) {
    std::shared_ptr<SqliteStatement> kept = cached(sql);
    SqliteStatement* statement = kept.get();
    // Holds the kept one, so that it reads as in use until this holder lets it go; then it goes back to
    // its first state, holding no read lock and no bound value.
    return std::shared_ptr<SqliteStatement>(statement,
                                            [kept = std::move(kept)](SqliteStatement* s) { s->reset(); });
}

int SqliteDatabase::execute(const QString& sql, const std::vector<SqlValue>& params) {
    const ResetAfterUse guard{cached(sql)};
    SqliteStatement& statement = *guard.statement;
    statement.bindAll(params);
    while (statement.step()) {
    }
    return sqlite3_changes(m_db);
}

std::vector<SqlRow> SqliteDatabase::query(const QString& sql, const std::vector<SqlValue>& params) {
    const ResetAfterUse guard{cached(sql)};
    SqliteStatement& statement = *guard.statement;
    statement.bindAll(params);
    std::vector<SqlRow> rows;
    while (statement.step())
        rows.push_back(statement.row());
    return rows;
}

namespace {

// FNV-1a over the bytes, 64 bits wide.
class Digest {
  public:
    // Eight bytes a step (each step is one-to-one, so a single changed word always changes the result),
    // the rest byte by byte: the rows of a window of the history are digested at every refresh.
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            mix(word);
        }
        for (; i < size; ++i)
            mix(bytes[i]);
    }
    template <typename V> void addValue(const V& v) { add(&v, sizeof v); }
    std::uint64_t value() const { return m_value; }

  private:
    void mix(std::uint64_t v) {
        m_value ^= v;
        m_value *= 0x100000001b3ULL;
    }
    std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

} // namespace

std::uint64_t SqliteDatabase::digest(const QString& sql, const std::vector<SqlValue>& params) {
    const ResetAfterUse guard{cached(sql)};
    SqliteStatement& statement = *guard.statement;
    statement.bindAll(params);
    sqlite3_stmt* stmt = statement.handle();
    Digest digest;
    std::uint64_t rows = 0;
    while (statement.step()) {
        ++rows;
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            // Each value with its type and length, so that no two different rows run together alike.
            const int type = sqlite3_column_type(stmt, i);
            digest.addValue(type);
            if (type == SQLITE_INTEGER) {
                digest.addValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
            } else if (type == SQLITE_FLOAT) {
                digest.addValue(sqlite3_column_double(stmt, i));
            } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                const void* bytes = type == SQLITE_TEXT
                                        ? static_cast<const void*>(sqlite3_column_text(stmt, i))
                                        : sqlite3_column_blob(stmt, i);
                const int size = sqlite3_column_bytes(stmt, i);
                digest.addValue(size);
                digest.add(bytes, static_cast<std::size_t>(size));
            }
        }
    }
    digest.addValue(rows);
    return digest.value();
}

std::int64_t SqliteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(checkedHandle());
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
    return std::make_unique<SqliteStatement>(checkedHandle(), sql);
}

bool SqliteDatabase::inTransaction() const {
    return sqlite3_get_autocommit(checkedHandle()) == 0;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db) {
    // Nested savepoints share one name: SQLite releases or rolls back the latest of that name, which is
    // the innermost open one, and the statements stay the same texts, prepared once.
    if (db.inTransaction()) {
        m_savepoint = QStringLiteral("quarn_savepoint");
        db.execute(QStringLiteral("SAVEPOINT quarn_savepoint"));
    } else {
        db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

SqliteTransaction::~SqliteTransaction() {
    if (m_done || !m_db.isOpen())
        return;
    try {
        if (m_savepoint.isEmpty())
            m_db.executeScript(QStringLiteral("ROLLBACK"));
        else
            m_db.executeScript(QStringLiteral("ROLLBACK TO ") + m_savepoint + QStringLiteral("; RELEASE ") +
                               m_savepoint);
    } catch (...) {
        // A failed rollback leaves SQLite's own recovery to the next statement.
    }
}

void SqliteTransaction::commit() {
    m_db.execute(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    m_done = true;
}
