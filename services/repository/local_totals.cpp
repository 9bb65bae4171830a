#include "services/repository/local_totals.h"

#include "platform/async/timeout.h"
#include "services/repository/app_repository.h"
#include "storage/sql_identifier.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {
// Named apart: the library is built in batches, where anonymous namespaces of its files meet.
namespace local_totals {

using Compare = LocalQuery::Compare;

// As for the bounded reads: more than the largest zone offset (14 h) plus a daylight-saving shift, so a
// stored text at least this far inside a span's wall-clock bounds lies inside the span whatever its zone.
constexpr qint64 kMarginSeconds = 16 * 3600;
// The parts a long span is read in: each is one statement, short enough not to hold up a frame for long.
constexpr int kPartDays = 61;
// Offsets are sampled this often when looking for the clock's changes; zones change at most twice a year.
constexpr std::int64_t kOffsetStepSeconds = 6 * 3600;

const QString kHour = QStringLiteral("hour");
const QString kStartTime = QStringLiteral("startTime");

QString wallText(const DateTime& time) {
    QString text = time.toLocal().toIso8601();
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    return text;
}

// A range of stored texts [from, to) with the instants its bounds were made from.
struct TextSpan {
    DateTime fromTime, toTime;
    QString from, to;
};

TextSpan textSpan(const DateTime& from, const DateTime& to) {
    return {from, to, wallText(from), wallText(to)};
}

// The stored texts that may hold an instant of [from, to), split into the parts whose rows surely lie inside
// (`inner`) and the parts near the ends and around `keepDay` (`edges`), whose rows are read one by one.
struct SpanParts {
    std::vector<TextSpan> inner;
    std::vector<TextSpan> edges;
};

// Long parts are read in pieces, each a statement of its own.
std::vector<TextSpan> inPieces(const std::vector<TextSpan>& parts) {
    std::vector<TextSpan> pieces;
    for (const TextSpan& part : parts) {
        DateTime start = part.fromTime;
        QString startText = part.from;
        while (true) {
            const DateTime next = start.toLocal().addDays(kPartDays);
            const QString nextText = wallText(next);
            if (!(next < part.toTime) || part.to <= nextText) {
                pieces.push_back({start, part.toTime, startText, part.to});
                break;
            }
            pieces.push_back({start, next, startText, nextText});
            start = next;
            startText = nextText;
        }
    }
    return pieces;
}

SpanParts splitSpan(const DateTime& from, const DateTime& to, const std::optional<DateTime>& keepDay) {
    const auto around = [](const DateTime& start, const DateTime& end) {
        return textSpan(start.addSeconds(-kMarginSeconds), end.addSeconds(kMarginSeconds));
    };
    std::vector<TextSpan> held{around(from, from), around(to, to)};
    if (keepDay) {
        const DateTime dayStart = keepDay->toLocal().startOfDay();
        if (dayStart < to && from < dayStart.addDays(1))
            held.push_back(around(dayStart, dayStart.addDays(1)));
    }
    std::sort(held.begin(), held.end(), [](const TextSpan& a, const TextSpan& b) { return a.from < b.from; });
    SpanParts parts;
    for (const TextSpan& span : held) {
        if (!parts.edges.empty() && span.from <= parts.edges.back().to) {
            if (parts.edges.back().to < span.to) {
                parts.edges.back().to = span.to;
                parts.edges.back().toTime = span.toTime;
            }
            continue;
        }
        if (!parts.edges.empty())
            parts.inner.push_back(
                {parts.edges.back().toTime, span.fromTime, parts.edges.back().to, span.from});
        parts.edges.push_back(span);
    }
    parts.inner = inPieces(parts.inner);
    return parts;
}

int offsetAt(std::int64_t seconds) {
    return DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000).utcOffsetSeconds();
}

