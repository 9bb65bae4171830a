#include "storage/db/table_schema.h"

#include "storage/sql_identifier.h"

namespace {

// Integers are turned into digits; null and other kinds give an empty string, so a caller that
// must tell null apart checks `isNull` first.
QString text(const SqlRow& row, const char* column) {
    const SqlValue& v = row.value(QLatin1String(column));
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return QString::number(*n);
    return {};
}

std::int64_t integer(const SqlRow& row, const char* column) {
    const SqlValue& v = row.value(QLatin1String(column));
    const auto* n = std::get_if<std::int64_t>(&v);
    return n ? *n : 0;
}

QStringList indexColumns(SqliteDatabase& db, const QString& index) {
    QStringList columns;
    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index}))
        columns << text(row, "name");
    return columns;
}

} // namespace

TableSchema TableSchema::read(SqliteDatabase& db, const QString& table) {
    TableSchema schema;
    schema.name = table;
    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), {table})) {
        Column c{
            .name = text(row, "name"), .type = text(row, "type"), .notNull = integer(row, "notnull") != 0};
        // The default arrives as SQL text, quotes included for a string literal, so
        // `createStatement` appends it without quoting it.
        if (!isNull(row.value(QStringLiteral("dflt_value"))))
            c.defaultValue = text(row, "dflt_value");
        c.primaryKey = integer(row, "pk") != 0;
        schema.columns.push_back(c);
    }
    if (schema.columns.empty())
        throw SqliteError::general("no such table: " + table.toStdString());

    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?) ORDER BY id, seq"), {table})) {
        if (Column* c = schema.column(text(row, "from"))) {
            Reference ref{.table = text(row, "table"),
                          .column = std::nullopt,
                          .onUpdate = text(row, "on_update"),
                          .onDelete = text(row, "on_delete")};
            // `to` is null when the reference names no column and so means the target's primary
            // key; `createStatement` then leaves the column out too.
            if (!isNull(row.value(QStringLiteral("to"))))
                ref.column = text(row, "to");
            c->references = ref;
        }
    }

    const auto master =
        db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
    schema.autoincrement =
        !master.empty() &&
        text(master.front(), "sql").contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    for (const SqlRow& row :
         db.query(QStringLiteral("SELECT * FROM pragma_index_list(?) ORDER BY seq"), {table})) {
        const QString name = text(row, "name");
        const QString origin = text(row, "origin");
        const QStringList columns = indexColumns(db, name);
        // Origin `u` is a UNIQUE constraint, whose automatic index has no SQL of its own, so it
        // returns as part of the table definition. Origin `c` is a CREATE INDEX statement, unique
        // or not. Primary-key indexes match neither, since `createStatement` writes the key
        // itself.
        if (origin == QLatin1String("u")) {
            if (columns.size() == 1 && schema.column(columns.front()))
                schema.column(columns.front())->unique = true;
            else
                schema.uniqueConstraints.push_back(columns);
        } else if (origin == QLatin1String("c")) {
            const auto sql = db.query(
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"), {name});
            if (!sql.empty())
                schema.indexes.push_back({name, text(sql.front(), "sql"), columns});
        }
    }
    return schema;
}

// The pointer leads into `columns`, so adding or erasing a column can invalidate it.
TableSchema::Column* TableSchema::column(const QString& name) {
    for (Column& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// For a new `Category` table whose `id` was just made unique, the definitions read: _local_id
// INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER UNIQUE, with the names quoted.
QString TableSchema::createStatement(const QString& tableName) const {
    QStringList primaryKeys;
    for (const Column& c : columns)
        if (c.primaryKey)
            primaryKeys << quoteIdentifier(c.name);
    QStringList definitions;
    for (const Column& c : columns) {
        QString d = quoteIdentifier(c.name);
        if (!c.type.isEmpty())
            d += QLatin1Char(' ') + c.type;
        // SQLite accepts AUTOINCREMENT only on an inline INTEGER PRIMARY KEY, so a single key is
        // written with its column; a key of several columns needs the table-level clause below.
        if (c.primaryKey && primaryKeys.size() == 1)
            d +=
                autoincrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
        if (c.notNull)
            d += QStringLiteral(" NOT NULL");
        if (c.unique)
            d += QStringLiteral(" UNIQUE");
        if (c.defaultValue)
            d += QStringLiteral(" DEFAULT ") + *c.defaultValue;
        if (c.references) {
            d += QStringLiteral(" REFERENCES ") + quoteIdentifier(c.references->table);
            if (c.references->column)
                d += QStringLiteral(" (") + quoteIdentifier(*c.references->column) + QLatin1Char(')');
            if (!c.references->onUpdate.isEmpty() && c.references->onUpdate != QLatin1String("NO ACTION"))
                d += QStringLiteral(" ON UPDATE ") + c.references->onUpdate;
            if (!c.references->onDelete.isEmpty() && c.references->onDelete != QLatin1String("NO ACTION"))
                d += QStringLiteral(" ON DELETE ") + c.references->onDelete;
        }
        definitions << d;
    }
    if (primaryKeys.size() > 1)
        definitions << QStringLiteral("PRIMARY KEY (") + primaryKeys.join(QStringLiteral(", ")) +
                           QLatin1Char(')');
    for (const QStringList& group : uniqueConstraints) {
        QStringList quotedColumns;
        for (const QString& name : group)
            quotedColumns << quoteIdentifier(name);
        definitions << QStringLiteral("UNIQUE (") + quotedColumns.join(QStringLiteral(", ")) +
                           QLatin1Char(')');
    }
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoteIdentifier(tableName), definitions.join(QStringLiteral(", ")));
}
