#include "platform/sqlite/sqlite_writer.h"

#include <atomic>
#include <mutex>

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Long enough to carry a run's batches, with the window's turns between them, over one open connection.
constexpr std::chrono::milliseconds kKeepOpen{2000};
// A gathered transaction that no batch joined for this long commits: nothing stays unseen by the other
// connections while its holder is held up elsewhere.
constexpr std::chrono::milliseconds kIdleCommit{2000};
// 24 MiB of 4 KiB pages: the log after a commit, with the checkpoint's threshold, stays well under 64 MB.
std::atomic<int> pagesPerGatheredTransaction{6144};
} // namespace

struct SqliteWriter::Gathered {
    std::atomic<int> holders{0};
    std::mutex mutex;
    std::exception_ptr lost; // a gathered commit that failed, for the end of the gathering
    // Kept on the writer's thread only.
    int spilledAtBegin = 0;
    std::chrono::steady_clock::time_point lastBatch{};
    // From the first gathered transaction to the last commit: the file's log is copied into it once per
    // bound of log, not after each large commit (SqliteLogCheckpointer::holdForBulkWork).
    std::shared_ptr<void> bulk;

    void endBulkWhenDone() {
        if (holders.load() == 0)
            bulk.reset();
    }

    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(mutex);
        if (!lost)
            lost = std::move(failure);
    }
    std::exception_ptr takeLost() {
        const std::lock_guard lock(mutex);
        return std::exchange(lost, nullptr);
    }
    bool hasLost() {
        const std::lock_guard lock(mutex);
        return lost != nullptr;
    }
    // Commits the open transaction; a failure rolls it back, is kept for the gathering's end and thrown.
    void commit(SqliteDatabase& db) {
        try {
            db.execute(QStringLiteral("COMMIT"));
            endBulkWhenDone();
        } catch (...) {
            endBulkWhenDone();
            fail(std::current_exception());
            try {
                if (db.inTransaction())
                    db.execute(QStringLiteral("ROLLBACK"));
            } catch (const SqliteError&) {
            }
            throw;
        }
    }
    bool due(SqliteDatabase& db) const {
        return holders.load() == 0 || db.writeLockWanted() ||
               db.spilledPages() > spilledAtBegin;
    }
};

SqliteWriter::SqliteWriter(QString databasePath) : SqliteWriter(std::move(databasePath), std::make_shared<Gathered>()) {}

SqliteWriter::SqliteWriter(QString databasePath, std::shared_ptr<Gathered> gathered)
    : SqliteWorker(std::move(databasePath),
                   Options{.access = SqliteDatabase::Access::readWrite,
                           .keepOpen = kKeepOpen,
                           .lowered = false,
                           .onOpen =
                               [](SqliteDatabase& db) {
                                   db.useWriteAheadLog();
                                   db.checkpointInBackground();
                                   // Its waits for the write lock are noted as the window's are: another
                                   // writer's gathered transaction then commits for it, and the writers
                                   // take turns between their transactions.
                                   db.takeWritePrecedence();
                                   // A gathered transaction stays in the cache whole until it commits.
                                   if (const int pages = pagesPerTransaction(); pages > 0)
                                       db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(pages));
                               },
                           // A gathered transaction the batches left open commits when it is due, or
                           // when none joined it for a while.
                           .whileIdle =
                               [gathered](SqliteDatabase& db) {
                                   if (!db.inTransaction()) {
                                       gathered->endBulkWhenDone();
                                       // The run of batches ended: the cache that carried its transactions
                                       // is given back, not kept while the connection waits to close, and so
                                       // is the heap this thread freed. A pull's rows are parsed and stored
                                       // here: glibc keeps a thread's freed heap (a year's rows: 200 MB
                                       // resident with 13 MB in use) unless it is trimmed, which runs here,
                                       // off the window's thread.
                                       sqlite3_db_release_memory(db.handle());
#if defined(__GLIBC__)
                                       malloc_trim(0);
#endif
                                       return false;
                                   }
                                   if (gathered->due(db) ||
                                       std::chrono::steady_clock::now() - gathered->lastBatch >= kIdleCommit) {
                                       try {
                                           gathered->commit(db);
                                       } catch (...) {
                                           // Kept for the gathering's end.
                                       }
                                   }
                                   return db.inTransaction();
                               },
                           // A read or a plan on this connection can take longer than a window's write
                           // should wait: the gathered transaction commits before any job once another
                           // connection waits for the lock, not only after a batch.
                           .beforeJob =
                               [gathered](SqliteDatabase& db) {
                                   if (!db.inTransaction() || !db.writeLockWanted())
                                       return;
                                   try {
                                       gathered->commit(db);
                                   } catch (...) {
                                       // Kept for the gathering's end.
                                   }
                               }}),
      m_gathered(std::move(gathered)) {}

int SqliteWriter::pagesPerTransaction() {
    return pagesPerGatheredTransaction.load();
}

void SqliteWriter::setPagesPerTransaction(int pages) {
    pagesPerGatheredTransaction.store(pages);
}

SqliteWriter::Gathering SqliteWriter::gather() {
    std::shared_ptr<Gathered> gathered = m_gathered;
    ++gathered->holders;
    return Gathering(static_cast<void*>(gathered.get()), [gathered](void*) { --gathered->holders; });
}

bool SqliteWriter::gathers() const {
    return m_gathered->holders.load() > 0 && pagesPerTransaction() > 0;
}

QCoro::Task<void> SqliteWriter::endGathering(Gathering hold) {
    hold.reset();
    std::function<bool(SqliteDatabase&, const Batch&)> end = [gathered = m_gathered](SqliteDatabase& db,
                                                                                     const Batch&) {
        if (gathered->holders.load() == 0 && db.inTransaction())
            gathered->commit(db);
        gathered->endBulkWhenDone();
        if (gathered->holders.load() == 0)
            if (const std::exception_ptr lost = gathered->takeLost())
                std::rethrow_exception(lost);
        return true;
    };
    co_await run<bool>(batchOfItsOwn(), std::move(end));
}

bool SqliteWriter::joinGathered(Gathered& gathered, SqliteDatabase& db) {
    if (db.inTransaction()) {
        gathered.lastBatch = std::chrono::steady_clock::now();
        return true;
    }
    if (gathered.holders.load() == 0 || pagesPerTransaction() <= 0)
        return false;
    // The batches after a lost commit would build on what is not in the file: they fail until the
    // gathering ends.
    if (gathered.hasLost())
        throw SqliteError::general("an earlier gathered commit failed");
    db.paceWrites();
    db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    if (!gathered.bulk)
        gathered.bulk = db.holdCheckpointsForBulkWork();
    gathered.spilledAtBegin = db.spilledPages();
    gathered.lastBatch = std::chrono::steady_clock::now();
    return true;
}

void SqliteWriter::commitGatheredIfDue(Gathered& gathered, SqliteDatabase& db) {
    gathered.lastBatch = std::chrono::steady_clock::now();
    if (db.inTransaction() && (gathered.due(db) || pagesPerTransaction() <= 0))
        gathered.commit(db);
}
