#pragma once

#include "models/category.h"
#include "models/task.h"
#include "platform/sqlite/sqlite_database.h"
#include "storage/adapters.h"
#include "storage/association_store.h"
#include "storage/local_query.h"
#include "storage/model_adapter.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iterator>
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
    // Told of every read asked of the store (not of the look-ups it makes itself while it turns rows
    // into records): the type read and its queries, one for each alternative.
    using ReadObserver = std::function<void(const QString& typeName, const std::vector<LocalQuery>& queries)>;
    void setReadObserver(ReadObserver observer) { m_readObserver = std::move(observer); }

    // A test of a row before it is turned into a record.
    using RowFilter = std::function<bool(const SqlRow&)>;

    // Stores the record and returns it with the key of its row. The row with the
    // same `id` is updated in place and keeps its `_local_id`, so every association
    // pointing at it stays valid; associated records without a key are stored first.
    template <typename T> T upsert(const T& record) { return store(record, false); }

    // Stores the record as `upsert` does, unless its row holds already every value `upsert` would write
    // there (as SQLite would store them): then the row is left alone and the write observer hears of
    // nothing. A refresh that brings back what the records hold logs no page for it. Returns the record
    // with the key of its row.
    template <typename T> T upsertIfChanged(const T& record) { return store(record, true); }

    // Writes only the columns of `fields` (named as in the record) into the record's row, found by its
    // `primaryKey`: the indexes without those columns are left as they are. A row that is gone stays
    // gone. Returns the number of rows changed.
    template <typename T> int updateFields(const T& record, const QStringList& fields) {
        if (!record.primaryKey)
            return 0;
        const ModelAdapter<T>& adapter = adapterFor<T>();
        return updateColumns(adapter.mapping(), adapter.toSqlite(record, *this), fields, *record.primaryKey);
    }

    // Tells the write observer of rows written through another connection to the same file.
    void noteWrites(const QString& typeName, const QStringList& ids) {
        if (m_writeObserver)
            for (const QString& id : ids)
                m_writeObserver(typeName, id);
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
    template <typename T> std::vector<T> get(const LocalQuery& query = {}) {
        return read<T>(query, true);
    }
    // The same in the order of the index read, for a query without its own order or limit: no sort of
    // whole rows in a temporary tree.
    template <typename T> std::vector<T> getInIndexOrder(const LocalQuery& query) {
        return read<T>(query, false);
    }

    // A digest of every row `get<T>(query)` would read, taken without turning them into records: equal
    // digests mean the same rows with the same values (see SqliteDatabase::digest).
    template <typename T>
    std::uint64_t digest(const LocalQuery& query = {}) {
        return digestRows(adapterFor<T>().mapping(), query);
    }

    // The records matching any of the queries, each once, in the order stored (the queries' own
    // order is not used). Rows that `keep` refuses are left out before they become records, so a
    // coarse query with an exact `keep` costs little more than an exact query.
    template <typename T>
    std::vector<T> getAny(const std::vector<LocalQuery>& queries, const RowFilter& keep = {}) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        observeRead(adapter.mapping(), queries);
        const ReadScope scope(*this);
        // One statement per alternative, each able to use its own index range (SQLite would not for an
        // OR of them); their records merged into the order stored.
        std::vector<T> records;
        for (LocalQuery query : queries) {
            query.orderBy.reset();
            std::vector<T> found;
            eachRow(
                adapter.mapping(), query,
                [&](const SqlRow& row) {
                    if (!keep || keep(row))
                        found.push_back(readRow(adapter, row));
                },
                false);
            // Rows come in the index's order, which is mostly the order stored already.
            const auto byKey = [](const T& a, const T& b) { return a.primaryKey < b.primaryKey; };
            if (!std::is_sorted(found.begin(), found.end(), byKey))
                std::sort(found.begin(), found.end(), byKey);
            if (records.empty()) {
                records = std::move(found);
                continue;
            }
            const auto middle = records.insert(records.end(), std::make_move_iterator(found.begin()),
                                               std::make_move_iterator(found.end()));
            std::inplace_merge(records.begin(), middle, records.end(), byKey);
        }
        records.erase(std::unique(records.begin(), records.end(),
                                  [](const T& a, const T& b) { return a.primaryKey == b.primaryKey; }),
                      records.end());
        return records;
    }

    // The distinct combinations of the `fields` (named as in the records) among the rows of type T that
    // match any of the queries, as rows keyed by their column names.
    template <typename T>
    std::vector<SqlRow> distinct(const QStringList& fields, const std::vector<LocalQuery>& queries) {
        const ModelMapping& mapping = adapterFor<T>().mapping();
        observeRead(mapping, queries);
        return selectDistinct(mapping, fields, queries);
    }

    template <typename T> std::optional<T> getByPrimaryKey(qint64 key) {
        auto found = get<T>(LocalQuery{
            .where = {{.field = QStringLiteral("primaryKey"), .value = std::int64_t(key)}}, .limit = 1});
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    }

    // Deletes the record's row (by `id`; by `primaryKey` for a record without one).
    // Rows that point at it lose that link in the same transaction. Returns the number
    // of rows deleted.
    template <typename T> int remove(const T& record) {
        const SqlValue id = LocalValues::encode(record.id);
        return deleteRow(adapterFor<T>().mapping(), id, record.primaryKey);
    }

    qint64 storeAssociation(const Category& record) override;
    qint64 storeAssociation(const Task& record) override;
    std::shared_ptr<const Category> categoryByPrimaryKey(qint64 key) override;
    std::shared_ptr<const Task> taskByPrimaryKey(qint64 key) override;

  private:
    template <typename T> T store(const T& record, bool unlessHeld) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        SqliteTransaction transaction(m_db);
        const SqlRow row = adapter.toSqlite(record, *this);
        auto key = adapter.primaryKeyByUniqueColumns(record, m_db);
        if (!key)
            key = record.primaryKey;
        T stored = record;
        const bool written = !(unlessHeld && key && rowHolds(adapter.mapping(), row, *key));
        stored.primaryKey = written ? writeRow(adapter.mapping(), row, key) : *key;
        transaction.commit();
        return stored;
    }
    template <typename T> std::vector<T> read(const LocalQuery& query, bool ordered) {
        const ModelAdapter<T>& adapter = adapterFor<T>();
        observeRead(adapter.mapping(), {query});
        const ReadScope scope(*this);
        std::vector<T> records;
        eachRow(
            adapter.mapping(), query, [&](const SqlRow& row) { records.push_back(readRow(adapter, row)); },
            ordered);
        return records;
    }
    int updateColumns(const ModelMapping& mapping, const SqlRow& row, const QStringList& fields, qint64 key);
    // Whether the row under `key` holds each of the row's values, compared as SQLite compares a value
    // with the column it would be stored in (its affinity applied first).
    bool rowHolds(const ModelMapping& mapping, const SqlRow& row, qint64 key);
    // Updates the row under `key` (or inserts when there is none) and returns its key.
    qint64 writeRow(const ModelMapping& mapping, const SqlRow& row, std::optional<qint64> key);
    // Hands each row of the query to `use` as SQLite steps to it, so that no more than one row is held.
    // Unless `ordered`, a query without its own order or limit comes in the order of the index read,
    // which spares SQLite a sort of whole rows.
    void eachRow(const ModelMapping& mapping, const LocalQuery& query,
                 const std::function<void(const SqlRow&)>& use, bool ordered = true);
    std::vector<SqlRow> selectDistinct(const ModelMapping& mapping, const QStringList& fields,
                                       const std::vector<LocalQuery>& queries);
    void observeRead(const ModelMapping& mapping, const std::vector<LocalQuery>& queries) {
        if (m_readObserver && m_readDepth == 0)
            m_readObserver(mapping.typeName, queries);
    }
    std::uint64_t digestRows(const ModelMapping& mapping, const LocalQuery& query);
    int deleteRow(const ModelMapping& mapping, const SqlValue& id, std::optional<qint64> key);

    // A row that links back to a record being read (a task that is its own source,
    // directly or through others) reads that link as absent instead of recursing forever.
    bool isBeingRead(const QString& typeName, qint64 key) const;
    template <typename T> T readRow(const ModelAdapter<T>& adapter, const SqlRow& row) {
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
    ReadObserver m_readObserver;
    std::vector<std::pair<QString, qint64>> m_reading;
    int m_readDepth = 0;
    std::map<qint64, std::shared_ptr<const Category>> m_categoriesRead;
};
