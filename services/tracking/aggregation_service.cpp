#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "models/category.h"
#include "models/user_category_setting.h"
#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/repository/data_preferences.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/metrics/chart_data_helper.h"
#include "services/repository/app_repository.h"
#include "services/repository/due_day_store.h"
#include "services/shell/app_config.h"
#include "services/tracking/effective_categories.h"
#include "services/tracking/url_domain.h"
#include "utils/uuid.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <tuple>

namespace {

const QString kAggregationServiceTag = QStringLiteral("AggregationService");
constexpr std::int64_t kBlockSeconds = 900;
constexpr std::int64_t kZoneMarginSeconds = 15 * 3600;

QString blockText(const DateTime& block) {
    return block.toUtc().toIso8601();
}

// The day as the log lines write it: 2026-03-02 00:00:00.000.
QString logText(const DateTime& day) {
    return day.toIso8601().replace(QLatin1Char('T'), QLatin1Char(' '));
}

void logNoSessions(const DateTime& dayStart) {
    AppLogger::debug(
        kAggregationServiceTag,
        QStringLiteral("No sessions found for %1. Cleaning up old aggregates.").arg(logText(dayStart)));
}

QString idText(const std::optional<qint64>& categoryId, const std::shared_ptr<const Category>& category) {
    const auto id = derivedCategoryId(categoryId, category);
    return id ? QString::number(*id) : QString();
}

QString joined(std::initializer_list<QStringView> parts) {
    qsizetype size = qsizetype(parts.size());
    for (QStringView part : parts)
        size += part.size();
    QString text;
    text.reserve(size);
    bool first = true;
    for (QStringView part : parts) {
        if (!first)
            text += QLatin1Char('|');
        text += part;
        first = false;
    }
    return text;
}

QString categoryKey(const HourlyCategoryAggregate& a, const QString& block) {
    return joined({a.userId.value_or(QString()), block, idText(a.categoryId, a.category)});
}

QString appKey(const HourlyAppAggregate& a, const QString& block) {
    return joined({u"app", block, a.userId.value_or(QString()), a.appName, a.urlDomain.value_or(QString()),
                   idText(a.categoryId, a.category)});
}

// The sent-set keys of one rebuild: a day has 96 blocks, so each block's text is written once.
class KeyTexts {
  public:
    QString of(const HourlyCategoryAggregate& a) { return categoryKey(a, block(a.hour)); }
    QString of(const HourlyAppAggregate& a) { return appKey(a, block(a.hour)); }

  private:
    const QString& block(const DateTime& hour) {
        auto found = m_blocks.find(hour.microsecondsSinceEpoch());
        if (found == m_blocks.end())
            found = m_blocks.insert(hour.microsecondsSinceEpoch(), blockText(hour));
        return *found;
    }
    QHash<std::int64_t, QString> m_blocks;
};

bool sameValues(const HourlyCategoryAggregate& a, const HourlyCategoryAggregate& b) {
    return a.durationSeconds == b.durationSeconds && a.switchCount == b.switchCount;
}

bool sameValues(const HourlyAppAggregate& a, const HourlyAppAggregate& b) {
    return a.durationSeconds == b.durationSeconds;
}

// The fields of a stored aggregate that a fresh one of the same key changes (its key fields are the same).
QStringList changedFields(const HourlyCategoryAggregate& stored, const HourlyCategoryAggregate& fresh) {
    QStringList fields;
    if (stored.durationSeconds != fresh.durationSeconds)
        fields << QStringLiteral("durationSeconds");
    if (stored.switchCount != fresh.switchCount)
        fields << QStringLiteral("switchCount");
    return fields;
}

QStringList changedFields(const HourlyAppAggregate& stored, const HourlyAppAggregate& fresh) {
    return sameValues(stored, fresh) ? QStringList() : QStringList{QStringLiteral("durationSeconds")};
}

bool isFileOnDisk(const QString& path) {
    return !path.isEmpty() && !path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1String("file:"));
}

// The stored texts of dates compare in time order within one zone flag; a margin of the largest
// zone offset on both sides covers values stored with the other flag, and the exact test is made
// on the records afterwards.
LocalQuery between(const QString& field, const QString& userId, const DateTime& from, const DateTime& to) {
    LocalQuery query;
    query.where.push_back({QStringLiteral("userId"), LocalQuery::Compare::equals, userId});
    query.where.push_back({field, LocalQuery::Compare::greaterOrEqual, from.toIso8601()});
    query.where.push_back({field, LocalQuery::Compare::lessThan, to.toIso8601()});
    return query;
}

