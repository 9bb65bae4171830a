/*
 * Answers REST requests on named tables of JSON rows held in memory. handle parses the query and
 * passes it to fetch, write, update or remove; these get their table through settled, narrow the
 * rows with per-column indexes, and check each candidate in full against ownership and filters.
 * Writes gather a Change of row numbers and row pointers and end in changed, which tells the
 * listener. Once rows() has given out a table's array, that array is the authority: settled
 * rebuilds and renumbers the rows from it, so row references must not be held across a call to
 * settled.
 */
#include "tools/local_cloud/local_rest_tables.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <unordered_map>

namespace {

using Json = nlohmann::ordered_json;

CloudReply tableAnswer(int status, const Json& body) {
    return CloudReply::json(status, QByteArray::fromStdString(body.dump()));
}

CloudReply error(int status, const char* code, const QString& message) {
    return tableAnswer(
        status,
        Json{{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message.toStdString()}});
}

// A string gives its bare text, anything else its JSON spelling: true gives "true" and 5 gives
// "5". The boolean true and the string "true" therefore look alike to callers.
QString textOf(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Compares a stored value with a filter's text: numbers as numbers, everything else as text.
int compare(const Json& value, const QString& text) {
    // A stored number 9 is below the text "10", but a stored string "9" is above it, since two
    // texts compare character by character. A number also compares as text when the filter's text
    // is not a number.
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (value.is_number() && ok) {
        const double stored = value.get<double>();
        return stored < number ? -1 : stored > number ? 1 : 0;
    }
    return QString::compare(textOf(value), text);
}

// Two stored values in an order's sense: numbers as numbers, texts as texts (by code point), anything
// else as the filter compares a value with the other's text.
int orderOf(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.is_string() && b.is_string()) {
        // Comparing UTF-8 bytes gives code point order; comparing QStrings would go by UTF-16
        // units, which sort characters beyond U+FFFF differently.
        const int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return compare(a, textOf(b));
}

// The outer parentheses are optional, and spaces are kept as part of an item.
QStringList parseList(QString text) {
    // "(a,b,"c,d")" → a | b | c,d
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2);
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash takes the next character literally, so a quoted a\"b becomes
        // a"b. Other quote marks only switch the quoted state and are dropped.
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size())
            current += text[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            items << std::exchange(current, QString());
        else
            current += c;
    }
    // The last item has no comma after it, so it is added here, even when empty: "(a,)" gives two
    // items.
    items << current;
    return items;
}

// Null matches no pattern. The star is the wildcard and other characters stand for themselves:
// escaping turns the star into "\*", which is then replaced by ".*", so "Chr*" becomes "Chr.*" and
// must cover the whole text.
bool likeMatch(const Json& value, const QString& pattern, bool caseless) {
    if (value.is_null())
        return false;
    const QString regex =
        QRegularExpression::escape(pattern).replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    QRegularExpression re(QRegularExpression::anchoredPattern(regex),
                          caseless ? QRegularExpression::CaseInsensitiveOption
                                   : QRegularExpression::NoPatternOption);
    return re.match(textOf(value)).hasMatch();
}

// Looks up one setting in a header such as "return=representation, resolution=merge-duplicates".
// Names are case-sensitive, the first match wins, and a part without exactly one "=" is passed
// over.
std::optional<QString> preferValue(const CloudRequest& request, const QString& name) {
    const QString prefer = QString::fromLatin1(request.header("Prefer").value_or(QByteArray()));
    for (const QString& part : prefer.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.trimmed().split(QLatin1Char('='));
        if (kv.size() == 2 && kv[0] == name)
            return kv[1];
    }
    return std::nullopt;
}

// Without the setting the left side is nullopt, which equals no text, so rows are sent back only
// on request.
bool wantsRows(const CloudRequest& request) {
    return preferValue(request, QStringLiteral("return")) == QStringLiteral("representation");
}

// Who a row belongs to: its "user_id" text; a null one is shared, a missing member is everyone's.
enum class Owner { everyone, shared, user };

