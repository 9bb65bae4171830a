#include "platform/sqlite/sqlite_check.h"

#include "platform/cloud/async_result.h"
#include "platform/sqlite/sqlite_database.h"

#include <QThread>

#include <sqlite3.h>

QString quickCheck(const QString& path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    const auto fail = [&db](int code, const char* what) {
        const std::string message = std::string(what) + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        throw SqliteError(code, message);
    };
    if (rc != SQLITE_OK)
        fail(rc, "open failed: ");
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
    sqlite3_close_v2(db);
    return verdict;
}

QCoro::Task<QString> quickCheckInBackground(QString path) {
    AsyncResult<QString> result;
    auto* context = QCoreApplication::instance();
    QThread* thread = QThread::create([path, result, context]() mutable {
        QString verdict;
        std::exception_ptr failure;
        try {
            verdict = quickCheck(path);
        } catch (...) {
            failure = std::current_exception();
        }
        // Completed on the event loop's thread, where the waiter lives.
        QMetaObject::invokeMethod(
            context,
            [result, verdict, failure]() mutable {
                if (failure)
                    result.setError(failure);
                else
                    result.setValue(verdict);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    co_return co_await result;
}