LocalQuery sessionsWhere(const QString& userId, std::vector<LocalQuery::Condition> conditions) {
    LocalQuery query;
    query.where.push_back({QStringLiteral("userId"), LocalQuery::Compare::equals, userId});
    for (LocalQuery::Condition& condition : conditions)
        query.where.push_back(std::move(condition));
    return query;
}

// The sessions that may touch the window [from, to), each read by an index range: those that begin
// in it; those that began before it and end in it; those that began before it and end after it (at
// least a day long, found by their length); and the open ones. Each condition is written so that the
// planner takes that index: a range on the start time or the local id order would make it walk the whole
// history. Only the open ones may also be in the first set; the caller keeps each session once.
std::vector<LocalQuery> sessionQueries(const QString& userId, const DateTime& from, const DateTime& to,
                                       qint64 minimumSpanSeconds) {
    using C = LocalQuery::Compare;
    const QString fromText = from.toIso8601();
    const QString toText = to.toIso8601();
    const LocalQuery::Condition beganBefore{QStringLiteral("startTime"), C::lessThan, fromText};
    LocalQuery longOnes{
        .where = {{QStringLiteral("durationSeconds"), C::greaterOrEqual, std::int64_t(minimumSpanSeconds)},
                  {QStringLiteral("endTime"), C::greaterOrEqual, toText},
                  beganBefore}};
    longOnes.orderBy = QStringLiteral("durationSeconds");
    return {sessionsWhere(userId, {{QStringLiteral("startTime"), C::greaterOrEqual, fromText},
                                   {QStringLiteral("startTime"), C::lessThan, toText}}),
            sessionsWhere(userId, {{QStringLiteral("endTime"), C::greaterOrEqual, fromText},
                                   {QStringLiteral("endTime"), C::lessThan, toText},
                                   beganBefore}),
            longOnes,
            sessionsWhere(userId, {{QStringLiteral("endTime"), C::equals, SqlValue{}},
                                   {QStringLiteral("durationSeconds"), C::greaterThan, std::int64_t(0)}})};
}

template <typename T>
void keepOnDay(std::vector<T>& aggregates, const QString& userId, const DateTime& dayStart,
               const DateTime& dayEnd) {
    std::erase_if(aggregates,
                  [&](const T& a) { return a.userId != userId || a.hour < dayStart || a.hour >= dayEnd; });
}

std::shared_ptr<const Category> fallbackOf(const std::vector<Category>& categories) {
    if (const Category* miscellaneous = findMiscellaneous(categories))
        return std::make_shared<const Category>(*miscellaneous);
    if (!categories.empty())
        return std::make_shared<const Category>(categories.front());
    return nullptr;
}

// The reads of one day's rebuild. Only the rows near the day are read; a session may also have begun
// long before and still reach into it.
struct DayQueries {
    DayQueries(const QString& userId, const DateTime& dayStart, const DateTime& dayEnd)
        : settings(LocalQuery::whereEquals(QStringLiteral("userId"), userId)),
          sessions(sessionQueries(userId, dayStart.addSeconds(-kZoneMarginSeconds),
                                  dayEnd.addSeconds(kZoneMarginSeconds), dayStart.secondsTo(dayEnd) - 1)),
          hours(between(QStringLiteral("hour"), userId, dayStart.addSeconds(-kZoneMarginSeconds).toUtc(),
                        dayEnd.addSeconds(kZoneMarginSeconds).toUtc())) {}
    LocalQuery settings;
    std::vector<LocalQuery> sessions;
    LocalQuery hours;
};

std::uint64_t combined(const std::vector<std::uint64_t>& parts) {
    std::uint64_t value = 0xcbf29ce484222325ULL;
    for (std::uint64_t part : parts)
        for (int shift = 0; shift < 64; shift += 8) {
            value ^= (part >> shift) & 0xff;
            value *= 0x100000001b3ULL;
        }
    return value;
}

constexpr std::size_t kKnownDays = 8; // today and the days a rule change rebuilds one after another

} // namespace

