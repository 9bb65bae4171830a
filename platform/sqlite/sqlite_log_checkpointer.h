#pragma once

#include <QString>

#include <chrono>
#include <memory>

struct sqlite3;

// Copies a database's write-ahead log back into the file on a thread and connection of its own, so a
// commit of a connection it watches never does it: a checkpoint of tens of megabytes would hold that
// thread (the window's) for as long. One policy for the whole file: every connection of this process
// to the file that has one (the window's and the writers') shares the same thread and the same record of
// the log, so the commits of each of them count, whichever connection asks how far behind it is. The
// watched connections' own automatic checkpoints are off; after a commit that leaves the log at
// `pagesToCheckpoint` pages or more (during bulk work, see holdForBulkWork, at its bound), a passive checkpoint
// runs here (it never waits for a reader or a writer and never blocks one). The next commit after a complete
// one starts the log over, cut back to `logSizeLimit` bytes, so the log stays bounded. The checkpoint's
// connection is opened for each checkpoint and closed after it, and never creates the file: a file moved away
// meanwhile is left alone.
// The watched connections commit without a sync to disk (synchronous=NORMAL): this thread syncs the log
// right after each commit instead, a burst of commits with one sync. A crash of the process loses no
// commit (the log's pages are with the system), and a power cut only those of the last sync's few
// milliseconds, as it would with the sync inside the commit; the log's checksums keep the file
// consistent either way.
// It also keeps the file's order of turns at the write lock: a connection that must never wait long (the
// window's) notes when it waits, and the writers give way before their next transaction.
class SqliteLogCheckpointer {
  public:
    // `logBoundPages` (0: twice `pagesToCheckpoint`): see farBehind and holdForBulkWork.
    SqliteLogCheckpointer(sqlite3* watched, QString path, int pagesToCheckpoint, int logBoundPages = 0);
    ~SqliteLogCheckpointer();
    SqliteLogCheckpointer(const SqliteLogCheckpointer&) = delete;
    SqliteLogCheckpointer& operator=(const SqliteLogCheckpointer&) = delete;

    static constexpr int kDefaultPagesToCheckpoint = 4000;      // 16 MB of 4 KiB pages
    static constexpr long long kLogSizeLimit = 32LL * 1024 * 1024; // what a restarted log is cut back to

    // Gives the watched connection its hook back; the file's thread ends with the last connection that
    // watches it, after the checkpoint asked for has run. Before the watched connection closes.
    void stop();

    // While a hold lives (bulk work: many large commits that change the same pages again and again), a
    // commit asks for a checkpoint only once the log reaches its bound, and the last hold's end asks for
    // one: each page is copied into the file about once for the whole work instead of once per commit.
    // Held by any connection of the file, it counts for all of them.
    std::shared_ptr<void> holdForBulkWork();
    // Waits on the calling thread until the file's thread has done what was asked of it so far.
    void awaitAsked();

    // Whether the file's log has grown to its bound or more with pages not copied back yet, whichever
    // connection committed them; asks for a checkpoint then. A checkpoint can end the log only when no commit
    // came while it copied, so writers that commit without pause (a re-classification of a year, a pull) let it
    // catch up while this holds, or the log grows without bound and every read and write over it slows down.
    bool farBehind();
    // Waits on the calling thread (a writer's, before its next transaction) while the log is far behind,
    // at most `limit`, checkpointing on it meanwhile, again and again while a reader's snapshot or other
    // connections' commits hold the checkpoint from the log's end.
    void awaitCaughtUp(std::chrono::milliseconds limit);

    // Called while the watched connection waits for the file's write lock, from its busy handler: the
    // writers that start a transaction in the next few milliseconds wait until it had its turn.
    void noteWaitingForWriteLock();
    // Brackets one wait of the watched connection for the write lock, from its first refusal to the end
    // of the statement that waited: however long the waiting thread goes unscheduled between its
    // retries, the writers see the wait until it ended.
    void beginWaitForWriteLock();
    void endWaitForWriteLock();
    // Whether a connection waits now, or noted in the last few milliseconds that it waits.
    bool waitingForWriteLock() const;
    // Waits on the calling thread (a writer's) while a connection noted that it waits, at most `limit`.
    void giveWayToWaiting(std::chrono::milliseconds limit);

  private:
    struct File;
    static std::shared_ptr<File> fileOf(const QString& path, int pagesToCheckpoint, int logBoundPages);

    sqlite3* m_watched;
    std::shared_ptr<File> m_file;
    bool m_stopped = false;
};
