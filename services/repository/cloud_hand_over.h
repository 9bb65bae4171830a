#pragma once

#include "platform/cloud/async_result.h"
#include "platform/offline/offline_queue_client.h"
#include "services/repository/cloud_outbox.h"
#include "services/repository/records_generation.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>

#include <chrono>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppRepository;
class LocalWriteLog;
class SqliteDatabase;
class SqliteWriter;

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
    static constexpr std::chrono::milliseconds kKeepWhenQuiet{1000};
    static constexpr std::chrono::milliseconds kKeepAtTheLatest{30000};
    // The steps a test can cut a round after, as if the process ended there.
    enum class Step { jobsHeld, entriesMarked };
    // How an owed change of a cloud table is handed over, in place of the queue's own: true once handed.
    using Route = std::function<QCoro::Task<bool>(CloudOutbox::Entry)>;

    explicit CloudHandOver(AppRepository& repository);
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
    // The queue heard the cloud's answer to the job stored for the entry `reference`.
    void answered(std::int64_t reference, int status);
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
    // Keeps the answers heard meanwhile: the entries leave the outbox, what the cloud holds follows.
    QCoro::Task<void> keepAnswers();
    static void keepIn(SqliteDatabase& db, const std::vector<std::pair<std::int64_t, int>>& answers,
                       LocalWriteLog& writes);
    bool cutsAfter(Step step);
    void runEnded(const QString& userId);

    AppRepository& m_repository;
    std::map<QString, std::weak_ptr<Route>> m_routes;
    std::map<QString, bool> m_running; // the accounts whose run goes on, and whether it was asked again
    std::vector<AsyncResult<void>> m_waiters;
    AsyncResult<void> m_lastRun;
    std::set<QString> m_settled;
    std::optional<Step> m_cutAfter;
    std::vector<std::pair<std::int64_t, int>> m_answers; // heard, not yet kept
    std::optional<AsyncResult<void>> m_keeping;           // while answers are being kept
    bool m_keepEverything = false;                         // asked to keep until none is left
    std::chrono::steady_clock::time_point m_firstUnkept{}; // when the oldest answer not kept was heard
    QTimer m_keepTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
