#include "services/tracking/aggregate_day_read.h"

#include "models/user_category_setting.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/repository/app_repository.h"
#include "services/tracking/aggregate_cloud_ledger.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

constexpr std::int64_t kZoneMarginSeconds = 15 * 3600;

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

std::uint64_t digestDay(LocalStore& store, const QString& userId, const DateTime& dayStart,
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

AggregateDayRows readRows(LocalStore& store, const QString& userId, const DateTime& dayStart,
                          const DateTime& dayEnd) {
    const DayQueries queries(userId, dayStart, dayEnd);
    AggregateDayRows data;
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

} // namespace

AggregateDayRead readAggregateDay(LocalStore& store, const QString& userId, const DateTime& dayStart,
                                  const DateTime& dayEnd,
                                  const std::shared_ptr<const KnownAggregateDay>& known) {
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
    AggregateDayRead read;
    read.digest = digestDay(store, userId, dayStart, dayEnd);
    // The same rows as when the stored aggregates matched: they still do.
    read.unchanged = knownDigest == read.digest;
    if (!read.unchanged) {
        read.rows = readRows(store, userId, dayStart, dayEnd);
        read.blocks = AggregateBlocks::cut(userId, read.rows, dayStart, dayEnd);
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
    const DayBlocks& fresh = read.unchanged && known ? known->blocks : read.blocks;
    read.knownCategories = AggregateCloudLedger::knownToCloud<HourlyCategoryAggregate>(
        db, userId, idsOf(read.rows.existingCategories, fresh.categories));
    read.knownApps = AggregateCloudLedger::knownToCloud<HourlyAppAggregate>(
        db, userId, idsOf(read.rows.existingApps, fresh.apps));
    read.filledCategories = AggregateCloudLedger::filled<HourlyCategoryAggregate>(db, userId);
    read.filledApps = AggregateCloudLedger::filled<HourlyAppAggregate>(db, userId);
    return read;
}

std::shared_ptr<const KnownAggregateDay> KnownAggregateDays::find(const QString& dayKey) const {
    for (const std::shared_ptr<const KnownAggregateDay>& day : m_days)
        if (day->dayKey == dayKey)
            return day;
    return nullptr;
}

void KnownAggregateDays::remember(std::shared_ptr<const KnownAggregateDay> day) {
    if (m_days.size() >= kKept)
        m_days.erase(m_days.begin());
    m_days.push_back(std::move(day));
}

void KnownAggregateDays::forget(const QString& dayKey) {
    std::erase_if(m_days,
                  [&](const std::shared_ptr<const KnownAggregateDay>& day) { return day->dayKey == dayKey; });
}
