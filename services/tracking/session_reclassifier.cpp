#include "services/tracking/session_reclassifier.h"

#include "models/app_session.h"
#include "models/category.h"
#include "platform/async/timeout.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/app_repository.h"
#include "services/repository/cloud_held.h"
#include "services/repository/due_day_store.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/categorization_engine.h"
#include "services/tracking/url_domain.h"

#include <QCoroTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace {

// The re-classification is the tracker's work: its messages carry the tracker's tag.
const QString kReclassifierTag = QStringLiteral("TrackingService");
// How long a day waits at most for the write-ahead log's checkpoint to catch up, in steps: a reader
// that holds an old state of the file can keep it from ending the log.
constexpr int kLogWaitSteps = 50;
constexpr std::chrono::milliseconds kLogWaitStep{10};
// Sorts after every stored text that begins with a given date ("2026-03-02T09:00:00.000", with or
// without the UTC mark), and before the next date.
const QChar kPastTheDate(0xFFFF);
// A stretch of the history read and stored at once: whole days, until it holds this many sessions or
// days. Its changes and the days they make due are one transaction: the records of what is due and
// where the walk stands are written once for the stretch, and it stays short (a few milliseconds).
constexpr std::size_t kSessionsPerStretch = 300;
constexpr int kDaysPerStretch = 7;

// The days an earlier version recorded with the run's progress (local midnights as ISO texts).
std::vector<DateTime> daysFromText(const QString& text) {
    std::vector<DateTime> days;
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
        if (const std::optional<DateTime> day = DateTime::parse(value.toString()))
            days.push_back(day->toLocal().startOfDay());
    return days;
}

// The days whose sessions `session` overlaps, as the due days' record names them.
void addDaysOf(const AppSession& session, QStringList& days) {
    for (const DateTime& day : localDaysOf(session.startTime, session.effectiveEnd()))
        if (const QString date = day.toLocal().isoDate(); !days.contains(date))
            days.push_back(date);
}

