#pragma once

#include "fakes/fake_http_server.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>

// In-memory tables that answer the table requests of the cloud backend under
// "/rest/v1/<table>": GET with `select=` (an embedded "alias:table(columns)" is the row of
// `table` whose "id" is the row's "<alias>_id"), filters (eq, neq, gt, gte, lt, lte, is, in,
// like, ilike, each also negated with "not."), `order=`, `limit=` and `offset=`; POST as insert or, with
// "Prefer: resolution=merge-duplicates", as upsert on `on_conflict` (else the primary
// key); PATCH and DELETE with filters; "return=representation" answers with the rows.
class FakeRestTables {
  public:
    // The rows of a table (created empty on first use); tests may read and seed them.
    nlohmann::ordered_json& rows(const QString& table);
    // The column an upsert without `on_conflict` resolves on; "id" unless set.
    void setPrimaryKey(const QString& table, const QString& column) { m_primaryKeys[table] = column; }

    // `table` is the path segment after "/rest/v1/".
    ScriptedResponse handle(const RecordedRequest& request, const QString& table);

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
    static Query parseQuery(const RecordedRequest& request);
    static bool matches(const nlohmann::ordered_json& row, const std::vector<Filter>& filters);
    static QStringList splitSelect(const QString& select);
    nlohmann::ordered_json project(const nlohmann::ordered_json& row, const QString& select);

    ScriptedResponse fetch(const QString& table, const Query& query);
    ScriptedResponse write(const RecordedRequest& request, const QString& table, const Query& query);
    ScriptedResponse update(const RecordedRequest& request, const QString& table, const Query& query);
    ScriptedResponse remove(const RecordedRequest& request, const QString& table, const Query& query);

    std::map<QString, nlohmann::ordered_json> m_tables;
    std::map<QString, QString> m_primaryKeys;
};
