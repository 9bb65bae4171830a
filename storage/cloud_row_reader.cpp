#include "storage/cloud_row_reader.h"

#include "models/record_error.h"
#include "storage/category_adapter.h"

#include <limits>

using nlohmann::ordered_json;

CloudRowReader::CloudRowReader(const ordered_json& row, const QString& typeName)
    : RowReader(typeName), m_row(row) {
    if (!row.is_object())
        throw TypeError(QStringLiteral("%1: the cloud row is not an object").arg(typeName).toStdString());
}

const ordered_json* CloudRowReader::find(const char* column) const {
    const auto it = m_row.find(column);
    if (it == m_row.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> CloudRowReader::optionalText(const char* column) const {
    const ordered_json* v = find(column);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(column, "a string");
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<qint64> CloudRowReader::optionalInteger(const char* column) const {
    const ordered_json* v = find(column);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        typeError(column, "a 64-bit integer");
    if (!v->is_number_integer())
        typeError(column, "an integer");
    return v->get<qint64>();
}

double CloudRowReader::requiredReal(const char* column) const {
    const ordered_json* v = find(column);
    if (!v || !v->is_number())
        typeError(column, "a number");
    return v->get<double>();
}

bool CloudRowReader::boolean(const char* column) const {
    const ordered_json* v = find(column);
    if (!v || !v->is_boolean())
        typeError(column, "a boolean");
    return v->get<bool>();
}

std::shared_ptr<const Category> CloudRowReader::category() const {
    const ordered_json* v = find("category");
    if (!v)
        return nullptr;
    if (!v->is_object())
        typeError("category", "an embedded category object");
    return std::make_shared<const Category>(adapterFor<Category>().fromSupabase(*v));
}

std::shared_ptr<const Category> CloudRowReader::requiredCategory() const {
    if (auto found = category())
        return found;
    throw AssociationError(QStringLiteral("%1.category: no embedded category").arg(m_typeName).toStdString());
}
