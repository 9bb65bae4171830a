#pragma once

#include "tools/local_cloud/cloud_wire.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>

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
class LocalRestTables {
  public:
    // The rows of a table (created empty on first use); tests may read and seed them.
    nlohmann::ordered_json& rows(const QString& table);
    const std::map<QString, nlohmann::ordered_json>& allTables() const { return m_tables; }
    // The column an upsert without `on_conflict` resolves on; "id" unless set.
    void setPrimaryKey(const QString& table, const QString& column) { m_primaryKeys[table] = column; }
    // Off by default, so tests may script rows of any user.
    void enforceRowOwnership(bool enforce) { m_ownership = enforce; }
    // Runs after a request changed a table's rows (persistence).
    void setChangeListener(std::function<void(const QString& table)> listener) {
        m_changed = std::move(listener);
    }
    // For a change made through rows().
    void notifyChanged(const QString& table) const { changed(table); }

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
    void changed(const QString& table) const;
    bool readable(const nlohmann::ordered_json& row, const std::optional<QString>& userId) const;
    bool changeable(const nlohmann::ordered_json& row, const std::optional<QString>& userId) const;

    std::map<QString, nlohmann::ordered_json> m_tables;
    std::map<QString, QString> m_primaryKeys;
    std::function<void(const QString&)> m_changed;
    bool m_ownership = false;
};
