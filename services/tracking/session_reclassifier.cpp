#include "services/tracking/session_reclassifier.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_failure.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/app_repository.h"
#include "services/repository/due_day_store.h"
#include "services/repository/storage_health.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/reclassification_progress.h"
#include "services/tracking/reclassification_stretch.h"
#include "services/tracking/reclassified_days.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>
#include <exception>
#include <mutex>
#include <utility>

namespace {

// The re-classification is the tracker's work: its messages carry the tracker's tag.
const QString kReclassifierTag = QStringLiteral("TrackingService");
// How long a stretch waits at most for the write-ahead log's checkpoint to catch up, in steps: a reader
// that holds an old state of the file can keep it from ending the log.
constexpr int kLogWaitSteps = 50;
constexpr std::chrono::milliseconds kLogWaitStep{10};

// The result code of a failure the disk may get over (full, failing, read-only, locked); none otherwise.
std::optional<int> passingStorageFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteError& e) {
        if (isPassing(e.failure()))
            return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// The rule changes that joined a run, as the writer's thread reads them when it stores a stretch.
struct JoinedChanges {
    std::mutex mutex;
    int count = 0;
    RecalculationScope scope;
};

// The run walking now. A rule change of its account that comes meanwhile replaces the engine, widens
// the reach and sends the walk back to the beginning; `changes` counts those.
struct SessionReclassifier::Active {
    QString userId;
    std::shared_ptr<const CategorizationEngine> engine;
    std::shared_ptr<ReclassificationProgress> progress;
    // The run's reads and writes of the records: never on the window's connection.
    std::shared_ptr<SqliteWriter> writer;
    std::shared_ptr<ReclassifiedDays> days;
    int changes = 0;
    std::shared_ptr<JoinedChanges> joined = std::make_shared<JoinedChanges>();
    AsyncResult<void> done{}; // the end of the walk, for the changes that joined it
    // The walk's registration with the records: a clear or a sign-out stops it between two steps.
    std::optional<RecordsGeneration::Job> job{};
};

SessionReclassifier::SessionReclassifier(AppRepository& repository, AggregationService& aggregation,
                                         CurrentUserId currentUserId)
    : m_repository(repository), m_aggregation(aggregation), m_currentUserId(std::move(currentUserId)) {
    m_lastRun.setValue();
}

SessionReclassifier::~SessionReclassifier() {
    if (m_resumeListener)
        StorageHealth::instance().unlisten(*m_resumeListener);
}

bool SessionReclassifier::hasUnfinished(const QString& userId) {
    return ReclassificationProgress::read(m_repository.database(), userId).has_value();
}

QCoro::Task<void> SessionReclassifier::runsEnded() {
    const AsyncResult<void> last = m_lastRun;
    co_await last;
}

bool SessionReclassifier::stillSignedIn(const QString& userId) const {
    return m_currentUserId() == userId;
}

bool SessionReclassifier::goesOn(const Active& active) const {
    return !(active.job && active.job->stopped()) && stillSignedIn(active.userId);
}

QCoro::Task<void> SessionReclassifier::run(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                                           RecalculationScope scope) {
    co_await runAfterEarlierRuns(std::move(userId), std::move(engine), std::move(scope));
}

QCoro::Task<bool> SessionReclassifier::finishInterrupted(QString userId,
                                                         std::shared_ptr<const CategorizationEngine> engine) {
    co_return co_await runAfterEarlierRuns(std::move(userId), std::move(engine), std::nullopt);
}

QCoro::Task<void> SessionReclassifier::onWriter(std::shared_ptr<SqliteWriter> writer, Change job) {
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> step =
        [job = std::move(job)](SqliteDatabase& db, const SqliteWorker::Batch&) {
            job(db);
            return true;
        };
    co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(step));
}

