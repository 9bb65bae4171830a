#pragma once

#include "models/category.h"
#include "storage/cloud_values.h"

#include <nlohmann/json.hpp>

#include <memory>

// Collects the members of a cloud row in order. Associations are never written:
// only the plain id column travels.
class CloudRowWriter {
public:
    static constexpr bool local = false;

    template <typename V>
    void operator()(const char* column, const V& value) {
        m_row[column] = CloudValues::encode(value);
    }
    void category(const std::shared_ptr<const Category>&, const std::optional<qint64>& categoryId) {
        m_row["category_id"] = CloudValues::encode(categoryId);
    }
    template <typename T>
    void sourceTask(const std::shared_ptr<const T>&) {}

    const nlohmann::ordered_json& row() const { return m_row; }

private:
    nlohmann::ordered_json m_row = nlohmann::ordered_json::object();
};