struct AggregationService::DayData {
    std::vector<Category> categories;
    EffectiveCategories effective;
    std::vector<AppSession> sessions; // those overlapping the day (or starting on it), earliest first
    std::vector<HourlyCategoryAggregate> existingCategories;
    std::vector<HourlyAppAggregate> existingApps;
};

struct AggregationService::Fresh {
    std::vector<Keyed<HourlyCategoryAggregate>> categories;
    std::vector<Keyed<HourlyAppAggregate>> apps;
};

// A day whose stored aggregates were found to be what its rows rebuild to, with the digest of those
// rows (sessions, categories, settings and the stored aggregates themselves).
struct AggregationService::KnownDay {
    QString dayKey;
    std::uint64_t digest = 0;
    bool noSessions = false;
    Fresh fresh;
};

// What a day's read found, all from one snapshot of the records: either the day's rows still have the
// digest they had when its stored aggregates matched, or the rows themselves with their digest.
struct AggregationService::DayRead {
    bool unchanged = false;
    DayData data;
    Fresh fresh; // the data cut into blocks, where it was read
    std::uint64_t digest = 0;
    // Of the day's rows (stored and fresh), those the cloud holds or is owed.
    std::set<QString> knownCategories;
    std::set<QString> knownApps;
    bool filledCategories = false; // what the cloud holds of the table is known whole
    bool filledApps = false;
};

struct AggregationService::Running {
    RecordsGeneration::Job job; // a cancel ends the rebuild and its runs again
    std::shared_ptr<SqliteWriter> writer; // held while it runs
    // Asked for again while it ran: the mode of the run again, of those asks.
    std::optional<RebuildOptions> again;
    AsyncResult<Outcome> done; // of its last run
};

// A row to store: a new one whole, a stored one (its `primaryKey` set) only in the fields that change.
template <typename T> struct AggregationService::RowWrite {
    T row;
    QStringList fields; // empty: a new row
};

// What a save does: the local writes (made in one transaction with the other type's), then the cloud
// writes.
template <typename T> struct AggregationService::SavePlan {
    std::vector<RowWrite<T>> localWrites;     // new or changed
    std::vector<std::pair<T, QString>> sends; // finished blocks for the cloud, with their keys
    std::vector<T> localDeletes;              // no longer produced
    std::vector<T> cloudDeletes;              // of those, the finished ones
};

struct AggregationService::Plans {
    SavePlan<HourlyCategoryAggregate> categories;
    SavePlan<HourlyAppAggregate> apps;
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
    return alignToInterval(time).toUtc();
}

QString AggregationService::categoryAggregateId(const QString& userId, const DateTime& block,
                                                qint64 categoryId) {
    return Uuid::v5(QStringLiteral("quarn:hourly_category_aggregate:%1:%2:%3")
                        .arg(userId, blockText(block), QString::number(categoryId)));
}

QString AggregationService::appAggregateId(const QString& userId, const DateTime& block,
                                           const QString& appName, const QString& domain, qint64 categoryId) {
    const QString appKey =
        appName + QLatin1Char('|') + domain + QLatin1Char('|') + QString::number(categoryId);
    return Uuid::v5(
        QStringLiteral("quarn:hourly_app_aggregate:%1:%2:%3").arg(userId, blockText(block), appKey));
}

QString AggregationService::syncedKey(const HourlyCategoryAggregate& a) {
    return categoryKey(a, blockText(a.hour));
}

