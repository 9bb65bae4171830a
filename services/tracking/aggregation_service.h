#pragma once

#include "models/date_time.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "platform/cloud/async_result.h"
#include "services/repository/aggregate_cloud_path.h"
#include "services/repository/records_generation.h"
#include "services/tracking/aggregate_cloud_ledger.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>

#include <memory>
#include <optional>
#include <vector>

class AppRepository;
class Clock;
class LocalStore;
class PreferencesStore;
class SqliteReadWorker;

// Cuts one user's sessions of one local day into 15-minute (epoch-aligned) aggregates per category
// and per application, and stores what is new or changed, all in one local transaction. Aggregates of
// running blocks stay local; a finished block goes through the normal path once, and is then
// remembered as sent under "synced_hours" (for ten days). One instance serves the whole process: it
// holds the rebuilds now running and the sent set. A day's reads use the indexes on the session start,
// end and length and on the aggregate hour, so a rebuild costs the same in a long history as in a
// short one. A day whose stored rows matched what it rebuilt to is remembered with a digest of the rows
// it read: while that digest stays the same, a rebuild of the day only decides what to send. Given a read
// worker, the rebuilds that ask for it read the day (one snapshot) on its connection, and the window's
// thread only writes: a day with many rows to write (a first start) in batches of whole blocks, one
// transaction and one event-loop turn each, and it counts as rebuilt only once the last one is in.
class AggregationService : public QObject {
  public:
    static inline const QString kSyncedHoursKey = AggregateCloudLedger::kSyncedHoursKey;
    // The most aggregate rows (written or deleted) one transaction of a batched write holds: a batch
    // only grows beyond it by the rows of a single block.
    static constexpr std::size_t kRowsPerWriteBatch = 150;

    AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                       std::unique_ptr<AggregateCloudPath> cloudPath = nullptr);
    ~AggregationService() override;

    // The worker of `rebuildDayReadOnWorker`, with its own connection to the records file (null: those
    // read on the repository's connection too).
    void setReadWorker(std::shared_ptr<SqliteReadWorker> worker);

    // How a rebuild runs.
    struct RebuildOptions {
        // The day's reads on the read worker, off the window's thread, and its rows written in batches
        // of whole blocks (several when more than `kRowsPerWriteBatch`), each in a turn of its own: for
        // the rebuilds that run beside the window (a start's days, a re-classification's).
        bool readOnWorker = false;
    };
    // Rebuilds the aggregates of the local calendar day that holds `day`, and owes the cloud what they
    // change in the same transactions. A rebuild asked for while the same user and day is rebuilding
    // runs again once that one ends (however many were asked for meanwhile), and completes with it; a
    // cancel of the records' long jobs ends it and its runs again, the day staying due. Fails with what
    // kept the day's local rows from being written.
    QCoro::Task<void> rebuild(QString userId, DateTime day, RebuildOptions options);
    // Rebuilds every day of the account that a cut rebuild left due (wherever it lies), and hands what
    // the account owes the cloud to the queue: at each start and sign-in of the account.
    QCoro::Task<void> rebuildDueDays(QString userId);
    // The local days of the account a rebuild began to write and has not finished.
    std::vector<DateTime> dueDays(const QString& userId);

    // The entries below are `rebuild` under the names their callers know.
    // Rebuilds the aggregates of the local calendar day that holds `day`. Every session that overlaps
    // the day counts with its part inside the day, so a session across midnight adds to both days.
    // Never fails: errors are logged. A rebuild asked for while the same user and day is rebuilding
    // runs again once that one ends (however many were asked for meanwhile), and completes with it.
    QCoro::Task<void> rebuildDay(QString userId, DateTime day);
    // The same rebuild with the day's reads on the read worker, off the window's thread: for the
    // rebuilds that run beside the window's start (the last days), where a few event-loop turns more
    // until the rows are written matter less than the window's answers. Its rows are written in batches
    // of whole blocks (several when more than `kRowsPerWriteBatch`), each in a turn of its own. A rebuild
    // that joins a running one reads and writes as that one does.
    QCoro::Task<void> rebuildDayReadOnWorker(QString userId, DateTime day);
    // The same rebuild, answering whether the day's local rows were written (false: it failed, and the
    // caller may try again).
    QCoro::Task<bool> rebuildDayReporting(QString userId, DateTime day);
    // The same rebuild, failing with what kept the day's local rows from being written.
    QCoro::Task<void> rebuildDayOrFail(QString userId, DateTime day);
    // `rebuildDayOrFail` with the day's reads on the read worker, as `rebuildDayReadOnWorker`: for a
    // re-classification's days, whose rewrite and rebuild need not be one turn of the window.
    QCoro::Task<void> rebuildDayOrFailReadOnWorker(QString userId, DateTime day);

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

    template <typename T> struct SavePlan;
    struct Plans;

    // Why the day's local rows could not be written; null when they were.
    struct Outcome {
        std::exception_ptr failure;
    };
    QCoro::Task<Outcome> rebuildOutcome(QString userId, DateTime day, RebuildOptions options);
    QCoro::Task<Outcome> rebuildOnce(QString userId, DateTime dayStart, RebuildOptions options,
                                     RecordsGeneration::Job job);
    // Reads the day and cuts it into blocks (on the worker when asked and there is one): nothing more
    // when its rows still have the digest of `known`.
    QCoro::Task<DayRead> readDay(QString userId, DateTime dayStart, DateTime dayEnd,
                                 std::shared_ptr<const KnownDay> known, bool onWorker);
    static DayRead readDayFrom(LocalStore& store, const QString& userId, const DateTime& dayStart,
                               const DateTime& dayEnd, std::optional<std::uint64_t> knownDigest);
    // What the day's local rows become and what goes to the cloud, from what was read.
    Plans planDay(const QString& dayKey, DayRead read, std::shared_ptr<const KnownDay> known,
                  const QString& userId, const DateTime& dayStart, const DateTime& dayEnd);
    // Whether a write of a day's rows marks the day due (before a later batch) or clears the mark (its
    // last batch, or its only write).
    enum class Due { mark, keep, clear };
    // The local writes of `plans` and the cloud changes they owe, in one transaction.
    void writeDayLocally(const Plans& plans, const QString& userId, const DateTime& dayStart, Due due);
    // Waits for the next batch's turn to write: one batch of all the days writing in batches per shot of
    // a zero timer, so the window's events come between any two.
    QCoro::Task<void> turnToWrite();
    void giveNextWriteTurn();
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
    template <typename T> SavePlan<T> planSave(std::vector<T> existing, std::vector<Keyed<T>>& fresh) const;
    // The plan of a day whose stored aggregates are the fresh ones: only the sends.
    template <typename T> SavePlan<T> planSends(const std::vector<Keyed<T>>& fresh) const;
    template <typename T> void writeLocally(const SavePlan<T>& plan);
    AppRepository& m_repository;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    AggregateCloudLedger m_ledger;
    QHash<QString, std::shared_ptr<Running>> m_activeRebuilds; // by guard key
    std::shared_ptr<SqliteReadWorker> m_reads;
    std::vector<std::shared_ptr<const KnownDay>> m_knownDays; // the latest remembered last
    std::deque<AsyncResult<void>> m_writeTurns; // the batches waiting to write, first come first
    QTimer m_writeTurnTimer;
};
