#pragma once

#include "models/category.h"
#include "models/date_time.h"
#include "storage/row_reader.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct Task;

// Reads the fields of one cloud row (a JSON object) by the reading rules of the
// cloud mappings. A value that breaks its rule throws TypeError, DateFormatError or
// AssociationError.
class CloudRowReader : public RowReader<CloudRowReader> {
public:
    static constexpr bool local = false;

    // Throws TypeError when the row is not an object.
    CloudRowReader(const nlohmann::ordered_json& row, const QString& typeName);

    // A missing key or null is absent; another kind than the field's throws.
    std::optional<QString> optionalText(const char* column) const;
    std::optional<qint64> optionalInteger(const char* column) const;
    // Any JSON number; an integer is taken as a real.
    double requiredReal(const char* column) const;
    // Must be a JSON boolean.
    bool boolean(const char* column) const;

    // The category embedded under "category": absent when missing or null.
    std::shared_ptr<const Category> category() const;
    // As `category`, but a row without one throws AssociationError.
    std::shared_ptr<const Category> requiredCategory() const;
    // "category_id"; a record built with none takes the embedded category's id.
    std::optional<qint64> categoryId() const { return optionalInteger("category_id"); }
    // A task's source task never travels to or from the cloud.
    std::shared_ptr<const Task> sourceTask() const { return nullptr; }

private:
    const nlohmann::ordered_json* find(const char* column) const;

    const nlohmann::ordered_json& m_row;
};