// The instants (whole seconds) within [from, to] at which the local clock's offset changes.
std::vector<std::int64_t> offsetChanges(const DateTime& from, const DateTime& to) {
    std::vector<std::int64_t> changes;
    const std::int64_t first = from.microsecondsSinceEpoch() / 1'000'000 - 1;
    const std::int64_t last = to.microsecondsSinceEpoch() / 1'000'000 + 1;
    std::int64_t at = first;
    int offset = offsetAt(at);
    while (at < last) {
        const std::int64_t next = std::min(at + kOffsetStepSeconds, last);
        const int nextOffset = offsetAt(next);
        if (nextOffset != offset) {
            std::int64_t lo = at, hi = next; // offset at lo is the old one, at hi the new one
            while (hi - lo > 1) {
                const std::int64_t mid = lo + (hi - lo) / 2;
                (offsetAt(mid) == offset ? lo : hi) = mid;
            }
            changes.push_back(hi);
        }
        at = next;
        offset = nextOffset;
    }
    return changes;
}

// The owner's conditions on `user_id` as SQL, one statement per alternative (each can use the index that
// begins with the owner).
struct OwnerClause {
    QString sql;
    std::vector<SqlValue> params;
};

std::vector<OwnerClause> ownerClauses(const RecordOwner& owner, const ModelMapping& mapping) {
    std::vector<OwnerClause> clauses;
    for (const std::vector<LocalQuery::Condition>& alternative : owner.alternatives()) {
        OwnerClause clause;
        QStringList parts;
        for (const LocalQuery::Condition& condition : alternative) {
            const QString column =
                quoteIdentifier(mapping.localColumnOf(condition.field).value_or(condition.field));
            if (isNull(condition.value)) {
                parts << column + QStringLiteral(" IS NULL");
            } else {
                parts << column + QStringLiteral(" = ?");
                clause.params.push_back(condition.value);
            }
        }
        clause.sql = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
        clauses.push_back(std::move(clause));
    }
    return clauses;
}

std::optional<QString> textOf(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

DateTime requiredTime(const SqlValue& value) {
    const std::optional<QString> text = textOf(value);
    const std::optional<DateTime> time = text ? DateTime::parse(*text) : std::nullopt;
    if (!time)
        throw std::runtime_error("A stored time is not readable");
    return *time;
}

// The categories of the rows, by the key of their row (-1: none), each read once per read.
class CategoriesByKey {
  public:
    explicit CategoriesByKey(LocalStore& store) : m_store(store) {}
    std::shared_ptr<const Category> operator()(qint64 key) {
        if (key <= -1)
            return nullptr;
        const auto found = m_read.find(key);
        if (found != m_read.end())
            return found->second;
        return m_read[key] = m_store.categoryByPrimaryKey(key);
    }

  private:
    LocalStore& m_store;
    std::map<qint64, std::shared_ptr<const Category>> m_read;
};

// --- walking the rows -------------------------------------------------------------------------------

// How many rows a walk adds up between two looks at its batch.
constexpr std::size_t kRowsBetweenLooks = 4096;

// The one hash helper of the sums: a key (a pair or tuple of numbers) hashed as its values' hashes
// combined.
struct KeyHash {
    template <class Key> std::size_t operator()(const Key& key) const {
        return std::apply(
            [](const auto&... values) {
                std::size_t seed = 0;
                ((seed ^= std::hash<std::decay_t<decltype(values)>>()(values) + 0x9e3779b97f4a7c15ULL +
                          (seed << 6) + (seed >> 2)),
                 ...);
                return seed;
            },
            key);
    }
};

// The texts of the rows, each made a QString once however many rows carry it: a row's text is looked up
// by its bytes, without a copy, and compared byte for byte with the bytes kept of each text.
class TextTable {
  public:
    static constexpr int kNull = -1;

    TextTable() = default;
    // A copy looks its own bytes up.
    TextTable(const TextTable& other) : m_bytes(other.m_bytes), m_texts(other.m_texts) {
        for (std::size_t id = 0; id < m_bytes.size(); ++id)
            m_ids.emplace(std::string_view(m_bytes[id]), int(id));
    }
    TextTable& operator=(const TextTable&) = delete;

    int idOf(QByteArrayView utf8) {
        if (utf8.isNull())
            return kNull;
        const std::string_view bytes(utf8.data(), std::size_t(utf8.size()));
        if (const auto found = m_ids.find(bytes); found != m_ids.end())
            return found->second;
        // A deque never moves what it holds: the map's keys stay valid.
        const std::string& kept = m_bytes.emplace_back(bytes);
        m_texts.push_back(QString::fromUtf8(utf8));
        const int id = int(m_texts.size()) - 1;
        m_ids.emplace(std::string_view(kept), id);
        return id;
    }
    std::optional<QString> text(int id) const {
        return id == kNull ? std::nullopt : std::optional(m_texts[std::size_t(id)]);
    }

  private:
    std::unordered_map<std::string_view, int> m_ids;
    std::deque<std::string> m_bytes;
    std::vector<QString> m_texts;
};

// The statement of a walk: `fields` (the row's key for "_local_id") in the order of its row, read from the
// index of the owner and `timeField` so the table itself is never read, for the owner's condition "%1"
// (filled in per alternative by `walksOf`), between two stored texts of `timeField`, and with seconds
// `seconds` (a condition such as "> 0").
template <std::size_t N>
QString walkSelect(const ModelMapping& mapping, const std::array<const char*, N>& fields,
                   const QString& timeField, const char* seconds) {
    const auto column = [&mapping](const QString& field) {
        return quoteIdentifier(mapping.localColumnOf(field).value_or(field));
    };
    QStringList columns;
    for (const char* field : fields)
        columns << column(QString::fromLatin1(field));
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 >= ? AND %4 < ? AND %5 %6")
        .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(mapping.localTable()), QStringLiteral("%1"),
             column(timeField), column(QStringLiteral("durationSeconds")), QString::fromLatin1(seconds));
}

