#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Kinds of value a local column holds.
enum class LocalValueType { integer, text, boolean, real, dateTime, association };

// One field of a record on the local side.
struct LocalColumn {
    QString field;
    QString column;
    LocalValueType type;
    QString associatedType; // the record type an association column points at
    bool isList = false;    // no field of ours holds a list

    bool isAssociation() const { return type == LocalValueType::association; }
};

// One field of a record on the cloud side.
struct CloudColumn {
    QString field;
    QString column;
    QString associatedType; // set for an association: the embedded record's type
    bool associationNullable = false;

    bool isAssociation() const { return !associatedType.isEmpty(); }
};

// How one record type maps to its local table and its cloud table. The local table
// carries the record type's name.
struct ModelMapping {
    QString typeName;
    QString cloudTable;
    std::vector<CloudColumn> cloudColumns; // in the order of the cloud row
    std::vector<LocalColumn> localColumns; // `primaryKey` (`_local_id`) first, then the table's columns
    QStringList uniqueFields = {QStringLiteral("id")};

    const QString& localTable() const { return typeName; }
    // The column that a query naming `field` filters on; none for a field the side lacks.
    std::optional<QString> localColumnOf(const QString& field) const;
    std::optional<QString> cloudColumnOf(const QString& field) const;
    // The column list of a cloud read, with the associated category embedded.
    QString cloudSelect() const;
};

// Shorthands for the column tables of the adapters.
inline LocalColumn localColumn(const char* field, const char* column, LocalValueType type) {
    return {QString::fromLatin1(field), QString::fromLatin1(column), type, {}};
}
inline LocalColumn localAssociation(const char* field, const char* column, const char* associatedType) {
    return {QString::fromLatin1(field), QString::fromLatin1(column), LocalValueType::association,
            QString::fromLatin1(associatedType)};
}
inline CloudColumn cloudColumn(const char* field, const char* column) {
    return {QString::fromLatin1(field), QString::fromLatin1(column), {}};
}
inline CloudColumn cloudAssociation(const char* field, const char* associatedType, bool nullable) {
    return {QString::fromLatin1(field), QString::fromLatin1(field), QString::fromLatin1(associatedType),
            nullable};
}
// The key column every local table starts with.
inline LocalColumn localPrimaryKey() {
    return localColumn("primaryKey", "_local_id", LocalValueType::integer);
}
