#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The declared shape of one table as SQLite reports it, enough to create the same
// table again under another name: columns in order with their declared types,
// keys, UNIQUE constraints and references, and the table's own indexes.
struct TableSchema {
    struct Reference {
        QString table;
        std::optional<QString> column;
        QString onUpdate;
        QString onDelete;
    };
    struct Column {
        QString name;
        QString type;
        bool notNull = false;
        std::optional<QString> defaultValue{}; // as SQL text
        bool primaryKey = false;
        bool unique = false;
        std::optional<Reference> references{};
    };
    struct Index {
        QString name;
        QString sql;
        QStringList columns;
    };

    QString name;
    std::vector<Column> columns;
    bool autoincrement = false;
    std::vector<QStringList> uniqueConstraints; // UNIQUE over more than one column
    std::vector<Index> indexes;                 // created by CREATE INDEX

    static TableSchema read(SqliteDatabase& db, const QString& table);
    Column* column(const QString& name);
    QString createStatement(const QString& tableName) const;
};
