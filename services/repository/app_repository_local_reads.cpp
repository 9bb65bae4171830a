// The bounded local reads of AppRepository: what the read models of the screens and the task service
// read, through the indexes of the history tables instead of whole tables.
#include "services/repository/app_repository.h"
#include "services/repository/session_window_cache.h"

#include "platform/sqlite/sqlite_read_worker.h"

#include <algorithm>

namespace {

using Compare = LocalQuery::Compare;

// More than the largest zone offset (14 h) plus a daylight-saving shift: a value stored with the other
// zone flag than the bound is still inside the text range widened by it.
constexpr qint64 kZoneMarginSeconds = 16 * 3600;

// The stored text of a time's own fields without the UTC mark, so that text order is the order of the
// fields whatever the flag of the stored value ("…00.000Z" sorts right after "…00.000").
QString wallClockText(const DateTime& time) {
    // The text keeps whichever zone the value already has: only the trailing mark goes, so
    // "…10:00:00.000Z" gives "…10:00:00.000" with no conversion. A caller that wants local fields
    // converts first.
    QString text = time.toIso8601();
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    return text;
}

// A column that holds no text yields nothing instead of failing, and the exact filters below treat
// a row without a time as no match.
std::optional<DateTime> storedTime(const SqlRow& row, const QString& column) {
    const auto* text = std::get_if<QString>(&row.value(column));
    return text ? DateTime::parse(*text) : std::nullopt;
}

// Conditions name model fields, while a predicate over an SqlRow needs the column's name. A field
// the mapping gives no column for is used under its own name.
QString columnOf(const ModelMapping& mapping, const QString& field) {
    return mapping.localColumnOf(field).value_or(field);
}

// The bound goes in as text in its own zone, neither converted nor widened, so it matches by the
// clock reading and not by the instant.
LocalQuery::Condition sessionStart(Compare compare, const DateTime& bound) {
    return {.field = QStringLiteral("startTime"), .compare = compare, .value = wallClockText(bound)};
}

// The sessions that start before `before`; all of them without it.
std::vector<LocalQuery::Condition> startsBefore(const std::optional<DateTime>& before) {
    // With no conditions added, forOwner leaves queries that select by owner alone.
    if (!before)
        return {};
    return {sessionStart(Compare::lessThan, *before)};
}

// Any value that is not text, null included, becomes an absent one, which lets callers choose
// between skipping the row and keeping a gap.
std::optional<QString> optionalText(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

} // namespace

namespace repository_detail {

// Builds an "or" of "and"s: each way a record can belong to the owner becomes one query, and the
// given conditions are repeated in every one of them. Two owner alternatives and two conditions
// give two queries, each with its owner part plus both conditions.
std::vector<LocalQuery> forOwner(const RecordOwner& owner,
                                 const std::vector<LocalQuery::Condition>& conditions) {
    std::vector<LocalQuery> queries;
    for (std::vector<LocalQuery::Condition>& alternative : owner.alternatives()) {
        LocalQuery query;
        query.where = std::move(alternative);
        // The owner's conditions stay in front. sameQueries compares position by position, so this
        // order has to be the same from one call to the next.
        query.where.insert(query.where.end(), conditions.begin(), conditions.end());
        queries.push_back(std::move(query));
    }
    return queries;
}

// Selects in two steps, and a caller has to apply both: the conditions are a coarse text range
// that an index can serve, the predicate then decides on the parsed time. For a range from 10
// March 00:00 local time the lower text bound is 9 March 08:00, so at UTC+2 the same moment stored
// as 9 March 22:00Z is still read.
InstantRange instantRange(const ModelMapping& mapping, const QString& field, const DateTime& from,
                          const DateTime& to) {
    InstantRange range;
    range.conditions = {{.field = field,
                         .compare = Compare::greaterOrEqual,
                         .value = wallClockText(from.toLocal().addSeconds(-kZoneMarginSeconds))},
                        {.field = field,
                         .compare = Compare::lessThan,
                         .value = wallClockText(to.toLocal().addSeconds(kZoneMarginSeconds))}};
    // Everything is captured by value, since the predicate outlives this call's arguments.
    range.exact = [column = columnOf(mapping, field), from, to](const SqlRow& row) {
        const std::optional<DateTime> time = storedTime(row, column);
        // The start is included and the end is not, so adjoining ranges never share a row.
        return time && *time >= from && *time < to;
    };
    return range;
}

} // namespace repository_detail

namespace {

// Text order is the order of the fields, so the queries are exact by themselves.
std::vector<LocalQuery> sessionsStartingBetween(const DateTime& from, const std::optional<DateTime>& to,
                                                const RecordOwner& owner) {
    // Without an end the range stays open, and sessions of any later start are included.
    std::vector<LocalQuery::Condition> conditions{sessionStart(Compare::greaterOrEqual, from)};
    if (to)
        conditions.push_back(sessionStart(Compare::lessThan, *to));
    return repository_detail::forOwner(owner, conditions);
}

// Compares only the where parts, in order. That is enough for queries made by forOwner, which sets
// nothing else; one with an order or a limit would need those compared too.
bool sameQueries(const std::vector<LocalQuery>& a, const std::vector<LocalQuery>& b) {
    const auto sameCondition = [](const LocalQuery::Condition& x, const LocalQuery::Condition& y) {
        return x.field == y.field && x.compare == y.compare && x.value == y.value;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const LocalQuery& x, const LocalQuery& y) {
        return std::equal(x.where.begin(), x.where.end(), y.where.begin(), y.where.end(), sameCondition);
    });
}

} // namespace

