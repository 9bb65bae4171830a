/*
 * Finds the local key under which a record's `id` is already stored.
 */
#include "storage/model_adapter.h"

// A NULL `id` finds nothing, because `= NULL` is never true in SQL.
std::optional<qint64> primaryKeyById(const QString& table, const SqlValue& id, SqliteDatabase& db) {
    const auto rows =
        db.query(QStringLiteral("SELECT `_local_id` FROM `%1` WHERE id = ? LIMIT 1").arg(table), {id});
    if (rows.empty() || rows.front().isEmpty())
        return std::nullopt;
    const SqlValue& key = rows.front().value(QStringLiteral("_local_id"));
    if (const auto* n = std::get_if<std::int64_t>(&key))
        return *n;
    return std::nullopt;
}