QString AggregationService::syncedKey(const HourlyAppAggregate& a) {
    return appKey(a, blockText(a.hour));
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
        m_ledger.load();
        // The day as its rows are now; the start and end instants stand for the time zone.
        const QString dayKey = userId + QLatin1Char(':') + QString::number(dayStart.microsecondsSinceEpoch()) +
                               QLatin1Char(':') + QString::number(dayEnd.microsecondsSinceEpoch());
        std::shared_ptr<const KnownDay> known = knownDay(dayKey);
        DayRead read = co_await readDay(userId, dayStart, dayEnd, known, options.readOnWorker);
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        if (job.stopped())
            co_return Outcome{std::make_exception_ptr(RecordsClosed())}; // the day stays due
        Plans plans = planDay(dayKey, std::move(read), std::move(known), userId, dayStart, dayEnd);
        // Each batch is one transaction on the writer, its rows of whole blocks. The first of several
        // marks the day due and the last clears the mark, so a stop in between (a cancel, a crash) leaves
        // the day to the account's next start, wherever it lies; meanwhile each block's rows are either
        // all as they were or all as they become.
        std::vector<Plans> batches = inWriteBatches(plans);
        const QString day = dayStart.toLocal().toIso8601().left(10);
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (job.stopped())
                co_return Outcome{std::make_exception_ptr(RecordsClosed())};
            const Due due = i + 1 == batches.size() ? Due::clear : i == 0 ? Due::mark : Due::keep;
            const auto batch = std::make_shared<const Plans>(std::move(batches[i]));
            // A cloud read that began before is not to bring back the rows as they were.
            noteWrites(*batch);
            co_await writeBatch(writer, batch, userId, day, due);
            if (!self)
                co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
            noteWrites(*batch);
        }
        written = true;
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

QCoro::Task<AggregationService::DayRead> AggregationService::readDay(QString userId, DateTime dayStart,
                                                                      DateTime dayEnd,
                                                                      std::shared_ptr<const KnownDay> known,
                                                                      bool onWorker) {
    if (!onWorker || !m_reads)
        co_return readDayFrom(m_repository.localStore(), userId, dayStart, dayEnd, known);
    // A day's reads would hold the window for tens of milliseconds: they run on the worker's own
    // connection, which is handed copies only. Built outside the co_await (GCC 12 destroys a lambda
    // converted inside one twice).
    std::function<DayRead(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [userId, dayStart, dayEnd, known](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            LocalStore store(db);
            return readDayFrom(store, userId, dayStart, dayEnd, known);
        };
    const std::shared_ptr<SqliteReadWorker> worker = m_reads;
    DayRead read = co_await worker->run<DayRead>(worker->batchOfItsOwn(), std::move(job));
    co_return read;
}

AggregationService::DayRead AggregationService::readDayFrom(LocalStore& store, const QString& userId,
                                                            const DateTime& dayStart, const DateTime& dayEnd,
                                                            std::shared_ptr<const KnownDay> known) {
    const std::optional<std::uint64_t> knownDigest = known ? std::optional(known->digest) : std::nullopt;
    // One snapshot: the digest describes exactly the rows read. Inside a caller's transaction the
    // rows are that transaction's already.
    SqliteDatabase& db = store.database();
    const bool snapshot = !db.inTransaction();
    if (snapshot)
        db.execute(QStringLiteral("BEGIN"));
    const auto end = qScopeGuard([&] {
        try {
            if (snapshot && db.inTransaction())
                db.execute(QStringLiteral("COMMIT")); // it only read: nothing is lost when this fails
        } catch (const SqliteError&) {
        }
    });
    DayRead read;
    read.digest = digestDay(store, userId, dayStart, dayEnd);
    // The same rows as when the stored aggregates matched: they still do.
    read.unchanged = knownDigest == read.digest;
    if (!read.unchanged) {
        read.data = readRows(store, userId, dayStart, dayEnd);
        read.fresh = computeBlocks(userId, read.data, dayStart, dayEnd);
    }
    // What the cloud holds or is owed of the day, in the same snapshot.
    const auto idsOf = [](const auto& existing, const auto& fresh) {
        std::vector<QString> ids;
        for (const auto& row : existing)
            ids.push_back(row.id.value_or(QString()));
        for (const auto& keyed : fresh)
            ids.push_back(keyed.aggregate.id.value_or(QString()));
        return ids;
    };
    const Fresh& fresh = read.unchanged && known ? known->fresh : read.fresh;
    read.knownCategories = AggregateCloudLedger::knownToCloud<HourlyCategoryAggregate>(
        db, userId, idsOf(read.data.existingCategories, fresh.categories));
    read.knownApps = AggregateCloudLedger::knownToCloud<HourlyAppAggregate>(db, userId,
                                                                            idsOf(read.data.existingApps, fresh.apps));
    read.filledCategories = AggregateCloudLedger::filled<HourlyCategoryAggregate>(db, userId);
    read.filledApps = AggregateCloudLedger::filled<HourlyAppAggregate>(db, userId);
    return read;
}

AggregationService::Plans AggregationService::planDay(const QString& dayKey, DayRead read,
                                                      std::shared_ptr<const KnownDay> known,
                                                      const QString& userId, const DateTime& dayStart,
                                                      const DateTime& dayEnd) {
    Plans plans;
    if (read.unchanged && known) {
        if (known->noSessions)
            logNoSessions(dayStart);
        plans.categories = planSends(known->fresh.categories, read.knownCategories, read.filledCategories);
        plans.apps = planSends(known->fresh.apps, read.knownApps, read.filledApps);
        return plans;
    }
    forgetDay(dayKey);
    const DayData& data = read.data;
    if (data.sessions.empty())
        logNoSessions(dayStart);
    Fresh fresh = std::move(read.fresh);
    plans.categories = planSave(data.existingCategories, fresh.categories, read.knownCategories, read.filledCategories);
    plans.apps = planSave(data.existingApps, fresh.apps, read.knownApps, read.filledApps);
    if (plans.categories.localWrites.empty() && plans.categories.localDeletes.empty() &&
        plans.apps.localWrites.empty() && plans.apps.localDeletes.empty()) {
        // Nothing is written, so the rows are still the ones read, with their digest.
        auto day = std::make_shared<KnownDay>();
        day->dayKey = dayKey;
        day->digest = read.digest;
        day->noSessions = data.sessions.empty();
        day->fresh = std::move(fresh);
        rememberDay(std::move(day));
    }
    return plans;
}

QCoro::Task<void> AggregationService::writeBatch(std::shared_ptr<SqliteWriter> writer,
                                                 std::shared_ptr<const Plans> batch, QString userId, QString day,
                                                 Due due) {
    if (!writer) {
        // Records without a file have no second connection.
        SqliteDatabase& db = m_repository.database();
        SqliteTransaction transaction(db);
        writeBatchOn(db, *batch, userId, day, due);
        transaction.commit();
        co_return;
    }
    // The writer's thread is handed copies only. Built outside the co_await (GCC 12 destroys a lambda
    // converted inside one twice).
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> job =
        [batch, userId, day, due](SqliteDatabase& db, const SqliteWorker::Batch&) {
            writeBatchOn(db, *batch, userId, day, due);
            return true;
        };
    co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(job));
}

