#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/due_day_store.h"
#include "services/tracking/aggregate_batch_writer.h"
#include "services/tracking/aggregate_day_read.h"

#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

const QString kAggregationServiceTag = QStringLiteral("AggregationService");

// The day as the log lines write it: 2026-03-02 00:00:00.000.
QString logText(const DateTime& day) {
    return day.toIso8601().replace(QLatin1Char('T'), QLatin1Char(' '));
}

bool isFileOnDisk(const QString& path) {
    return !path.isEmpty() && !path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1String("file:"));
}

} // namespace

struct AggregationService::Running {
    RecordsGeneration::Job job; // a cancel ends the rebuild and its runs again
    std::shared_ptr<SqliteWriter> writer; // held while it runs
    // Asked for again while it ran: the mode of the run again, of those asks.
    std::optional<RebuildOptions> again;
    AsyncResult<Outcome> done; // of its last run
};

AggregationService::AggregationService(AppRepository& repository, PreferencesStore& preferences, Clock& clock,
                                       std::unique_ptr<AggregateCloudPath> cloudPath)
    : m_repository(repository), m_preferences(preferences), m_clock(clock),
      m_ledger(repository, preferences, clock, std::move(cloudPath)) {}

std::optional<DateTime> AggregationService::cloudSyncSince() const {
    return DataPreferences::cloudSyncSince(m_preferences);
}

// The rebuilds running go on to find the service gone and stop; the writer ends with its last holder.
AggregationService::~AggregationService() = default;

void AggregationService::setReadWorker(std::shared_ptr<SqliteReadWorker> worker) {
    m_reads = std::move(worker);
}

DateTime AggregationService::blockStart(const DateTime& time) {
    return AggregateBlocks::blockStart(time);
}

QString AggregationService::categoryAggregateId(const QString& userId, const DateTime& block,
                                                qint64 categoryId) {
    return AggregateBlocks::categoryAggregateId(userId, block, categoryId);
}

QString AggregationService::appAggregateId(const QString& userId, const DateTime& block,
                                           const QString& appName, const QString& domain, qint64 categoryId) {
    return AggregateBlocks::appAggregateId(userId, block, appName, domain, categoryId);
}

QString AggregationService::syncedKey(const HourlyCategoryAggregate& a) {
    return AggregateBlocks::keyOf(a);
}

QString AggregationService::syncedKey(const HourlyAppAggregate& a) {
    return AggregateBlocks::keyOf(a);
}

QCoro::Task<void> AggregationService::rebuild(QString userId, DateTime day, RebuildOptions options) {
    if (const Outcome outcome = co_await rebuildOutcome(std::move(userId), day, options);
        outcome.failure && !options.failureLoggedOnly)
        std::rethrow_exception(outcome.failure);
}

