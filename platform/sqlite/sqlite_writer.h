#pragma once

#include "platform/sqlite/sqlite_worker.h"

// A worker with a connection that writes, for long work that writes a records file in batches (a
// re-classification, a rebuild, a pull): each batch is one transaction on this thread, so neither its
// commit nor its wait for the file's write lock ever holds the window. The window's own connection and
// this one take turns at the file's write lock: batches are kept short, and before each one the writer
// gives way to the window's connection while it waits for the lock and lets the file's log catch up
// when it is far behind (SqliteDatabase::paceWrites). The thread keeps the window's priority: a thread
// below it that held the lock the window waits for would run slowest exactly then. Commits do not wait
// for the disk (see SqliteLogCheckpointer), and the connection stays open between the batches of a run.
class SqliteWriter : public SqliteWorker {
  public:
    explicit SqliteWriter(QString databasePath);

    // Runs `job` in one transaction on the writer's connection: committed when it returns, rolled back
    // when it throws.
    template <class T>
    QCoro::Task<T> write(std::shared_ptr<Batch> batch, std::function<T(SqliteDatabase&, const Batch&)> job) {
        std::function<T(SqliteDatabase&, const Batch&)> inTransaction =
            [job = std::move(job)](SqliteDatabase& db, const Batch& batch) {
                db.paceWrites();
                SqliteTransaction transaction(db);
                T result = job(db, batch);
                transaction.commit();
                return result;
            };
        co_return co_await run<T>(std::move(batch), std::move(inTransaction));
    }
};