QString idsText(const QStringList& upserts, const QStringList& removals) {
    QJsonObject object;
    object.insert(QStringLiteral("upsert"), QJsonArray::fromStringList(upserts));
    object.insert(QStringLiteral("remove"), QJsonArray::fromStringList(removals));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList idsFrom(const QJsonValue& value) {
    QStringList ids;
    for (const QJsonValue& id : value.toArray())
        if (id.isString())
            ids.push_back(id.toString());
    return ids;
}

QString textOf(const SqlValue& value) {
    const auto* text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

} // namespace

// Where a run stands, as recorded in the records database with each batch. The days it changed and
// has not rebuilt since are the records' due days (`DueDayStore`), marked in the batch's transaction and
// cleared by the last write of the day's rebuild.
struct SessionReclassifier::Progress {
    RecalculationScope scope;
    QString nextStart{}; // the stored start the walk goes on from; empty: the beginning
    // Cloud writes of sessions an earlier version recorded here, not handed over yet; this one owes
    // them in the records' outbox with the batch's changes.
    QStringList upserts{};
    QStringList removals{};

    static std::optional<Progress> read(SqliteDatabase& db, const QString& userId) {
        const std::vector<SqlRow> rows =
            db.query(QStringLiteral("SELECT `scope`, `next_start`, `pushes` FROM `RecalculationProgress` "
                                    "WHERE `user_id` = ?"),
                     {userId});
        if (rows.empty())
            return std::nullopt;
        const SqlRow& row = rows.front();
        const QJsonObject pushes =
            QJsonDocument::fromJson(textOf(row.value(QLatin1String("pushes"))).toUtf8()).object();
        return Progress{.scope = RecalculationScope::fromText(textOf(row.value(QLatin1String("scope")))),
                        .nextStart = textOf(row.value(QLatin1String("next_start"))),
                        .upserts = idsFrom(pushes.value(QStringLiteral("upsert"))),
                        .removals = idsFrom(pushes.value(QStringLiteral("remove")))};
    }

    void write(SqliteDatabase& db, const QString& userId) const {
        db.execute(QStringLiteral("INSERT INTO `RecalculationProgress` (`user_id`, `scope`, `next_start`, `days`, "
                                  "`pushes`) VALUES (?, ?, ?, ?, ?) ON CONFLICT (`user_id`) DO UPDATE SET "
                                  "`scope` = excluded.`scope`, `next_start` = excluded.`next_start`, "
                                  "`days` = excluded.`days`, `pushes` = excluded.`pushes`"),
                   {userId, scope.toText(), nextStart, QStringLiteral("[]"), idsText(upserts, removals)});
    }

    // The days an earlier version recorded here are taken over into the due days, once, in the caller's
    // transaction.
    static void takeOverRecordedDays(SqliteDatabase& db, const QString& userId) {
        const std::vector<SqlRow> rows = db.query(
            QStringLiteral("SELECT `days` FROM `RecalculationProgress` WHERE `user_id` = ? AND `days` IS NOT NULL "
                           "AND `days` NOT IN ('', '[]')"),
            {userId});
        if (rows.empty())
            return;
        DueDayStore due(db);
        for (const DateTime& day : daysFromText(textOf(rows.front().value(QLatin1String("days")))))
            due.mark(userId, day.toLocal().isoDate());
        db.execute(QStringLiteral("UPDATE `RecalculationProgress` SET `days` = '[]' WHERE `user_id` = ?"), {userId});
    }

    static void remove(SqliteDatabase& db, const QString& userId) {
        db.execute(QStringLiteral("DELETE FROM `RecalculationProgress` WHERE `user_id` = ?"), {userId});
    }

    // A rule change joins the recorded run: its reach is added to what the record holds now (a batch
    // stored meanwhile included) and the walk starts again from the beginning.
    static void join(SqliteDatabase& db, const QString& userId, const RecalculationScope& scope) {
        Progress joined = read(db, userId).value_or(Progress{.scope = scope});
        joined.scope = RecalculationScope::merged(joined.scope, scope);
        joined.nextStart.clear();
        joined.write(db, userId);
    }
};

// A stretch of stored dates of the history and what changes of it.
struct SessionReclassifier::Batch {
    QString date; // the last date the stored starts begin with
    QString next; // where the walk goes on after it
    std::vector<AppSession> rewritten{};
    std::vector<AppSession> deleted{};
    QStringList changedIds{}; // of both
    QStringList days{};       // the local dates the changed sessions overlap: due until rebuilt
};

// The sessions of a stretch of stored dates of the account's history, as read on the writer's connection.
struct SessionReclassifier::Day {
    QString date; // the last of them
    QString next;
    std::vector<AppSession> sessions{};
};

// The category a session resolves to now. Sessions repeat their application and title: each pair is
// resolved once. Used by one stretch's job at a time, on the writer's thread.
class SessionReclassifier::Resolver {
  public:
    Resolver(std::shared_ptr<const CategorizationEngine> engine, RecalculationScope scope)
        : m_engine(std::move(engine)), m_scope(std::move(scope)) {}

    // None when the rule change cannot reach the session.
    std::shared_ptr<const Category> categoryOf(const AppSession& session) {
        const QString title = session.windowTitle.value_or(QString());
        const QString key = session.appName + QLatin1Char('\n') + title;
        if (const auto it = m_resolved.constFind(key); it != m_resolved.constEnd())
            return it.value();
        const std::optional<QString> domain = extractUrlDomain(session.appName, title);
        std::shared_ptr<const Category> category;
        if (m_scope.covers(session.appName, domain))
            category = m_engine->match(session.appName, title, domain).category;
        m_resolved.insert(key, category);
        return category;
    }

  private:
    std::shared_ptr<const CategorizationEngine> m_engine;
    RecalculationScope m_scope;
    QHash<QString, std::shared_ptr<const Category>> m_resolved;
};

// The run walking now. A rule change of its account that comes meanwhile replaces the engine, widens
// the reach and sends the walk back to the beginning; `changes` counts those.
struct SessionReclassifier::Active {
    QString userId;
    std::shared_ptr<const CategorizationEngine> engine;
    std::shared_ptr<Progress> progress;
    // The run's reads and writes of the records: never on the window's connection.
    std::shared_ptr<SqliteWriter> writer;
    int changes = 0;
    std::vector<DateTime> failedDays{}; // rebuilds that failed in this run: left due for the next start
    std::exception_ptr dayFailure{};    // the first of those failures
    AsyncResult<void> done{};           // the end of the walk, for the changes that joined it
    // The walk's registration with the records: a clear or a sign-out stops it between two steps.
    std::optional<RecordsGeneration::Job> job{};
};

SessionReclassifier::SessionReclassifier(AppRepository& repository, AggregationService& aggregation,
                                         CurrentUserId currentUserId)
    : m_repository(repository), m_aggregation(aggregation), m_currentUserId(std::move(currentUserId)) {
    m_lastRun.setValue();
}

SessionReclassifier::~SessionReclassifier() = default;

bool SessionReclassifier::hasUnfinished(const QString& userId) {
    return Progress::read(m_repository.database(), userId).has_value();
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

QCoro::Task<bool> SessionReclassifier::runAfterEarlierRuns(QString userId,
                                                           std::shared_ptr<const CategorizationEngine> engine,
                                                           std::optional<RecalculationScope> scope) {
    if (const std::shared_ptr<Active> active = m_active; active && active->userId == userId) {
        if (scope) {
            // Joined before anything is awaited, so the change is asked to be recorded at once, ahead of
            // the walk's next batch. The new rules can reach sessions the walk has passed: it goes back
            // to the beginning with them.
            active->engine = std::move(engine);
            active->progress->scope = RecalculationScope::merged(active->progress->scope, *scope);
            active->progress->nextStart.clear();
            ++active->changes;
            const Change join = [userId, scope = *scope](SqliteDatabase& db) {
                SqliteTransaction transaction(db);
                Progress::join(db, userId, scope);
                transaction.commit();
            };
            // A job of the records' owner: a clear waits for the write, and once the records close nothing
            // is written (no file is made anew at their path).
            const auto recording = [](std::shared_ptr<SqliteWriter> writer, RecordsGeneration::Job job,
                                      Change change) -> QCoro::Task<void> {
                if (!job.recordsClosing())
                    co_await onWriter(std::move(writer), std::move(change));
            };
            fireAndForget(recording(active->writer, m_repository.longJobs().begin(), join), kReclassifierTag,
                          QStringLiteral("Could not record the rule change that joined"));
        }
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
            co_await m_repository.writesAllowed(); // the batches write the records file
        if (self) {
            // One writer a run, the one the days' rebuilds write on too, so the two never wait for each
            // other's lock; let go at its end (the records file may be another one by the next run).
            writer = m_aggregation.writer();
            if (!writer)
                writer = std::make_shared<SqliteWriter>(m_repository.database().path());
            std::optional<Progress> left = Progress::read(m_repository.database(), userId);
            std::shared_ptr<Progress> progress;
            if (scope) {
                // A new rule change can reach sessions the unfinished run has passed: the walk starts
                // again from the beginning, with both reaches, the days still to rebuild and the cloud
                // writes still to send.
                progress = std::make_shared<Progress>(Progress{.scope = *scope});
                if (left) {
                    progress->scope = RecalculationScope::merged(left->scope, *scope);
                    progress->upserts = std::move(left->upserts);
                    progress->removals = std::move(left->removals);
                }
            } else if (left) {
                AppLogger::debug(kReclassifierTag,
                                 QStringLiteral("Finishing the re-classification of the sessions an earlier run "
                                                "left unfinished."));
                progress = std::make_shared<Progress>(std::move(*left));
            }
            if (progress) {
                // Made outside the co_await (GCC 12 destroys a lambda converted inside one twice).
                const Change start = [userId, record = scope ? std::optional(*progress) : std::nullopt](
                                         SqliteDatabase& db) {
                    SqliteTransaction transaction(db);
                    Progress::takeOverRecordedDays(db, userId);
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
                                                              .progress = std::move(progress),
                                                              .writer = writer});
                m_active = active;
                // The walk's batches and the days' rebuilds are gathered into long transactions on the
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
                    if (!walkFailure)
                        walkFailure = std::current_exception();
                }
                // The cloud writes owed by the last commit (the sessions' and the totals') are handed
                // over now that it is made.
                if (self && !walkFailure && goesOn(*active))
                    m_repository.handOverOwed(active->userId);
                if (walkFailure) {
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

QCoro::Task<void> SessionReclassifier::walk(std::shared_ptr<Active> active) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const std::shared_ptr<Progress> progress = active->progress;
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
    const Change removeProgress = [userId](SqliteDatabase& db) { Progress::remove(db, userId); };
    // A clear of the records, or a sign-out, stops the walk between two steps; the record of its
    // progress stays in them.
    active->job = m_repository.longJobs().begin();
    std::exception_ptr failure;
    Outcome outcome = Outcome::paused;
    try {
        outcome = co_await walkDays(active);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the run ends with its owner; what is recorded stays for the next start
    if (failure) {
        // What was stored before the failure counts: its days are rebuilt, and the walk goes on from the
        // day that failed at the next run or start.
        co_await rebuildDays(active, std::nullopt);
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
    if (active->failedDays.empty()) {
        co_await onWriter(active->writer, removeProgress);
    } else {
        // The days that could not be rebuilt stay due (the only days left): the next start rebuilds them.
        co_await onWriter(active->writer, recordProgress);
        std::rethrow_exception(active->dayFailure);
    }
}

QCoro::Task<SessionReclassifier::Outcome> SessionReclassifier::walkDays(std::shared_ptr<Active> active) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const std::shared_ptr<Progress> progress = active->progress;
    const RecordsGeneration::Job job = *active->job;
    std::shared_ptr<Resolver> resolver;
    int changesSeen = -1;
    // Cloud writes an earlier run stored and did not hand over.
    if (!handToCloud(*active))
        co_return Outcome::paused;
    for (;;) {
        // Every day commits right after the one before: the log's checkpoint gets its turn here, or the
        // log grows by the whole history and each day's reads and writes over it take longer.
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
            resolver = std::make_shared<Resolver>(active->engine, progress->scope);
            changesSeen = active->changes;
        }
        std::shared_ptr<const Batch> batch =
            co_await nextBatch(active->writer, userId, progress->nextStart, resolver);
        if (!self)
            co_return Outcome::paused;
        if (changesSeen != active->changes)
            continue; // a rule change joined during the read: the walk starts again with its rules
        if (!batch) {
            if (!co_await rebuildDays(active, std::nullopt))
                co_return Outcome::paused;
            if (!self)
                co_return Outcome::paused;
            if (changesSeen != active->changes)
                continue; // a rule change came meanwhile: the walk starts again
            co_return Outcome::done;
        }
        if (!batch->rewritten.empty() || !batch->deleted.empty()) {
            co_await store(active, batch);
            if (!self)
                co_return Outcome::paused;
            for (const AppSession& session : batch->deleted)
                if (session.id && onSessionDeleted)
                    onSessionDeleted(*session.id);
            if (!handToCloud(*active))
                co_return Outcome::paused;
        } else if (changesSeen == active->changes) {
            // Not recorded: after an abrupt end such a day is walked again, and changes nothing.
            progress->nextStart = batch->next;
        }
        // The days this one changed are done with, unless a later one reaches back into them.
        if (!co_await rebuildDays(active, batch->date))
            co_return Outcome::paused;
        if (!self)
            co_return Outcome::paused;
        co_await yieldToEventLoop();
        if (!self)
            co_return Outcome::paused;
    }
}

QCoro::Task<std::shared_ptr<const SessionReclassifier::Batch>>
SessionReclassifier::nextBatch(std::shared_ptr<SqliteWriter> writer, QString userId, QString from,
                               std::shared_ptr<Resolver> resolver) {
    using Classified = std::shared_ptr<const Batch>;
    // Read and classified in one job on the writer's thread: the window's thread only hands the
    // classified stretch on to be stored.
    std::function<Classified(SqliteDatabase&, const SqliteWorker::Batch&)> job =
        [userId, from, resolver](SqliteDatabase& db, const SqliteWorker::Batch&) -> Classified {
        std::optional<Day> day = readStretch(db, userId, from);
        return day ? std::make_shared<const Batch>(classify(std::move(*day), *resolver)) : nullptr;
    };
    co_return co_await writer->run<Classified>(writer->batchOfItsOwn(), std::move(job));
}

std::optional<SessionReclassifier::Day> SessionReclassifier::readStretch(SqliteDatabase& db, const QString& userId,
                                                                         const QString& from) {
    std::optional<Day> stretch;
    LocalStore store(db);
    for (int days = 0; days < kDaysPerStretch && (!stretch || stretch->sessions.size() < kSessionsPerStretch);
         ++days) {
        // The date of the next stored start, as stored: the days follow the text order of the index on
        // the account and the start, whatever zone flag a value carries.
        const std::vector<SqlRow> first = db.query(
            QStringLiteral("SELECT `start_time` FROM `AppSession` WHERE `user_id` = ? AND `start_time` >= ? "
                           "ORDER BY `start_time` LIMIT 1"),
            {userId, stretch ? stretch->next : from});
        if (first.empty())
            break;
        const QString date = textOf(first.front().value(QLatin1String("start_time"))).left(10);
        const QString next = date + kPastTheDate;
        LocalQuery query;
        query.where = {{QStringLiteral("userId"), LocalQuery::Compare::equals, userId},
                       {QStringLiteral("startTime"), LocalQuery::Compare::greaterOrEqual, date},
                       {QStringLiteral("startTime"), LocalQuery::Compare::lessThan, next}};
        // In the index's order: a day's sessions need no sort.
        std::vector<AppSession> sessions = store.getInIndexOrder<AppSession>(query);
        if (!stretch)
            stretch.emplace();
        stretch->date = date;
        stretch->next = next;
        stretch->sessions.insert(stretch->sessions.end(), std::make_move_iterator(sessions.begin()),
                                 std::make_move_iterator(sessions.end()));
    }
    return stretch;
}

SessionReclassifier::Batch SessionReclassifier::classify(Day day, Resolver& resolver) {
    Batch batch{.date = std::move(day.date), .next = std::move(day.next)};
    for (AppSession& session : day.sessions) {
        const std::shared_ptr<const Category> category = resolver.categoryOf(session);
        if (!category)
            continue;
        if (isDoNotTrack(*category)) {
            AppLogger::debug(kReclassifierTag,
                             QStringLiteral("Deleting session %1 for app %2 as it resolves to Do Not Track category.")
                                 .arg(session.id.value_or(QString()), session.appName));
            batch.deleted.push_back(std::move(session));
        } else if (!session.category || session.category->id != category->id) {
            session.category = category;
            session.categoryId = category->id;
            batch.rewritten.push_back(std::move(session));
        }
    }
    for (const std::vector<AppSession>* sessions : {&batch.rewritten, &batch.deleted})
        for (const AppSession& session : *sessions) {
            addDaysOf(session, batch.days);
            if (session.id)
                batch.changedIds.push_back(*session.id);
        }
    return batch;
}

QCoro::Task<void> SessionReclassifier::store(std::shared_ptr<Active> active, std::shared_ptr<const Batch> batch) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const int changesBefore = active->changes;
    Progress after = *active->progress;
    after.nextStart = batch->next;
    // Cloud writes an earlier version recorded for a session deleted now are not sent.
    if (!after.upserts.isEmpty())
        for (const AppSession& session : batch->deleted)
            if (session.id)
                after.upserts.removeAll(*session.id);
    // What the cloud is owed goes in the batch's transaction: only changes of sessions it holds or that
    // were recorded under cloud sync.
    const bool toCloud = m_repository.goesToCloud<AppSession>();
    const std::optional<DateTime> cloudSyncSince = m_aggregation.cloudSyncSince();
    // A cloud read that began before is not to bring back the rows as they were.
    const QString typeName = adapterFor<AppSession>().mapping().typeName;
    m_repository.localStore().noteWrites(typeName, batch->changedIds);
    // Only the category of a rewritten row: the indexes without it are not touched, and a change the
    // window made meanwhile to the row's other columns stays.
    const Change change = [userId, after, batch, toCloud, cloudSyncSince](SqliteDatabase& db) {
        LocalStore store(db);
        SqliteTransaction transaction(db);
        for (const AppSession& session : batch->rewritten)
            store.updateFields(session, {QStringLiteral("category")});
        for (const AppSession& session : batch->deleted)
            store.remove(session);
        if (toCloud)
            oweCloud(db, userId, batch->rewritten, batch->deleted, cloudSyncSince);
        DueDayStore due(db);
        for (const QString& day : batch->days)
            due.mark(userId, day);
        after.write(db, userId);
        transaction.commit();
    };
    co_await onWriter(active->writer, change);
    if (!self)
        co_return;
    m_repository.localStore().noteWrites(typeName, batch->changedIds);
    Progress& progress = *active->progress;
    // A rule change that joined meanwhile keeps its wider reach and its walk from the beginning.
    if (active->changes == changesBefore)
        progress.nextStart = after.nextStart;
    progress.upserts = std::move(after.upserts);
    progress.removals = std::move(after.removals);
}

void SessionReclassifier::oweCloud(SqliteDatabase& db, const QString& userId, const std::vector<AppSession>& rewritten,
                                   const std::vector<AppSession>& deleted,
                                   const std::optional<DateTime>& cloudSyncSince) {
    const ModelAdapter<AppSession>& adapter = adapterFor<AppSession>();
    const QString table = adapter.mapping().cloudTable;
    CloudOutbox outbox(db);
    CloudHeld held(db);
    const auto known = [&](const QString& id) { return held.holds(userId, table, id) || outbox.owes(userId, table, id); };
    for (const AppSession& session : rewritten) {
        const QString id = session.id.value_or(QString());
        if (id.isEmpty())
            continue;
        const QString body = QString::fromStdString(adapter.toSupabase(session).dump());
        if (known(id) || !cloudSyncSince || session.effectiveEnd() > *cloudSyncSince)
            outbox.owe(userId, table, id, CloudOutbox::Action::upsert, body);
        else // recorded while the data stayed here: it stays here, unless the cloud turns out to hold it
            outbox.oweIfHeld(userId, table, id, id, CloudOutbox::Action::upsert, body);
    }
    for (const AppSession& session : deleted)
        if (session.id)
            (known(*session.id) ? outbox.owe(userId, table, *session.id, CloudOutbox::Action::remove)
                                : outbox.oweIfHeld(userId, table, *session.id, *session.id, CloudOutbox::Action::remove));
}

bool SessionReclassifier::handToCloud(Active& active) {
    Progress& progress = *active.progress;
    if (!m_repository.goesToCloud<AppSession>()) {
        progress.upserts.clear();
        progress.removals.clear();
        return true;
    }
    if (!goesOn(active))
        return false; // never sent with the next account's sign-in
    // The batch's changes are owed in the outbox: its hand-over sends them. While the writer gathers
    // the run's batches they are not in the file yet, and a hand-over's write would only cut the gathered
    // transaction short: the run's end hands them over.
    if (!active.writer->gathers())
        m_repository.handOverOwed(active.userId);
    // Handed to the queue, which keeps them from then on: the walk goes on without waiting for the
    // cloud's answers. The batch's sessions go as they were stored; those an earlier run left are read.
    // Each push is registered with the records, so a sign-out's stop of their work waits for what was
    // handed over before it.
    const auto handOver = [this](QCoro::Task<void> push) {
        fireAndForget(
            [job = m_repository.longJobs().begin(),
             push = std::make_shared<QCoro::Task<void>>(std::move(push))]() -> QCoro::Task<void> {
                co_await std::move(*push);
            },
            kReclassifierTag, QStringLiteral("Cloud write of a re-classified session failed"));
    };
    // Those an earlier version recorded are read and sent the queue's way.
    for (const QString& id : std::exchange(progress.upserts, {})) {
        std::vector<AppSession> found =
            m_repository.localStore().get<AppSession>(LocalQuery::whereEquals(QStringLiteral("id"), id));
        if (!found.empty())
            handOver(m_repository.pushUpsert(std::move(found.front())));
    }
    for (const QString& id : std::exchange(progress.removals, {}))
        handOver(m_repository.pushRemove(AppSession({.id = id, .userId = active.userId})));
    return true;
}

QCoro::Task<bool> SessionReclassifier::rebuildDays(std::shared_ptr<Active> active, std::optional<QString> lastDate) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    std::vector<DateTime> rebuilt; // once each here, even when marked again meanwhile
    for (;;) {
        if (!goesOn(*active))
            co_return false; // the days stay due; nothing is rebuilt for the next account
        // The account's due days, read on the run's connection: a day stays due until its rebuild's last
        // write clears it, whatever ends this run.
        std::function<std::vector<DateTime>(SqliteDatabase&, const SqliteWorker::Batch&)> read =
            [userId](SqliteDatabase& db, const SqliteWorker::Batch&) { return DueDayStore(db).days(userId); };
        const std::shared_ptr<SqliteWriter> writer = active->writer;
        const std::vector<DateTime> days = co_await writer->run<std::vector<DateTime>>(writer->batchOfItsOwn(),
                                                                                       std::move(read));
        if (!self)
            co_return true;
        const auto due = std::find_if(days.begin(), days.end(), [&](const DateTime& day) {
            return (!lastDate || day.toLocal().isoDate() <= *lastDate) &&
                   std::find(active->failedDays.begin(), active->failedDays.end(), day) == active->failedDays.end() &&
                   std::find(rebuilt.begin(), rebuilt.end(), day) == rebuilt.end();
        });
        if (due == days.end())
            co_return true;
        const DateTime day = *due;
        rebuilt.push_back(day);
        try {
            // Read and planned off the window's thread; only the batches' writes are handed on from it.
            co_await m_aggregation.rebuild(userId, day, {});
        } catch (...) {
            if (!self)
                co_return true;
            if (!goesOn(*active))
                co_return false; // stopped, not failed: the account's next sign-in rebuilds it
            // Still due: the next start rebuilds it. Not tried again in this run.
            active->failedDays.push_back(day);
            if (!active->dayFailure)
                active->dayFailure = std::current_exception();
        }
        if (!self)
            co_return true;
        // Each day's rebuild is a stretch of work of its own: the window gets its turn between them.
        co_await yieldToEventLoop();
        if (!self)
            co_return true;
    }
}