// One statement of a walk, its values bound.
struct Walk {
    QString sql;
    std::vector<SqlValue> params;
};

// The statements of [from, to): one per inner part and owner alternative, over `select` (which ends with
// the owner's condition "%1", then the two bounds of its time column).
std::vector<Walk> walksOf(const QString& select, const SpanParts& parts,
                          const std::vector<OwnerClause>& owners) {
    std::vector<Walk> walks;
    for (const TextSpan& part : parts.inner)
        for (const OwnerClause& owner : owners) {
            Walk walk{select.arg(owner.sql), owner.params};
            walk.params.push_back(part.from);
            walk.params.push_back(part.to);
            walks.push_back(std::move(walk));
        }
    return walks;
}

// Runs `walk` and hands each row to `add`, looking at the batch (when there is one) now and then. The one
// place a walk locks: the connection's lock is held through all of its rows (the loop never suspends)
// instead of being taken again for every value read.
template <class Add>
void walkRows(SqliteDatabase& db, const Walk& walk, const SqliteReadWorker::Batch* batch, Add add) {
    const std::unique_ptr<SqliteStatement> statement = db.prepare(walk.sql);
    statement->bindAll(walk.params);
    const SqliteLockHold hold(db);
    for (std::size_t n = 1; statement->step(); ++n) {
        if (batch && n % kRowsBetweenLooks == 0)
            batch->throwIfCancelled();
        add(*statement);
    }
}

// The category key of a row (-1 without one).
qint64 categoryKeyAt(const SqliteStatement& row, int column) {
    return row.isIntegerAt(column) ? std::max<qint64>(row.integerAt(column), -1) : -1;
}

// The instant (microseconds) of a block start in the form tracking writes ("2025-03-04T10:15:00.000Z"),
// read in place; none for a text in any other form.
std::optional<std::int64_t> utcBlockMicroseconds(QByteArrayView text) {
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    bool digits = true;
    const auto number = [&text, &digits](int at, int count) {
        int n = 0;
        for (int i = at; i < at + count; ++i) {
            digits = digits && text[i] >= '0' && text[i] <= '9';
            n = n * 10 + (text[i] - '0');
        }
        return n;
    };
    const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                           std::chrono::month(unsigned(number(5, 2))),
                                           std::chrono::day(unsigned(number(8, 2)))};
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    if (!digits || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return ((days * 86400 + hour * 3600 + minute * 60 + second) * 1000 + ms) * 1000;
}

