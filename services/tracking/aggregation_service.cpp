#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "models/category.h"
#include "models/user_category_setting.h"
#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/metrics/chart_data_helper.h"
#include "services/repository/app_repository.h"
#include "services/shell/app_config.h"
#include "services/tracking/effective_categories.h"
#include "services/tracking/url_domain.h"
#include "utils/uuid.h"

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
constexpr std::int64_t kSyncedKeepSeconds = 864000; // ten days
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
};

struct AggregationService::Running {
    bool again = false;
    AsyncResult<Outcome> done; // of its last run
};

// What a save does: the local writes (made in one transaction with the other type's), then the cloud
// writes.
template <typename T> struct AggregationService::SavePlan {
    std::vector<T> localWrites;               // new or changed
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
      m_cloud(cloudPath ? std::move(cloudPath) : std::make_unique<AggregateCloudPath>(repository)) {
    // Each shot lets one batch write: the days writing at once take turns with the window's events.
    m_writeTurnTimer.setInterval(0);
    connect(&m_writeTurnTimer, &QTimer::timeout, this, &AggregationService::giveNextWriteTurn);
}

AggregationService::~AggregationService() {
    // The waiting rebuilds go on to find the service gone and stop.
    for (AsyncResult<void>& turn : m_writeTurns)
        turn.setValue();
}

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

QCoro::Task<void> AggregationService::rebuildDay(QString userId, DateTime day) {
    co_await rebuild(std::move(userId), day);
}

QCoro::Task<void> AggregationService::rebuildDayReadOnWorker(QString userId, DateTime day) {
    co_await rebuild(std::move(userId), day, true);
}

QCoro::Task<bool> AggregationService::rebuildDayReporting(QString userId, DateTime day) {
    co_return !(co_await rebuild(std::move(userId), day)).failure;
}

QCoro::Task<void> AggregationService::rebuildDayOrFail(QString userId, DateTime day) {
    if (const Outcome outcome = co_await rebuild(std::move(userId), day); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

QCoro::Task<void> AggregationService::rebuildDayOrFailReadOnWorker(QString userId, DateTime day) {
    if (const Outcome outcome = co_await rebuild(std::move(userId), day, true); outcome.failure)
        std::rethrow_exception(outcome.failure);
}

QCoro::Task<AggregationService::Outcome> AggregationService::rebuild(QString userId, DateTime day,
                                                                    bool readOnWorker) {
    QPointer<AggregationService> self(this);
    const DateTime dayStart = day.toLocal().startOfDay();
    const QString guardKey = userId + QLatin1Char(':') + dayStart.toIso8601();
    if (const std::shared_ptr<Running> running = m_activeRebuilds.value(guardKey)) {
        // The running rebuild may have read the sessions before the change that asks for this one.
        AppLogger::debug(kAggregationServiceTag,
                         QStringLiteral("Already rebuilding stats for %1. Rebuilding again when it ends.")
                             .arg(logText(dayStart)));
        running->again = true;
        const AsyncResult<Outcome> done = running->done;
        co_return co_await done;
    }
    const auto running = std::make_shared<Running>();
    m_activeRebuilds.insert(guardKey, running);
    Outcome outcome;
    do {
        running->again = false;
        outcome = co_await rebuildOnce(userId, dayStart, readOnWorker);
    } while (self && running->again);
    if (self)
        m_activeRebuilds.remove(guardKey);
    running->done.setValue(outcome);
    co_return outcome;
}

QCoro::Task<AggregationService::Outcome> AggregationService::rebuildOnce(QString userId, DateTime dayStart,
                                                                        bool readOnWorker) {
    QPointer<AggregationService> self(this);
    const DateTime dayEnd = dayStart.addDays(1).startOfDay();
    AppLogger::debug(
        kAggregationServiceTag,
        QStringLiteral("Aggregating stats for day: %1 for user: %2").arg(logText(dayStart), userId));
    std::exception_ptr failure;
    std::optional<ErrorInfo> failureInfo;
    bool written = false; // the local rows: what the day's totals are read from
    // A clear of the records ends the rebuild at its next step (the day stays due where it is due).
    const RecordsGeneration::Job job = m_repository.generation().begin();
    try {
        // The day's rows are written: not before the records file's check has answered.
        co_await m_repository.writesAllowed();
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        if (job.cancelled())
            co_return Outcome{std::make_exception_ptr(RecordsClosed())}; // the day stays due
        loadSyncedSet();
        // The day as its rows are now; the start and end instants stand for the time zone.
        const QString dayKey = userId + QLatin1Char(':') + QString::number(dayStart.microsecondsSinceEpoch()) +
                               QLatin1Char(':') + QString::number(dayEnd.microsecondsSinceEpoch());
        std::shared_ptr<const KnownDay> known = knownDay(dayKey);
        DayRead read = co_await readDay(userId, dayStart, dayEnd, known, readOnWorker);
        if (!self)
            co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
        if (job.cancelled())
            co_return Outcome{std::make_exception_ptr(RecordsClosed())}; // the day stays due
        Plans plans = planDay(dayKey, std::move(read), std::move(known), userId, dayStart, dayEnd);
        if (!readOnWorker) {
            writeDayLocally(plans);
        } else {
            // A first start writes whole days: each batch is its own transaction and waits for its own
            // turn, and a stop in between leaves the day to be rebuilt (meanwhile each block's rows are
            // either all as they were or all as they become).
            const std::vector<Plans> batches = inWriteBatches(plans);
            for (const Plans& batch : batches) {
                co_await turnToWrite();
                if (!self)
                    co_return Outcome{std::make_exception_ptr(AppRepositoryNotConfigured())};
                if (job.cancelled())
                    co_return Outcome{std::make_exception_ptr(RecordsClosed())};
                writeDayLocally(batch);
            }
        }
        written = true;
        bool sent = co_await sendUnsentDeletes(job, userId);
        if (!self)
            co_return Outcome{};
        if (sent)
            sent = co_await sendToCloud(std::move(plans.categories), job, userId);
        else
            keepUnsentDeletes(plans.categories.cloudDeletes, 0);
        if (!self)
            co_return Outcome{};
        if (sent)
            co_await sendToCloud(std::move(plans.apps), job, userId);
        else
            keepUnsentDeletes(plans.apps.cloudDeletes, 0);
        if (!self)
            co_return Outcome{};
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
    writeSyncedSet();
    co_return Outcome{written ? nullptr : failure};
}

QCoro::Task<AggregationService::DayRead> AggregationService::readDay(QString userId, DateTime dayStart,
                                                                      DateTime dayEnd,
                                                                      std::shared_ptr<const KnownDay> known,
                                                                      bool onWorker) {
    const std::optional<std::uint64_t> knownDigest = known ? std::optional(known->digest) : std::nullopt;
    if (!onWorker || !m_reads)
        co_return readDayFrom(m_repository.localStore(), userId, dayStart, dayEnd, knownDigest);
    // A day's reads would hold the window for tens of milliseconds: they run on the worker's own
    // connection, which is handed copies only. Built outside the co_await (GCC 12 destroys a lambda
    // converted inside one twice).
    std::function<DayRead(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [userId, dayStart, dayEnd, knownDigest](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            LocalStore store(db);
            return readDayFrom(store, userId, dayStart, dayEnd, knownDigest);
        };
    const std::shared_ptr<SqliteReadWorker> worker = m_reads;
    DayRead read = co_await worker->run<DayRead>(worker->batchOfItsOwn(), std::move(job));
    co_return read;
}

AggregationService::DayRead AggregationService::readDayFrom(LocalStore& store, const QString& userId,
                                                            const DateTime& dayStart, const DateTime& dayEnd,
                                                            std::optional<std::uint64_t> knownDigest) {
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
        plans.categories = planSends(known->fresh.categories);
        plans.apps = planSends(known->fresh.apps);
        return plans;
    }
    forgetDay(dayKey);
    const DayData& data = read.data;
    if (data.sessions.empty())
        logNoSessions(dayStart);
    Fresh fresh = std::move(read.fresh);
    plans.categories = planSave(data.existingCategories, fresh.categories);
    plans.apps = planSave(data.existingApps, fresh.apps);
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

void AggregationService::writeDayLocally(const Plans& plans) {
    SqliteTransaction transaction(m_repository.database());
    writeLocally(plans.categories);
    writeLocally(plans.apps);
    transaction.commit();
}

QCoro::Task<void> AggregationService::turnToWrite() {
    const AsyncResult<void> turn;
    m_writeTurns.push_back(turn);
    if (!m_writeTurnTimer.isActive())
        m_writeTurnTimer.start();
    co_await turn;
}

void AggregationService::giveNextWriteTurn() {
    if (m_writeTurns.empty()) {
        m_writeTurnTimer.stop();
        return;
    }
    AsyncResult<void> turn = m_writeTurns.front();
    m_writeTurns.pop_front();
    turn.setValue();
}

std::vector<AggregationService::Plans> AggregationService::inWriteBatches(const Plans& plans) {
    const auto blockOf = [](const auto& row) { return row.hour.microsecondsSinceEpoch(); };
    std::map<std::int64_t, std::size_t> rowsPerBlock;
    const auto count = [&](const auto& rows) {
        for (const auto& row : rows)
            ++rowsPerBlock[blockOf(row)];
    };
    count(plans.categories.localWrites);
    count(plans.categories.localDeletes);
    count(plans.apps.localWrites);
    count(plans.apps.localDeletes);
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
    std::vector<Plans> batches(rowsPerBlock.empty() ? 0 : last + 1);
    // In each batch, the rows in the order of the whole day's write.
    const auto share = [&](const auto& from, auto into) {
        for (const auto& row : from)
            into(batches[batchOfBlock.at(blockOf(row))]).push_back(row);
    };
    share(plans.categories.localWrites, [](Plans& p) -> auto& { return p.categories.localWrites; });
    share(plans.categories.localDeletes, [](Plans& p) -> auto& { return p.categories.localDeletes; });
    share(plans.apps.localWrites, [](Plans& p) -> auto& { return p.apps.localWrites; });
    share(plans.apps.localDeletes, [](Plans& p) -> auto& { return p.apps.localDeletes; });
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
AggregationService::SavePlan<T> AggregationService::planSave(std::vector<T> existing,
                                                             std::vector<Keyed<T>>& fresh) const {
    const DateTime now = m_clock.nowUtc();
    const auto hasBlockEnded = [&now](const T& aggregate) {
        return now >= aggregate.hour.addSeconds(kBlockSeconds);
    };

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
        if (found != index.end()) {
            // The stored row of the block keeps its id, so it is replaced, not joined by a second row.
            // The ids differ when a stored name was rewritten since (".exe" removed from it).
            if (existing[found.value()].id)
                aggregate.id = existing[found.value()].id;
            index.erase(found);
        }
        // A finished block goes out once; without a cloud to reach there is nothing to send or mark,
        // so a later switch to cloud sync still sends it. A running block stays local.
        const bool send = hasBlockEnded(aggregate) && m_cloud->reachesCloud(aggregate) &&
                          (!unchanged || !m_synced->contains(key));
        if (!unchanged)
            plan.localWrites.push_back(aggregate);
        if (send)
            plan.sends.emplace_back(aggregate, key);
    }

    // What is left is no longer produced.
    gone.insert(gone.end(), index.begin(), index.end());
    std::sort(gone.begin(), gone.end());
    for (std::size_t i : gone) {
        if (hasBlockEnded(existing[i]) && m_cloud->reachesCloud(existing[i]))
            plan.cloudDeletes.push_back(existing[i]);
        plan.localDeletes.push_back(std::move(existing[i]));
    }
    return plan;
}

template <typename T>
AggregationService::SavePlan<T> AggregationService::planSends(const std::vector<Keyed<T>>& fresh) const {
    const DateTime now = m_clock.nowUtc();
    SavePlan<T> plan;
    for (const auto& [aggregate, key] : fresh)
        if (now >= aggregate.hour.addSeconds(kBlockSeconds) && m_cloud->reachesCloud(aggregate) &&
            !m_synced->contains(key))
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

template <typename T> void AggregationService::writeLocally(const SavePlan<T>& plan) {
    LocalStore& store = m_repository.localStore();
    store.upsertAll(plan.localWrites);
    for (const T& aggregate : plan.localDeletes)
        store.remove(aggregate);
}

template <typename T>
QCoro::Task<bool> AggregationService::sendToCloud(SavePlan<T> plan, RecordsGeneration::Job job, QString userId) {
    QPointer<AggregationService> self(this);
    const auto stopped = [&] { return job.cancelled() || !m_repository.cloudAccountIs(userId); };
    for (auto& [aggregate, key] : plan.sends) {
        // Left unmarked: a later rebuild of the day sends it.
        if (stopped()) {
            keepUnsentDeletes(plan.cloudDeletes, 0);
            co_return false;
        }
        std::optional<ErrorInfo> failure;
        try {
            co_await m_cloud->upsert(aggregate);
        } catch (...) {
            failure = ErrorInfo::fromCurrentException();
        }
        if (!self)
            co_return false;
        if (failure) {
            // Stored locally and left unmarked, so a later rebuild of the day tries the cloud again.
            AppLogger::warning(kAggregationServiceTag, QStringLiteral("Failed to upsert aggregate"), failure);
            continue;
        }
        markSynced(key);
    }
    for (std::size_t i = 0; i < plan.cloudDeletes.size(); ++i) {
        if (stopped()) {
            keepUnsentDeletes(plan.cloudDeletes, i);
            co_return false;
        }
        co_await removeInCloud(plan.cloudDeletes[i]);
        if (!self)
            co_return false;
    }
    co_return true;
}

template <typename T> QCoro::Task<void> AggregationService::removeInCloud(T aggregate) {
    std::optional<ErrorInfo> failure;
    try {
        co_await m_cloud->remove(std::move(aggregate));
    } catch (...) {
        failure = ErrorInfo::fromCurrentException();
    }
    if (failure)
        AppLogger::warning(kAggregationServiceTag, QStringLiteral("Failed to delete aggregate"), failure);
}

namespace {

template <typename T> QString kindOf();
template <> QString kindOf<HourlyCategoryAggregate>() {
    return QStringLiteral("category");
}
template <> QString kindOf<HourlyAppAggregate>() {
    return QStringLiteral("app");
}

} // namespace

template <typename T>
void AggregationService::keepUnsentDeletes(const std::vector<T>& aggregates, std::size_t from) {
    if (from >= aggregates.size())
        return;
    QStringList kept = m_preferences.getStringList(kUnsentDeletesKey).value_or(QStringList());
    for (std::size_t i = from; i < aggregates.size(); ++i) {
        const QString entry = QStringList{kindOf<T>(), aggregates[i].userId.value_or(QString()),
                                          aggregates[i].id.value_or(QString())}
                                  .join(QLatin1Char('|'));
        if (aggregates[i].id && !kept.contains(entry))
            kept.push_back(entry);
    }
    m_preferences.setStringList(kUnsentDeletesKey, kept);
}

QCoro::Task<bool> AggregationService::sendUnsentDeletes(RecordsGeneration::Job job, QString userId) {
    QPointer<AggregationService> self(this);
    const QStringList kept = m_preferences.getStringList(kUnsentDeletesKey).value_or(QStringList());
    for (const QString& entry : kept) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (parts.size() != 3 || parts[1] != userId)
            continue;
        if (job.cancelled() || !m_repository.cloudAccountIs(userId))
            co_return false;
        // Named outside the co_await, where GCC 12 destroys a temporary twice.
        if (parts[0] == kindOf<HourlyCategoryAggregate>()) {
            HourlyCategoryAggregate gone({.id = parts[2], .userId = userId});
            co_await removeInCloud(std::move(gone));
        } else {
            HourlyAppAggregate gone({.id = parts[2], .userId = userId});
            co_await removeInCloud(std::move(gone));
        }
        if (!self)
            co_return false;
        // Read again: a rebuild running meanwhile may have kept more.
        QStringList now = m_preferences.getStringList(kUnsentDeletesKey).value_or(QStringList());
        now.removeAll(entry);
        m_preferences.setStringList(kUnsentDeletesKey, now);
    }
    co_return true;
}

void AggregationService::loadSyncedSet() {
    if (m_synced)
        return;
    const QStringList stored = m_preferences.getStringList(kSyncedHoursKey).value_or(QStringList());
    const QSet<QString> read(stored.begin(), stored.end());
    const DateTime cutoff = m_clock.nowUtc().addSeconds(-kSyncedKeepSeconds);
    QSet<QString> kept;
    for (const QString& entry : read) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (parts.size() < 2)
            continue;
        const auto time = DateTime::parse(parts[1]);
        if (time && *time > cutoff)
            kept.insert(entry);
    }
    m_synced = kept;
    m_syncedKept = kept;
    m_syncedChanged = kept.size() < read.size();
    writeSyncedSet();
}

void AggregationService::markSynced(const QString& key) {
    m_synced->insert(key);
    // A block older than the keeping time would be dropped by the next load anyway: it stays known in
    // memory but is not written, so rebuilding a year of old days never rewrites a set that large.
    const QStringList parts = key.split(QLatin1Char('|'));
    std::optional<DateTime> block;
    if (parts.size() >= 2)
        block = DateTime::parse(parts[1]);
    if (!block || *block <= m_clock.nowUtc().addSeconds(-kSyncedKeepSeconds))
        return;
    if (!m_syncedKept.contains(key)) {
        m_syncedKept.insert(key);
        m_syncedChanged = true;
    }
}

void AggregationService::writeSyncedSet() {
    // Once per rebuild rather than per key: the whole set is rewritten each time, and a day can
    // finish hundreds of blocks at once. A key lost to a crash only means that block is sent again.
    if (!m_synced || !m_syncedChanged)
        return;
    QStringList list(m_syncedKept.begin(), m_syncedKept.end());
    list.sort();
    m_preferences.setStringList(kSyncedHoursKey, list);
    m_syncedChanged = false;
}