bool SessionReclassifier::join(const QString& userId, std::shared_ptr<const CategorizationEngine>& engine,
                               const std::optional<RecalculationScope>& scope) {
    const std::shared_ptr<Active> active = m_active;
    if (!active || active->userId != userId)
        return false;
    if (!scope)
        return true;
    // Joined before anything is awaited, so the change is asked to be recorded at once, ahead of the
    // walk's next stretch. The new rules can reach sessions the walk has passed: it goes back to the
    // beginning with them.
    active->engine = std::move(engine);
    active->progress->scope = RecalculationScope::merged(active->progress->scope, *scope);
    active->progress->nextStart.clear();
    ++active->changes;
    {
        const std::lock_guard lock(active->joined->mutex);
        active->joined->count = active->changes;
        active->joined->scope = active->progress->scope;
    }
    const Change record = [userId, scope = *scope](SqliteDatabase& db) {
        SqliteTransaction transaction(db);
        ReclassificationProgress::join(db, userId, scope);
        transaction.commit();
    };
    // Committed on its own: the run's gathered transaction commits only now and then, and a change it
    // held would be lost with it at a quit or a kill. A connection of its own waits for the gathered one
    // to commit (which it does at its next step once another waits) and commits the join right after.
    const std::shared_ptr<SqliteWriter> writer =
        active->writer->gathers() ? std::make_shared<SqliteWriter>(m_repository.database().path()) : active->writer;
    // A job of the records' owner: a clear waits for the write, and once the records close nothing is
    // written (no file is made anew at their path).
    const auto recording = [](std::shared_ptr<SqliteWriter> writer, RecordsGeneration::Job job,
                              Change change) -> QCoro::Task<void> {
        if (!job.recordsClosing())
            co_await onWriter(std::move(writer), std::move(change));
    };
    fireAndForget(recording(writer, m_repository.longJobs().begin(), record), kReclassifierTag,
                  QStringLiteral("Could not record the rule change that joined"));
    return true;
}

