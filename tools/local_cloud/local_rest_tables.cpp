#include "tools/local_cloud/local_rest_tables.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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

QString textOf(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Compares a stored value with a filter's text: numbers as numbers, everything else as text.
int compare(const Json& value, const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (value.is_number() && ok) {
        const double stored = value.get<double>();
        return stored < number ? -1 : stored > number ? 1 : 0;
    }
    return QString::compare(textOf(value), text);
}

QStringList parseList(QString text) {
    // "(a,b,"c,d")" → a | b | c,d
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2);
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size())
            current += text[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            items << std::exchange(current, QString());
        else
            current += c;
    }
    items << current;
    return items;
}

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

std::optional<QString> preferValue(const CloudRequest& request, const QString& name) {
    const QString prefer = QString::fromLatin1(request.header("Prefer").value_or(QByteArray()));
    for (const QString& part : prefer.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.trimmed().split(QLatin1Char('='));
        if (kv.size() == 2 && kv[0] == name)
            return kv[1];
    }
    return std::nullopt;
}

bool wantsRows(const CloudRequest& request) {
    return preferValue(request, QStringLiteral("return")) == QStringLiteral("representation");
}

// Who a row belongs to: its "user_id" text; a null one is shared, a missing member is everyone's.
enum class Owner { everyone, shared, user };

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

CloudReply policyViolation(const QString& table) {
    return error(403, "42501",
                 QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

} // namespace

Json& LocalRestTables::rows(const QString& table) {
    auto& rows = m_tables[table];
    if (!rows.is_array())
        rows = Json::array();
    return rows;
}

LocalRestTables::Query LocalRestTables::parseQuery(const CloudRequest& request) {
    Query query;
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

bool LocalRestTables::matches(const Json& row, const std::vector<Filter>& filters) {
    for (const Filter& f : filters) {
        const Json value = row.contains(f.column.toStdString()) ? row[f.column.toStdString()] : Json();
        bool ok = false;
        if (f.op == QLatin1String("not")) {
            // "not.<op>.<value>"
            const qsizetype dot = f.value.indexOf(QLatin1Char('.'));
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
        if (!ok)
            return false;
    }
    return true;
}

QStringList LocalRestTables::splitSelect(const QString& select) {
    // Commas inside an embedded resource's parentheses do not separate.
    QStringList parts;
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
            Json embedded;
            if (row.contains(foreignKey) && !row[foreignKey].is_null())
                for (const Json& other : rows(match.captured(2)))
                    if (other.contains("id") && other["id"] == row[foreignKey] && readable(other, userId))
                        embedded = project(other, match.captured(3), userId);
            out[alias] = embedded;
            continue;
        }
        const std::string name = column.trimmed().toStdString();
        if (name == "*")
            out.update(row);
        else if (row.contains(name))
            out[name] = row[name];
    }
    return out;
}

bool LocalRestTables::readable(const Json& row, const std::optional<QString>& userId) const {
    return !m_ownership || canRead(row, userId);
}

bool LocalRestTables::changeable(const Json& row, const std::optional<QString>& userId) const {
    return !m_ownership || canChange(row, userId);
}

void LocalRestTables::changed(const QString& table) const {
    if (m_changed)
        m_changed(table);
}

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
    std::vector<Json> found;
    for (const Json& row : rows(table))
        if (readable(row, userId) && matches(row, query.filters))
            found.push_back(row);
    QStringList orderParts = query.order.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::reverse(orderParts.begin(), orderParts.end()); // stable sorts, last key first
    for (const QString& part : orderParts) {
        const QStringList bits = part.split(QLatin1Char('.'));
        const std::string column = bits.value(0).toStdString();
        const bool descending = bits.contains(QStringLiteral("desc"));
        std::stable_sort(found.begin(), found.end(), [&](const Json& a, const Json& b) {
            const Json va = a.contains(column) ? a[column] : Json();
            const Json vb = b.contains(column) ? b[column] : Json();
            if (va.is_null() || vb.is_null())
                return !va.is_null() && vb.is_null(); // rows without a value come last
            const int c = compare(va, textOf(vb));
            return descending ? c > 0 : c < 0;
        });
    }
    Json out = Json::array();
    for (std::size_t i = static_cast<std::size_t>(std::max(0, query.offset)); i < found.size(); ++i) {
        if (query.limit >= 0 && out.size() >= static_cast<std::size_t>(query.limit))
            break;
        out.push_back(project(found[i], query.select, userId));
    }
    return tableAnswer(200, out);
}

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
    Json& stored = rows(table);
    Json staged = stored;
    Json written = Json::array();
    for (const Json& row : body) {
        auto existing = std::find_if(staged.begin(), staged.end(), [&](const Json& r) {
            return row.contains(key) && r.contains(key) && r[key] == row[key];
        });
        if (existing != staged.end()) {
            if (!merge)
                return error(409, "23505", QStringLiteral("duplicate key value violates unique constraint"));
            // Another user's row under the same key is not taken over.
            if (!changeable(*existing, userId))
                return policyViolation(table);
            for (const auto& [name, value] : row.items())
                (*existing)[name] = value;
            written.push_back(*existing);
        } else {
            staged.push_back(row);
            written.push_back(row);
        }
    }
    stored = std::move(staged);
    changed(table);
    if (wantsRows(request))
        return tableAnswer(201, written);
    return {201, {}, {}, false};
}

CloudReply LocalRestTables::update(const CloudRequest& request, const QString& table, const Query& query,
                                   const std::optional<QString>& userId) {
    const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (!body.is_object())
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"));
    // A row cannot be handed to another user.
    if (m_ownership && ownerOf(body) != Owner::everyone && !canChange(body, userId))
        return policyViolation(table);
    Json updated = Json::array();
    for (Json& row : rows(table))
        if (changeable(row, userId) && matches(row, query.filters)) {
            for (const auto& [name, value] : body.items())
                row[name] = value;
            updated.push_back(row);
        }
    if (!updated.empty())
        changed(table);
    if (wantsRows(request))
        return tableAnswer(200, updated);
    return {204, {}, {}, false};
}

CloudReply LocalRestTables::remove(const CloudRequest& request, const QString& table, const Query& query,
                                   const std::optional<QString>& userId) {
    Json& stored = rows(table);
    Json kept = Json::array();
    Json removed = Json::array();
    for (const Json& row : stored)
        (changeable(row, userId) && matches(row, query.filters) ? removed : kept).push_back(row);
    stored = kept;
    if (!removed.empty())
        changed(table);
    if (wantsRows(request))
        return tableAnswer(200, removed);
    return {204, {}, {}, false};
}