// Fills userId only for Owner::user. A user_id that is not a string still counts as an owner,
// under its JSON text.
Owner ownerOf(const Json& row, QString* userId = nullptr) {
    auto it = row.find("user_id");
    if (it == row.end())
        return Owner::everyone;
    if (it->is_null())
        return Owner::shared;
    if (userId)
        *userId = textOf(*it);
    return Owner::user;
}

bool canRead(const Json& row, const std::optional<QString>& caller) {
    QString owner;
    switch (ownerOf(row, &owner)) {
    case Owner::everyone:
    case Owner::shared:
        return true;
    case Owner::user:
        // Without a signed-in caller no user's row is readable, whatever its owner text is.
        return caller && *caller == owner;
    }
    return false;
}

bool canChange(const Json& row, const std::optional<QString>& caller) {
    QString owner;
    switch (ownerOf(row, &owner)) {
    case Owner::everyone:
        return true;
    case Owner::shared:
        // Rows of no single user (default rules): any signed-in user, as the app writes them.
        return caller.has_value();
    case Owner::user:
        return caller && *caller == owner;
    }
    return false;
}

// 42501 is PostgreSQL's code for insufficient privilege, and the message follows its wording for a
// row-level security refusal.
CloudReply policyViolation(const QString& table) {
    return error(403, "42501",
                 QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

// The key a value is indexed under: a number by its value, null apart, anything else by its text, as
// the filters compare them. Equal values share a key; the rows of a key are checked against the request
// itself, so a key only narrows the rows looked at.
std::string numberKey(double number) {
    // Shortest form that reads back as the same double, at most 24 characters, so the buffer
    // suffices. Both 1 and 1.0 give "n1". Negative zero equals zero but would print as "-0", hence
    // the replacement.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, number == 0 ? 0.0 : number).ptr;
    return "n" + std::string(text, end);
}

std::string textKey(const QString& text) {
    return "s" + text.toStdString();
}

// The prefixes keep the number 5 ("n5") apart from the text "5" ("s5"). Distinct values can still
// share a key: 9007199254740992 and 9007199254740993 become the same double, and true shares
// "strue" with the text "true". That is why users of the index compare the row itself afterwards.
std::string indexKey(const Json& value) {
    if (value.is_number())
        return numberKey(value.get<double>());
    if (value.is_null())
        return "z";
    return textKey(textOf(value));
}

// The keys of the values a filter's text equals: as text, and as a number when it reads as one. False
// when the index cannot narrow (a number that is none: every number compares equal to it).
bool addKeysOf(const QString& text, std::vector<std::string>& keys) {
    // The text "10" gives "s10" and "n10", because an eq filter matches a stored text 10 as well
    // as a stored number 10.
    keys.push_back(textKey(text));
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber && std::isnan(number))
        return false;
    if (isNumber)
        keys.push_back(numberKey(number));
    return true;
}

} // namespace

// One table's rows with the indexes over them. The two must change together: add and take see to
// it, and code that edits a row in place has to call unindex before the edit and reindex after it.
// Row addresses stay valid while other rows are added or erased, as std::map does not move its
// elements, and Change relies on that.
struct LocalRestTables::Table {
    using Numbers = std::set<std::int64_t>;
    using Index = std::unordered_map<std::string, Numbers>; // value key → row numbers

    std::map<std::int64_t, Json> rows; // by row number: the table's order
    // Above every number in rows. A removed row's number is not given out again until the table is
    // renumbered or loaded anew.
    std::int64_t next = 0;
    std::map<std::string, Index> indexes; // by column, made at first use
    std::unique_ptr<Json> givenOut;       // the array rows() gave out: the table while it is set