QCoro::Task<bool> SessionReclassifier::runAfterEarlierRuns(QString userId,
                                                           std::shared_ptr<const CategorizationEngine> engine,
                                                           std::optional<RecalculationScope> scope) {
    if (const std::shared_ptr<Active> active = m_active; join(userId, engine, scope)) {
        const AsyncResult<void> done = active->done;
        co_await done;
        co_return true;
    }
    QPointer<SessionReclassifier> self(this);
    AsyncResult<void> mine;
    const AsyncResult<void> previous = std::exchange(m_lastRun, mine);
    co_await previous; // never fails: every run completes its result
    bool ran = false;
    std::exception_ptr failure;
    std::shared_ptr<SqliteWriter> writer;
    try {
        if (self)
            co_await m_repository.writesAllowed(); // the stretches write the records file
        if (self) {
            // One writer a run, the one the days' rebuilds write on too, so the two never wait for each
            // other's lock; let go at its end (the records file may be another one by the next run).
            writer = m_aggregation.writer();
            if (!writer)
                writer = std::make_shared<SqliteWriter>(m_repository.database().path());
            std::optional<ReclassificationProgress> left = ReclassificationProgress::read(m_repository.database(), userId);
            std::shared_ptr<ReclassificationProgress> progress;
            if (scope) {
                // A new rule change can reach sessions the unfinished run has passed: the walk starts
                // again from the beginning, with both reaches and the days still to rebuild.
                progress = std::make_shared<ReclassificationProgress>(ReclassificationProgress{.scope = *scope});
                if (left)
                    progress->scope = RecalculationScope::merged(left->scope, *scope);
            } else if (left) {
                AppLogger::debug(kReclassifierTag,
                                 QStringLiteral("Finishing the re-classification of the sessions an earlier run "
                                                "left unfinished."));
                progress = std::make_shared<ReclassificationProgress>(std::move(*left));
            }
            if (progress) {
                // What an earlier version recorded with the progress is taken over once, before the walk.
                // Made outside the co_await (GCC 12 destroys a lambda converted inside one twice).
                const Change start = [userId, record = scope ? std::optional(*progress) : std::nullopt,
                                      toCloud = m_repository.goesToCloud<AppSession>()](SqliteDatabase& db) {
                    SqliteTransaction transaction(db);
                    ReclassificationProgress::takeOverEarlierRecords(db, userId, toCloud);
                    if (record)
                        record->write(db, userId);
                    transaction.commit();
                };
                co_await onWriter(writer, start);
            }
            if (self && progress) {
                ran = true;
                auto active = std::make_shared<Active>(Active{.userId = userId,
                                                              .engine = std::move(engine),
                                                              .progress = progress,
                                                              .writer = writer,
                                                              .days = std::make_shared<ReclassifiedDays>(
                                                                  m_aggregation, writer, userId)});
                active->joined->scope = progress->scope;
                m_active = active;
                // The walk's stretches and the days' rebuilds are gathered into long transactions on the
                // writer: the pages they share are written once per commit, not once per day. All of it
                // is committed before the run ends, so what the run's end shows is in the file.
                SqliteWriter::Gathering gathering = writer->gather();
                std::exception_ptr walkFailure;
                try {
                    co_await walk(active);
                } catch (...) {
                    walkFailure = std::current_exception();
                }
                try {
                    co_await writer->endGathering(std::move(gathering));
                } catch (const SqliteReadCancelled&) {
                    // The writer was stopped (a clear, the end): the uncommitted rest is rolled back
                    // whole, and the file keeps the record of the last commit for the next run.
                } catch (...) {
                    // A gathered commit that failed is what failed the walk's later stretches too.
                    walkFailure = std::current_exception();
                }
                // The cloud writes owed by the last commit (the sessions' and the totals') are handed
                // over now that it is made.
                if (self && !walkFailure && goesOn(*active))
                    m_repository.handOverOwed(active->userId);
                if (walkFailure) {
                    // A write the disk refused: the file keeps what the last commit recorded, and the
                    // run goes on from there as soon as a write succeeds again.
                    if (const std::optional<int> code = passingStorageFailure(walkFailure); code && self)
                        resumeWhenWritesSucceed(active->userId, active->engine, *code);
                    active->done.setError(walkFailure);
                    std::rethrow_exception(walkFailure);
                }
                active->done.setValue();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every job of the run was awaited: the writer ends with its last holder.
    writer.reset();
    mine.setValue();
    if (failure && self)
        std::rethrow_exception(failure);
    co_return ran;
}

void SessionReclassifier::resumeWhenWritesSucceed(const QString& userId,
                                                  std::shared_ptr<const CategorizationEngine> engine, int sqliteCode) {
    StorageHealth& health = StorageHealth::instance();
    health.reportFailure(sqliteCode);
    if (m_resumeListener)
        health.unlisten(*std::exchange(m_resumeListener, std::nullopt));
    m_resumeListener = health.listen([this, userId, engine] {
        if (StorageHealth::instance().problem() || !m_resumeListener)
            return;
        StorageHealth::instance().unlisten(*std::exchange(m_resumeListener, std::nullopt));
        // Another account's: its next sign-in finishes it.
        if (!stillSignedIn(userId))
            return;
        const auto finishing = [](QCoro::Task<bool> finish) -> QCoro::Task<void> { co_await std::move(finish); };
        fireAndForget(finishing(finishInterrupted(userId, engine)), kReclassifierTag,
                      QStringLiteral("Could not finish the re-classification once writes succeeded again"));
    });
}

QCoro::Task<void> SessionReclassifier::walk(std::shared_ptr<Active> active) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const std::shared_ptr<ReclassificationProgress> progress = active->progress;
    // Ends this run's turn: a change that comes later starts a run of its own. In the same step as the
    // last look at `changes`, so no change is taken in after it.
    const auto leave = [this, active] {
        if (m_active == active)
            m_active.reset();
    };
    // Records where the walk stands; a failure to do so is logged, the run's own failure goes on.
    const auto record = [active](Change change) -> QCoro::Task<void> {
        try {
            co_await onWriter(active->writer, std::move(change));
        } catch (...) {
            AppLogger::warning(kReclassifierTag,
                               QStringLiteral("Could not record the progress of the re-classification"),
                               ErrorInfo::fromCurrentException());
        }
    };
    const Change recordProgress = [progress, userId](SqliteDatabase& db) { progress->write(db, userId); };
    const Change removeProgress = [userId](SqliteDatabase& db) { ReclassificationProgress::remove(db, userId); };
    // A clear of the records, or a sign-out, stops the walk between two steps; the record of its
    // progress stays in them.
    active->job = m_repository.longJobs().begin();
    std::exception_ptr failure;
    Outcome outcome = Outcome::paused;
    try {
        outcome = co_await walkStretches(active);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the run ends with its owner; what is recorded stays for the next start
    if (failure) {
        // What was stored before the failure counts: its days are rebuilt, and the walk goes on from the
        // stretch that failed at the next run or start.
        const std::function<bool()> stillGoesOn = [self, active] { return self && self->goesOn(*active); };
        co_await active->days->rebuild(std::nullopt, stillGoesOn);
        if (!self)
            co_return;
        leave();
        co_await record(recordProgress);
        std::rethrow_exception(failure);
    }
    leave();
    switch (outcome) {
    case Outcome::closing:
        AppLogger::debug(kReclassifierTag, QStringLiteral("Re-classification stopped: the records are closing."));
        co_return;
    case Outcome::paused:
        // Signed out: what is left stays recorded, and the account's next sign-in finishes it.
        AppLogger::debug(kReclassifierTag,
                         QStringLiteral("Re-classification paused: its account is signing or signed out."));
        co_await record(recordProgress);
        co_return;
    case Outcome::done:
        break;
    }
    if (!active->days->anyFailed()) {
        co_await onWriter(active->writer, removeProgress);
    } else {
        // The days that could not be rebuilt stay due (the only days left): the next start rebuilds them.
        co_await onWriter(active->writer, recordProgress);
        std::rethrow_exception(active->days->firstFailure());
    }
}

QCoro::Task<SessionReclassifier::Outcome> SessionReclassifier::walkStretches(std::shared_ptr<Active> active) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const std::shared_ptr<ReclassificationProgress> progress = active->progress;
    const RecordsGeneration::Job job = *active->job;
    const std::function<bool()> stillGoesOn = [self, active] { return self && self->goesOn(*active); };
    std::shared_ptr<StretchResolver> resolver;
    int changesSeen = -1;
    // What an earlier run owed and did not hand over.
    if (!handToCloud(*active))
        co_return Outcome::paused;
    for (;;) {
        // Every stretch commits right after the one before: the log's checkpoint gets its turn here, or
        // the log grows by the whole history and each day's reads and writes over it take longer.
        for (int step = 0; step < kLogWaitSteps && !job.stopped() && m_repository.database().logFarBehind();
             ++step) {
            co_await QCoro::sleepFor(kLogWaitStep);
            if (!self)
                co_return Outcome::paused;
        }
        if (job.recordsClosing())
            co_return Outcome::closing;
        if (!goesOn(*active))
            co_return Outcome::paused;
        if (changesSeen != active->changes) {
            resolver = std::make_shared<StretchResolver>(active->engine, progress->scope);
            changesSeen = active->changes;
        }
        // Read and classified in one job on the writer's thread: the window's thread only hands the
        // classified stretch on to be stored.
        using Classified = std::shared_ptr<const ReclassificationStretch>;
        std::function<Classified(SqliteDatabase&, const SqliteWorker::Batch&)> read =
            [userId, from = progress->nextStart, resolver](SqliteDatabase& db, const SqliteWorker::Batch&) -> Classified {
            std::optional<ReclassificationStretch> stretch = ReclassificationStretch::readNext(db, userId, from, *resolver);
            return stretch ? std::make_shared<const ReclassificationStretch>(std::move(*stretch)) : nullptr;
        };
        const std::shared_ptr<SqliteWriter> writer = active->writer;
        const Classified stretch = co_await writer->run<Classified>(writer->batchOfItsOwn(), std::move(read));
        if (!self)
            co_return Outcome::paused;
        if (changesSeen != active->changes)
            continue; // a rule change joined during the read: the walk starts again with its rules
        if (!stretch) {
            if (!co_await active->days->rebuild(std::nullopt, stillGoesOn))
                co_return Outcome::paused;
            if (!self)
                co_return Outcome::paused;
            if (changesSeen != active->changes)
                continue; // a rule change came meanwhile: the walk starts again
            co_return Outcome::done;
        }
        if (!stretch->rewritten.empty() || !stretch->deleted.empty()) {
            co_await store(active, stretch);
            if (!self)
                co_return Outcome::paused;
            for (const AppSession& session : stretch->deleted)
                if (session.id && onSessionDeleted)
                    onSessionDeleted(*session.id);
            if (!handToCloud(*active))
                co_return Outcome::paused;
            if (afterStretchStored) {
                co_await afterStretchStored(stretch->date);
                if (!self)
                    co_return Outcome::paused;
            }
        } else if (changesSeen == active->changes) {
            // Not recorded: after an abrupt end such a stretch is walked again, and changes nothing.
            progress->nextStart = stretch->next;
        }
        // The days this one changed are done with, unless a later one reaches back into them.
        if (!co_await active->days->rebuild(stretch->date, stillGoesOn))
            co_return Outcome::paused;
        if (!self)
            co_return Outcome::paused;
        co_await yieldToEventLoop();
        if (!self)
            co_return Outcome::paused;
    }
}

QCoro::Task<void> SessionReclassifier::store(std::shared_ptr<Active> active,
                                             std::shared_ptr<const ReclassificationStretch> stretch) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const int changesBefore = active->changes;
    ReclassificationProgress after = *active->progress;
    after.nextStart = stretch->next;
    // What the cloud is owed goes in the stretch's transaction, by the rule the totals follow too.
    const AggregateCloudLedger::Rules rules = m_aggregation.cloudRules();
    // A cloud read that began before is not to bring back the rows as they were.
    const QString typeName = adapterFor<AppSession>().mapping().typeName;
    m_repository.localStore().noteWrites(typeName, stretch->changedIds);
    // Only the category of a rewritten row: the indexes without it are not touched, and a change the
    // window made meanwhile to the row's other columns stays.
    const Change change = [userId, after, stretch, rules, joined = active->joined, changesBefore](SqliteDatabase& db) {
        LocalStore store(db);
        SqliteTransaction transaction(db);
        for (const AppSession& session : stretch->rewritten)
            store.updateFields(session, {QStringLiteral("category")});
        for (const AppSession& session : stretch->deleted)
            store.remove(session);
        AggregateCloudLedger::oweSessionChanges(db, userId, rules, stretch->rewritten, stretch->deleted);
        DueDayStore due(db);
        for (const QString& day : stretch->days)
            due.mark(userId, day);
        ReclassificationProgress recorded = after;
        {
            // A change that joined since the stretch was read sends the walk back to the beginning, with
            // its reach: the record says so too, whichever of the two commits first.
            const std::lock_guard lock(joined->mutex);
            if (joined->count != changesBefore) {
                recorded.scope = joined->scope;
                recorded.nextStart.clear();
            }
        }
        recorded.write(db, userId);
        transaction.commit();
    };
    co_await onWriter(active->writer, change);
    if (!self)
        co_return;
    m_repository.localStore().noteWrites(typeName, stretch->changedIds);
    // A rule change that joined meanwhile keeps its wider reach and its walk from the beginning.
    if (active->changes == changesBefore)
        active->progress->nextStart = after.nextStart;
}

bool SessionReclassifier::handToCloud(Active& active) {
    if (!goesOn(active))
        return false; // never sent with the next account's sign-in
    // The stretch's changes are owed in the outbox: its hand-over sends them, without waiting for the
    // cloud's answers. While the writer gathers the run's stretches they are not in the file yet, and a
    // hand-over's write would only cut the gathered transaction short: the run's end hands them over.
    if (m_repository.goesToCloud<AppSession>() && !active.writer->gathers())
        m_repository.handOverOwed(active.userId);
    return true;
}