void AggregationService::writeBatchOn(SqliteDatabase& db, const Plans& batch, const QString& userId,
                                      const QString& day, Due due) {
    LocalStore store(db);
    CloudOutbox outbox(db);
    writeLocally(store, outbox, batch.categories);
    writeLocally(store, outbox, batch.apps);
    if (due == Due::mark)
        DueDayStore(db).mark(userId, day);
    else if (due == Due::clear)
        DueDayStore(db).clear(userId, day);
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
                // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
                std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> job =
                    [kept](SqliteDatabase& db, const SqliteWorker::Batch&) {
                        CloudOutbox outbox(db);
                        AggregateCloudLedger::oweKeptDeletes(outbox, kept);
                        return true;
                    };
                co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(job));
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

void AggregationService::noteWrites(const Plans& batch) {
    const auto note = [this](const auto& plan) {
        using T = typename std::decay_t<decltype(plan.localDeletes)>::value_type;
        QStringList ids;
        for (const auto& write : plan.localWrites)
            ids << write.row.id.value_or(QString());
        for (const auto& row : plan.localDeletes)
            ids << row.id.value_or(QString());
        if (!ids.isEmpty())
            m_repository.localStore().noteWrites(adapterFor<T>().mapping().typeName, ids);
    };
    note(batch.categories);
    note(batch.apps);
}

