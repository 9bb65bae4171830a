#pragma once

#include "models/date_time.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "platform/cloud/async_result.h"
#include "services/repository/records_generation.h"
#include "services/tracking/aggregate_batch_writer.h"
#include "services/tracking/aggregate_cloud_ledger.h"
#include "services/tracking/aggregate_day_plan.h"
#include "services/tracking/aggregate_day_read.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppRepository;
class Clock;
class LocalStore;
class PreferencesStore;
class SqliteReadWorker;
class SqliteWriter;
class CloudOutbox;
class SqliteDatabase;

// Rebuilds one user's aggregates of one local day: 15-minute (epoch-aligned) blocks per category and per
// application (`AggregateBlocks`), of which it stores what is new or changed. Aggregates of running
// blocks stay local; a finished block is owed to the cloud when it changed and belongs to the cloud, or
// when it was made under cloud sync and never reached it (see AggregateCloudLedger). One instance serves
// the whole process: it holds the rebuilds now running. A rebuild reads the day in one snapshot on the
// read worker (`readAggregateDay`: nothing more than a digest while the day is one it found unchanged)
// and plans its rows there (`planAggregateDay`), then writes on the writer's thread and connection in
// batches of whole blocks (`AggregateBatchWriter`), each one transaction with what it owes the cloud and
// the day's due mark.
class AggregationService : public QObject {
  public:
    static inline const QString kSyncedHoursKey = AggregateCloudLedger::kSyncedHoursKey;
    // The most aggregate rows (written or deleted) one transaction of a batched write holds: a batch
    // only grows beyond it by the rows of a single block.
    static constexpr std::size_t kRowsPerWriteBatch = AggregateBatchWriter::kRowsPerWriteBatch;

    AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                       std::unique_ptr<AggregateCloudPath> cloudPath = nullptr);
    ~AggregationService() override;

    // The worker of the rebuilds that read on a worker, with its own connection to the records file
    // (null: those read on the repository's connection too).
    void setReadWorker(std::shared_ptr<SqliteReadWorker> worker);

    // How a rebuild runs.
    struct RebuildOptions {
        // The day's reads on the read worker (when there is one), off the window's thread; otherwise one
        // read on the window's connection. Its batches are written on the writer either way.
        bool readOnWorker = true;
        // A failure is only logged (by the rebuild): for the callers that go on whatever becomes of the
        // day. It is this caller's: a rebuild that joins a running one keeps its own.
        bool failureLoggedOnly = false;
    };
    // Rebuilds the aggregates of the local calendar day that holds `day` (every session that overlaps
    // the day counts with its part inside the day, so a session across midnight adds to both days), and
    // owes the cloud what they change in the same transactions. Completes once the day's local rows are
    // committed (while the writer gathers a run's batches, written into its transaction: the run commits
    // them and hands over what they owe): handing what they owe to the cloud goes on in the background.
    // A rebuild asked for while the same user and day is rebuilding runs again once that one ends
    // (however many were asked for meanwhile), in the mode those asks named (reading on the worker when
    // any of them asked for it), and completes with it; a cancel of the records' long jobs ends it and
    // its runs again, the day staying due. Fails with what kept the day's local rows from being written
    // (unless only logged).
    QCoro::Task<void> rebuild(QString userId, DateTime day, RebuildOptions options);
    // Rebuilds every day of the account that a cut rebuild left due (wherever it lies), and the days of
    // the account's sessions written last (whatever the clock dated them), and hands what the account
    // owes the cloud to the queue: at each start and sign-in of the account.
    QCoro::Task<void> rebuildDueDays(QString userId);
    // The local days of the account a rebuild began to write and has not finished.
    std::vector<DateTime> dueDays(const QString& userId);
    // How many of the account's sessions written last the start's check of days covers: the sessions
    // of a run's last days, many as they are.
    static constexpr int kSessionsCheckedAtStart = 2000;
    // The local days of the account's sessions written last, earliest first.
    std::vector<DateTime> daysLastWritten(const QString& userId);

    // The writer the rebuilds' batches are written on, its own thread and connection: one while anyone
    // holds it (the rebuilds running, a re-classification's run, which writes its sessions on it too), so
    // two writers never take turns at the file's lock for one piece of work. Null for records without
    // a file (in memory), whose batches are written on the repository's connection.
    std::shared_ptr<SqliteWriter> writer();

    // Since when records are made under cloud sync (none: all of them); see DataPreferences.
    std::optional<DateTime> cloudSyncSince() const;
    // What the cloud is owed of the local changes, as things stand now (see AggregateCloudLedger).
    AggregateCloudLedger::Rules cloudRules() const { return m_ledger.rules(); }

    // The block that holds `time` (epoch-aligned, 900 s), as a UTC value.
    static DateTime blockStart(const DateTime& time);
    static QString categoryAggregateId(const QString& userId, const DateTime& block, qint64 categoryId);
    static QString appAggregateId(const QString& userId, const DateTime& block, const QString& appName,
                                  const QString& domain, qint64 categoryId);
    static QString syncedKey(const HourlyCategoryAggregate& aggregate);
    static QString syncedKey(const HourlyAppAggregate& aggregate);

  private:
    struct Running;
    using Due = AggregateBatchWriter::Due;

    // Why the day's local rows could not be written; null when they were.
    struct Outcome {
        std::exception_ptr failure;
    };
    QCoro::Task<Outcome> rebuildOutcome(QString userId, DateTime day, RebuildOptions options);
    QCoro::Task<Outcome> rebuildOnce(QString userId, DateTime dayStart, RebuildOptions options,
                                     RecordsGeneration::Job job, std::shared_ptr<SqliteWriter> writer);
    // Reads the day, cuts it into blocks and plans what its local rows become and what goes to the
    // cloud, with `rules` (on the worker when asked and there is one): nothing more than the sends when
    // its rows still have the digest of `known`. While `writer` gathers its batches into a long
    // transaction, on the writer's connection, the only one that sees them yet.
    QCoro::Task<AggregateDayPlan> planDay(QString userId, DateTime dayStart, DateTime dayEnd, QString dayKey,
                                          std::shared_ptr<const KnownAggregateDay> known,
                                          AggregateCloudLedger::Rules rules, bool onWorker,
                                          std::shared_ptr<SqliteWriter> writer);
    // One batch's local writes and the cloud changes they owe, with the day's due mark, in one
    // transaction on the writer (on the repository's connection without one).
    QCoro::Task<void> writeBatch(std::shared_ptr<SqliteWriter> writer, std::shared_ptr<const AggregatePlans> batch,
                                 QString userId, QString day, Due due);
    // Moves the cloud deletions an earlier version kept into the outbox, once, in a transaction committed
    // before they are forgotten here (on the writer, or on a connection of its own while the writer
    // gathers; on the repository's connection without one), before any rebuild writes: a batch that owes
    // an upsert of such a row owes it after the delete. A failure leaves them to the next start.
    QCoro::Task<void> adoptKeptDeletes(std::shared_ptr<SqliteWriter> writer);
    AppRepository& m_repository;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    AggregateCloudLedger m_ledger;
    QHash<QString, std::shared_ptr<Running>> m_activeRebuilds; // by guard key
    std::shared_ptr<SqliteReadWorker> m_reads;
    std::weak_ptr<SqliteWriter> m_writer; // held by those writing with it
    std::optional<AsyncResult<void>> m_keptDeletesAdopted; // the adoption, once begun
    KnownAggregateDays m_knownDays;
};

// `AggregationService::rebuild` for the callers that go on whatever becomes of it: false when the day's
// local rows could not be written (the rebuild has logged why), and the caller may try again.
QCoro::Task<bool> rebuildReporting(AggregationService& aggregation, QString userId, DateTime day,
                                   AggregationService::RebuildOptions options = {});
