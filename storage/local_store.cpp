#include "storage/local_store.h"

#include "storage/model_dictionary.h"
#include "storage/sql_identifier.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace {

QString columnFor(const ModelMapping& mapping, const QString& field) {
    const auto column = mapping.localColumnOf(field);
    if (!column)
        throw std::invalid_argument(("no local column for " + mapping.typeName + "." + field).toStdString());
    return *column;
}

QString operatorOf(LocalQuery::Compare compare) {
    switch (compare) {
    case LocalQuery::Compare::equals:
        return QStringLiteral("=");
    case LocalQuery::Compare::notEquals:
        return QStringLiteral("!=");
    case LocalQuery::Compare::lessThan:
        return QStringLiteral("<");
    case LocalQuery::Compare::lessOrEqual:
        return QStringLiteral("<=");
    case LocalQuery::Compare::greaterThan:
        return QStringLiteral(">");
    case LocalQuery::Compare::greaterOrEqual:
        return QStringLiteral(">=");
    }
    return QStringLiteral("=");
}

} // namespace

bool LocalStore::rowHolds(const ModelMapping& mapping, const SqlRow& row, qint64 key) {
    QStringList conditions{QStringLiteral("`_local_id` = ?")};
    std::vector<SqlValue> params{std::int64_t(key)};
    for (const auto& [column, value] : row.columns()) {
        // IS: NULL equals NULL, and the column's affinity turns the value as a write would.
        conditions << quoteIdentifier(column) + QStringLiteral(" IS ?");
        params.push_back(value);
    }
    // The same text for every row of a type: prepared once per connection.
    const std::shared_ptr<SqliteStatement> statement = m_db.reusable(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2")
            .arg(quoteIdentifier(mapping.localTable()), conditions.join(QStringLiteral(" AND "))));
    statement->bindAll(params);
    return statement->step();
}

qint64 LocalStore::writeRow(const ModelMapping& mapping, const SqlRow& row, std::optional<qint64> key) {
    QStringList columns;
    std::vector<SqlValue> values;
    for (const auto& [column, value] : row.columns()) {
        columns << quoteIdentifier(column);
        values.push_back(value);
    }
    const QString table = quoteIdentifier(mapping.localTable());
    if (m_writeObserver)
        m_writeObserver(mapping.typeName, row.value(QStringLiteral("id")));
    if (key) {
        QStringList assignments;
        for (const QString& column : columns)
            assignments << column + QStringLiteral(" = ?");
        std::vector<SqlValue> params = values;
        params.push_back(std::int64_t(*key));
        const int changed = m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE `_local_id` = ?")
                                             .arg(table, assignments.join(QStringLiteral(", "))),
                                         params);
        if (changed > 0)
            return *key;
        // The key names a row that is gone: store the record anew rather than drop it.
    }
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    m_db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                 values);
    return m_db.lastInsertRowId();
}

int LocalStore::updateColumns(const ModelMapping& mapping, const SqlRow& row, const QStringList& fields,
                              qint64 key) {
    QStringList assignments;
    std::vector<SqlValue> values;
    for (const QString& field : fields) {
        const QString column = columnFor(mapping, field);
        assignments << quoteIdentifier(column) + QStringLiteral(" = ?");
        values.push_back(row.value(column));
    }
    if (assignments.isEmpty())
        return 0;
    if (m_writeObserver)
        m_writeObserver(mapping.typeName, row.value(QStringLiteral("id")));
    values.push_back(std::int64_t(key));
    return m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE `_local_id` = ?")
                            .arg(quoteIdentifier(mapping.localTable()), assignments.join(QStringLiteral(", "))),
                        values);
}

namespace {

struct Where {
    QString sql; // empty, or " WHERE …"
    std::vector<SqlValue> params;
};

Where whereOf(const ModelMapping& mapping, const LocalQuery& query) {
    QStringList conditions;
    Where where;
    for (const LocalQuery::Condition& condition : query.where) {
        const QString column = quoteIdentifier(columnFor(mapping, condition.field));
        const bool absence = isNull(condition.value);
        if (absence && condition.compare == LocalQuery::Compare::equals) {
            conditions << column + QStringLiteral(" IS NULL");
        } else if (absence && condition.compare == LocalQuery::Compare::notEquals) {
            conditions << column + QStringLiteral(" IS NOT NULL");
        } else {
            conditions << column + QLatin1Char(' ') + operatorOf(condition.compare) + QStringLiteral(" ?");
            where.params.push_back(condition.value);
        }
    }
    if (!conditions.isEmpty())
        where.sql = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return where;
}

} // namespace