// --- category seconds ---------------------------------------------------------------------------------

// The columns of the block walk: their places in its row, and the fields they hold, in that order.
enum BlockColumn { blockCategory, blockHour, blockSeconds, blockColumns };
constexpr std::array<const char*, blockColumns> kBlockFields{"category", "hour", "durationSeconds"};
static_assert(std::ranges::find(kBlockFields, nullptr) == kBlockFields.end(), "a column without a field");

// One category's seconds (and, per local hour, one hour's) with the earliest of their block starts.
struct BlockTotal {
    qint64 category = -1;
    int hour = 0;
    std::int64_t firstUs = std::numeric_limits<std::int64_t>::max();
    qint64 seconds = 0;
};

// The local clock's offset from each instant (seconds) on, until the next entry, across a span.
using Offsets = std::vector<std::pair<std::int64_t, int>>;

// The local wall-clock time of an instant (microseconds), in seconds since the epoch's wall clock.
std::int64_t localSecondsOf(const Offsets& offsets, std::int64_t us) {
    const std::int64_t seconds = us / 1'000'000;
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), seconds,
                                        [](std::int64_t s, const auto& entry) { return s < entry.first; });
    const int offset = after == offsets.begin() ? 0 : std::prev(after)->second;
    return seconds + offset;
}

// The instant (microseconds) of a stored block start: the form tracking writes read in place, any other
// as a stored time.
std::int64_t blockMicroseconds(QByteArrayView text) {
    if (const std::optional<std::int64_t> utc = utcBlockMicroseconds(text))
        return *utc;
    return requiredTime(QString::fromUtf8(text)).microsecondsSinceEpoch();
}

// Adds up the blocks of a span per category (and local hour of the day), as the index yields them:
// SQLite's GROUP BY would sort them all first, which takes several times longer.
class BlockSums {
  public:
    BlockSums(bool byLocalHour, Offsets offsets)
        : m_byLocalHour(byLocalHour), m_offsets(std::move(offsets)) {}

    void add(const SqliteStatement& row) {
        const QByteArrayView text = row.textAt(blockHour);
        std::int64_t us = 0;
        int hour = 0;
        if (const std::optional<std::int64_t> utc = utcBlockMicroseconds(text)) {
            us = *utc;
            if (m_byLocalHour)
                hour = localHourOf(us);
        } else {
            // Another form (rare): read as any stored time.
            const DateTime time = requiredTime(QString::fromUtf8(text));
            us = time.microsecondsSinceEpoch();
            hour = m_byLocalHour ? time.toLocal().hour() : 0;
        }
        const qint64 category = categoryKeyAt(row, blockCategory);
        BlockTotal& total = m_totals[{category, hour}];
        total.category = category;
        total.hour = hour;
        total.firstUs = std::min(total.firstUs, us);
        total.seconds += row.integerAt(blockSeconds);
    }

    std::vector<BlockTotal> totals() const {
        std::vector<BlockTotal> out;
        for (const auto& [key, total] : m_totals)
            out.push_back(total);
        // One order whatever the hash's.
        std::sort(out.begin(), out.end(), [](const BlockTotal& a, const BlockTotal& b) {
            return std::pair(a.category, a.hour) < std::pair(b.category, b.hour);
        });
        return out;
    }

  private:
    int localHourOf(std::int64_t us) const {
        const std::int64_t local = localSecondsOf(m_offsets, us);
        return int(((local % 86400) + 86400) % 86400 / 3600);
    }

    bool m_byLocalHour;
    Offsets m_offsets;
    std::unordered_map<std::pair<qint64, int>, BlockTotal, KeyHash> m_totals; // by category and hour
};

// The local clock's offsets across [from, to], for the sums per local hour or day.
Offsets offsetsAcross(const DateTime& from, const DateTime& to) {
    Offsets offsets{
        {std::numeric_limits<std::int64_t>::min(), offsetAt(from.microsecondsSinceEpoch() / 1'000'000 - 1)}};
    for (const std::int64_t change : offsetChanges(from, to))
        offsets.emplace_back(change, offsetAt(change));
    return offsets;
}