    // The first use of a column scans the whole table; from then on reindex and unindex keep its
    // index current. Rows without the column are not in it, while rows with a null there are,
    // under "z".
    Index& index(const std::string& column) {
        auto [it, made] = indexes.try_emplace(column);
        if (made)
            for (const auto& [number, row] : rows)
                if (auto value = row.find(column); row.is_object() && value != row.end())
                    it->second[indexKey(*value)].insert(number);
        return it->second;
    }
    // Needs the row with the values it was indexed under: after an edit the keys would differ, and
    // the number would stay behind under the old one.
    void unindex(std::int64_t number, const Json& row) {
        if (!row.is_object())
            return;
        for (auto& [column, index] : indexes)
            if (auto value = row.find(column); value != row.end())
                if (auto key = index.find(indexKey(*value)); key != index.end()) {
                    // A key without rows is erased, so an index does not grow with values that no
                    // row has any more.
                    key->second.erase(number);
                    if (key->second.empty())
                        index.erase(key);
                }
    }
    void reindex(std::int64_t number, const Json& row) {
        if (!row.is_object())
            return;
        for (auto& [column, index] : indexes)
            if (auto value = row.find(column); value != row.end())
                index[indexKey(*value)].insert(number);
    }
    std::int64_t add(Json row) {
        // Indexed before the move, which leaves the local row without its values.
        const std::int64_t number = next++;
        reindex(number, row);
        rows.emplace(number, std::move(row));
        return number;
    }
    // The number must be in the table, since the lookup result is used unchecked. The row is moved
    // out, so remove can return it in its answer.
    Json take(std::int64_t number) {
        auto it = rows.find(number);
        unindex(number, it->second);
        Json row = std::move(it->second);
        rows.erase(it);
        return row;
    }
    // The rows whose `column` has a value equal to `value`, by number, in order (to be checked).
    std::vector<std::int64_t> withValue(const std::string& column, const Json& value) {
        // The result is a copy of the numbers, so it stays usable when the index changes while the
        // caller walks it.
        const Index& found = index(column);
        const auto it = found.find(indexKey(value));
        return it == found.end() ? std::vector<std::int64_t>() : std::vector<std::int64_t>(it->second.begin(), it->second.end());
    }
    // The rows that can match the filters, in order: those of the narrowest `eq` or `in` filter's keys;
    // none when no filter narrows (every row can match).
    std::optional<std::vector<std::int64_t>> candidates(const std::vector<Filter>& filters) {
        // Returns nullopt when no filter can narrow, but an empty list when one narrows to
        // nothing, such as an eq on a value that no row has. In the first case all rows are
        // scanned, in the second none.
        const std::vector<const Numbers*>* narrowest = nullptr;
        std::vector<std::vector<const Numbers*>> sets;
        // The capacity must be set up front: narrowest points at an element of sets, and a
        // reallocation would leave it dangling. Each filter adds at most one element, so the
        // filter count is enough.
        sets.reserve(filters.size());
        std::size_t fewest = 0;
        for (const Filter& f : filters) {
            std::vector<std::string> keys;
            bool narrows = true;
            if (f.op == QLatin1String("eq"))
                narrows = addKeysOf(f.value, keys);
            else if (f.op == QLatin1String("in"))
                for (const QString& item : parseList(f.value))
                    addKeysOf(item, keys); // an item matches by its text only
            else
                continue;
            if (!narrows)
                continue;
            const Index& found = index(f.column.toStdString());
            std::vector<const Numbers*>& of = sets.emplace_back();
            std::size_t count = 0;
            for (const std::string& key : keys)
                if (auto it = found.find(key); it != found.end()) {
                    of.push_back(&it->second);
                    count += it->second.size();
                }
            // With a user_id filter covering 900 rows and an id filter covering 3, the 3 are
            // taken; matches still applies the user_id filter to them.
            if (!narrowest || count < fewest) {
                narrowest = &of;
                fewest = count;
            }
        }
        if (!narrowest)
            return std::nullopt;
        std::vector<std::int64_t> numbers;
        numbers.reserve(fewest);
        for (const Numbers* some : *narrowest)
            numbers.insert(numbers.end(), some->begin(), some->end());
        // The numbers were collected key by key, so sorting restores the table's order. Dropping
        // repeats matters for a list like "(5,5)", which would otherwise visit a row twice.
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    }
    // Calls `visit(number, row)` for each row that can match the filters, in order.
    template <typename Visit> void eachCandidate(const std::vector<Filter>& filters, Visit visit) {
        // The visitor must not add or remove rows, as the full scan walks the live map. Callers
        // therefore note numbers or pointers and make their changes afterwards.
        if (const auto numbers = candidates(filters))
            for (const std::int64_t number : *numbers)
                visit(number, rows.at(number));
        else
            for (auto& [number, row] : rows)
                visit(number, row);
    }
};