namespace {

struct Select {
    QString sql;
    std::vector<SqlValue> params;
};

Select selectOf(const ModelMapping& mapping, const LocalQuery& query, bool ordered) {
    Where where = whereOf(mapping, query);
    Select select{QStringLiteral("SELECT * FROM ") + quoteIdentifier(mapping.localTable()) + where.sql,
                  std::move(where.params)};
    if (!ordered && !query.orderBy && !query.limit)
        return select;
    select.sql += QStringLiteral(" ORDER BY ");
    if (query.orderBy)
        select.sql += quoteIdentifier(columnFor(mapping, *query.orderBy)) +
                      (query.descending ? QStringLiteral(" DESC, ") : QStringLiteral(" ASC, "));
    select.sql += QStringLiteral("`_local_id` ASC");
    if (query.limit) {
        select.sql += QStringLiteral(" LIMIT ?");
        select.params.push_back(std::int64_t(*query.limit));
    }
    return select;
}

} // namespace

void LocalStore::eachRow(const ModelMapping& mapping, const LocalQuery& query,
                         const std::function<void(const SqlRow&)>& use, bool ordered) {
    const Select select = selectOf(mapping, query, ordered);
    const std::shared_ptr<SqliteStatement> statement = m_db.reusable(select.sql);
    statement->bindAll(select.params);
    SqlRow row;
    while (statement->step()) {
        statement->readRow(row);
        use(row);
    }
}

std::vector<SqlRow> LocalStore::selectDistinct(const ModelMapping& mapping, const QStringList& fields,
                                               const std::vector<LocalQuery>& queries) {
    QStringList columns;
    for (const QString& field : fields)
        columns << quoteIdentifier(columnFor(mapping, field));
    QStringList selects;
    std::vector<SqlValue> params;
    for (const LocalQuery& query : queries) {
        Where where = whereOf(mapping, query);
        selects << QStringLiteral("SELECT %1 FROM %2%3")
                       .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(mapping.localTable()),
                            where.sql);
        params.insert(params.end(), where.params.begin(), where.params.end());
    }
    if (selects.isEmpty())
        return {};
    // UNION (not UNION ALL) keeps each combination once across the alternatives.
    return m_db.query(selects.join(QStringLiteral(" UNION ")), params);
}

std::uint64_t LocalStore::digestRows(const ModelMapping& mapping, const LocalQuery& query) {
    // In the order of the index read, as the bounded reads take them: the same rows give the same order,
    // and SQLite is spared a sort of whole rows.
    const Select select = selectOf(mapping, query, false);
    return m_db.digest(select.sql, select.params);
}

int LocalStore::deleteRow(const ModelMapping& mapping, const SqlValue& id, std::optional<qint64> key) {
    if (isNull(id) && !key)
        return 0;
    if (m_writeObserver)
        m_writeObserver(mapping.typeName, id);
    SqliteTransaction transaction(m_db);
    const QString table = quoteIdentifier(mapping.localTable());
    std::vector<SqlValue> keys;
    if (isNull(id))
        keys.push_back(std::int64_t(*key));
    else
        for (const SqlRow& row :
             m_db.query(QStringLiteral("SELECT `_local_id` FROM %1 WHERE `id` = ?").arg(table), {id}))
            keys.push_back(row.value(QStringLiteral("_local_id")));
    // The association columns have no ON DELETE action: the rows that point at this one
    // (sessions of a category, scheduled copies of a backlog task) lose the link first.
    for (const ModelMapping* other : sqliteModelDictionary().mappings())
        for (const LocalColumn& column : other->localColumns)
            if (column.isAssociation() && column.associatedType == mapping.typeName)
                for (const SqlValue& k : keys)
                    m_db.execute(
                        QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?")
                            .arg(quoteIdentifier(other->localTable()), quoteIdentifier(column.column)),
                        {k});
    int deleted = 0;
    for (const SqlValue& k : keys)
        deleted += m_db.execute(QStringLiteral("DELETE FROM %1 WHERE `_local_id` = ?").arg(table), {k});
    transaction.commit();
    return deleted;
}

bool LocalStore::isBeingRead(const QString& typeName, qint64 key) const {
    for (const auto& [type, k] : m_reading)
        if (k == key && type == typeName)
            return true;
    return false;
}

qint64 LocalStore::storeAssociation(const Category& record) {
    return *upsert(record).primaryKey;
}

qint64 LocalStore::storeAssociation(const Task& record) {
    return *upsert(record).primaryKey;
}

std::shared_ptr<const Category> LocalStore::categoryByPrimaryKey(qint64 key) {
    if (isBeingRead(adapterFor<Category>().mapping().typeName, key))
        return nullptr;
    if (const auto it = m_categoriesRead.find(key); it != m_categoriesRead.end())
        return it->second;
    auto found = getByPrimaryKey<Category>(key);
    auto category = found ? std::make_shared<const Category>(std::move(*found)) : nullptr;
    if (m_readDepth > 0)
        m_categoriesRead.emplace(key, category);
    return category;
}

std::shared_ptr<const Task> LocalStore::taskByPrimaryKey(qint64 key) {
    if (isBeingRead(adapterFor<Task>().mapping().typeName, key))
        return nullptr;
    auto found = getByPrimaryKey<Task>(key);
    return found ? std::make_shared<const Task>(std::move(*found)) : nullptr;
}