QCoro::Task<bool> rebuildReporting(AggregationService& aggregation, QString userId, DateTime day,
                                   AggregationService::RebuildOptions options) {
    try {
        co_await aggregation.rebuild(std::move(userId), day, options);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

std::shared_ptr<SqliteWriter> AggregationService::writer() {
    if (std::shared_ptr<SqliteWriter> held = m_writer.lock())
        return held;
    const QString path = m_repository.database().path();
    if (!isFileOnDisk(path))
        return nullptr;
    auto made = std::make_shared<SqliteWriter>(path);
    m_writer = made;
    return made;
}

std::vector<DateTime> AggregationService::dueDays(const QString& userId) {
    return DueDayStore(m_repository.database()).days(userId);
}

std::vector<DateTime> AggregationService::daysLastWritten(const QString& userId) {
    // By the order the rows were made, not by their dates: a clock moved back or forward dates a run's
    // sessions on days no window of recent dates covers.
    const std::vector<SqlRow> rows = m_repository.database().query(
        QStringLiteral("SELECT `start_time`, `end_time`, `duration_seconds` FROM `AppSession` WHERE `user_id` = ? "
                       "ORDER BY rowid DESC LIMIT %1")
            .arg(kSessionsCheckedAtStart),
        {userId});
    std::vector<DateTime> days;
    for (const SqlRow& row : rows) {
        const auto* startText = std::get_if<QString>(&row.value(QLatin1String("start_time")));
        const std::optional<DateTime> start = startText ? DateTime::parse(*startText) : std::nullopt;
        if (!start)
            continue;
        const auto* endText = std::get_if<QString>(&row.value(QLatin1String("end_time")));
        std::optional<DateTime> end = endText ? DateTime::parse(*endText) : std::nullopt;
        if (!end) {
            const auto* seconds = std::get_if<std::int64_t>(&row.value(QLatin1String("duration_seconds")));
            end = start->addSeconds(seconds ? *seconds : 0);
        }
        for (const DateTime& day : localDaysOf(*start, std::max(*start, *end)))
            if (std::find(days.begin(), days.end(), day) == days.end())
                days.push_back(day);
    }
    std::sort(days.begin(), days.end());
    return days;
}

QCoro::Task<void> AggregationService::rebuildDueDays(QString userId) {
    QPointer<AggregationService> self(this);
    const std::shared_ptr<SqliteWriter> held = writer(); // one writer for all the days
    std::vector<DateTime> days;
    try {
        // Nothing is read from the records, nor handed from them to the cloud, before their check has
        // found them sound.
        co_await m_repository.writesAllowed();
        if (!self)
            co_return;
        days = dueDays(userId);
        // And the days of the sessions written last, wherever the clock dated them: one a rebuild never
        // reached before the end of the run that wrote it gets its totals.
        for (const DateTime& day : daysLastWritten(userId))
            if (std::none_of(days.begin(), days.end(), [&](const DateTime& due) {
                    return due.toLocal().isoDate() == day.toLocal().isoDate();
                }))
                days.push_back(day);
    } catch (...) {
        AppLogger::warning(kAggregationServiceTag, QStringLiteral("Could not read the days left to rebuild"),
                           ErrorInfo::fromCurrentException());
        co_return;
    }
    m_ledger.handOver(userId);
    for (const DateTime& day : days) {
        co_await rebuildOutcome(userId, day, {});
        if (!self)
            co_return;
    }
}

QCoro::Task<AggregationService::Outcome> AggregationService::rebuildOutcome(QString userId, DateTime day,
                                                                           RebuildOptions options) {
    QPointer<AggregationService> self(this);
    const DateTime dayStart = day.toLocal().startOfDay();
    const QString guardKey = userId + QLatin1Char(':') + dayStart.toIso8601();
    while (const std::shared_ptr<Running> running = m_activeRebuilds.value(guardKey)) {
        const AsyncResult<Outcome> done = running->done;
        if (running->job.stopped()) {
            // Cancelled: it ends at its next step, and this one runs on its own after it.
            co_await done;
            if (!self)
                co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
            continue;
        }
        // The running rebuild may have read the sessions before the change that asks for this one. The
        // run again is this ask's: it reads where the asks that joined said, on the worker when any of
        // them asked for it (the same rows either way, without holding the window).
        AppLogger::debug(kAggregationServiceTag,
                         QStringLiteral("Already rebuilding stats for %1. Rebuilding again when it ends.")
                             .arg(logText(dayStart)));
        if (running->again)
            running->again->readOnWorker = running->again->readOnWorker || options.readOnWorker;
        else
            running->again = options;
        co_return co_await done;
    }
    const auto running = std::make_shared<Running>(
        Running{.job = m_repository.longJobs().begin(), .writer = nullptr, .again = std::nullopt, .done = {}});
    m_activeRebuilds.insert(guardKey, running);
    Outcome outcome;
    for (RebuildOptions runOptions = options;;) {
        running->again.reset();
        if (!running->writer)
            running->writer = writer();
        outcome = co_await rebuildOnce(userId, dayStart, runOptions, running->job, running->writer);
        if (!self || !running->again || running->job.stopped())
            break;
        runOptions = *running->again;
    }
    if (self && m_activeRebuilds.value(guardKey) == running)
        m_activeRebuilds.remove(guardKey);
    // The writer is let go before the registration: a clear that waits for the job finds it stopping.
    running->writer.reset();
    // Its registration ends here, before those waiting hear of it.
    running->job = RecordsGeneration::Job();
    running->done.setValue(outcome);
    co_return outcome;
}

QCoro::Task<AggregationService::Outcome> AggregationService::rebuildOnce(QString userId, DateTime dayStart,
                                                                        RebuildOptions options,
                                                                        RecordsGeneration::Job job,
                                                                        std::shared_ptr<SqliteWriter> writer) {
    QPointer<AggregationService> self(this);
    const DateTime dayEnd = dayStart.addDays(1).startOfDay();
    AppLogger::debug(
        kAggregationServiceTag,
        QStringLiteral("Aggregating stats for day: %1 for user: %2").arg(logText(dayStart), userId));
    std::exception_ptr failure;
    std::optional<ErrorInfo> failureInfo;
    bool written = false; // the local rows: what the day's totals are read from
    try {
        // The day's rows are written: not before the records file's check has answered.
        co_await m_repository.writesAllowed();
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        if (job.stopped())
            co_return Outcome{std::make_exception_ptr(RecordsClosed())}; // the day stays due
        co_await adoptKeptDeletes(writer);
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        // What the cloud is owed is decided as things stand now, wherever the day is planned.
        const AggregateCloudLedger::Rules rules = m_ledger.rules();
        // The day as its rows are now; the start and end instants stand for the time zone.
        const QString dayKey = userId + QLatin1Char(':') + QString::number(dayStart.microsecondsSinceEpoch()) +
                               QLatin1Char(':') + QString::number(dayEnd.microsecondsSinceEpoch());
        std::shared_ptr<const KnownAggregateDay> known = m_knownDays.find(dayKey);
        AggregateDayPlan planned =
            co_await planDay(userId, dayStart, dayEnd, dayKey, std::move(known), rules, options.readOnWorker, writer);
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        if (planned.readAnew)
            m_knownDays.forget(dayKey);
        if (planned.unchanged)
            m_knownDays.remember(std::move(planned.unchanged));
        if (job.stopped())
            co_return Outcome{std::make_exception_ptr(RecordsClosed())}; // the day stays due
        // Each batch is one transaction on the writer, its rows of whole blocks. The first of several
        // marks the day due and the last clears the mark, so a stop in between (a cancel, a crash) leaves
        // the day to the account's next start, wherever it lies; meanwhile each block's rows are either
        // all as they were or all as they become.
        std::vector<AggregatePlans>& batches = planned.batches;
        const QString day = dayStart.toLocal().toIso8601().left(10);
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (job.stopped())
                co_return Outcome{std::make_exception_ptr(RecordsClosed())};
            const Due due = i + 1 == batches.size() ? Due::clear : i == 0 ? Due::mark : Due::keep;
            const auto batch = std::make_shared<const AggregatePlans>(std::move(batches[i]));
            // A cloud read that began before is not to bring back the rows as they were.
            AggregateBatchWriter::noteWrites(m_repository.localStore(), *batch);
            co_await writeBatch(writer, batch, userId, day, due);
            if (!self)
                co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
            AggregateBatchWriter::noteWrites(m_repository.localStore(), *batch);
        }
        written = true;
        // Gathered rows are not in the file yet: whoever gathers them hands them over once committed.
        if (!writer || !writer->gathers())
            m_ledger.handOver(userId);
        AppLogger::debug(kAggregationServiceTag,
                         QStringLiteral("Completed generating hourly aggregates for user: %1 on %2. Daily "
                                        "summaries are handled on the server.")
                             .arg(userId, logText(dayStart)));
    } catch (...) {
        failure = std::current_exception();
        failureInfo = ErrorInfo::fromCurrentException();
    }
    if (!self)
        co_return Outcome{written ? nullptr : failure};
    if (failureInfo)
        AppLogger::error(kAggregationServiceTag, QStringLiteral("Error in AggregationService.rebuildDay"),
                         *failureInfo);
    co_return Outcome{written ? nullptr : failure};
}

QCoro::Task<AggregateDayPlan> AggregationService::planDay(QString userId, DateTime dayStart, DateTime dayEnd,
                                                          QString dayKey, std::shared_ptr<const KnownAggregateDay> known,
                                                          AggregateCloudLedger::Rules rules, bool onWorker,
                                                          std::shared_ptr<SqliteWriter> writer) {
    const auto plan = [userId, dayStart, dayEnd, dayKey, known, rules](LocalStore& store) {
        return planAggregateDay(dayKey, readAggregateDay(store, userId, dayStart, dayEnd, known), known, dayStart,
                                rules);
    };
    const bool gathered = writer && writer->gathers();
    if (!gathered && (!onWorker || !m_reads))
        co_return plan(m_repository.localStore());
    // A day's reads and its plan would hold the window for tens of milliseconds: they run on a worker's
    // own connection and thread, which are handed copies only. Built outside the co_await (GCC 12
    // destroys a lambda converted inside one twice).
    std::function<AggregateDayPlan(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [plan](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            LocalStore store(db);
            return plan(store);
        };
    if (gathered) {
        AggregateDayPlan planned = co_await writer->run<AggregateDayPlan>(writer->batchOfItsOwn(), std::move(job));
        co_return planned;
    }
    const std::shared_ptr<SqliteReadWorker> worker = m_reads;
    AggregateDayPlan planned = co_await worker->run<AggregateDayPlan>(worker->batchOfItsOwn(), std::move(job));
    co_return planned;
}

QCoro::Task<void> AggregationService::writeBatch(std::shared_ptr<SqliteWriter> writer,
                                                 std::shared_ptr<const AggregatePlans> batch, QString userId, QString day,
                                                 Due due) {
    if (!writer) {
        // Records without a file have no second connection.
        SqliteDatabase& db = m_repository.database();
        SqliteTransaction transaction(db);
        AggregateBatchWriter::write(db, *batch, userId, day, due);
        transaction.commit();
        co_return;
    }
    // The writer's thread is handed copies only. Built outside the co_await (GCC 12 destroys a lambda
    // converted inside one twice).
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> job =
        [batch, userId, day, due](SqliteDatabase& db, const SqliteWorker::Batch&) {
            AggregateBatchWriter::write(db, *batch, userId, day, due);
            return true;
        };
    co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(job));
}

QCoro::Task<void> AggregationService::adoptKeptDeletes(std::shared_ptr<SqliteWriter> writer) {
    QPointer<AggregationService> self(this);
    if (m_keptDeletesAdopted) {
        const AsyncResult<void> adopted = *m_keptDeletesAdopted;
        co_await adopted;
        co_return;
    }
    AsyncResult<void> adopted = m_keptDeletesAdopted.emplace();
    const QStringList kept = m_ledger.keptDeletes();
    bool moved = false;
    if (!kept.isEmpty()) {
        try {
            if (writer) {
                // Committed in a transaction of their own before they are forgotten: a run's gathered
                // transaction commits only now and then, and a kill before it would lose them. A
                // connection of its own waits for the gathered one to commit, which it does at its next
                // step once another waits.
                const std::shared_ptr<SqliteWriter> adopting =
                    writer->gathers() ? std::make_shared<SqliteWriter>(m_repository.database().path()) : writer;
                // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
                std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> job =
                    [kept](SqliteDatabase& db, const SqliteWorker::Batch&) {
                        CloudOutbox outbox(db);
                        AggregateCloudLedger::oweKeptDeletes(outbox, kept);
                        return true;
                    };
                co_await adopting->write<bool>(adopting->batchOfItsOwn(), std::move(job));
            } else {
                SqliteDatabase& db = m_repository.database();
                SqliteTransaction transaction(db);
                CloudOutbox outbox(db);
                AggregateCloudLedger::oweKeptDeletes(outbox, kept);
                transaction.commit();
            }
            moved = true;
        } catch (...) {
            AppLogger::warning(kAggregationServiceTag, QStringLiteral("Could not move the kept cloud deletions"),
                               ErrorInfo::fromCurrentException());
        }
    }
    if (self && moved)
        m_ledger.forgetKeptDeletes();
    adopted.setValue();
}
