#pragma once

#include "platform/http/http_client.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CloudClient;

// A request on one table under "/rest/v1", in the backend's filter language:
// `select=`, `column=op.value` filters, `order=`, `limit=`. Built by value, then run.
class CloudTableQuery {
  public:
    CloudTableQuery(std::shared_ptr<CloudClient> client, QString table);

    CloudTableQuery& select(QString columns);
    // A filter `column=op.value`; `op` is one of eq, neq, gt, gte, lt, lte, like, ilike, is.
    CloudTableQuery& filter(const QString& column, const QString& op, const QString& value);
    CloudTableQuery& eq(const QString& column, const QString& value) {
        return filter(column, QStringLiteral("eq"), value);
    }
    // `column=in.(a,b)`; values with separators are quoted.
    CloudTableQuery& in(const QString& column, const QStringList& values);
    CloudTableQuery& order(const QString& column, bool ascending = true);
    CloudTableQuery& limit(int count);

    // GET: the matching rows as a JSON array; a large answer is parsed off the event loop's thread.
    QCoro::Task<nlohmann::ordered_json> fetch() const;
    // The same answer as it came, unparsed: for a caller that reads it elsewhere than the event loop.
    QCoro::Task<QByteArray> fetchBody() const;
    // POST with `on_conflict` (when given) and merge-duplicates: inserts or updates by that
    // column. With `returnRows` the backend answers with the written rows (a JSON array).
    QCoro::Task<nlohmann::ordered_json> upsert(nlohmann::ordered_json rows,
                                               std::optional<QString> onConflict = QStringLiteral("id"),
                                               bool returnRows = true) const;
    // DELETE of the rows that match the filters; refuses to run without a filter.
    QCoro::Task<void> remove() const;

    // The requests themselves, for callers and tests that look at the wire form.
    HttpRequest fetchRequest() const;
    HttpRequest upsertRequest(const nlohmann::ordered_json& rows, const std::optional<QString>& onConflict,
                              bool returnRows) const;
    HttpRequest removeRequest() const;

  private:
    QString tableUrl() const;
    QString filterQuery() const;

    std::shared_ptr<CloudClient> m_client;
    QString m_table;
    QString m_select = QStringLiteral("*");
    std::vector<std::pair<QString, QString>> m_filters; // column, "op.value"
    std::vector<QString> m_order;
    std::optional<int> m_limit;
};
