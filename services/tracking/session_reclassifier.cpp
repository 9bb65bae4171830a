#include "services/tracking/session_reclassifier.h"

#include "models/app_session.h"
#include "models/category.h"
#include "platform/async/timeout.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"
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

QString daysText(const std::vector<DateTime>& days) {
    QJsonArray array;
    for (const DateTime& day : days)
        array.append(day.toIso8601());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<DateTime> daysFromText(const QString& text) {
    std::vector<DateTime> days;
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
        if (const std::optional<DateTime> day = DateTime::parse(value.toString()))
            days.push_back(day->toLocal().startOfDay());
    return days;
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

// Where a run stands, as recorded in the records database with each batch.
struct SessionReclassifier::Progress {
    RecalculationScope scope;
    QString nextStart{};          // the stored start the walk goes on from; empty: the beginning
    std::vector<DateTime> days{}; // local midnights changed and not rebuilt since, in the order first marked
    // The day whose rebuild runs now: out of `days`, so a batch stored meanwhile marks it again, and
    // still recorded as due until its rows are written (a rule change that joins meanwhile writes the
    // record, and its day's read may take turns on the worker).
    std::optional<DateTime> rebuilding{};
    QStringList upserts{};        // sessions changed here whose cloud write has not been handed over yet
    QStringList removals{};       // the same for deleted sessions

    void markDaysOf(const AppSession& session) {
        for (const DateTime& day : localDaysOf(session.startTime, session.effectiveEnd()))
            if (std::find(days.begin(), days.end(), day) == days.end())
                days.push_back(day);
    }

    static std::optional<Progress> read(SqliteDatabase& db, const QString& userId) {
        const std::vector<SqlRow> rows =
            db.query(QStringLiteral("SELECT `scope`, `next_start`, `days`, `pushes` FROM `RecalculationProgress` "
                                    "WHERE `user_id` = ?"),
                     {userId});
        if (rows.empty())
            return std::nullopt;
        const SqlRow& row = rows.front();
        const QJsonObject pushes =
            QJsonDocument::fromJson(textOf(row.value(QLatin1String("pushes"))).toUtf8()).object();
        return Progress{.scope = RecalculationScope::fromText(textOf(row.value(QLatin1String("scope")))),
                        .nextStart = textOf(row.value(QLatin1String("next_start"))),
                        .days = daysFromText(textOf(row.value(QLatin1String("days")))),
                        .upserts = idsFrom(pushes.value(QStringLiteral("upsert"))),
                        .removals = idsFrom(pushes.value(QStringLiteral("remove")))};
    }

    void write(SqliteDatabase& db, const QString& userId) const {
        db.execute(QStringLiteral("INSERT INTO `RecalculationProgress` (`user_id`, `scope`, `next_start`, `days`, "
                                  "`pushes`) VALUES (?, ?, ?, ?, ?) ON CONFLICT (`user_id`) DO UPDATE SET "
                                  "`scope` = excluded.`scope`, `next_start` = excluded.`next_start`, "
                                  "`days` = excluded.`days`, `pushes` = excluded.`pushes`"),
                   {userId, scope.toText(), nextStart, daysText(due()), idsText(upserts, removals)});
    }

    std::vector<DateTime> due() const {
        std::vector<DateTime> all = days;
        if (rebuilding && std::find(all.begin(), all.end(), *rebuilding) == all.end())
            all.push_back(*rebuilding);
        return all;
    }

    static void remove(SqliteDatabase& db, const QString& userId) {
        db.execute(QStringLiteral("DELETE FROM `RecalculationProgress` WHERE `user_id` = ?"), {userId});
    }
};

// One stored date of the history and what changes of it.
struct SessionReclassifier::Batch {
    QString date; // the date the stored starts begin with
    QString next; // where the walk goes on after it
    std::vector<AppSession> rewritten{};
    std::vector<AppSession> deleted{};
};

// The category a session resolves to now. Sessions repeat their application and title: each pair is
// resolved once.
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
    return !(active.job && active.job->cancelled()) && stillSignedIn(active.userId);
}

QCoro::Task<void> SessionReclassifier::run(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                                           RecalculationScope scope) {
    co_await runAfterEarlierRuns(std::move(userId), std::move(engine), std::move(scope));
}

QCoro::Task<bool> SessionReclassifier::finishInterrupted(QString userId,
                                                         std::shared_ptr<const CategorizationEngine> engine) {
    co_return co_await runAfterEarlierRuns(std::move(userId), std::move(engine), std::nullopt);
}

QCoro::Task<bool> SessionReclassifier::runAfterEarlierRuns(QString userId,
                                                           std::shared_ptr<const CategorizationEngine> engine,
                                                           std::optional<RecalculationScope> scope) {
    if (const std::shared_ptr<Active> active = m_active; active && active->userId == userId) {
        if (scope) {
            // Joined before anything is awaited, so the change is on record as soon as it is asked for:
            // a quit or a crash from here on leaves it to the next start. The new rules can reach
            // sessions the walk has passed: it goes back to the beginning with them.
            active->engine = std::move(engine);
            active->progress->scope = RecalculationScope::merged(active->progress->scope, *scope);
            active->progress->nextStart.clear();
            ++active->changes;
            active->progress->write(m_repository.database(), userId);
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
    try {
        if (self)
            co_await m_repository.writesAllowed(); // the batches write the local store directly
        if (self) {
            SqliteDatabase& db = m_repository.database();
            std::optional<Progress> left = Progress::read(db, userId);
            std::shared_ptr<Progress> progress;
            if (scope) {
                // A new rule change can reach sessions the unfinished run has passed: the walk starts
                // again from the beginning, with both reaches, the days still to rebuild and the cloud
                // writes still to send.
                progress = std::make_shared<Progress>(Progress{.scope = *scope});
                if (left) {
                    progress->scope = RecalculationScope::merged(left->scope, *scope);
                    progress->days = std::move(left->days);
                    progress->upserts = std::move(left->upserts);
                    progress->removals = std::move(left->removals);
                }
                progress->write(db, userId);
            } else if (left) {
                AppLogger::debug(kReclassifierTag,
                                 QStringLiteral("Finishing the re-classification of the sessions an earlier run "
                                                "left unfinished."));
                progress = std::make_shared<Progress>(std::move(*left));
            }
            if (progress) {
                ran = true;
                auto active = std::make_shared<Active>(
                    Active{.userId = userId, .engine = std::move(engine), .progress = std::move(progress)});
                m_active = active;
                try {
                    co_await walk(active);
                } catch (...) {
                    active->done.setError(std::current_exception());
                    throw;
                }
                active->done.setValue();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    mine.setValue();
    if (failure)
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
    // Signed out: what is left stays recorded, and the account's next sign-in finishes it.
    const auto pause = [&] {
        leave();
        AppLogger::debug(kReclassifierTag,
                         QStringLiteral("Re-classification paused: its account is signing or signed out."));
        try {
            progress->write(m_repository.database(), userId);
        } catch (...) {
            AppLogger::warning(kReclassifierTag,
                               QStringLiteral("Could not record the progress of the re-classification"),
                               ErrorInfo::fromCurrentException());
        }
    };
    std::optional<Resolver> resolver;
    int changesSeen = -1;
    // A clear of the records, or a sign-out, stops the walk between two steps; the record of its
    // progress stays in them.
    active->job = m_repository.generation().begin();
    const RecordsGeneration::Job job = *active->job;
    std::exception_ptr failure;
    try {
        // Cloud writes an earlier run stored and did not hand over.
        if (!co_await pushToCloud(active)) {
            if (self)
                pause();
            co_return;
        }
        if (!self)
            co_return;
        for (;;) {
            // Every day commits right after the one before: the log's checkpoint gets its turn here, or the
            // log grows by the whole history and each day's reads and writes over it take longer.
            for (int step = 0; step < kLogWaitSteps && !job.cancelled() && m_repository.database().logFarBehind();
                 ++step) {
                co_await QCoro::sleepFor(kLogWaitStep);
                if (!self)
                    co_return;
            }
            if (job.cancelled() && !m_repository.generation().isOpen()) {
                leave();
                AppLogger::debug(kReclassifierTag, QStringLiteral("Re-classification stopped: the records are closing."));
                co_return;
            }
            if (!goesOn(*active)) {
                pause();
                co_return;
            }
            if (changesSeen != active->changes) {
                resolver.emplace(active->engine, progress->scope);
                changesSeen = active->changes;
            }
            std::optional<Batch> batch = nextBatch(userId, *progress, *resolver);
            if (!batch) {
                if (!co_await rebuildDays(active, std::nullopt)) {
                    if (self)
                        pause();
                    co_return;
                }
                if (!self)
                    co_return;
                if (changesSeen != active->changes)
                    continue; // a rule change came meanwhile: the walk starts again
                break;
            }
            if (!batch->rewritten.empty() || !batch->deleted.empty()) {
                store(userId, *batch, *progress);
                for (const AppSession& session : batch->deleted)
                    if (session.id && onSessionDeleted)
                        onSessionDeleted(*session.id);
                if (!co_await pushToCloud(active)) {
                    if (self)
                        pause();
                    co_return;
                }
                if (!self)
                    co_return;
            } else {
                // Not recorded: after an abrupt end such a day is walked again, and changes nothing.
                progress->nextStart = batch->next;
            }
            // The days this one changed are done with, unless a later one reaches back into them.
            if (!co_await rebuildDays(active, batch->date)) {
                if (self)
                    pause();
                co_return;
            }
            if (!self)
                co_return;
            co_await yieldToEventLoop();
            if (!self)
                co_return;
        }
        leave();
        if (active->failedDays.empty()) {
            Progress::remove(m_repository.database(), userId);
        } else {
            // The days that could not be rebuilt stay due (the only days left): the next start
            // rebuilds them.
            progress->write(m_repository.database(), userId);
            std::rethrow_exception(active->dayFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // What was stored before the failure counts: its days are rebuilt, and the walk goes on from the
    // day that failed at the next run or start.
    if (self) {
        co_await rebuildDays(active, std::nullopt);
        leave();
        try {
            if (self)
                progress->write(m_repository.database(), userId);
        } catch (...) {
            AppLogger::warning(kReclassifierTag,
                               QStringLiteral("Could not record the progress of the re-classification"),
                               ErrorInfo::fromCurrentException());
        }
    }
    std::rethrow_exception(failure);
}

std::optional<SessionReclassifier::Batch> SessionReclassifier::nextBatch(const QString& userId,
                                                                       const Progress& progress,
                                                                       Resolver& resolver) {
    // The date of the next stored start, as stored: the batches follow the text order of the index on
    // the account and the start, whatever zone flag a value carries.
    const std::vector<SqlRow> first = m_repository.database().query(
        QStringLiteral("SELECT `start_time` FROM `AppSession` WHERE `user_id` = ? AND `start_time` >= ? "
                       "ORDER BY `start_time` LIMIT 1"),
        {userId, progress.nextStart});
    if (first.empty())
        return std::nullopt;
    Batch batch;
    batch.date = textOf(first.front().value(QLatin1String("start_time"))).left(10);
    batch.next = batch.date + kPastTheDate;
    LocalQuery day;
    day.where = {{QStringLiteral("userId"), LocalQuery::Compare::equals, userId},
                 {QStringLiteral("startTime"), LocalQuery::Compare::greaterOrEqual, batch.date},
                 {QStringLiteral("startTime"), LocalQuery::Compare::lessThan, batch.next}};
    for (AppSession& session : m_repository.localStore().get<AppSession>(day)) {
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
    return batch;
}

void SessionReclassifier::store(const QString& userId, const Batch& batch, Progress& progress) {
    Progress after = progress;
    after.nextStart = batch.next;
    for (const AppSession& session : batch.rewritten) {
        after.markDaysOf(session);
        if (session.id && !after.upserts.contains(*session.id))
            after.upserts.push_back(*session.id);
    }
    for (const AppSession& session : batch.deleted) {
        after.markDaysOf(session);
        if (session.id) {
            after.upserts.removeAll(*session.id);
            after.removals.push_back(*session.id);
        }
    }
    LocalStore& store = m_repository.localStore();
    SqliteTransaction transaction(m_repository.database());
    for (const AppSession& session : batch.rewritten)
        store.upsert(session);
    for (const AppSession& session : batch.deleted)
        store.remove(session);
    after.write(m_repository.database(), userId);
    transaction.commit();
    progress = std::move(after);
}

QCoro::Task<bool> SessionReclassifier::pushToCloud(std::shared_ptr<Active> active) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    Progress& progress = *active->progress;
    if (!m_repository.goesToCloud<AppSession>()) {
        progress.upserts.clear();
        progress.removals.clear();
        co_return true;
    }
    // One at a time, taken off the record as handed over: the queue keeps them from then on.
    while (!progress.upserts.isEmpty() || !progress.removals.isEmpty()) {
        if (!goesOn(*active))
            co_return false; // never sent with the next account's sign-in
        const bool removal = progress.upserts.isEmpty();
        const QString id = removal ? progress.removals.takeFirst() : progress.upserts.takeFirst();
        try {
            if (removal) {
                co_await m_repository.pushRemove(AppSession({.id = id, .userId = userId}));
            } else {
                std::vector<AppSession> stored =
                    m_repository.localStore().get<AppSession>(LocalQuery::whereEquals(QStringLiteral("id"), id));
                if (!stored.empty())
                    co_await m_repository.pushUpsert(std::move(stored.front()));
            }
        } catch (const CloudError&) {
            // The local change stands; the cloud write stays queued.
            AppLogger::warning(kReclassifierTag, QStringLiteral("Cloud write of a re-classified session failed"),
                               ErrorInfo::fromCurrentException());
        }
        if (!self)
            co_return true;
    }
    co_return true;
}

QCoro::Task<bool> SessionReclassifier::rebuildDays(std::shared_ptr<Active> active, std::optional<QString> lastDate) {
    QPointer<SessionReclassifier> self(this);
    const QString userId = active->userId;
    const std::shared_ptr<Progress> progress = active->progress;
    for (;;) {
        const auto due = std::find_if(progress->days.begin(), progress->days.end(), [&](const DateTime& day) {
            return (!lastDate || day.toLocal().isoDate() <= *lastDate) &&
                   std::find(active->failedDays.begin(), active->failedDays.end(), day) == active->failedDays.end();
        });
        if (due == progress->days.end())
            co_return true;
        if (!goesOn(*active))
            co_return false; // the day stays recorded; nothing is rebuilt for the next account
        const DateTime day = *due;
        progress->days.erase(due);
        progress->rebuilding = day;
        const auto keepDue = [&] {
            if (std::find(progress->days.begin(), progress->days.end(), day) == progress->days.end())
                progress->days.push_back(day);
        };
        try {
            // Read on the worker: the window's thread only writes the day's rows, on a turn of its own.
            co_await m_aggregation.rebuildDayOrFailReadOnWorker(userId, day);
            progress->rebuilding.reset();
        } catch (...) {
            progress->rebuilding.reset();
            if (!self)
                co_return true;
            if (!goesOn(*active)) {
                keepDue(); // stopped, not failed: the account's next sign-in rebuilds it
                co_return false;
            }
            // Still due, and recorded so with every later batch: the next start rebuilds it. Not tried
            // again in this run.
            keepDue();
            active->failedDays.push_back(day);
            if (!active->dayFailure)
                active->dayFailure = std::current_exception();
        }
        if (!self)
            co_return true;
        if (!goesOn(*active)) {
            // The rebuild may have stopped before its cloud writes were all sent: the day stays due.
            keepDue();
            co_return false;
        }
        // Each day's rebuild is a stretch of work of its own: the window gets its turn between them.
        co_await yieldToEventLoop();
        if (!self)
            co_return true;
    }
}
