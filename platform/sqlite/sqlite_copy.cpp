#include "platform/sqlite/sqlite_copy.h"

#include "platform/async/timeout.h"
#include "platform/files/private_files.h"
#include "platform/sqlite/sqlite_database.h"

#include <QCoroTimer>

#include <sqlite3.h>

#include <memory>

namespace {
// Named apart: the library is built in batches, where anonymous namespaces of its files meet.
namespace sqlite_copy {

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

[[noreturn]] void fail(sqlite3* db, int rc, const char* what) {
    throw SqliteError(rc, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

Connection openDatabase(const QString& path, int flags) {
    sqlite3* db = nullptr;
    if (flags & SQLITE_OPEN_CREATE)
        PrivateFiles::createIfMissing(path); // a copy of the records is the owner's alone
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    Connection connection(db, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        fail(db, rc, "could not open the database");
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

void exec(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, sql);
}

bool inWalMode(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
        rc != SQLITE_OK)
        fail(db, rc, "PRAGMA journal_mode");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(statement, &sqlite3_finalize);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return false;
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    return mode && QByteArray(mode).compare("wal", Qt::CaseInsensitive) == 0;
}

} // namespace sqlite_copy
} // namespace

namespace SqliteCopy {

using namespace sqlite_copy;

QCoro::Task<void> copyConsistently(QString source, QString target, int pagesPerStep) {
    // Opened for writing without creating: a missing file is an error, not a new empty database.
    const Connection from = openDatabase(source, SQLITE_OPEN_READWRITE);
    const Connection to = openDatabase(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const bool wal = inWalMode(from.get());
    if (wal) {
        // A read transaction pins one snapshot for every step: the app's commits in between go to
        // the WAL and neither tear nor restart the copy.
        exec(from.get(), "BEGIN");
        exec(from.get(), "SELECT count(*) FROM sqlite_master");
    } else {
        pagesPerStep = -1; // a rollback journal has no snapshot to keep across steps
    }
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        fail(to.get(), sqlite3_errcode(to.get()), "could not start the copy");
    int rc = SQLITE_OK;
    int busyRounds = 0;
    while (true) {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        if (storageFailureOf(rc) == StorageFailure::locked) {
            // A writer holds the file for a moment; the copy waits for it, up to about five seconds.
            if (++busyRounds > 250)
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        co_await yieldToEventLoop();
    }
    const int finished = sqlite3_backup_finish(backup);
    if (wal)
        sqlite3_exec(from.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_DONE)
        fail(nullptr, rc, "could not copy the database");
    if (finished != SQLITE_OK)
        fail(to.get(), finished, "could not copy the database");
}

} // namespace SqliteCopy
