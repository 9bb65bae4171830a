#include "platform/sqlite/sqlite_check.h"

#include "platform/async/worker_threads.h"
#include "platform/cloud/async_result.h"
#include "platform/sqlite/sqlite_database.h"

#include <memory>
#include <mutex>

#include <sqlite3.h>

namespace {

// The connection of a check that is running, so that a quit can interrupt it.
struct RunningCheck {
    std::mutex mutex;
    sqlite3* db = nullptr;
    bool interrupted = false;

    void interrupt() {
        const std::lock_guard lock(mutex);
        interrupted = true;
        if (db)
            sqlite3_interrupt(db);
    }
};

QString runQuickCheck(const QString& path, RunningCheck* running) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    const auto forget = [&] {
        if (!running)
            return;
        const std::lock_guard lock(running->mutex);
        running->db = nullptr;
    };
    const auto fail = [&](int code, const char* what) {
        const std::string message = std::string(what) + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        forget();
        sqlite3_close_v2(db);
        throw SqliteError(code, message);
    };
    if (rc != SQLITE_OK)
        fail(rc, "open failed: ");
    // The check runs beside the start, whose own connection may hold the file's lock for a moment
    // (the journal mode, a migration): wait for it rather than take it for another program's lock.
    sqlite3_busy_timeout(db, 5000);
    if (running) {
        const std::lock_guard lock(running->mutex);
        running->db = db;
        if (running->interrupted)
            sqlite3_interrupt(db);
    }
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, "prepare failed: ");
    rc = sqlite3_step(statement);
    QString verdict;
    if (rc == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(sqlite3_errcode(db), "check failed: ");
    forget();
    sqlite3_close_v2(db);
    return verdict;
}

} // namespace

QString quickCheck(const QString& path) {
    return runQuickCheck(path, nullptr);
}

QCoro::Task<QString> quickCheckInBackground(QString path) {
    AsyncResult<QString> result;
    auto* context = QCoreApplication::instance();
    auto running = std::make_shared<RunningCheck>();
    WorkerThreads::start(
        [path, result, context, running]() mutable {
            QString verdict;
            std::exception_ptr failure;
            try {
                verdict = runQuickCheck(path, running.get());
            } catch (...) {
                failure = std::current_exception();
            }
            // A check interrupted by the quit has no one waiting any more.
            result.completeOnThreadOf(context, failure, verdict);
        },
        [running] { running->interrupt(); });
    co_return co_await result;
}