std::vector<AggregationService::Plans> AggregationService::inWriteBatches(const Plans& plans) {
    const auto blockOf = [](const auto& row) { return row.hour.microsecondsSinceEpoch(); };
    const auto writtenBlockOf = [](const auto& write) { return write.row.hour.microsecondsSinceEpoch(); };
    const auto sentBlockOf = [](const auto& send) { return send.first.hour.microsecondsSinceEpoch(); };
    std::map<std::int64_t, std::size_t> rowsPerBlock;
    const auto count = [&](const auto& rows, auto block) {
        for (const auto& row : rows)
            ++rowsPerBlock[block(row)];
    };
    count(plans.categories.localWrites, writtenBlockOf);
    count(plans.categories.localDeletes, blockOf);
    count(plans.apps.localWrites, writtenBlockOf);
    count(plans.apps.localDeletes, blockOf);
    // What a block owes the cloud goes in the transaction of its rows (or of the block alone).
    count(plans.categories.sends, sentBlockOf);
    count(plans.apps.sends, sentBlockOf);
    // Whole blocks only: a reader between two batches finds each block as it was or as it becomes.
    std::map<std::int64_t, std::size_t> batchOfBlock;
    std::size_t last = 0;
    std::size_t rows = 0;
    for (const auto& [block, blockRows] : rowsPerBlock) {
        if (rows > 0 && rows + blockRows > kRowsPerWriteBatch) {
            ++last;
            rows = 0;
        }
        rows += blockRows;
        batchOfBlock.emplace(block, last);
    }
    // One at least: the last batch clears the day's mark.
    std::vector<Plans> batches(last + 1);
    // In each batch, the rows in the order of the whole day's write.
    const auto share = [&](const auto& from, auto block, auto into) {
        for (const auto& row : from)
            into(batches[batchOfBlock.at(block(row))]).push_back(row);
    };
    share(plans.categories.localWrites, writtenBlockOf, [](Plans& p) -> auto& { return p.categories.localWrites; });
    share(plans.categories.localDeletes, blockOf, [](Plans& p) -> auto& { return p.categories.localDeletes; });
    share(plans.categories.cloudDeletes, blockOf, [](Plans& p) -> auto& { return p.categories.cloudDeletes; });
    share(plans.categories.sends, sentBlockOf, [](Plans& p) -> auto& { return p.categories.sends; });
    share(plans.apps.localWrites, writtenBlockOf, [](Plans& p) -> auto& { return p.apps.localWrites; });
    share(plans.apps.localDeletes, blockOf, [](Plans& p) -> auto& { return p.apps.localDeletes; });
    share(plans.apps.cloudDeletes, blockOf, [](Plans& p) -> auto& { return p.apps.cloudDeletes; });
    share(plans.apps.sends, sentBlockOf, [](Plans& p) -> auto& { return p.apps.sends; });
    return batches;
}

std::uint64_t AggregationService::digestDay(LocalStore& store, const QString& userId, const DateTime& dayStart,
                                            const DateTime& dayEnd) {
    const DayQueries queries(userId, dayStart, dayEnd);
    std::vector<std::uint64_t> parts{store.digest<Category>(),
                                     store.digest<UserCategorySetting>(queries.settings),
                                     store.digest<HourlyCategoryAggregate>(queries.hours),
                                     store.digest<HourlyAppAggregate>(queries.hours)};
    for (const LocalQuery& query : queries.sessions)
        parts.push_back(store.digest<AppSession>(query));
    return combined(parts);
}

AggregationService::DayData AggregationService::readRows(LocalStore& store, const QString& userId,
                                                         const DateTime& dayStart, const DateTime& dayEnd) {
    const DayQueries queries(userId, dayStart, dayEnd);
    DayData data;
    data.categories = store.get<Category>();
    std::vector<UserCategorySetting> settings = store.get<UserCategorySetting>(queries.settings);
    data.effective = resolveEffectiveCategories(data.categories, settings);

    QSet<QString> seen;
    for (const LocalQuery& query : queries.sessions) {
        std::vector<AppSession> found = store.get<AppSession>(query);
        for (AppSession& session : found) {
            const bool startsOnDay = session.startTime >= dayStart && session.startTime < dayEnd;
            const bool reachesIn = session.startTime < dayStart && session.effectiveEnd() > dayStart;
            const QString id = session.id.value_or(QString());
            if (session.userId != userId || !(startsOnDay || reachesIn) ||
                (!id.isEmpty() && seen.contains(id)))
                continue;
            seen.insert(id);
            data.sessions.push_back(std::move(session));
        }
    }
    std::stable_sort(data.sessions.begin(), data.sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.startTime < b.startTime; });

    data.existingCategories = store.get<HourlyCategoryAggregate>(queries.hours);
    data.existingApps = store.get<HourlyAppAggregate>(queries.hours);
    keepOnDay(data.existingCategories, userId, dayStart, dayEnd);
    keepOnDay(data.existingApps, userId, dayStart, dayEnd);
    return data;
}

