#pragma once

#include "platform/cloud/async_result.h"
#include "platform/offline/offline_queue_client.h"
#include "services/repository/cloud_outbox.h"
#include "services/repository/records_generation.h"

#include <QCoroTask>
#include <QString>
#include "platform/async/clock.h"

#include <chrono>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class LocalWriteLog;
class RepositoryRemote;
class SqliteDatabase;
class SqliteWriter;

// What the hand-over asks of the records it hands over from, and nothing else: the repository's one
// door for it.
class HandOverRecords {
  public:
    virtual ~HandOverRecords() = default;
    // A piece of long work on the records, registered while it runs: a clear stops and awaits it.
    virtual RecordsGeneration::Job beginJob() = 0;
    // Whether the records are open, and with `openFor` whether `userId` is the account signed in to the
    // cloud now.
    virtual bool recordsOpen() const = 0;
    virtual bool openFor(const QString& userId) const = 0;
    // The records' writer of the repository; `ownWriter` makes a new one whose steps no other work joins.
    virtual std::shared_ptr<SqliteWriter> writer() = 0;
    virtual std::shared_ptr<SqliteWriter> ownWriter() = 0;
    // The cloud and its queue; none where nothing reaches the cloud.
    virtual std::shared_ptr<RepositoryRemote> cloudRemote() const = 0;
    // What notes the local writes (a pull does not bring back a row the cloud has not answered yet).
    virtual std::shared_ptr<LocalWriteLog> writeLog() const = 0;
    // Hands one entry over the queue's own way: false while its type stays local (kept owed).
    virtual QCoro::Task<bool> handOwed(CloudOutbox::Entry entry) = 0;
};

// The hand-over of what the records owe the cloud (the outbox) to the offline queue, and the end of each
// owed change once the cloud has answered it. A round of entries is stored in the queue held (one
// transaction of the queue), marked on their way in the outbox (one of the records, on the repository's
// writer), then released; an entry leaves the outbox only when the queue tells of the cloud's answer, so a
// kill, a sign-out or a dropped queue at any step leaves it owed. The first run for an account settles
// what an earlier run left: held jobs are dropped while their entry is not on its way (it is handed
// again) and released once it is; entries on their way whose job the queue no longer holds are handed
// again. One run at a time, for the signed-in account only.
class CloudHandOver {
  public:
    // The tables whose rows a rebuild owes only while the cloud holds them: filled from the cloud's ids.
    static const QStringList& filledTables();
    static constexpr int kFillPage = 1000;
    // Answers heard while a run hands over are kept together once this many wait (or at the run's end):
    // about what the keeping writer's page cache holds of their leaves.
    static constexpr std::size_t kAnswersKeptTogether = 4000;
    // Timed by the queue's clock and timers, whose answers they wait for.
    static constexpr std::chrono::milliseconds kKeepWhenQuiet{1000};
    static constexpr std::chrono::milliseconds kKeepAtTheLatest{30000};
    // What a quit waits at most for the answers heard to be kept.
    static constexpr std::chrono::milliseconds kKeepAtQuit{2000};
    // The steps a test can cut a round after, as if the process ended there.
    enum class Step { jobsHeld, entriesMarked };
    // How an owed change of a cloud table is handed over, in place of the queue's own: true once handed.
    using Route = std::function<QCoro::Task<bool>(CloudOutbox::Entry)>;

    explicit CloudHandOver(HandOverRecords& records);
    ~CloudHandOver();
    CloudHandOver(const CloudHandOver&) = delete;
    CloudHandOver& operator=(const CloudHandOver&) = delete;