// The columns of the walk of the seconds per day, in the order of its row.
enum DayColumn { dayHour, daySeconds, dayColumns };
constexpr std::array<const char*, dayColumns> kDayFields{"hour", "durationSeconds"};
static_assert(std::ranges::find(kDayFields, nullptr) == kDayFields.end(), "a column without a field");

// Adds up the seconds of the blocks that start in [from, to) (microseconds) per local day, as the index
// yields them; the days are counted from the epoch's local date.
class DaySums {
  public:
    DaySums(std::int64_t fromUs, std::int64_t toUs, Offsets offsets)
        : m_fromUs(fromUs), m_toUs(toUs), m_offsets(std::move(offsets)) {}

    void add(const SqliteStatement& row) {
        const std::int64_t us = blockMicroseconds(row.textAt(dayHour));
        if (us < m_fromUs || us >= m_toUs)
            return;
        const std::int64_t local = localSecondsOf(m_offsets, us);
        const std::int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        m_totals[day] += row.integerAt(daySeconds);
    }

    std::map<std::int64_t, qint64> totals() const { return m_totals; }

  private:
    std::int64_t m_fromUs, m_toUs;
    Offsets m_offsets;
    std::map<std::int64_t, qint64> m_totals;
};

// --- session seconds ----------------------------------------------------------------------------------

// The columns of the session walk: their places in its row, and the fields they hold, in that order.
enum SessionColumn {
    sessionApp,
    sessionTitle,
    sessionCategory,
    sessionSeconds,
    sessionKey,
    sessionStart,
    sessionColumns
};
constexpr std::array<const char*, sessionColumns> kSessionFields{
    "appName", "windowTitle", "category", "durationSeconds", "_local_id", "startTime"};
static_assert(std::ranges::find(kSessionFields, nullptr) == kSessionFields.end(), "a column without a field");

// One application's (stored category's, and where titles are kept apart, window title's) seconds, with
// the key, title and start of its first session.
struct SessionTotal {
    QString app;
    std::optional<QString> title;
    qint64 category = -1;
    DateTime start;
    qint64 seconds = 0;
    qint64 firstKey = 0;
};

// Adds up the sessions of a span as the index yields them. `keepsTitles` is asked once per application.
class SessionSums {
  public:
    explicit SessionSums(std::function<bool(const QString&)> keepsTitles)
        : m_keepsTitles(std::move(keepsTitles)) {}

    void add(const SqliteStatement& row) {
        const QByteArrayView appText = row.textAt(sessionApp);
        const int app = m_texts.idOf(appText.isNull() ? QByteArrayView("") : appText);
        const bool titlesApart = keepsTitlesOf(app);
        const int title = titlesApart ? m_texts.idOf(row.textAt(sessionTitle)) : kTitlesMerged;
        const qint64 category = categoryKeyAt(row, sessionCategory);
        Group& group = m_groups[{app, category, title}];
        const qint64 key = row.integerAt(sessionKey);
        if (group.seconds == 0 || key < group.firstKey) {
            group.app = app;
            group.category = category;
            group.firstKey = key;
            group.firstTitle = titlesApart ? title : m_texts.idOf(row.textAt(sessionTitle));
            group.firstStart = DateTime::parse(QString::fromUtf8(row.textAt(sessionStart)));
        }
        group.seconds += row.integerAt(sessionSeconds);
    }

    std::vector<SessionTotal> totals() const {
        std::vector<SessionTotal> out;
        for (const auto& [key, group] : m_groups) {
            if (!group.firstStart)
                throw std::runtime_error("A stored time is not readable");
            out.push_back({m_texts.text(group.app).value_or(QString()), m_texts.text(group.firstTitle),
                           group.category, *group.firstStart, group.seconds, group.firstKey});
        }
        return out;
    }

  private:
    static constexpr int kTitlesMerged = -2;

