#pragma once

#include "platform/offline/http_job.h"
#include "platform/sqlite/sqlite_connection_thread.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class SqliteDatabase;

// The table `HttpJobs` of the queue database: the pending cloud writes, kept across runs. Its connection
// lives on a thread of its own: every commit syncs the file to disk, which would hold the window for as
// long. Each method runs there after everything asked for before and waits for it; `later` hands a whole
// piece of work there without waiting, so callers on the event loop keep their order and never wait for
// a disk. A job is on disk once `store` returned.
class HttpJobStore {
  public:
    // A job younger than this (since its last send or lock change) is not replayed yet.
    static constexpr std::int64_t kMinimumAgeMs = 5000;
    // A lock older than this belongs to a send that never finished (the process ended).
    static constexpr std::int64_t kStaleLockMs = 120000;

    explicit HttpJobStore(QString path);
    ~HttpJobStore();

    const QString& path() const { return m_path; }
    // Runs `job` on the store's thread after everything asked for before; the result comes back to the
    // event loop. Inside it, the methods run at once.
    template <class T> QCoro::Task<T> later(std::function<T()> job) {
        return m_thread.run<T>(std::move(job));
    }
    // Runs `job` on the store's thread after everything asked for before and waits for it.
    template <class F> auto waitFor(F&& job) { return m_thread.call(std::forward<F>(job)); }
    // Whether the caller runs on the store's thread.
    bool onItsThread() const { return m_thread.isCurrent(); }
    // The look-up of an identical stored request (body, encoding, method, url), by their digest.
    static const QString& sameRequestQuery();
    // The digest of those four fields that the index holds.
    static std::int64_t requestDigest(const QString& body, const QString& encoding, const QString& method,
                                      const QString& url);

    // Opens the database and creates or completes the table.
    void open();
    void close();
    bool isOpen() const;
    // The connection: used on the store's thread, or while nothing else uses the store.
    SqliteDatabase& database();
    // Jobs read from an older queue file, added as they were (unlocked, behind nothing), in one
    // transaction; the ids are new.
    void addCarriedOver(const std::vector<HttpJob>& jobs);
    // The jobs that can still be read from the queue file at `path` (opened read-only), in order;
    // `complete` tells whether every row was read.
    static std::vector<HttpJob> readableJobs(const QString& path, bool& complete);

    // Stores a request as a locked job; an identical stored job (same body, encoding, method
    // and url) that is not being sent is locked again with one more attempt instead. `recordKey`:
    // the record it writes (empty: none).
    HttpJob store(const QString& method, const QString& url, const QString& headers, const QString& body,
                  const QString& encoding, std::int64_t nowMs, const std::set<std::int64_t>& sending,
                  const QString& recordKey = QString(), const QString& account = QString());

    // A request to store held (see HttpJob::heldFor), with the holder's reference.
    struct HeldRequest {
        QString method;
        QString url;
        QString headers;
        QString body;
        QString encoding;
        QString recordKey;
        std::int64_t reference = 0;
    };
    // Stores the requests as jobs held for `heldFor`, all in one transaction (one sync to disk), in order;
    // their ids. Held jobs are never taken for a replay: the holder releases them or drops them.
    std::vector<std::int64_t> storeHeld(const std::vector<HeldRequest>& requests, const QString& heldFor,
                                        std::int64_t nowMs);
    // The jobs held for `heldFor`, oldest first.
    std::vector<HttpJob> heldJobs(const QString& heldFor);
    // Releases the held jobs `ids` in one transaction, unlocked: the caller marks them as being sent in
    // memory, and a run that quits or ends before sending them leaves them due at once for the next one
    // instead of locked for minutes. A released job identical to a stored one that is not being sent
    // gives way to it (that one gets one more attempt instead). The jobs to send, in order.
    std::vector<HttpJob> release(const std::vector<std::int64_t>& ids, std::int64_t nowMs,
                                 const std::set<std::int64_t>& sending);
    // Released jobs (they keep their reference) that are still stored and not in `sending`: handed
    // writes a run released and did not get to send before it ended.
    std::vector<HttpJob> releasedUnsent(const std::set<std::int64_t>& sending);
    // The holders' references of every stored job, held or released.
    std::set<std::int64_t> references();
    // How many jobs the file held after the last change made through this store, held ones included;
    // none while it is not open. Read without waiting for the store's thread.
    std::optional<std::int64_t> knownJobCount() const;

    std::vector<HttpJob> all();
    std::optional<HttpJob> find(std::int64_t id);
    // The jobs of `ids` that are stored, by id, read in a few statements.
    std::map<std::int64_t, HttpJob> findMany(const std::vector<std::int64_t>& ids);
    // Due jobs to send now, in the pass's order, at most `limit`: unlocked, not held, not in `sending`,
    // past their refusal's wait, and of the account signed in (`signedIn`; empty: none is) or of none.
    std::vector<HttpJob> dueJobs(std::int64_t nowMs, const std::set<std::int64_t>& sending,
                                 const QString& signedIn, std::size_t limit);
    // Jobs of older versions get the account they belong to: `accountOf` gives it, or none when it
    // cannot be told (they stay NULL).
    void completeAccounts(const std::function<std::optional<QString>(const HttpJob&)>& accountOf);
    // The jobs that write the record `recordKey`, oldest first (an indexed look-up).
    std::vector<HttpJob> jobsOfRecord(const QString& recordKey);
    // The record keys of the queued jobs that write rows of `table`.
    std::vector<QString> recordKeysOfTable(const QString& table);
    // Jobs queued before their record key was kept: `keyOf` gives it once, and it is stored.
    void completeRecordKeys(const std::function<QString(const HttpJob&)>& keyOf);
    // Replaces the body of a job that is not being sent (a later write took over part of it).
    void replaceBody(std::int64_t id, const QString& body, const QString& encoding);
    void remove(std::int64_t id);
    // A job takes over the holder's reference of one that gave way to it.
    void setReference(std::int64_t id, std::int64_t reference);
    int removeIds(const std::vector<std::int64_t>& ids);
    int clear();

    // Before a replay: one more attempt, locked, touched now.
    void markSending(std::int64_t id, std::int64_t nowMs);
    // After an attempt that is to be tried again: unlocked and due behind the others, not before
    // `dueMs` when one is given.
    void releaseAfterAttempt(std::int64_t id, std::int64_t nowMs, std::optional<std::int64_t> dueMs = {});
    // The next due job to replay, locked; none while a send holds a lock of at least the minimum
    // age (stale locks are released then). Jobs in `sending` are never released or taken.
    // Only jobs of the account `signedIn` (none: jobs that need no user), or of none told, are taken.
    std::optional<HttpJob> takeNext(std::int64_t nowMs, const std::set<std::int64_t>& sending,
                                    const std::optional<QString>& signedIn = std::nullopt);

  private:
    void openHere();
    // Jobs stored before the digest was kept get theirs.
    void completeDigests();
    // Keeps the number of jobs for knownJobCount; on the store's thread after a change.
    void countJobs();

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_db;
    // False once a pass found the table empty; anything that reaches the database sets it again,
    // so the idle queue's pass every few seconds costs no query.
    std::atomic<bool> m_mayHoldJobs = true;
    // Whether an open has completed and no close came since: asked without waiting for the thread.
    std::atomic<bool> m_open = false;
    bool m_endedRunsLocksReleased = false; // on the store's thread only
    std::atomic<std::int64_t> m_jobCount = -1; // -1: not known
    // Last: it ends first, after the jobs asked for have run.
    SqliteConnectionThread m_thread;
};
