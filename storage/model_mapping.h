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

    bool isAssociation() const { return type == LocalValueType::association; }
};

// One field of a record on the cloud side.
struct CloudColumn {
    QString field;
    QString column;
    QString associatedType; // set for an association: the embedded record's type

    bool isAssociation() const { return !associatedType.isEmpty(); }
};

// How one record type maps to its local table and its cloud table. The local table
// carries the record type's name.
struct ModelMapping {
    QString typeName;
    QString cloudTable;
    std::vector<CloudColumn> cloudColumns; // in the order of the cloud row
    std::vector<LocalColumn> localColumns; // `primaryKey` (`_local_id`) first, then the table's columns

    const QString& localTable() const { return typeName; }
    // The column that a query naming `field` filters on; none for a field the side lacks.
    std::optional<QString> localColumnOf(const QString& field) const;
    std::optional<QString> cloudColumnOf(const QString& field) const;
    // The column list of a cloud read, with the associated category embedded.
    QString cloudSelect() const;
};

// Builds a mapping from one list of the record's fields, so that the local and the cloud
// columns cannot drift apart: a plain field has the same column on both sides; the category
// and a task's source task are held differently on each; the local key comes first.
class ModelMappingBuilder {
public:
    ModelMappingBuilder(const char* typeName, const char* cloudTable) {
        m_mapping.typeName = QString::fromLatin1(typeName);
        m_mapping.cloudTable = QString::fromLatin1(cloudTable);
        m_mapping.localColumns.push_back(
            {QStringLiteral("primaryKey"), QStringLiteral("_local_id"), LocalValueType::integer, {}});
    }

    ModelMappingBuilder& field(const char* name, const char* column, LocalValueType type) {
        m_mapping.cloudColumns.push_back({QString::fromLatin1(name), QString::fromLatin1(column), {}});
        m_mapping.localColumns.push_back({QString::fromLatin1(name), QString::fromLatin1(column), type, {}});
        return *this;
    }
    // In the cloud the category comes embedded, beside its plain "category_id"; locally it is
    // the key of its row, and the id is derived from it.
    ModelMappingBuilder& category() {
        m_mapping.cloudColumns.push_back(
            {QStringLiteral("category"), QStringLiteral("category"), QStringLiteral("Category")});
        m_mapping.cloudColumns.push_back({QStringLiteral("categoryId"), QStringLiteral("category_id"), {}});
        m_mapping.localColumns.push_back({QStringLiteral("category"),
                                          QStringLiteral("category_Category_local_id"),
                                          LocalValueType::association, QStringLiteral("Category")});
        return *this;
    }
    // A task's source task is the key of its row locally and never travels to the cloud.
    ModelMappingBuilder& sourceTask() {
        m_mapping.localColumns.push_back({QStringLiteral("sourceTask"),
                                          QStringLiteral("source_task_Task_local_id"),
                                          LocalValueType::association, QStringLiteral("Task")});
        return *this;
    }

    ModelMapping build() const { return m_mapping; }

private:
    ModelMapping m_mapping;
};
