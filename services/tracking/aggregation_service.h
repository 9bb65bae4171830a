#pragma once

#include "models/date_time.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "platform/cloud/async_result.h"
#include "services/repository/records_generation.h"
#include "services/tracking/aggregate_cloud_ledger.h"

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

// Cuts one user's sessions of one local day into 15-minute (epoch-aligned) aggregates per category
// and per application, and stores what is new or changed. Aggregates of running blocks stay local; a
// finished block is owed to the cloud when it changed and belongs to the cloud, or when it was made under
// cloud sync and never reached it (see AggregateCloudLedger). One instance serves the whole process: it
// holds the rebuilds now running. A day's reads use the indexes on the session start, end and length and on the aggregate hour, so
// a rebuild costs the same in a long history as in a short one. A day whose stored rows matched what it
// rebuilt to is remembered with a digest of the rows it read: while that digest stays the same, a
// rebuild of the day only decides what to send. A day's rows are written in batches of whole blocks
// (several when more than `kRowsPerWriteBatch`), each one transaction with what it owes the cloud and
// the day's due mark, and a stored row is changed only in the columns whose values differ. A rebuild
// reads the day (one snapshot) on the read worker and writes on the writer's thread and connection: the
// window's thread only plans it.
class AggregationService : public QObject {
  public:
    static inline const QString kSyncedHoursKey = AggregateCloudLedger::kSyncedHoursKey;
    // The most aggregate rows (written or deleted) one transaction of a batched write holds: a batch
    // only grows beyond it by the rows of a single block.
    static constexpr std::size_t kRowsPerWriteBatch = 400;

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
    // committed: handing what they owe to the cloud goes on in the background. A rebuild asked for
    // while the same user and day is rebuilding runs again once that one ends (however many were asked
    // for meanwhile), in the mode those asks named (reading on the worker when any of them asked for
    // it), and completes with it; a cancel of the records' long jobs ends it and its runs again, the day
    // staying due. Fails with what kept the day's local rows from being written (unless only logged).
    QCoro::Task<void> rebuild(QString userId, DateTime day, RebuildOptions options);
    // Rebuilds every day of the account that a cut rebuild left due (wherever it lies), and hands what
    // the account owes the cloud to the queue: at each start and sign-in of the account.
    QCoro::Task<void> rebuildDueDays(QString userId);
    // The local days of the account a rebuild began to write and has not finished.
    std::vector<DateTime> dueDays(const QString& userId);

    // The writer the rebuilds' batches are written on, its own thread and connection: one while anyone
    // holds it (the rebuilds running, a re-classification's run, which writes its sessions on it too), so
    // two writers never take turns at the file's lock for one piece of work. Null for records without
    // a file (in memory), whose batches are written on the repository's connection.
    std::shared_ptr<SqliteWriter> writer();

    // Since when records are made under cloud sync (none: all of them); see DataPreferences.
    std::optional<DateTime> cloudSyncSince() const;

    // The block that holds `time` (epoch-aligned, 900 s), as a UTC value.
    static DateTime blockStart(const DateTime& time);
    static QString categoryAggregateId(const QString& userId, const DateTime& block, qint64 categoryId);
    static QString appAggregateId(const QString& userId, const DateTime& block, const QString& appName,
                                  const QString& domain, qint64 categoryId);
    static QString syncedKey(const HourlyCategoryAggregate& aggregate);
    static QString syncedKey(const HourlyAppAggregate& aggregate);

  private:
    struct DayData;
    struct Fresh;
    struct Running;
    struct KnownDay;
    struct DayRead;
    // An aggregate with its key in the sent set.
    template <typename T> struct Keyed {
        T aggregate;
        QString key;
    };

    template <typename T> struct RowWrite;
    template <typename T> struct SavePlan;
    struct Plans;