    void route(const QString& cloudTable, std::weak_ptr<Route> route) { m_routes[cloudTable] = std::move(route); }
    // Hands the account's owed changes over in the background; asked again while it runs, it goes on
    // with what was owed meanwhile.
    void handOver(QString userId);
    // Completes once no hand-over runs and the answers of what they handed over are kept.
    QCoro::Task<void> handedOver();
    void cutAfter(std::optional<Step> step) { m_cutAfter = step; }
    // The queue heard the cloud's answer to the job stored for the entry `reference`, which wrote the
    // row `recordKey`.
    void answered(std::int64_t reference, int status, const QString& recordKey);
    // How many answers heard wait to be kept.
    std::size_t answersToKeep() const { return m_answers.size(); }
    // Keeps the answers heard so far (a quit): completes once they are kept.
    QCoro::Task<void> keepHeardNow() { return keepEverything(); }
    // The queue's jobs were dropped (a sign-out, another account): each account settles again.
    void queueDropped() { m_settled.clear(); }

  private:
    // One round's state, from the entries read to the jobs released.
    struct Round {
        QString userId;
        std::shared_ptr<OfflineQueueClient> client;
        std::vector<CloudOutbox::Entry> entries{};
        std::vector<CloudOutbox::Entry> handed{};
        std::vector<std::int64_t> held{};
        bool last = false; // an entry could not be handed: the run ends after this round
    };

    QCoro::Task<void> run(QString userId);
    // Whether the run goes on: the account is still signed in and the records open.
    bool goesOn(const RecordsGeneration::Job& job, const QString& userId) const;
    QCoro::Task<void> settle(std::shared_ptr<OfflineQueueClient> client, QString userId);
    // Fills the record of what the cloud holds of the account from the cloud's own ids, page by page
    // (each page stored with where the fill stands, so a stop goes on from there), once per table.
    QCoro::Task<void> fillHeld(QString userId);
    QCoro::Task<std::vector<CloudOutbox::Entry>> readOwed(QString userId);
    // The routes hand the entries' requests to the queue, which collects them under each entry's key.
    QCoro::Task<std::vector<OfflineQueueClient::Collected>> collect(Round& round, const RecordsGeneration::Job& job);
    QCoro::Task<bool> hold(Round& round, std::vector<OfflineQueueClient::Collected> requests);
    QCoro::Task<void> markOnTheirWay(Round& round, const RecordsGeneration::Job& job);
    QCoro::Task<void> release(Round& round);
    QCoro::Task<bool> handOne(const CloudOutbox::Entry& entry);
    // Keeps what was heard, and with `everything` what is heard until none is left; else more only
    // when keepsNow.
    void keepHeard(bool everything);
    bool keepsNow() const;
    // Completes once every answer heard so far is kept.
    QCoro::Task<void> keepEverything();
    // Keeps the answers heard when none came for kKeepWhenQuiet, or kKeepAtTheLatest after the first.
    void keepLater();
    std::int64_t nowMs() const;
    // Keeps the answers heard meanwhile: the entries leave the outbox, what the cloud holds follows.
    QCoro::Task<void> keepAnswers();
    struct Heard {
        std::int64_t reference = 0;
        int status = 0;
        QString recordKey;
        bool operator<(const Heard& other) const { return reference < other.reference; }
    };
    static void keepIn(SqliteDatabase& db, const std::vector<Heard>& answers, LocalWriteLog& writes);
    bool cutsAfter(Step step);
    void runEnded(const QString& userId);

    HandOverRecords& m_records;
    std::map<QString, std::weak_ptr<Route>> m_routes;
    std::map<QString, bool> m_running; // the accounts whose run goes on, and whether it was asked again
    std::vector<AsyncResult<void>> m_waiters;
    AsyncResult<void> m_lastRun;
    std::set<QString> m_settled;
    std::optional<Step> m_cutAfter;
    std::vector<Heard> m_answers; // heard, not yet kept
    std::optional<AsyncResult<void>> m_keeping;           // while answers are being kept
    bool m_keepEverything = false;                         // asked to keep until none is left
    std::int64_t m_firstUnkeptMs = 0; // when the oldest answer not kept was heard
    std::unique_ptr<TimerHandle> m_keepTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
