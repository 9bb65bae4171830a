#pragma once

#include "models/date_time.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/association_store.h"

#include <QString>

#include <memory>
#include <optional>

// Encodings of field values in local columns: text as text, integers and reals as
// numbers, booleans as 1 and 0, date-times as their ISO-8601 text, absent as NULL.
namespace LocalValues {

inline SqlValue encode(const QString& v) { return v; }
inline SqlValue encode(qint64 v) { return std::int64_t(v); }
inline SqlValue encode(double v) { return v; }
inline SqlValue encode(bool v) { return std::int64_t(v ? 1 : 0); }
inline SqlValue encode(const DateTime& v) { return v.toIso8601(); }

template <typename T>
SqlValue encode(const std::optional<T>& v) {
    return v ? encode(*v) : SqlValue{};
}

// The key of the associated record's row. A record that has none is stored first.
template <typename T>
SqlValue association(const std::shared_ptr<const T>& record, AssociationStore& store) {
    if (!record)
        return {};
    if (record->primaryKey)
        return std::int64_t(*record->primaryKey);
    return std::int64_t(store.storeAssociation(*record));
}

} // namespace LocalValues