// Reads on the calling thread through m_localStore and never suspends.
QCoro::Task<std::vector<AppSession>>
AppRepository::localSessionsStartingBetween(DateTime from, std::optional<DateTime> to, RecordOwner owner) {
    const std::vector<LocalQuery> queries = sessionsStartingBetween(from, to, owner);
    std::vector<AppSession> sessions = m_localStore.getAny<AppSession>(queries);
    co_return sessions;
}

// Decides by digests whether the kept window still holds, and reads rows only if it doesn't. It
// uses nothing but its arguments, so it can run on the worker's thread with that thread's own
// store.
SessionWindowCache::Found SessionWindowCache::readWindow(LocalStore& store, const std::vector<LocalQuery>& queries,
                                                         const std::optional<Kept>& kept, const Derive& derive) {
    // The sessions carry the categories their rows name: a changed category makes them new as well.
    Found found{.digests = {store.digest<Category>()}, .window = {}};
    // Digests are taken before the rows. Should a write land in between, the rows are newer than
    // their digests and the next read simply repeats the work; the other order could keep old rows
    // under a new digest.
    for (const LocalQuery& query : queries)
        found.digests.push_back(store.digest<AppSession>(query));
    // Digests are matched by position, categories first and then one for each query, so `kept`
    // must come from the same queries. The caller checks that.
    if (kept && kept->digests == found.digests) {
        found.window = kept->window;
        found.same = true;
        return found;
    }
    // The lists are const and shared: copying a window copies pointers, and a reader holding an
    // earlier window keeps it unchanged after a replacement.
    found.window.sessions = std::make_shared<const std::vector<AppSession>>(store.getAny<AppSession>(queries));
    found.window.derived = std::make_shared<const std::vector<AppSession>>(derive(*found.window.sessions));
    return found;
}

// Serves a window from the cache or rebuilds it, on the worker if there is one. The cache comes as
// a shared pointer by value, so it outlives the suspension even if its other holders let go.
QCoro::Task<SessionWindowCache::Window> SessionWindowCache::read(std::shared_ptr<SessionWindowCache> cache,
                                                                 std::shared_ptr<SqliteReadWorker> worker,
                                                                 DateTime from, std::optional<DateTime> to,
                                                                 RecordOwner owner, Derive derive) {
    std::vector<LocalQuery> queries = sessionsStartingBetween(from, to, owner);
    // What is kept now (its records are never changed, so the worker may look at them): another read may
    // end meanwhile and keep its own.
    std::optional<Kept> kept;
    // A window kept for another range or owner is not passed on, which forces a full read.
    if (cache->m_kept && sameQueries(cache->m_kept->queries, queries))
        kept = cache->m_kept;
    Found found;
    if (worker) {
        // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice.
        std::function<Found(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
            [queries, kept, derive](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
                // The worker passes in its own database, so the store is built over that one and
                // the repository's store stays out of this thread.
                LocalStore local(db);
                return readWindow(local, queries, kept, derive);
            };
        found = co_await worker->run<Found>(worker->batchOfItsOwn(), std::move(job));
    } else {
        found = readWindow(cache->m_repository->localStore(), queries, kept, derive);
    }
    // One window is kept at a time, and the last read to finish with new content replaces it. If
    // the read throws, this line is not reached and the earlier window stays.
    if (!found.same)
        cache->m_kept = Kept{std::move(queries), std::move(found.digests), found.window};
    co_return found.window;
}

// Selects by instant, whereas localSessionsStartingBetween selects by the stored clock fields. The
// two can differ for sessions stored in another zone.
QCoro::Task<std::vector<AppSession>> AppRepository::localSessionsStartedBetween(DateTime from, DateTime to,
                                                                                RecordOwner owner) {
    const repository_detail::InstantRange range = repository_detail::instantRange(
        adapterFor<AppSession>().mapping(), QStringLiteral("startTime"), from, to);
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, range.conditions);
    // Without range.exact the result would also hold sessions up to 16 hours outside either end.
    std::vector<AppSession> sessions = m_localStore.getAny<AppSession>(queries, range.exact);
    co_return sessions;
}

QCoro::Task<QStringList> AppRepository::localSessionAppsBefore(DateTime before, RecordOwner owner) {
    QStringList apps = sessionAppsBefore(m_localStore, before, owner);
    co_return apps;
}

