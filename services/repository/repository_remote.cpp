/*
 * Carries local reads and writes over to the cloud tables. queryFor translates a local query into
 * a cloud one, or gives none when a part of it has no counterpart. upsert and remove send their
 * request directly and await it, while handUpsert and handRemove give the same kind of request to
 * the offline queue's client. pendingIds reads back from the queue's store which rows of a table
 * have jobs there.
 */
#include "services/repository/repository_remote.h"

#include "platform/cloud/cloud_errors.h"

namespace {

// Null both for an unknown field and for an association, which has no plain column to filter or
// order by.
const CloudColumn* plainCloudColumn(const ModelMapping& mapping, const QString& field) {
    for (const CloudColumn& column : mapping.cloudColumns)
        if (column.field == field)
            return column.isAssociation() ? nullptr : &column;
    return nullptr;
}

LocalValueType localTypeOf(const ModelMapping& mapping, const QString& field) {
    for (const LocalColumn& column : mapping.localColumns)
        if (column.field == field)
            return column.type;
    return LocalValueType::text;
}

// A local value as the backend's filter reads it; none for a value it cannot compare.
std::optional<QString> filterText(const SqlValue& value, LocalValueType type) {
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        // Booleans are stored locally as integers, so 1 must become "true" for the filter; the
        // same 1 in a column of another type stays "1".
        if (type == LocalValueType::boolean)
            return *n != 0 ? QStringLiteral("true") : QStringLiteral("false");
        return QString::number(*n);
    }
    // 17 significant digits are enough to tell any two doubles apart, so the comparison uses the
    // exact local value.
    if (const auto* d = std::get_if<double>(&value))
        return QString::number(*d, 'g', 17);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

QString operatorOf(LocalQuery::Compare compare) {
    switch (compare) {
    case LocalQuery::Compare::equals:
        return QStringLiteral("eq");
    case LocalQuery::Compare::notEquals:
        return QStringLiteral("neq");
    case LocalQuery::Compare::lessThan:
        return QStringLiteral("lt");
    case LocalQuery::Compare::lessOrEqual:
        return QStringLiteral("lte");
    case LocalQuery::Compare::greaterThan:
        return QStringLiteral("gt");
    case LocalQuery::Compare::greaterOrEqual:
        return QStringLiteral("gte");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return QStringLiteral("eq");
}

HttpRequest upsertRequest(CloudClient& cloud, const QString& table, const nlohmann::ordered_json& row) {
    return cloud.from(table).upsertRequest(row, QStringLiteral("id"), true);
}

[[noreturn]] void throwNoRow(int status, const QString& table) {
    throw CloudRequestError(status,
                            QStringLiteral("The cloud backend returned no row for the write to ") + table);
}

} // namespace

RepositoryRemote::RepositoryRemote(std::shared_ptr<CloudClient> cloud, std::shared_ptr<OfflineQueue> queue)
    : m_cloud(std::move(cloud)), m_queue(std::move(queue)) {}

std::optional<CloudTableQuery> RepositoryRemote::queryFor(const ModelMapping& mapping,
                                                          const LocalQuery& query) const {
    CloudTableQuery cloud = m_cloud->from(mapping.cloudTable);
    cloud.select(mapping.cloudSelect());
    // All or nothing: dropping one condition that cannot be translated would widen the result, so
    // the whole query is given up instead.
    for (const LocalQuery::Condition& condition : query.where) {
        const CloudColumn* column = plainCloudColumn(mapping, condition.field);
        if (!column)
            return std::nullopt;
        // SQL's "= NULL" is never true, so equality with null becomes the "is" filter and
        // inequality "not.is".
        if (isNull(condition.value)) {
            // Locally NULL is tested for presence or absence only; any other comparison matches nothing.
            if (condition.compare == LocalQuery::Compare::equals)
                cloud.filter(column->column, QStringLiteral("is"), QStringLiteral("null"));
            else if (condition.compare == LocalQuery::Compare::notEquals)
                cloud.filter(column->column, QStringLiteral("not.is"), QStringLiteral("null"));
            else
                return std::nullopt;
            continue;
        }
        const auto value = filterText(condition.value, localTypeOf(mapping, condition.field));
        if (!value)
            return std::nullopt;
        cloud.filter(column->column, operatorOf(condition.compare), *value);
    }
    if (query.orderBy) {
        const CloudColumn* column = plainCloudColumn(mapping, *query.orderBy);
        if (!column)
            return std::nullopt;
        // The local query says descending, while order takes ascending, hence the negation.
        cloud.order(column->column, !query.descending);
    }
    if (query.limit)
        cloud.limit(static_cast<int>(*query.limit));
    return cloud;
}

QCoro::Task<nlohmann::ordered_json> RepositoryRemote::upsert(QString table,
                                                             nlohmann::ordered_json row) const {
    // A copy in the coroutine's frame keeps the client alive while the request is under way, even
    // if this object goes.
    const std::shared_ptr<CloudClient> cloud = m_cloud;
    HttpRequest request = upsertRequest(*cloud, table, row);
    const HttpResponse response = co_await cloud->execute(std::move(request));
    // Parsing without exceptions: an empty or malformed body gives a discarded value, which is
    // neither array nor object and so ends in throwNoRow.
    auto written =
        nlohmann::ordered_json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    // The written row may come as the first element of an array or as a bare object; an empty
    // array means that no row came back.
    if (written.is_array() && !written.empty() && written.front().is_object())
        co_return written.front();
    if (written.is_object())
        co_return written;
    throwNoRow(response.status, table);
}

QCoro::Task<void> RepositoryRemote::remove(QString table, QString id) const {
    CloudTableQuery query = m_cloud->from(table);
    query.eq(QStringLiteral("id"), id);
    co_await query.remove();
}

// Nothing is returned from the cloud here, so a caller needing the row as the backend stored it
// must use upsert.
QCoro::Task<void> RepositoryRemote::handUpsert(QString table, nlohmann::ordered_json row) const {
    const std::shared_ptr<OfflineQueueClient> client = m_queue->client();
    co_await client->handOrCollect(upsertRequest(*m_cloud, table, row));
}

QCoro::Task<void> RepositoryRemote::handRemove(QString table, QString id) const {
    CloudTableQuery query = m_cloud->from(table);
    query.eq(QStringLiteral("id"), id);
    const std::shared_ptr<OfflineQueueClient> client = m_queue->client();
    co_await client->handOrCollect(query.removeRequest());
}

QCoro::Task<std::set<QString>> RepositoryRemote::pendingIds(QString table) const {
    // Held across the await, because the store is used through a raw pointer that belongs to this
    // client.
    const std::shared_ptr<OfflineQueueClient> client = m_queue->client();
    HttpJobStore* store = &client->store();
    auto reading = store->later<std::vector<QString>>([store, table] { return store->recordKeysOfTable(table); });
    const std::vector<QString> keys = co_await std::move(reading);
    std::set<QString> ids;
    // For table "tags" the prefix is 4 + 1 = 5 characters, so the key "tags\n42" gives the id
    // "42".
    const qsizetype prefix = table.size() + 1; // "table\n"
    // A set, so several keys for one row count once.
    for (const QString& key : keys)
        ids.insert(key.mid(prefix));
    co_return ids;
}

// A row without a usable id gives an empty text, not an error.
QString RepositoryRemote::idText(const nlohmann::ordered_json& row) {
    return OfflineQueueClient::jsonText(row, "id").value_or(QString());
}
