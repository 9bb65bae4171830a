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

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The re-classification is the tracker's work: its messages carry the tracker's tag.
const QString kReclassifierTag = QStringLiteral("TrackingService");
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

    void markDaysOf(const AppSession& session) {
        for (const DateTime& day : localDaysOf(session.startTime, session.effectiveEnd()))
            if (std::find(days.begin(), days.end(), day) == days.end())
                days.push_back(day);
    }

    static std::optional<Progress> read(SqliteDatabase& db, const QString& userId) {
        const std::vector<SqlRow> rows = db.query(
            QStringLiteral("SELECT `scope`, `next_start`, `days` FROM `RecalculationProgress` WHERE `user_id` = ?"),
            {userId});
        if (rows.empty())
            return std::nullopt;
        const SqlRow& row = rows.front();
        return Progress{.scope = RecalculationScope::fromText(textOf(row.value(QLatin1String("scope")))),
                        .nextStart = textOf(row.value(QLatin1String("next_start"))),
                        .days = daysFromText(textOf(row.value(QLatin1String("days"))))};
    }

    void write(SqliteDatabase& db, const QString& userId) const {
        db.execute(QStringLiteral("INSERT INTO `RecalculationProgress` (`user_id`, `scope`, `next_start`, `days`) "
                                  "VALUES (?, ?, ?, ?) ON CONFLICT (`user_id`) DO UPDATE SET "
                                  "`scope` = excluded.`scope`, `next_start` = excluded.`next_start`, "
                                  "`days` = excluded.`days`"),
                   {userId, scope.toText(), nextStart, daysText(days)});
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

SessionReclassifier::SessionReclassifier(AppRepository& repository, AggregationService& aggregation,
                                         CurrentUserId currentUserId)
    : m_repository(repository), m_aggregation(aggregation), m_currentUserId(std::move(currentUserId)) {
    m_lastRun.setValue();
}

SessionReclassifier::~SessionReclassifier() = default;

bool SessionReclassifier::hasUnfinished(const QString& userId) {
    return Progress::read(m_repository.database(), userId).has_value();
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
                // again from the beginning, with both reaches and the days still to rebuild.
                progress = std::make_shared<Progress>(Progress{.scope = *scope});
                if (left) {
                    progress->scope = RecalculationScope::merged(left->scope, *scope);
                    progress->days = std::move(left->days);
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
                co_await walk(userId, std::move(engine), progress);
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

QCoro::Task<void> SessionReclassifier::walk(QString userId, std::shared_ptr<const CategorizationEngine> engine,
                                            std::shared_ptr<Progress> progress) {
    QPointer<SessionReclassifier> self(this);
    Resolver resolver(std::move(engine), progress->scope);
    // A clear of the records stops the walk between two days; the record of its progress stays in them.
    const RecordsGeneration::Job job = m_repository.generation().begin();
    std::exception_ptr failure;
    try {
        for (;;) {
            if (job.cancelled()) {
                AppLogger::debug(kReclassifierTag, QStringLiteral("Re-classification stopped: the records are closing."));
                co_return;
            }
            if (m_currentUserId() != userId) {
                // Signed out (or the tracker went): the record stays, and the account's next start
                // finishes the run.
                AppLogger::debug(kReclassifierTag,
                                 QStringLiteral("Re-classification paused: its account is no longer signed in."));
                co_return;
            }
            std::optional<Batch> batch = nextBatch(userId, *progress, resolver);
            if (!batch)
                break;
            if (!batch->rewritten.empty() || !batch->deleted.empty()) {
                store(userId, *batch, *progress);
                for (const AppSession& session : batch->deleted)
                    if (session.id && onSessionDeleted)
                        onSessionDeleted(*session.id);
                co_await pushToCloud(std::move(batch->rewritten), std::move(batch->deleted));
                if (!self)
                    co_return;
            } else {
                // Not recorded: after an abrupt end such a day is walked again, and changes nothing.
                progress->nextStart = batch->next;
            }
            // The days this one changed are done with, unless a later one reaches back into them.
            co_await rebuildDays(userId, progress, batch->date);
            if (!self)
                co_return;
            co_await yieldToEventLoop();
            if (!self)
                co_return;
        }
        co_await rebuildDays(userId, progress, std::nullopt);
        if (!self)
            co_return;
        Progress::remove(m_repository.database(), userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // What was stored before the failure counts: its days are rebuilt, and the walk goes on from the
    // day that failed at the next run or start.
    if (self) {
        co_await rebuildDays(userId, progress, std::nullopt);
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
    for (const AppSession& session : batch.rewritten)
        after.markDaysOf(session);
    for (const AppSession& session : batch.deleted)
        after.markDaysOf(session);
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

QCoro::Task<void> SessionReclassifier::pushToCloud(std::vector<AppSession> rewritten,
                                                   std::vector<AppSession> deleted) {
    QPointer<SessionReclassifier> self(this);
    for (const bool removal : {false, true}) {
        for (AppSession& session : removal ? deleted : rewritten) {
            try {
                if (removal)
                    co_await m_repository.pushRemove(std::move(session));
                else
                    co_await m_repository.pushUpsert(std::move(session));
            } catch (const CloudError&) {
                // The local change stands; the cloud write stays queued.
                AppLogger::warning(kReclassifierTag,
                                   QStringLiteral("Cloud write of a re-classified session failed"),
                                   ErrorInfo::fromCurrentException());
            }
            if (!self)
                co_return;
        }
    }
}

QCoro::Task<void> SessionReclassifier::rebuildDays(QString userId, std::shared_ptr<Progress> progress,
                                                   std::optional<QString> lastDate) {
    QPointer<SessionReclassifier> self(this);
    for (;;) {
        const auto due = std::find_if(progress->days.begin(), progress->days.end(), [&](const DateTime& day) {
            return !lastDate || day.toLocal().isoDate() <= *lastDate;
        });
        if (due == progress->days.end())
            co_return;
        const DateTime day = *due;
        progress->days.erase(due);
        co_await m_aggregation.rebuildDay(userId, day);
        if (!self)
            co_return;
        // Each day's rebuild is a stretch of work of its own: the window gets its turn between them.
        co_await yieldToEventLoop();
        if (!self)
            co_return;
    }
}