// Takes the store as an argument, so it isn't tied to m_localStore. Without `before` it covers the
// owner's whole history.
QStringList AppRepository::sessionAppsBefore(LocalStore& store, const std::optional<DateTime>& before,
                                             const RecordOwner& owner) {
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, startsBefore(before));
    const QStringList fields{QStringLiteral("appName")};
    QStringList apps;
    // The query asks by field name, but the rows answer by column name: "appName" is read back as
    // "app_name". Rows without an app name are left out.
    for (const SqlRow& row : store.distinct<AppSession>(fields, queries))
        if (auto app = optionalText(row.value(QStringLiteral("app_name"))))
            apps << *app;
    return apps;
}

QCoro::Task<std::vector<SessionWindowName>> AppRepository::localSessionWindowsBefore(DateTime before,
                                                                                     RecordOwner owner) {
    std::vector<SessionWindowName> names = sessionWindowsBefore(m_localStore, before, owner);
    co_return names;
}

std::vector<SessionWindowName> AppRepository::sessionWindowsBefore(LocalStore& store,
                                                                   const std::optional<DateTime>& before,
                                                                   const RecordOwner& owner) {
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, startsBefore(before));
    const QStringList fields{QStringLiteral("appName"), QStringLiteral("windowTitle")};
    std::vector<SessionWindowName> names;
    // A missing title is kept as an empty optional, since the app alone is still a name; a row
    // without an app is dropped.
    for (const SqlRow& row : store.distinct<AppSession>(fields, queries))
        if (auto app = optionalText(row.value(QStringLiteral("app_name"))))
            names.push_back({*app, optionalText(row.value(QStringLiteral("window_title")))});
    return names;
}

QCoro::Task<std::vector<Task>> AppRepository::localTasksOverlapping(DateTime from, DateTime to,
                                                                    RecordOwner owner) {
    std::vector<Task> tasks = tasksOverlapping(m_localStore, from, to, owner);
    co_return tasks;
}

// Finds tasks that share some time with the range, first by widened text bounds and then exactly.
std::vector<Task> AppRepository::tasksOverlapping(LocalStore& store, const DateTime& from, const DateTime& to,
                                                  const RecordOwner& owner) {
    // The end bounds the read (the index): most tasks of a long history ended before the range.
    const ModelMapping& mapping = adapterFor<Task>().mapping();
    const std::vector<LocalQuery::Condition> conditions = {
        {.field = QStringLiteral("scheduledEnd"),
         .compare = Compare::greaterThan,
         .value = wallClockText(from.toLocal().addSeconds(-kZoneMarginSeconds))},
        {.field = QStringLiteral("scheduledStart"),
         .compare = Compare::lessThan,
         .value = wallClockText(to.toLocal().addSeconds(kZoneMarginSeconds))}};
    const auto exact = [startColumn = columnOf(mapping, QStringLiteral("scheduledStart")),
                        endColumn = columnOf(mapping, QStringLiteral("scheduledEnd")), from,
                        to](const SqlRow& row) {
        const std::optional<DateTime> start = storedTime(row, startColumn);
        const std::optional<DateTime> end = storedTime(row, endColumn);
        // Both comparisons are strict, so touching is not overlapping: for 9:00 to 10:00, a task
        // from 8:00 to 9:00 is out and one from 8:30 to 9:30 is in. A task lacking either time
        // never matches.
        return start && end && *start<to&& * end> from;
    };
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, conditions);
    return store.getAny<Task>(queries, exact);
}

QCoro::Task<std::vector<Task>> AppRepository::localTasksWithStatus(TaskStatus status, RecordOwner owner) {
    std::vector<Task> tasks = tasksWithStatus(m_localStore, status, owner);
    co_return tasks;
}

// Backlog is the catch-all: a stored status that is neither of the two other names is returned for
// it. Text such as "archived" falls in the first range, "paused" in the second and "someday" in
// the third.
std::vector<Task> AppRepository::tasksWithStatus(LocalStore& store, TaskStatus status, const RecordOwner& owner) {
    const QString field = QStringLiteral("status");
    const QString completed = TaskStatus(TaskStatus::completed).name();
    const QString scheduled = TaskStatus(TaskStatus::scheduled).name();
    std::vector<std::vector<LocalQuery::Condition>> alternatives;
    if (status == TaskStatus::backlog) {
        // Every text but the other two names, as index ranges around them ("completed" < "scheduled").
        alternatives = {{{.field = field, .compare = Compare::lessThan, .value = completed}},
                        {{.field = field, .compare = Compare::greaterThan, .value = completed},
                         {.field = field, .compare = Compare::lessThan, .value = scheduled}},
                        {{.field = field, .compare = Compare::greaterThan, .value = scheduled}}};
    } else {
        alternatives = {{{.field = field, .value = status.name()}}};
    }
    // Each status alternative is combined with each owner alternative: backlog with two owner
    // alternatives makes six queries. The status ranges don't overlap.
    std::vector<LocalQuery> queries;
    for (const auto& conditions : alternatives)
        for (LocalQuery& query : repository_detail::forOwner(owner, conditions))
            queries.push_back(std::move(query));
    return store.getAny<Task>(queries);
}