    struct Group {
        int app = 0;
        qint64 category = -1;
        qint64 seconds = 0;
        qint64 firstKey = 0;
        int firstTitle = TextTable::kNull;
        std::optional<DateTime> firstStart;
    };

    bool keepsTitlesOf(int app) {
        if (std::size_t(app) >= m_titlesKept.size())
            m_titlesKept.resize(std::size_t(app) + 1, -1);
        signed char& kept = m_titlesKept[std::size_t(app)];
        if (kept < 0)
            kept = !m_keepsTitles || m_keepsTitles(*m_texts.text(app)) ? 1 : 0;
        return kept == 1;
    }

    std::function<bool(const QString&)> m_keepsTitles;
    TextTable m_texts;
    std::vector<signed char> m_titlesKept; // by application id: -1 not asked yet
    std::unordered_map<std::tuple<int, qint64, int>, Group, KeyHash> m_groups; // by app, category, title
};

// --- where the walk runs ------------------------------------------------------------------------------

// Walks every statement into `sums` and answers its totals: on the worker when there is one, else here
// with a turn of the event loop between statements. The repository is kept meanwhile.
template <class Sums>
QCoro::Task<decltype(std::declval<const Sums&>().totals())> walkAll(std::shared_ptr<AppRepository> repository,
                                                                    LocalTotals::Walker walker, Sums sums,
                                                                    std::vector<Walk> walks) {
    using Totals = decltype(sums.totals());
    if (walker.worker) {
        // Without a batch of its own the read is cancelled by nothing but the worker's stop.
        const auto batch = walker.batch ? walker.batch : walker.worker->batchOfItsOwn();
        // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice.
        std::function<Totals(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
            [sums = std::move(sums), walks = std::move(walks)](SqliteDatabase& db,
                                                               const SqliteReadWorker::Batch& b) mutable {
                for (const Walk& walk : walks)
                    walkRows(db, walk, &b, [&sums](const SqliteStatement& row) { sums.add(row); });
                return sums.totals();
            };
        co_return co_await walker.worker->run<Totals>(batch, std::move(job));
    }
    for (std::size_t i = 0; i < walks.size(); ++i) {
        if (i > 0)
            co_await yieldToEventLoop();
        walkRows(repository->database(), walks[i], nullptr,
                 [&sums](const SqliteStatement& row) { sums.add(row); });
    }
    co_return sums.totals();
}

// The rows of the edges as stored, tested one by one against [from, to).
template <typename T>
std::vector<T> edgeRecords(LocalStore& store, const SpanParts& parts, const QString& field,
                           const DateTime& from, const DateTime& to, const RecordOwner& owner) {
    const repository_detail::InstantRange range =
        repository_detail::instantRange(adapterFor<T>().mapping(), field, from, to);
    std::vector<LocalQuery> queries;
    for (const TextSpan& edge : parts.edges) {
        for (LocalQuery& query : repository_detail::forOwner(
                 owner, {{.field = field, .compare = Compare::greaterOrEqual, .value = edge.from},
                         {.field = field, .compare = Compare::lessThan, .value = edge.to}}))
            queries.push_back(std::move(query));
    }
    return store.getAny<T>(queries, range.exact);
}

} // namespace local_totals
} // namespace