AggregationService::Fresh AggregationService::computeBlocks(const QString& userId, const DayData& data,
                                                            const DateTime& dayStart,
                                                            const DateTime& dayEnd) {
    using CategoryKey = std::pair<std::int64_t, qint64>;               // block (ms), category id
    using AppKey = std::tuple<std::int64_t, QString, QString, qint64>; // block, app, domain, category id
    std::map<CategoryKey, qint64> categorySeconds;
    std::map<CategoryKey, qint64> switches;
    std::map<AppKey, qint64> appSeconds;

    const std::shared_ptr<const Category> fallback = fallbackOf(data.categories);
    std::optional<QString> lastGroup;
    for (const AppSession& session : data.sessions) {
        const qint64 seconds = session.durationSeconds.value_or(0);
        if (seconds < 1)
            continue;
        const std::shared_ptr<const Category> category = session.category ? session.category : fallback;
        if (!category)
            continue;
        const qint64 categoryId = category->id.value_or(9);
        const Category* effective = data.effective.find(categoryId);
        const QString group = ChartDataHelper::getFunctionalGroup(effective ? effective : category.get());
        const DateTime start = session.startTime;
        const DateTime end = session.endTime.value_or(start.addSeconds(seconds));
        // A switch counts on the day the session starts; one carried over from the day before only sets the
        // group.
        if (lastGroup && *lastGroup != group && start >= dayStart)
            switches[{blockStart(start).millisecondsSinceEpoch(), categoryId}] += 1;

        const QString domain =
            extractUrlDomain(session.appName, session.windowTitle.value_or(QString())).value_or(QString());
        // Only the part of the session inside the day counts here; the rest belongs to its own day.
        DateTime t = std::max(start, dayStart);
        const DateTime stop = std::min(end, dayEnd);
        while (t < stop) {
            const DateTime block = blockStart(t);
            const DateTime pieceEnd = std::min(block.addSeconds(kBlockSeconds), stop);
            const qint64 piece = t.microsecondsTo(pieceEnd) / 1000000;
            const std::int64_t blockMs = block.millisecondsSinceEpoch();
            categorySeconds[{blockMs, categoryId}] += piece;
            appSeconds[{blockMs, session.appName, domain, categoryId}] += piece;
            t = pieceEnd;
        }
        lastGroup = group;
    }

    QHash<qint64, std::shared_ptr<const Category>> byId;
    for (const Category& category : data.categories)
        if (category.id)
            byId.insert(*category.id, std::make_shared<const Category>(category));
    const auto categoryFor = [&](qint64 id) {
        auto found = byId.value(id);
        return found ? found : fallback;
    };

    Fresh fresh;
    KeyTexts keys;
    for (const auto& [key, seconds] : categorySeconds) {
        const auto category = categoryFor(key.second);
        if (seconds <= 0 || !category)
            continue;
        const DateTime block = DateTime::fromMillisecondsSinceEpoch(key.first, true);
        const auto switchCount = switches.find(key);
        HourlyCategoryAggregate aggregate(HourlyCategoryAggregate::Params{
            .id = categoryAggregateId(userId, block, key.second),
            .userId = userId,
            .category = category,
            .categoryId = category->id,
            .hour = block,
            .durationSeconds = seconds,
            .switchCount = switchCount == switches.end() ? 0 : switchCount->second});
        QString sentKey = keys.of(aggregate);
        fresh.categories.push_back({std::move(aggregate), std::move(sentKey)});
    }
    for (const auto& [key, seconds] : appSeconds) {
        const auto& [blockMs, appName, domain, categoryId] = key;
        const auto category = categoryFor(categoryId);
        if (seconds <= 0 || !category)
            continue;
        const DateTime block = DateTime::fromMillisecondsSinceEpoch(blockMs, true);
        HourlyAppAggregate aggregate(
            HourlyAppAggregate::Params{.id = appAggregateId(userId, block, appName, domain, categoryId),
                                       .userId = userId,
                                       .appName = appName,
                                       .urlDomain = domain.isEmpty() ? std::nullopt : std::optional(domain),
                                       .category = category,
                                       .categoryId = category->id,
                                       .hour = block,
                                       .durationSeconds = seconds});
        QString sentKey = keys.of(aggregate);
        fresh.apps.push_back({std::move(aggregate), std::move(sentKey)});
    }
    return fresh;
}