LocalRestTables::LocalRestTables() = default;
LocalRestTables::~LocalRestTables() = default;

// Each access by name starts here. A name not seen before gets an empty table, so a request for an
// unknown table finds no rows and is no error.
LocalRestTables::Table& LocalRestTables::settled(const QString& name) {
    auto& slot = m_tables[name];
    if (!slot)
        slot = std::make_unique<Table>();
    Table& table = *slot;
    if (table.givenOut) {
        // Whatever was done to the array counts: the rows are taken from it again, numbered anew.
        table.rows.clear();
        // The indexes hold the old numbers and would point at wrong or missing rows. givenOut
        // stays set, so once an array is out, each later call copies the table again.
        table.indexes.clear();
        table.next = 0;
        if (!table.givenOut->is_array())
            *table.givenOut = Json::array();
        for (const Json& row : *table.givenOut)
            table.rows.emplace(table.next++, row);
    }
    return table;
}

// The caller may edit the array freely, and the next settled picks the edits up, but the listener
// hears of them only through notifyChanged or another change to the table. The reference stays
// valid across changes, because changed assigns into the same object.
Json& LocalRestTables::rows(const QString& name) {
    Table& table = settled(name);
    if (!table.givenOut) {
        auto array = std::make_unique<Json>(Json::array());
        for (const auto& [number, row] : table.rows)
            array->push_back(row);
        table.givenOut = std::move(array);
    }
    return *table.givenOut;
}

// The visitor must not change this table, as the loop runs over its live rows.
void LocalRestTables::forEachRow(const QString& name, const std::function<void(const Json&)>& visit) {
    for (const auto& [number, row] : settled(name).rows)
        visit(row);
}

// Adds the row without ownership or duplicate-key checks; those belong to the request path in
// write.
void LocalRestTables::append(const QString& name, Json row) {
    Table& table = settled(name);
    const std::int64_t number = table.add(std::move(row));
    changed(table, {name, false, {{number, &table.rows.at(number)}}, {}});
}

void LocalRestTables::removeIf(const QString& name, const std::function<bool(const Json&)>& drop) {
    Table& table = settled(name);
    Change change{name, false, {}, {}};
    for (const auto& [number, row] : table.rows)
        if (drop(row))
            change.removed.push_back(number);
    // Removed in a second pass, because take erases from the map that the loop above walks.
    for (const std::int64_t number : change.removed)
        table.take(number);
    if (!change.removed.empty())
        changed(table, std::move(change));
}

// Puts a row back under its saved number and tells no listener. The indexes are dropped, not
// updated, and are made again at the next use.
void LocalRestTables::load(const QString& name, std::int64_t number, Json row) {
    Table& table = settled(name);
    table.indexes.clear();
    table.rows.insert_or_assign(number, std::move(row));
    // Keeps next above the highest number in whatever order rows arrive: after 0, 5 and 2 it is 6.
    table.next = std::max(table.next, number + 1);
}

// To be called after editing the array from rows(): settled takes the edits in, and the whole
// table is then reported, since the edits themselves are not known.
void LocalRestTables::notifyChanged(const QString& name) {
    changed(settled(name), {name, true, {}, {}});
}

void LocalRestTables::changed(Table& table, Change change) {
    if (table.givenOut) {
        // The given-out array must take in the change; otherwise the next settled would read the
        // old array back and undo it.
        Json array = Json::array();
        for (const auto& [number, row] : table.rows)
            array.push_back(row);
        *table.givenOut = std::move(array);
        change.whole = true; // its rows were numbered anew
    }
    if (change.whole) {
        // A whole change replaces whatever the caller listed with all current rows, so the
        // listener can clear its copy and write it anew.
        change.written.clear();
        change.removed.clear();
        for (const auto& [number, row] : table.rows)
            change.written.emplace_back(number, &row);
    }
    // The change holds pointers into the table, so a listener must read or copy the rows during
    // this call.
    if (m_changed)
        m_changed(change);
}

