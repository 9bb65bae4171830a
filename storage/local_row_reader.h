#pragma once

#include "models/category.h"
#include "models/date_time.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/association_store.h"
#include "storage/row_reader.h"

#include <QString>

#include <memory>
#include <optional>

// Reads the fields of one local row by the reading rules of the local mappings.
// A value that breaks its rule throws TypeError, DateFormatError or AssociationError.
class LocalRowReader : public RowReader<LocalRowReader> {
public:
    static constexpr bool local = true;

    LocalRowReader(const SqlRow& row, const QString& typeName, AssociationStore& store)
        : RowReader(typeName), m_row(row), m_store(store) {}

    // The row's `_local_id`.
    std::optional<qint64> primaryKey() const;

    // NULL or a missing column is absent; another kind than the field's throws.
    std::optional<QString> optionalText(const char* column) const;
    std::optional<qint64> optionalInteger(const char* column) const;
    // An integer is taken as a real.
    double requiredReal(const char* column) const;
    // True exactly when the value is 1; anything else, NULL included, is false.
    bool boolean(const char* column) const;

    // The category of `category_Category_local_id`: NULL, a key below 0, or a row that
    // no longer exists is absent.
    std::shared_ptr<const Category> category() const;
    // The local side has no category id column: a record derives it from its category.
    std::optional<qint64> categoryId() const { return std::nullopt; }
    // As `category`, but anything but a stored category throws AssociationError.
    std::shared_ptr<const Category> requiredCategory() const;
    // The source task of `source_task_Task_local_id`, by the rules of `category`.
    std::shared_ptr<const Task> sourceTask() const;

private:
    const SqlValue& value(const char* column) const;
    std::optional<qint64> associationKey(const char* column) const;

    const SqlRow& m_row;
    AssociationStore& m_store;
};
