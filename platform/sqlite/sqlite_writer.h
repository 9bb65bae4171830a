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
//
// Work of many batches over a long history (a rule change over a year) can gather them: while anyone holds
// a `Gathering`, the batches join one transaction, each batch a savepoint of it (all of it or none), and
// it commits once it outgrows the connection's page cache (`pagesPerTransaction`), before the next job of
// any kind (a read or a plan too) or at the next idle look after a connection with precedence (the
// window's) begins to wait for the write lock, and when the last hold ends (`endGathering`). A page the batches change again and again (an index leaf where random ids land,
// a mark of the work's progress) then reaches the log once per commit instead of once per batch. What
// a batch owes with its rows (a day still due, a cloud write) is in that same transaction, so an abrupt
// end loses the uncommitted batches whole and leaves the file as the last commit left it. The
// connection's reads (`run`) see the gathered writes; other connections see them once committed.
class SqliteWriter : public SqliteWorker {
  public:
    struct Gathered;
    // A hold on the gathering of the writer's batches; ended by endGathering (or its release).
    using Gathering = std::shared_ptr<void>;

    explicit SqliteWriter(QString databasePath);

    // The pages of log one gathered transaction writes at most, about (also the connection's page
    // cache); 0 commits every batch on its own. Read when the connection opens.
    static int pagesPerTransaction();
    static void setPagesPerTransaction(int pages);

    // Gathers the writer's batches into long transactions until the hold ends.
    Gathering gather();
    // Whether batches are gathered now: a read of them belongs on this connection.
    bool gathers() const;
    // Ends `hold` and, once no hold is left, commits what was gathered. Fails with what kept a gathered
    // commit from being made since the first hold began (those batches are not in the file).
    QCoro::Task<void> endGathering(Gathering hold);

    // Runs `job` in one transaction on the writer's connection: committed when it returns, rolled back
    // when it throws (while gathered: a savepoint of the gathered transaction, see above).
    template <class T>
    QCoro::Task<T> write(std::shared_ptr<Batch> batch, std::function<T(SqliteDatabase&, const Batch&)> job) {
        std::function<T(SqliteDatabase&, const Batch&)> inTransaction =
            [job = std::move(job), gathered = m_gathered](SqliteDatabase& db, const Batch& batch) {
                const bool joined = joinGathered(*gathered, db);
                if (!joined)
                    db.paceWrites();
                SqliteTransaction transaction(db);
                T result = job(db, batch);
                transaction.commit();
                if (joined)
                    commitGatheredIfDue(*gathered, db);
                return result;
            };
        co_return co_await run<T>(std::move(batch), std::move(inTransaction));
    }

  private:
    SqliteWriter(QString databasePath, std::shared_ptr<Gathered> gathered);
    // On the thread, before a batch: true when it joins a gathered transaction (begun here if needed).
    static bool joinGathered(Gathered& gathered, SqliteDatabase& db);
    // On the thread, after a gathered batch: commits when the transaction is due to end.
    static void commitGatheredIfDue(Gathered& gathered, SqliteDatabase& db);

    std::shared_ptr<Gathered> m_gathered;
};
