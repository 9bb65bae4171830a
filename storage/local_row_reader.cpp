#include "storage/local_row_reader.h"

#include "models/record_error.h"
#include "models/task.h"

const SqlValue& LocalRowReader::value(const char* column) const { return m_row.value(QLatin1String(column)); }

std::optional<qint64> LocalRowReader::primaryKey() const { return optionalInteger("_local_id"); }

std::optional<QString> LocalRowReader::optionalText(const char* column) const {
    const SqlValue& v = value(column);
    if (isNull(v))
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&v))
        return *text;
    typeError(column, "text");
}

std::optional<qint64> LocalRowReader::optionalInteger(const char* column) const {
    const SqlValue& v = value(column);
    if (isNull(v))
        return std::nullopt;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return *n;
    typeError(column, "an integer");
}

double LocalRowReader::requiredReal(const char* column) const {
    const SqlValue& v = value(column);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return double(*n);
    typeError(column, "a number");
}

bool LocalRowReader::boolean(const char* column) const {
    const SqlValue& v = value(column);
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return *n == 1;
    if (const auto* d = std::get_if<double>(&v))
        return *d == 1.0;
    return false;
}

std::optional<qint64> LocalRowReader::associationKey(const char* column) const {
    const auto key = optionalInteger(column);
    if (!key || *key <= -1)
        return std::nullopt;
    return key;
}

namespace {
const char* const kCategoryColumn = "category_Category_local_id";
const char* const kSourceTaskColumn = "source_task_Task_local_id";
} // namespace

std::shared_ptr<const Category> LocalRowReader::category() const {
    const auto key = associationKey(kCategoryColumn);
    return key ? m_store.categoryByPrimaryKey(*key) : nullptr;
}

std::shared_ptr<const Task> LocalRowReader::sourceTask() const {
    const auto key = associationKey(kSourceTaskColumn);
    return key ? m_store.taskByPrimaryKey(*key) : nullptr;
}

std::shared_ptr<const Category> LocalRowReader::requiredCategory() const {
    const auto key = optionalInteger(kCategoryColumn);
    auto found = key ? m_store.categoryByPrimaryKey(*key) : nullptr;
    if (!found)
        throw AssociationError(QStringLiteral("%1.%2: the associated Category is not stored")
                                   .arg(m_typeName, QLatin1String(kCategoryColumn))
                                   .toStdString());
    return found;
}
