#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "storage/association_store.h"
#include "storage/local_values.h"

// Collects the columns of a local row. Associations hold the `_local_id` of the
// associated row, which is stored first when it has none yet.
class LocalRowWriter {
public:
    static constexpr bool local = true;

    explicit LocalRowWriter(AssociationStore& store) : m_store(store) {}

    template <typename V>
    void operator()(const char* column, const V& value) {
        m_row.append(QString::fromLatin1(column), LocalValues::encode(value));
    }
    // The category travels as the key of its row; the id is derived from it when read.
    void category(const std::shared_ptr<const Category>& category, const std::optional<qint64>&) {
        m_row.append(QStringLiteral("category_Category_local_id"),
                     LocalValues::association(category, m_store));
    }
    template <typename T>
    void sourceTask(const std::shared_ptr<const T>& task) {
        m_row.append(QStringLiteral("source_task_Task_local_id"), LocalValues::association(task, m_store));
    }

    const SqlRow& row() const { return m_row; }

private:
    AssociationStore& m_store;
    SqlRow m_row;
};
