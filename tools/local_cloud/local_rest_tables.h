#pragma once

#include "tools/local_cloud/cloud_wire.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The backend's tables under "/rest/v1/<table>", in the hosted service's wire form: GET with
// `select=` (an embedded "alias:table(columns)" is the row of `table` whose "id" is the row's
// "<alias>_id"), filters (eq, neq, gt, gte, lt, lte, is, in, like, ilike, each also negated with
// "not."), `order=`, `limit=` and `offset=`; POST as insert or, with
// "Prefer: resolution=merge-duplicates", as upsert on `on_conflict` (else the primary key); PATCH
// and DELETE with filters; "return=representation" answers with the rows.
//
// Row ownership (when enforced) as the hosted service's policies have it: a row whose "user_id"
// names a user belongs to that user alone; one with a null "user_id" is shared (read by everyone,
// changed by signed-in users only); a row without the member belongs to every caller. Others' rows are invisible,
// and writing a row for another user is refused.
//
// A table keeps its rows by row number, with an index per column that an `eq` or `in` filter or an
// upsert looks up (made at its first use, then kept up to date): a request reads and writes only its
// own rows, however many the table holds.
class LocalRestTables {
  public:
    // A request's change to one table, for persistence: the rows it added or changed and the rows it
    // removed, each by its row number (the table's order: a new row gets a higher number than any
    // before). `whole`: the table is given whole in `written` (it was changed in place through rows()).
    struct Change {
        QString table;
        bool whole = false;
        std::vector<std::pair<std::int64_t, const nlohmann::ordered_json*>> written;
        std::vector<std::int64_t> removed;
    };

    LocalRestTables();
    ~LocalRestTables();
    LocalRestTables(const LocalRestTables&) = delete;
    LocalRestTables& operator=(const LocalRestTables&) = delete;

    // The rows of a table (created empty on first use) as one array that tests may read, seed and
    // change in place. From then on that table is kept as that array: each request on it reads it whole
    // and rewrites it whole (as a test's tables are small), and its changes are persisted whole.
    nlohmann::ordered_json& rows(const QString& table);
    // Each row of a table, in order, for reading.
    void forEachRow(const QString& table, const std::function<void(const nlohmann::ordered_json&)>& visit);
    // Adds a row at the end of a table; removes the rows `drop` picks (persisted at once).
    void append(const QString& table, nlohmann::ordered_json row);
    void removeIf(const QString& table, const std::function<bool(const nlohmann::ordered_json&)>& drop);
    // A stored row, when the tables are loaded (not persisted again).
    void load(const QString& table, std::int64_t number, nlohmann::ordered_json row);
    // The column an upsert without `on_conflict` resolves on; "id" unless set.
    void setPrimaryKey(const QString& table, const QString& column) { m_primaryKeys[table] = column; }
    // Off by default, so tests may script rows of any user.
    void enforceRowOwnership(bool enforce) { m_ownership = enforce; }
    // The most rows a read answers, whatever limit it asks for, as a hosted service's row cap does;
    // none (the default) answers every row asked for.
    void setMaxRows(std::optional<int> most) { m_maxRows = most; }
    // Runs after a request changed a table's rows (persistence).
    void setChangeListener(std::function<void(const Change&)> listener) { m_changed = std::move(listener); }
    // For a change made through rows(): the table is persisted whole.
    void notifyChanged(const QString& table);

    // `table` is the path segment after "/rest/v1/"; `userId` the caller (none: the publishable key).
    CloudReply handle(const CloudRequest& request, const QString& table,
                      const std::optional<QString>& userId);

  private:
    struct Filter {
        QString column;
        QString op;
        QString value;
    };
    struct Query {
        QString select = QStringLiteral("*");
        std::vector<Filter> filters;
        QString order;
        int limit = -1;
        int offset = 0;
        QString onConflict;
    };
    struct Table;
    static Query parseQuery(const CloudRequest& request);
    static bool matches(const nlohmann::ordered_json& row, const std::vector<Filter>& filters);
    static QStringList splitSelect(const QString& select);
    nlohmann::ordered_json project(const nlohmann::ordered_json& row, const QString& select,
                                   const std::optional<QString>& userId);

    CloudReply fetch(const QString& table, const Query& query, const std::optional<QString>& userId);
    CloudReply write(const CloudRequest& request, const QString& table, const Query& query,
                     const std::optional<QString>& userId);
    CloudReply update(const CloudRequest& request, const QString& table, const Query& query,
                      const std::optional<QString>& userId);
    CloudReply remove(const CloudRequest& request, const QString& table, const Query& query,
                      const std::optional<QString>& userId);
    // The table, its rows taken back from the array rows() gave out.
    Table& settled(const QString& table);
    // Persists a change and, for a table given out, writes its rows back into that array.
    void changed(Table& table, Change change);
    bool readable(const nlohmann::ordered_json& row, const std::optional<QString>& userId) const;
    bool changeable(const nlohmann::ordered_json& row, const std::optional<QString>& userId) const;

    std::map<QString, std::unique_ptr<Table>> m_tables;
    std::map<QString, QString> m_primaryKeys;
    std::function<void(const Change&)> m_changed;
    bool m_ownership = false;
    std::optional<int> m_maxRows;
};