template <typename T>
AggregationService::SavePlan<T> AggregationService::planSave(std::vector<T> existing, std::vector<Keyed<T>>& fresh,
                                                             const std::set<QString>& known, bool filled) const {

    KeyTexts keys;
    QHash<QString, std::size_t> index; // of two with the same key the later stays
    index.reserve(qsizetype(existing.size()));
    std::vector<std::size_t> gone; // the earlier of two with the same key is no longer produced
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const QString key = keys.of(existing[i]);
        if (const auto at = index.find(key); at != index.end())
            gone.push_back(std::exchange(at.value(), i));
        else
            index.insert(key, i);
    }

    SavePlan<T> plan;
    for (auto& [aggregate, key] : fresh) {
        const auto found = index.find(key);
        const bool unchanged = found != index.end() && sameValues(existing[found.value()], aggregate);
        RowWrite<T> write{aggregate, {}};
        if (found != index.end()) {
            const T& stored = existing[found.value()];
            // The stored row of the block keeps its id, so it is changed, not joined by a second row.
            // The ids differ when a stored name was rewritten since (".exe" removed from it).
            if (stored.id)
                aggregate.id = stored.id;
            write.row = aggregate;
            // Only its changed columns are written: the indexes of the others stay as they are.
            if (stored.primaryKey) {
                write.row.primaryKey = stored.primaryKey;
                write.fields = changedFields(stored, aggregate);
            }
            index.erase(found);
        }
        // Only a change of a row that belongs to the cloud, or a row made under cloud sync that never
        // reached it; a running block stays local.
        const bool send = m_ledger.owesUpsert(aggregate, !unchanged, known.count(aggregate.id.value_or(QString())) > 0, filled);
        if (!unchanged)
            plan.localWrites.push_back(std::move(write));
        if (send)
            plan.sends.emplace_back(aggregate, key);
    }

    // What is left is no longer produced.
    gone.insert(gone.end(), index.begin(), index.end());
    std::sort(gone.begin(), gone.end());
    for (std::size_t i : gone) {
        if (m_ledger.owesRemove(existing[i], known.count(existing[i].id.value_or(QString())) > 0))
            plan.cloudDeletes.push_back(existing[i]);
        plan.localDeletes.push_back(std::move(existing[i]));
    }
    return plan;
}

template <typename T>
AggregationService::SavePlan<T> AggregationService::planSends(const std::vector<Keyed<T>>& fresh,
                                                              const std::set<QString>& known, bool filled) const {
    SavePlan<T> plan;
    for (const auto& [aggregate, key] : fresh)
        if (m_ledger.owesUpsert(aggregate, false, known.count(aggregate.id.value_or(QString())) > 0, filled))
            plan.sends.emplace_back(aggregate, key);
    return plan;
}

std::shared_ptr<const AggregationService::KnownDay> AggregationService::knownDay(const QString& dayKey) const {
    for (const std::shared_ptr<const KnownDay>& day : m_knownDays)
        if (day->dayKey == dayKey)
            return day;
    return nullptr;
}

void AggregationService::rememberDay(std::shared_ptr<const KnownDay> day) {
    if (m_knownDays.size() >= kKnownDays)
        m_knownDays.erase(m_knownDays.begin());
    m_knownDays.push_back(std::move(day));
}

void AggregationService::forgetDay(const QString& dayKey) {
    std::erase_if(m_knownDays, [&](const std::shared_ptr<const KnownDay>& day) { return day->dayKey == dayKey; });
}

template <typename T>
void AggregationService::writeLocally(LocalStore& store, CloudOutbox& outbox, const SavePlan<T>& plan) {
    std::vector<T> added;
    for (const RowWrite<T>& write : plan.localWrites)
        // A stored row gone meanwhile is stored anew.
        if (write.fields.isEmpty() || store.updateFields(write.row, write.fields) == 0)
            added.push_back(write.row);
    store.upsertAll(added);
    for (const T& aggregate : plan.localDeletes)
        store.remove(aggregate);
    for (const auto& [aggregate, key] : plan.sends)
        AggregateCloudLedger::oweUpsert(outbox, aggregate);
    for (const T& aggregate : plan.cloudDeletes)
        AggregateCloudLedger::oweRemove(outbox, aggregate);
}