LocalRestTables::Query LocalRestTables::parseQuery(const CloudRequest& request) {
    Query query;
    // A name that is not reserved is a column: "id=eq.5" becomes the filter id, eq, 5. Only the
    // first dot splits, so "not.eq.5" has the operator not and the value "eq.5". A value without
    // an operator is ignored. One column can be filtered twice, as in "ts=gte.1&ts=lt.9".
    for (const auto& [key, value] : request.queryItems()) {
        if (key == QLatin1String("select"))
            query.select = value;
        else if (key == QLatin1String("order"))
            query.order = value;
        else if (key == QLatin1String("limit"))
            query.limit = value.toInt();
        else if (key == QLatin1String("offset"))
            query.offset = value.toInt();
        else if (key == QLatin1String("on_conflict"))
            query.onConflict = value;
        else if (const qsizetype dot = value.indexOf(QLatin1Char('.')); dot > 0)
            query.filters.push_back({key, value.left(dot), value.mid(dot + 1)});
    }
    return query;
}

// All filters must hold, so an empty list matches every row. A missing column is treated as null,
// which the comparison, list and pattern operators never match.
bool LocalRestTables::matches(const Json& row, const std::vector<Filter>& filters) {
    for (const Filter& f : filters) {
        const Json value = row.contains(f.column.toStdString()) ? row[f.column.toStdString()] : Json();
        bool ok = false;
        if (f.op == QLatin1String("not")) {
            // "not.<op>.<value>"
            const qsizetype dot = f.value.indexOf(QLatin1Char('.'));
            // For "not.is.null" the rest is split into is and null, tested as a filter of its own,
            // and the result inverted.
            ok = dot > 0 && !matches(row, {{f.column, f.value.left(dot), f.value.mid(dot + 1)}});
        } else if (f.op == QLatin1String("eq"))
            ok = !value.is_null() && compare(value, f.value) == 0;
        else if (f.op == QLatin1String("neq"))
            ok = !value.is_null() && compare(value, f.value) != 0;
        else if (f.op == QLatin1String("gt"))
            ok = !value.is_null() && compare(value, f.value) > 0;
        else if (f.op == QLatin1String("gte"))
            ok = !value.is_null() && compare(value, f.value) >= 0;
        else if (f.op == QLatin1String("lt"))
            ok = !value.is_null() && compare(value, f.value) < 0;
        else if (f.op == QLatin1String("lte"))
            ok = !value.is_null() && compare(value, f.value) <= 0;
        else if (f.op == QLatin1String("is"))
            ok = f.value == QLatin1String("null") ? value.is_null()
                                                  : (value.is_boolean() && textOf(value) == f.value);
        else if (f.op == QLatin1String("in"))
            ok = !value.is_null() && parseList(f.value).contains(textOf(value));
        else if (f.op == QLatin1String("like") || f.op == QLatin1String("ilike"))
            ok = likeMatch(value, f.value, f.op == QLatin1String("ilike"));
        // An unknown operator leaves ok false, so such a filter matches no row and raises no
        // error.
        if (!ok)
            return false;
    }
    return true;
}

QStringList LocalRestTables::splitSelect(const QString& select) {
    // Commas inside an embedded resource's parentheses do not separate.
    QStringList parts;
    // "id,category:categories(id,name)" gives two parts, because the second comma is at depth 1.
    QString current;
    int depth = 0;
    for (const QChar c : select) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0)
            parts << std::exchange(current, QString());
        else
            current += c;
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

