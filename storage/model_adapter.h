#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "storage/association_store.h"
#include "storage/local_values.h"
#include "storage/model_mapping.h"

#include <nlohmann/json.hpp>

#include <optional>

// The row of `table` whose `id` equals `id`: its `_local_id`, or none.
std::optional<qint64> primaryKeyById(const QString& table, const SqlValue& id, SqliteDatabase& db);

// Turns records of one type into local rows and cloud rows and back. Conversions
// are synchronous; a row that breaks a reading rule throws a RecordError.
template <typename T>
class ModelAdapter {
public:
    virtual ~ModelAdapter() = default;

    virtual const ModelMapping& mapping() const = 0;

    // The cloud row: every plain column of the cloud table in order, null for absent.
    virtual nlohmann::ordered_json toSupabase(const T& record) const = 0;
    virtual T fromSupabase(const nlohmann::ordered_json& row) const = 0;
    // The local row without `_local_id`; associated records without a key are stored first.
    virtual SqlRow toSqlite(const T& record, AssociationStore& store) const = 0;
    // A record whose `primaryKey` is the row's `_local_id`.
    virtual T fromSqlite(const SqlRow& row, AssociationStore& store) const = 0;

    // The `_local_id` of the stored row with the record's `id`, or none.
    std::optional<qint64> primaryKeyByUniqueColumns(const T& record, SqliteDatabase& db) const {
        return primaryKeyById(mapping().localTable(), LocalValues::encode(record.id), db);
    }
};

// The adapter of a record type; each adapter's header declares its specialisation.
template <typename T>
const ModelAdapter<T>& adapterFor();