namespace LocalTotals {

QCoro::Task<std::vector<HourlyCategoryAggregate>>
categoriesBetween(std::shared_ptr<AppRepository> repository, DateTime from, DateTime to, bool byLocalHour,
                  std::optional<DateTime> keepDay, RecordOwner owner, Walker walker) {
    namespace lt = local_totals;
    LocalStore& store = repository->localStore();
    const ModelMapping& mapping = adapterFor<HourlyCategoryAggregate>().mapping();
    const lt::SpanParts parts = lt::splitSpan(from, to, keepDay);
    std::vector<HourlyCategoryAggregate> rows =
        lt::edgeRecords<HourlyCategoryAggregate>(store, parts, lt::kHour, from, to, owner);

    const QString select = lt::walkSelect(mapping, lt::kBlockFields, lt::kHour, "> 0");
    // A stored UTC text of a part may name an instant up to a zone offset beyond its bounds.
    lt::BlockSums sums(byLocalHour, byLocalHour ? lt::offsetsAcross(from.addSeconds(-lt::kMarginSeconds),
                                                                    to.addSeconds(lt::kMarginSeconds))
                                                : lt::Offsets{});
    const std::vector<lt::BlockTotal> totals = co_await lt::walkAll(
        repository, walker, std::move(sums), lt::walksOf(select, parts, lt::ownerClauses(owner, mapping)));

    // One total per category and hour already, whatever form of stored text its blocks had.
    lt::CategoriesByKey categories(store);
    for (const lt::BlockTotal& total : totals)
        rows.push_back(
            HourlyCategoryAggregate({.category = categories(total.category),
                                     .hour = DateTime::fromMicrosecondsSinceEpoch(total.firstUs, true),
                                     .durationSeconds = total.seconds}));
    co_return rows;
}

QCoro::Task<std::vector<AppSession>> sessionsBetween(std::shared_ptr<AppRepository> repository, DateTime from,
                                                     DateTime to, RecordOwner owner,
                                                     std::function<bool(const QString&)> keepsTitles,
                                                     Walker walker) {
    namespace lt = local_totals;
    LocalStore& store = repository->localStore();
    const ModelMapping& mapping = adapterFor<AppSession>().mapping();
    const lt::SpanParts parts = lt::splitSpan(from, to, std::nullopt);
    std::vector<AppSession> sessions =
        lt::edgeRecords<AppSession>(store, parts, lt::kStartTime, from, to, owner);
    std::erase_if(sessions, [](const AppSession& s) { return s.durationSeconds.value_or(0) < 1; });

    const QString select = lt::walkSelect(mapping, lt::kSessionFields, lt::kStartTime, ">= 1");
    const std::vector<lt::SessionTotal> totals =
        co_await lt::walkAll(repository, walker, lt::SessionSums(std::move(keepsTitles)),
                             lt::walksOf(select, parts, lt::ownerClauses(owner, mapping)));

    lt::CategoriesByKey categories(store);
    for (const lt::SessionTotal& total : totals) {
        AppSession session({.appName = total.app,
                            .windowTitle = total.title,
                            .category = categories(total.category),
                            .startTime = total.start,
                            .durationSeconds = total.seconds});
        session.primaryKey = total.firstKey;
        sessions.push_back(std::move(session));
    }
    // The sums keep the key of their first session: in store order, as the rows were.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.primaryKey < b.primaryKey; });
    co_return sessions;
}

QCoro::Task<std::map<DateTime, qint64>> secondsPerDay(std::shared_ptr<AppRepository> repository, DateTime from,
                                                      DateTime to, RecordOwner owner, Walker walker) {
    namespace lt = local_totals;
    const ModelMapping& mapping = adapterFor<HourlyCategoryAggregate>().mapping();
    // Every stored text that may name an instant of the span; each row's own instant decides.
    const DateTime textFrom = from.addSeconds(-lt::kMarginSeconds);
    const DateTime textTo = to.addSeconds(lt::kMarginSeconds);
    lt::SpanParts parts;
    parts.inner = lt::inPieces({lt::textSpan(textFrom, textTo)});
    const QString select = lt::walkSelect(mapping, lt::kDayFields, lt::kHour, "IS NOT NULL");
    lt::DaySums sums(from.microsecondsSinceEpoch(), to.microsecondsSinceEpoch(),
                     lt::offsetsAcross(textFrom, textTo));
    const std::map<std::int64_t, qint64> byDay = co_await lt::walkAll(
        repository, walker, std::move(sums), lt::walksOf(select, parts, lt::ownerClauses(owner, mapping)));

    std::map<DateTime, qint64> totals;
    for (const auto& [day, seconds] : byDay) {
        const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
        totals[DateTime::local(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())))] =
            seconds;
    }
    co_return totals;
}

} // namespace LocalTotals
