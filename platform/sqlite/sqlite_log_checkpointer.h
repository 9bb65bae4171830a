#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies a database's write-ahead log back into the file on a thread and connection of its own, so a
// commit of the connection it watches never does it: a checkpoint of tens of megabytes would hold that
// thread (the window's) for as long. The watched connection's own automatic checkpoints are off; after
// a commit that leaves the log at `pagesToCheckpoint` pages or more, a passive checkpoint runs here (it
// never waits for a reader or a writer and never blocks one). The next commit after a complete one
// starts the log over, cut back to `logSizeLimit` bytes, so the log stays bounded. The connection is
// opened for each checkpoint and closed after it, and never creates the file: a file moved away meanwhile
// is left alone.
// The watched connection commits without a sync to disk (synchronous=NORMAL): this thread syncs the log
// right after each commit instead, a burst of commits with one sync. A crash of the process loses no
// commit (the log's pages are with the system), and a power cut only those of the last sync's few
// milliseconds, as it would with the sync inside the commit; the log's checksums keep the file
// consistent either way.
class SqliteLogCheckpointer {
  public:
    SqliteLogCheckpointer(sqlite3* watched, QString path, int pagesToCheckpoint);
    ~SqliteLogCheckpointer();
    SqliteLogCheckpointer(const SqliteLogCheckpointer&) = delete;
    SqliteLogCheckpointer& operator=(const SqliteLogCheckpointer&) = delete;

    static constexpr int kDefaultPagesToCheckpoint = 4000;      // 16 MB of 4 KiB pages
    static constexpr long long kLogSizeLimit = 32LL * 1024 * 1024; // what a restarted log is cut back to

    // Lets the checkpoint asked for run, ends the thread and gives the watched connection its hook back.
    // Before the watched connection closes.
    void stop();

    // Whether the log has grown to twice the checkpoint's threshold or more with pages not copied back
    // yet; asks for a checkpoint then. A checkpoint can end the log only when no commit came while it
    // copied, so a writer that commits without pause (a re-classification of a year) lets it catch up
    // while this holds, or the log grows without bound and every read and write over it slows down.
    bool farBehind();

  private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    void loop();
    void checkpoint();
    void syncLog();

    sqlite3* m_watched;
    QString m_path;
    int m_pagesToCheckpoint;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_syncAsked = false; // a commit since the log's last sync
    bool m_stopping = false;
    int m_logPages = 0;    // in the log after the last commit
    int m_copiedPages = 0; // the log's pages the last complete checkpoint copied back
    std::thread m_thread;
};