// Builds the row that the client sees, in the order of the select list. It calls itself for the
// columns of an embedded row, so embeds can nest.
Json LocalRestTables::project(const Json& row, const QString& select, const std::optional<QString>& userId) {
    if (select.trimmed() == QLatin1String("*") || select.isEmpty())
        return row;
    static const QRegularExpression embed(QStringLiteral("^(\\w+):(\\w+)\\((.*)\\)$"));
    Json out = Json::object();
    for (const QString& column : splitSelect(select)) {
        // "alias:table(columns)" embeds the row of `table` whose "id" is this row's "<alias>_id".
        if (const auto match = embed.match(column.trimmed()); match.hasMatch()) {
            const std::string alias = match.captured(1).toStdString();
            const std::string foreignKey = alias + "_id";
            // Stays null when the row has no such key, when no row has that id, or when the caller
            // may not read the one found. For "category:categories(name)" and a category_id of 9,
            // the row of categories with id 9 is embedded.
            Json embedded;
            if (row.contains(foreignKey) && !row[foreignKey].is_null()) {
                Table& other = settled(match.captured(2));
                for (const std::int64_t number : other.withValue("id", row[foreignKey])) {
                    const Json found = other.rows.at(number); // a copy: projecting it may renumber its table
                    // Ownership is checked here too, as otherwise an embed would show a row that a
                    // direct fetch hides. The id is compared again because an index key can cover
                    // unequal values.
                    if (found.contains("id") && found["id"] == row[foreignKey] && readable(found, userId))
                        embedded = project(found, match.captured(3), userId);
                }
            }
            out[alias] = embedded;
            continue;
        }
        // A column that the row lacks is left out of the answer, not sent as null.
        const std::string name = column.trimmed().toStdString();
        if (name == "*")
            out.update(row);
        else if (row.contains(name))
            out[name] = row[name];
    }
    return out;
}

// Without m_ownership every row is open to every caller, and user_id is a column like any other.
bool LocalRestTables::readable(const Json& row, const std::optional<QString>& userId) const {
    return !m_ownership || canRead(row, userId);
}

bool LocalRestTables::changeable(const Json& row, const std::optional<QString>& userId) const {
    return !m_ownership || canChange(row, userId);
}

// userId is the signed-in caller, or empty for none; it is taken as given here and only compared
// with the rows' owners.
CloudReply LocalRestTables::handle(const CloudRequest& request, const QString& table,
                                   const std::optional<QString>& userId) {
    const Query query = parseQuery(request);
    if (request.method == "GET")
        return fetch(table, query, userId);
    if (request.method == "POST")
        return write(request, table, query, userId);
    if (request.method == "PATCH")
        return update(request, table, query, userId);
    if (request.method == "DELETE")
        return remove(request, table, query, userId);
    return error(405, "PGRST117", QStringLiteral("Unsupported HTTP method"));
}

CloudReply LocalRestTables::fetch(const QString& table, const Query& query,
                                  const std::optional<QString>& userId) {
    // The matching rows are pointed at, not copied, and only the asked-for window of them is ordered and
    // copied out: a page of a large table (a pull walking a year of rows by id) costs the scan alone.
    std::vector<std::pair<const Json*, std::size_t>> found; // a row, its place in the table's order
    // The pointers hold only while the table is left alone. A row the caller may not read is
    // simply absent from the answer and causes no error.
    settled(table).eachCandidate(query.filters, [&](std::int64_t, const Json& row) {
        if (readable(row, userId) && matches(row, query.filters))
            found.emplace_back(&row, found.size());
    });
    std::vector<std::pair<std::string, bool>> keys; // column, descending
    // "created_at.desc,id" gives created_at descending, then id ascending.
    for (const QString& part : query.order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList bits = part.split(QLatin1Char('.'));
        keys.emplace_back(bits.value(0).toStdString(), bits.contains(QStringLiteral("desc")));
    }
    const std::size_t from = static_cast<std::size_t>(std::max(0, query.offset));
    int limit = query.limit;
    // The cap also applies to a request without a limit: a limit of -1 with a cap of 1000 becomes
    // 1000.
    if (m_maxRows && (limit < 0 || limit > *m_maxRows))
        limit = std::max(0, *m_maxRows);
    if (!keys.empty()) {
        // The order's keys in turn, then the table's order: the rows that compare equal keep it.
        const auto before = [&keys](const std::pair<const Json*, std::size_t>& left,
                                    const std::pair<const Json*, std::size_t>& right) {
            const Json* a = left.first;
            const Json* b = right.first;
            for (const auto& [column, descending] : keys) {
                const auto va = a->find(column);
                const auto vb = b->find(column);
                const bool hasA = va != a->end() && !va->is_null();
                const bool hasB = vb != b->end() && !vb->is_null();
                if (!hasA || !hasB) {
                    // When both rows lack a value, this key decides nothing and the next one is
                    // tried.
                    if (hasA != hasB)
                        return hasA; // rows without a value come last
                    continue;
                }
                const int c = orderOf(*va, *vb);
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return left.second < right.second;
        };
        // Only the rows up to the end of the window need their final place: offset 20 and limit 10
        // sort 30 rows, however many were found. std::partial_sort is not stable, so the
        // comparison has to settle ties by the original place.
        const std::size_t needed =
            limit >= 0 ? std::min(found.size(), from + static_cast<std::size_t>(limit)) : found.size();
        std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(needed), found.end(), before);
    }
    // Copied before projecting: a projection's embedded rows may renumber a table.
    std::vector<Json> window;
    // An offset past the last row leaves the window empty, and the answer is an empty array with
    // status 200.
    for (std::size_t i = from; i < found.size(); ++i) {
        if (limit >= 0 && window.size() >= static_cast<std::size_t>(limit))
            break;
        window.push_back(*found[i].first);
    }
    found.clear();
    Json out = Json::array();
    for (const Json& row : window)
        out.push_back(project(row, query.select, userId));
    return tableAnswer(200, out);
}

