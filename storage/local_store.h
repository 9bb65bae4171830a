#pragma once

#include "models/category.h"
#include "models/task.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/adapters.h"
#include "storage/association_store.h"
#include "storage/local_query.h"
#include "storage/model_adapter.h"

#include <QString>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The records in the local database: one table per record type, rows matched by
// `id`. Every write runs in a transaction. The database must be migrated first.
class LocalStore final : public AssociationStore {
public:
    explicit LocalStore(SqliteDatabase& db) : m_db(db) {}

    // The open database, for raw statements.
    SqliteDatabase& database() { return m_db; }

    // Told of every row written or deleted through the store: its type and its `id` (NULL for a
    // record without one).
    using WriteObserver = std::function<void(const QString& typeName, const SqlValue& id)>;
    void setWriteObserver(WriteObserver observer) { m_writeObserver = std::move(observer); }

    // Stores the record and returns it with the key of its row. The row with the
    // same `id` is updated in place and keeps its `_local_id`, so every association
    // pointing at it stays valid; associated records without a key are stored first.
    template <typename T>
    T upsert(const T& record) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        SqliteTransaction transaction(m_db);
        const SqlRow row = adapter.toSqlite(record, *this);
        auto key = adapter.primaryKeyByUniqueColumns(record, m_db);
        if (!key)
            key = record.primaryKey;
        T stored = record;
        stored.primaryKey = writeRow(adapter.mapping(), row, key);
        transaction.commit();
        return stored;
    }

    // Stores the records as `upsert` does, all in one transaction: all or none of them are stored.
    template <typename T>
    void upsertAll(const std::vector<T>& records) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        SqliteTransaction transaction(m_db);
        for (const T& record : records) {
            const SqlRow row = adapter.toSqlite(record, *this);
            auto key = adapter.primaryKeyByUniqueColumns(record, m_db);
            writeRow(adapter.mapping(), row, key ? key : record.primaryKey);
        }
        transaction.commit();
    }

    // The records matching the query, in the query's order (else in the order stored).
    template <typename T>
    std::vector<T> get(const LocalQuery& query = {}) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        const ReadScope scope(*this);
        std::vector<T> records;
        for (const SqlRow& row : selectRows(adapter.mapping(), query))
            records.push_back(readRow(adapter, row));
        return records;
    }

    // A digest of every row `get<T>(query)` would read, taken without turning them into records: equal
    // digests mean the same rows with the same values (see SqliteDatabase::digest).
    template <typename T>
    std::uint64_t digest(const LocalQuery& query = {}) {
        const auto [sql, params] = selectStatement(adapterFor<T>().mapping(), query);
        return m_db.digest(sql, params);
    }

    template <typename T>
    std::optional<T> getByPrimaryKey(qint64 key) {
        auto found = get<T>(LocalQuery{
            .where = {{.field = QStringLiteral("primaryKey"), .value = std::int64_t(key)}}, .limit = 1});
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    }

    // Deletes the record's row (by `id`; by `primaryKey` for a record without one).
    // Rows that point at it lose that link in the same transaction. Returns the number
    // of rows deleted.
    template <typename T>
    int remove(const T& record) {
        const SqlValue id = LocalValues::encode(record.id);
        return deleteRow(adapterFor<T>().mapping(), id, record.primaryKey);
    }

    qint64 storeAssociation(const Category& record) override;
    qint64 storeAssociation(const Task& record) override;
    std::shared_ptr<const Category> categoryByPrimaryKey(qint64 key) override;
    std::shared_ptr<const Task> taskByPrimaryKey(qint64 key) override;

private:
    // Updates the row under `key` (or inserts when there is none) and returns its key.
    qint64 writeRow(const ModelMapping& mapping, const SqlRow& row, std::optional<qint64> key);
    std::vector<SqlRow> selectRows(const ModelMapping& mapping, const LocalQuery& query);
    static std::pair<QString, std::vector<SqlValue>> selectStatement(const ModelMapping& mapping,
                                                                     const LocalQuery& query);
    int deleteRow(const ModelMapping& mapping, const SqlValue& id, std::optional<qint64> key);

    // A row that links back to a record being read (a task that is its own source,
    // directly or through others) reads that link as absent instead of recursing forever.
    bool isBeingRead(const QString& typeName, qint64 key) const;
    template <typename T>
    T readRow(const ModelAdapter<T>& adapter, const SqlRow& row) {
        const SqlValue& key = row.value(QStringLiteral("_local_id"));
        const auto* n = std::get_if<std::int64_t>(&key);
        m_reading.emplace_back(adapter.mapping().typeName, n ? *n : -1);
        struct Pop {
            std::vector<std::pair<QString, qint64>>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{m_reading};
        return adapter.fromSqlite(row, *this);
    }

    // One read: the categories it meets are looked up once each, however many rows name them.
    struct ReadScope {
        explicit ReadScope(LocalStore& store) : store(store) { ++store.m_readDepth; }
        ~ReadScope() {
            if (--store.m_readDepth == 0)
                store.m_categoriesRead.clear();
        }
        LocalStore& store;
    };

    SqliteDatabase& m_db;
    WriteObserver m_writeObserver;
    std::vector<std::pair<QString, qint64>> m_reading;
    int m_readDepth = 0;
    std::map<qint64, std::shared_ptr<const Category>> m_categoriesRead;
};
