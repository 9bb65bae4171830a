#pragma once

#include "bench/file_pages.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

// What the records owe the cloud while a change is handed over: the outbox's entries (CloudOutbox, in
// the records file) and the offline queue's jobs (HttpJobs, in the queue's file), with the records' log
// size, counted every 50 ms on a thread of its own over read-only connections, so that the window's
// thread, whose stalls are measured, does none of the reading. A count that could not be taken (a table
// not there yet, a busy file) is left out.
class OwedToCloud {
  public:
    OwedToCloud(const QString& recordsFile, const QString& queueFile)
        : m_records(recordsFile.toStdString()), m_queue(queueFile.toStdString()),
          m_log(recordsFile + QStringLiteral("-wal")), m_thread([this] { run(); }) {}
    ~OwedToCloud() {
        m_stop = true;
        m_thread.join();
    }
    OwedToCloud(const OwedToCloud&) = delete;
    OwedToCloud& operator=(const OwedToCloud&) = delete;

    // Counting rounds done: a count of round n + 1 began after round n was read here.
    long long rounds() const { return m_rounds; }
    long long outbox() const { return m_outbox; }
    long long queue() const { return m_queueJobs; }
    // Nothing owed, as a round that began after `round` found it.
    bool emptySince(long long round) const { return m_rounds > round + 1 && m_outbox == 0 && m_queueJobs == 0; }

    // The largest counts and log size since the last `resetPeaks`.
    long long outboxPeak() const { return m_outboxPeak; }
    long long queuePeak() const { return m_queuePeak; }
    double logPeakMegabytes() const { return double(m_logPeak) / (1024.0 * 1024.0); }
    void resetPeaks() {
        m_outboxPeak = 0;
        m_queuePeak = 0;
        m_logPeak = 0;
    }

  private:
    static sqlite3* open(const std::string& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 1000);
        return db;
    }
    // -1 when it could not be counted.
    static long long count(sqlite3* db, const char* sql) {
        sqlite3_stmt* statement = nullptr;
        long long n = -1;
        if (db && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return n;
    }
    static void raise(std::atomic<long long>& peak, long long value) {
        long long seen = peak;
        while (value > seen && !peak.compare_exchange_weak(seen, value)) {
        }
    }

    void run() {
        sqlite3* records = nullptr;
        sqlite3* queue = nullptr;
        while (!m_stop) {
            if (!records)
                records = open(m_records);
            if (!queue)
                queue = open(m_queue);
            const long long outbox = count(records, "SELECT COUNT(*) FROM CloudOutbox");
            const long long jobs = count(queue, "SELECT COUNT(*) FROM HttpJobs");
            raise(m_logPeak, QFileInfo(m_log).size());
            if (outbox >= 0 && jobs >= 0) {
                m_outbox = outbox;
                m_queueJobs = jobs;
                raise(m_outboxPeak, outbox);
                raise(m_queuePeak, jobs);
                ++m_rounds;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        sqlite3_close(records);
        sqlite3_close(queue);
    }

    const std::string m_records;
    const std::string m_queue;
    const QString m_log;
    std::atomic<bool> m_stop = false;
    std::atomic<long long> m_rounds = 0;
    std::atomic<long long> m_outbox = -1;
    std::atomic<long long> m_queueJobs = -1;
    std::atomic<long long> m_outboxPeak = 0;
    std::atomic<long long> m_queuePeak = 0;
    std::atomic<long long> m_logPeak = 0;
    std::thread m_thread; // last: it reads the members above
};

// Everything this process has sent to the disk so far (/proc/self/io's write_bytes), in megabytes.
inline double processDiskWritesMegabytes() { return file_pages::writtenMegabytes(::getpid()); }