// Inserts one row or a batch, merging into rows with the same key if the request asks for it. It
// works in three steps: check all rows, stage the result in changedRows and added, then store it.
// A refusal can only come in the first two, while the table is still untouched.
CloudReply LocalRestTables::write(const CloudRequest& request, const QString& table, const Query& query,
                                  const std::optional<QString>& userId) {
    Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (body.is_object())
        body = Json::array({body});
    if (!body.is_array())
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"));
    const bool merge =
        preferValue(request, QStringLiteral("resolution")) == QStringLiteral("merge-duplicates");
    auto keyIt = m_primaryKeys.find(table);
    // The column that decides what a duplicate is: on_conflict from the request, else the table's
    // entry in m_primaryKeys, else "id".
    const std::string key =
        (query.onConflict.isEmpty() ? (keyIt == m_primaryKeys.end() ? QStringLiteral("id") : keyIt->second)
                                    : query.onConflict)
            .toStdString();
    for (const Json& row : body) {
        if (!row.is_object())
            return error(400, "PGRST102", QStringLiteral("All object keys must match"));
        // Nothing is written when one row of the batch is refused, as in one database statement.
        if (m_ownership && ownerOf(row) == Owner::user && !canChange(row, userId))
            return policyViolation(table);
    }
    // The batch is staged first, the table's rows it changes as copies: nothing is written when one of
    // its rows is refused. A row matches the first one of the same key in the table's order: a stored
    // row, then a row that the batch added before it.
    Table& stored = settled(table);
    std::map<std::int64_t, Json> changedRows;
    std::vector<Json> added;
    std::unordered_map<std::string, std::vector<std::size_t>> addedByKey;
    Json written = Json::array();
    for (const Json& row : body) {
        Json* existing = nullptr;
        // A row without the key column cannot collide and is added as it is.
        if (row.contains(key)) {
            const Json& value = row[key];
            for (const std::int64_t number : stored.withValue(key, value)) {
                auto it = changedRows.find(number);
                // The staged copy goes first, because an earlier row of this batch may have
                // changed the stored one already.
                const Json& current = it == changedRows.end() ? stored.rows.at(number) : it->second;
                if (current.contains(key) && current[key] == value) {
                    existing = it == changedRows.end() ? &changedRows.emplace(number, current).first->second
                                                       : &it->second;
                    break;
                }
            }
            if (!existing)
                for (const std::size_t earlier : addedByKey[indexKey(value)])
                    if (added[earlier].contains(key) && added[earlier][key] == value) {
                        // A pointer into added, used up before the vector can grow again.
                        existing = &added[earlier];
                        break;
                    }
        }
        if (existing) {
            // 23505 is PostgreSQL's code for a unique violation. Rows staged before this one are
            // discarded with the local containers.
            if (!merge)
                return error(409, "23505", QStringLiteral("duplicate key value violates unique constraint"));
            // Another user's row under the same key is not taken over.
            if (!changeable(*existing, userId))
                return policyViolation(table);
            // Only the members sent are overwritten: merging {"id":5,"b":3} into
            // {"id":5,"a":1,"b":2} gives {"id":5,"a":1,"b":3}.
            for (const auto& [name, value] : row.items())
                (*existing)[name] = value;
            written.push_back(*existing);
        } else {
            if (row.contains(key))
                addedByKey[indexKey(row[key])].push_back(added.size());
            added.push_back(row);
            written.push_back(row);
        }
    }
    Change change{table, false, {}, {}};
    // No row is refused from here on. Each kept row leaves the indexes with its old values and
    // re-enters them with the new ones.
    for (auto& [number, row] : changedRows) {
        Json& kept = stored.rows.at(number);
        stored.unindex(number, kept);
        kept = std::move(row);
        stored.reindex(number, kept);
        change.written.emplace_back(number, &kept);
    }
    for (Json& row : added) {
        const std::int64_t number = stored.add(std::move(row));
        // The address stays valid while further rows are added, so it can be noted before the loop
        // ends.
        change.written.emplace_back(number, &stored.rows.at(number));
    }
    changed(stored, std::move(change));
    if (wantsRows(request))
        return tableAnswer(201, written);
    return {201, {}, {}, false};
}