    // Why the day's local rows could not be written; null when they were.
    struct Outcome {
        std::exception_ptr failure;
    };
    QCoro::Task<Outcome> rebuildOutcome(QString userId, DateTime day, RebuildOptions options);
    QCoro::Task<Outcome> rebuildOnce(QString userId, DateTime dayStart, RebuildOptions options,
                                     RecordsGeneration::Job job, std::shared_ptr<SqliteWriter> writer);
    // Reads the day and cuts it into blocks (on the worker when asked and there is one): nothing more
    // when its rows still have the digest of `known`.
    QCoro::Task<DayRead> readDay(QString userId, DateTime dayStart, DateTime dayEnd,
                                 std::shared_ptr<const KnownDay> known, bool onWorker);
    static DayRead readDayFrom(LocalStore& store, const QString& userId, const DateTime& dayStart,
                               const DateTime& dayEnd, std::shared_ptr<const KnownDay> known);
    // What the day's local rows become and what goes to the cloud, from what was read.
    Plans planDay(const QString& dayKey, DayRead read, std::shared_ptr<const KnownDay> known,
                  const QString& userId, const DateTime& dayStart, const DateTime& dayEnd);
    // Whether a write of a day's rows marks the day due (before a later batch) or clears the mark (its
    // last batch, or its only write).
    enum class Due { mark, keep, clear };
    // One batch's local writes and the cloud changes they owe, with the day's due mark, in one
    // transaction on the writer (on the repository's connection without one).
    QCoro::Task<void> writeBatch(std::shared_ptr<SqliteWriter> writer, std::shared_ptr<const Plans> batch,
                                 QString userId, QString day, Due due);
    static void writeBatchOn(SqliteDatabase& db, const Plans& batch, const QString& userId, const QString& day,
                             Due due);
    // The local writes of `plans` and what they owe the cloud cut into batches of whole blocks, earliest
    // first, of about `kRowsPerWriteBatch` rows each (one batch when they are no more).
    static std::vector<Plans> inWriteBatches(const Plans& plans);
    static std::uint64_t digestDay(LocalStore& store, const QString& userId, const DateTime& dayStart,
                                   const DateTime& dayEnd);
    static DayData readRows(LocalStore& store, const QString& userId, const DateTime& dayStart,
                            const DateTime& dayEnd);
    static Fresh computeBlocks(const QString& userId, const DayData& data, const DateTime& dayStart,
                               const DateTime& dayEnd);
    std::shared_ptr<const KnownDay> knownDay(const QString& dayKey) const;
    void rememberDay(std::shared_ptr<const KnownDay> day);
    void forgetDay(const QString& dayKey);
    // A fresh aggregate that replaces a stored one takes the stored id (see the definition).
    // `known`: the ids the cloud holds or is owed; `filled`: all it holds of the table is known.
    template <typename T>
    SavePlan<T> planSave(std::vector<T> existing, std::vector<Keyed<T>>& fresh, const std::set<QString>& known,
                         bool filled) const;
    // The plan of a day whose stored aggregates are the fresh ones: only the sends.
    template <typename T>
    SavePlan<T> planSends(const std::vector<Keyed<T>>& fresh, const std::set<QString>& known, bool filled) const;
    template <typename T> static void writeLocally(LocalStore& store, CloudOutbox& outbox, const SavePlan<T>& plan);
    // Moves the cloud deletions an earlier version kept into the outbox, once, on the writer (on the
    // repository's connection without one), before any rebuild writes: a batch that owes an upsert of
    // such a row owes it after the delete. A failure leaves them to the next start.
    QCoro::Task<void> adoptKeptDeletes(std::shared_ptr<SqliteWriter> writer);
    // Tells the repository of the rows a batch writes through the writer's connection.
    void noteWrites(const Plans& batch);
    AppRepository& m_repository;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    AggregateCloudLedger m_ledger;
    QHash<QString, std::shared_ptr<Running>> m_activeRebuilds; // by guard key
    std::shared_ptr<SqliteReadWorker> m_reads;
    std::weak_ptr<SqliteWriter> m_writer; // held by those writing with it
    std::optional<AsyncResult<void>> m_keptDeletesAdopted; // the adoption, once begun
    std::vector<std::shared_ptr<const KnownDay>> m_knownDays; // the latest remembered last
};

// `AggregationService::rebuild` for the callers that go on whatever becomes of it: false when the day's
// local rows could not be written (the rebuild has logged why), and the caller may try again.
QCoro::Task<bool> rebuildReporting(AggregationService& aggregation, QString userId, DateTime day,
                                   AggregationService::RebuildOptions options = {});
