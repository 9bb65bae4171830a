#include "services/repository/local_totals.h"

#include "platform/async/timeout.h"
#include "services/repository/app_repository.h"
#include "storage/sql_identifier.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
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
    // Long inner parts are read in pieces, each a statement of its own.
    std::vector<TextSpan> pieces;
    for (const TextSpan& part : parts.inner) {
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
    parts.inner = std::move(pieces);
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

std::optional<qint64> integerOf(const SqlValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return *n;
    return std::nullopt;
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

// The categories of the rows, by the key of their row, each read once per read.
class CategoriesByKey {
  public:
    explicit CategoriesByKey(LocalStore& store) : m_store(store) {}
    std::shared_ptr<const Category> operator()(const SqlValue& key) {
        const std::optional<qint64> k = integerOf(key);
        if (!k || *k <= -1)
            return nullptr;
        const auto found = m_read.find(*k);
        if (found != m_read.end())
            return found->second;
        return m_read[*k] = m_store.categoryByPrimaryKey(*k);
    }

  private:
    LocalStore& m_store;
    std::map<qint64, std::shared_ptr<const Category>> m_read;
};

std::size_t combined(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// What the blocks of a part are summed by: the stored category and, for the sums per local hour, the
// stretch between two changes of the clock (-1 for a text in another form) with the time of day of a
// UTC text, or the whole text in another form.
struct BlockGroup {
    std::optional<qint64> category;
    int segment = -1;
    std::string time;

    bool operator==(const BlockGroup&) const = default;
};

struct BlockGroupHash {
    std::size_t operator()(const BlockGroup& g) const {
        std::size_t h = std::hash<std::string>()(g.time);
        h = combined(h, std::hash<qint64>()(g.category.value_or(std::numeric_limits<qint64>::min())));
        return combined(h, std::hash<int>()(g.segment + (g.category ? 0 : 7919)));
    }
};

// The seconds of a group and its first block start as stored (the least text).
struct BlockSum {
    std::string first;
    qint64 seconds = 0;
};

// "2025-03-04T10:15:00.000Z": the form tracking writes, in plain ASCII.
bool isUtcBlockText(QByteArrayView text) {
    return text.size() == 24 && text.back() == 'Z' &&
           std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// What the sessions are summed by: the application, the stored category and, where titles are kept
// apart, the window title (absent for none).
struct SessionGroup {
    std::string app;
    std::optional<qint64> category;
    bool titleKept = false;
    std::optional<std::string> title;

    bool operator==(const SessionGroup&) const = default;
};

struct SessionGroupHash {
    std::size_t operator()(const SessionGroup& g) const {
        std::size_t h = std::hash<std::string>()(g.app);
        h = combined(h, std::hash<qint64>()(g.category.value_or(std::numeric_limits<qint64>::min())));
        h = combined(h, std::size_t(g.titleKept) + (g.title ? 2 : 0) + (g.category ? 4 : 0));
        return g.title ? combined(h, std::hash<std::string>()(*g.title)) : h;
    }
};

// The seconds of a group and the key, title and start (as stored) of its first session.
struct SessionSum {
    qint64 seconds = 0;
    qint64 firstKey = 0;
    std::optional<std::string> title;
    std::string start;
};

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
                  std::optional<DateTime> keepDay, RecordOwner owner) {
    namespace lt = local_totals;
    LocalStore& store = repository->localStore();
    const ModelMapping& mapping = adapterFor<HourlyCategoryAggregate>().mapping();
    const lt::SpanParts parts = lt::splitSpan(from, to, keepDay);
    std::vector<HourlyCategoryAggregate> rows =
        lt::edgeRecords<HourlyCategoryAggregate>(store, parts, lt::kHour, from, to, owner);

    const QString hour = quoteIdentifier(*mapping.localColumnOf(lt::kHour));
    const QString seconds = quoteIdentifier(*mapping.localColumnOf(QStringLiteral("durationSeconds")));
    const QString select =
        QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 AND %2 >= ? AND %2 < ? AND %3 > 0")
            .arg(quoteIdentifier(*mapping.localColumnOf(QStringLiteral("category"))), hour, seconds,
                 quoteIdentifier(mapping.localTable()));

    struct Total {
        DateTime first;
        qint64 seconds = 0;
    };
    std::map<std::pair<qint64, int>, Total> totals; // category key (-1: none), local hour (0 without)
    std::map<qint64, std::shared_ptr<const Category>> categoryOf;
    lt::CategoriesByKey categories(store);
    const std::vector<lt::OwnerClause> owners = lt::ownerClauses(owner, mapping);
    for (std::size_t p = 0; p < parts.inner.size(); ++p) {
        if (p > 0)
            co_await yieldToEventLoop();
        const lt::TextSpan& part = parts.inner[p];
        // Tracking stores block starts in UTC with milliseconds ("2025-03-04T10:15:00.000Z"): such rows
        // with the same time of day between two changes of the local clock's offset share their local
        // hour, so they are summed together. A row in any other form is summed with those of its exact
        // text. The rows are added up here as they come in the order of the index: SQLite's GROUP BY would
        // sort all of them first, which takes several times longer.
        std::vector<std::string> changeTexts;
        if (byLocalHour) {
            // A stored UTC text of the part may name an instant up to a zone offset beyond its bounds.
            for (const std::int64_t change : lt::offsetChanges(part.fromTime.addSeconds(-lt::kMarginSeconds),
                                                               part.toTime.addSeconds(lt::kMarginSeconds)))
                changeTexts.push_back(DateTime::fromMicrosecondsSinceEpoch(change * 1'000'000, true)
                                          .toIso8601()
                                          .left(19)
                                          .toStdString());
        }
        std::unordered_map<lt::BlockGroup, lt::BlockSum, lt::BlockGroupHash> groups;
        for (const lt::OwnerClause& clause : owners) {
            std::vector<SqlValue> params = clause.params;
            params.push_back(part.from);
            params.push_back(part.to);
            const std::unique_ptr<SqliteStatement> statement =
                repository->database().prepare(select.arg(clause.sql));
            statement->bindAll(params);
            const SqliteLockHold hold(repository->database());
            while (statement->step()) {
                const QByteArrayView text = statement->textAt(1);
                lt::BlockGroup group{statement->isIntegerAt(0) ? std::optional(statement->integerAt(0))
                                                               : std::nullopt,
                                     -1, std::string()};
                if (byLocalHour) {
                    if (lt::isUtcBlockText(text)) {
                        const QByteArrayView head = text.first(19);
                        group.segment = int(std::count_if(
                            changeTexts.begin(), changeTexts.end(),
                            [&head](const std::string& change) { return QByteArrayView(change) <= head; }));
                        group.time = text.sliced(11, 8).toByteArray().toStdString();
                    } else {
                        group.time = text.toByteArray().toStdString();
                    }
                }
                lt::BlockSum& sum = groups[group];
                if (sum.first.empty() || QByteArrayView(sum.first) > text)
                    sum.first = text.toByteArray().toStdString();
                sum.seconds += statement->integerAt(2);
            }
        }
        for (const auto& [group, sum] : groups) {
            const qint64 categoryKey = group.category && *group.category > -1 ? *group.category : -1;
            const DateTime first = lt::requiredTime(QString::fromStdString(sum.first));
            Total& total = totals[{categoryKey, byLocalHour ? first.toLocal().hour() : 0}];
            if (total.seconds == 0 || first < total.first)
                total.first = first;
            total.seconds += sum.seconds;
            if (!categoryOf.count(categoryKey))
                categoryOf[categoryKey] =
                    categories(group.category ? SqlValue(*group.category) : SqlValue(std::monostate{}));
        }
    }
    for (const auto& [key, total] : totals)
        rows.push_back(HourlyCategoryAggregate(
            {.category = categoryOf[key.first], .hour = total.first, .durationSeconds = total.seconds}));
    co_return rows;
}

QCoro::Task<std::vector<AppSession>> sessionsBetween(std::shared_ptr<AppRepository> repository, DateTime from,
                                                     DateTime to, RecordOwner owner,
                                                     std::function<bool(const QString&)> keepsTitles) {
    namespace lt = local_totals;
    LocalStore& store = repository->localStore();
    const ModelMapping& mapping = adapterFor<AppSession>().mapping();
    const lt::SpanParts parts = lt::splitSpan(from, to, std::nullopt);
    std::vector<AppSession> sessions =
        lt::edgeRecords<AppSession>(store, parts, lt::kStartTime, from, to, owner);
    std::erase_if(sessions, [](const AppSession& s) { return s.durationSeconds.value_or(0) < 1; });

    const auto column = [&mapping](const char* field) {
        return quoteIdentifier(*mapping.localColumnOf(QString::fromLatin1(field)));
    };
    // The rows come in the order of the start index and are added up here, as the blocks are.
    const QString select =
        QStringLiteral("SELECT %1, %2, %3, %4, `_local_id`, %5 FROM %6 WHERE %7 AND %5 >= ? AND %5 < ? AND "
                       "%4 >= 1")
            .arg(column("appName"), column("windowTitle"), column("category"), column("durationSeconds"),
                 column("startTime"), quoteIdentifier(mapping.localTable()));
    enum Column { app, title, category, seconds, key, start };
    std::unordered_map<lt::SessionGroup, lt::SessionSum, lt::SessionGroupHash> groups;
    std::unordered_map<std::string, bool> titlesKept;
    const std::vector<lt::OwnerClause> owners = lt::ownerClauses(owner, mapping);
    const auto textOrNone = [](QByteArrayView text) {
        return text.isNull() ? std::nullopt : std::optional(text.toByteArray().toStdString());
    };
    for (std::size_t p = 0; p < parts.inner.size(); ++p) {
        if (p > 0)
            co_await yieldToEventLoop();
        for (const lt::OwnerClause& clause : owners) {
            std::vector<SqlValue> params = clause.params;
            params.push_back(parts.inner[p].from);
            params.push_back(parts.inner[p].to);
            const std::unique_ptr<SqliteStatement> statement =
                repository->database().prepare(select.arg(clause.sql));
            statement->bindAll(params);
            const SqliteLockHold hold(repository->database());
            while (statement->step()) {
                lt::SessionGroup group{statement->textAt(app).toByteArray().toStdString(),
                                       statement->isIntegerAt(category)
                                           ? std::optional(statement->integerAt(category))
                                           : std::nullopt,
                                       false, std::nullopt};
                auto kept = titlesKept.find(group.app);
                if (kept == titlesKept.end())
                    kept = titlesKept
                               .emplace(group.app,
                                        !keepsTitles || keepsTitles(QString::fromStdString(group.app)))
                               .first;
                if (kept->second) {
                    group.titleKept = true;
                    group.title = textOrNone(statement->textAt(title));
                }
                const qint64 k = statement->integerAt(key);
                auto found = groups.find(group);
                if (found == groups.end() || k < found->second.firstKey) {
                    lt::SessionSum first{found == groups.end() ? 0 : found->second.seconds, k,
                                         textOrNone(statement->textAt(title)),
                                         statement->textAt(start).toByteArray().toStdString()};
                    found = groups.insert_or_assign(std::move(group), std::move(first)).first;
                }
                found->second.seconds += statement->integerAt(seconds);
            }
        }
    }
    lt::CategoriesByKey categories(store);
    for (const auto& [group, sum] : groups) {
        AppSession session(
            {.appName = QString::fromStdString(group.app),
             .windowTitle = sum.title ? std::optional(QString::fromStdString(*sum.title)) : std::nullopt,
             .category = categories(group.category ? SqlValue(*group.category) : SqlValue(std::monostate{})),
             .startTime = lt::requiredTime(QString::fromStdString(sum.start)),
             .durationSeconds = sum.seconds});
        session.primaryKey = sum.firstKey;
        sessions.push_back(std::move(session));
    }
    // The sums keep the key of their first session: in store order, as the rows were.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AppSession& a, const AppSession& b) { return a.primaryKey < b.primaryKey; });
    co_return sessions;
}

} // namespace LocalTotals