// Applies one JSON object to every row that matches the filters and that the caller may change.
// Other users' rows are passed over silently, so a request that hits only those changes nothing
// and still succeeds.
CloudReply LocalRestTables::update(const CloudRequest& request, const QString& table, const Query& query,
                                   const std::optional<QString>& userId) {
    const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (!body.is_object())
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"));
    // A row cannot be handed to another user.
    if (m_ownership && ownerOf(body) != Owner::everyone && !canChange(body, userId))
        return policyViolation(table);
    Table& stored = settled(table);
    // The rows are chosen before the first edit, so changing a filtered column cannot affect which
    // rows are hit.
    std::vector<std::int64_t> hit;
    stored.eachCandidate(query.filters, [&](std::int64_t number, const Json& row) {
        if (changeable(row, userId) && matches(row, query.filters))
            hit.push_back(number);
    });
    Json updated = Json::array();
    Change change{table, false, {}, {}};
    for (const std::int64_t number : hit) {
        Json& row = stored.rows.at(number);
        // Must come before the edit, while the row still has the values that its index entries
        // were made from.
        stored.unindex(number, row);
        for (const auto& [name, value] : body.items())
            row[name] = value;
        stored.reindex(number, row);
        updated.push_back(row);
        change.written.emplace_back(number, &row);
    }
    // When no row was hit, the listener is not called and nothing is written out.
    if (!updated.empty())
        changed(stored, std::move(change));
    if (wantsRows(request))
        return tableAnswer(200, updated);
    return {204, {}, {}, false};
}

CloudReply LocalRestTables::remove(const CloudRequest& request, const QString& table, const Query& query,
                                   const std::optional<QString>& userId) {
    Table& stored = settled(table);
    Change change{table, false, {}, {}};
    // Numbers are only collected here; erasing during the visit would break the scan over the live
    // map.
    stored.eachCandidate(query.filters, [&](std::int64_t number, const Json& row) {
        if (changeable(row, userId) && matches(row, query.filters))
            change.removed.push_back(number);
    });
    Json removed = Json::array();
    // The taken rows are kept for the answer, as after this the table no longer has them.
    for (const std::int64_t number : change.removed)
        removed.push_back(stored.take(number));
    if (!removed.empty())
        changed(stored, std::move(change));
    if (wantsRows(request))
        return tableAnswer(200, removed);
    return {204, {}, {}, false};
}
