#include "platform/cloud/cloud_table_query.h"

#include "platform/async/worker_threads.h"
#include "platform/cloud/async_result.h"
#include "platform/cloud/cloud_client.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Percent-encodes a query value, keeping the characters that the filter language
// reads as structure readable on the wire.
QString encodeValue(const QString& value, const QByteArray& keep = {}) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
}

nlohmann::ordered_json parseJson(const QByteArray& body) {
    if (body.trimmed().isEmpty())
        return nlohmann::ordered_json();
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
}

// An answer this large (a year of blocks is tens of megabytes) takes the parser long enough to be
// felt in the window: it is read on a thread of its own.
constexpr qsizetype kParsedAside = 256 * 1024;

QCoro::Task<nlohmann::ordered_json> parseRows(QByteArray body) {
    QObject* context = QCoreApplication::instance();
    if (body.size() < kParsedAside || !context) {
        nlohmann::ordered_json rows = parseJson(body);
        co_return rows.is_null() ? nlohmann::ordered_json::array() : rows;
    }
    // Handed back behind a pointer: the awaited result gives its waiters copies of what it holds, and a
    // copy of a large answer's rows on the window's thread would cost what parsing them aside saved.
    using Parsed = std::shared_ptr<nlohmann::ordered_json>;
    AsyncResult<Parsed> result;
    WorkerThreads::start([body = std::move(body), result, context]() mutable {
        std::exception_ptr failure;
        std::optional<Parsed> rows;
        try {
            rows = std::make_shared<nlohmann::ordered_json>(parseJson(body));
            if ((*rows)->is_null())
                **rows = nlohmann::ordered_json::array();
        } catch (...) {
            failure = std::current_exception();
        }
        // The answer's bytes are let go here, not on the window's thread.
        body = QByteArray();
        result.completeOnThreadOf(context, failure, std::move(rows));
    });
    const Parsed rows = co_await result;
    co_return std::move(*rows);
}

} // namespace

CloudTableQuery::CloudTableQuery(std::shared_ptr<CloudClient> client, QString table)
    : m_client(std::move(client)), m_table(std::move(table)) {}

CloudTableQuery& CloudTableQuery::select(QString columns) {
    m_select = std::move(columns);
    return *this;
}

CloudTableQuery& CloudTableQuery::filter(const QString& column, const QString& op, const QString& value) {
    m_filters.emplace_back(column, op + QLatin1Char('.') + value);
    return *this;
}

CloudTableQuery& CloudTableQuery::in(const QString& column, const QStringList& values) {
    static const QRegularExpression needsQuotes(QStringLiteral("[,()\"\\\\ ]"));
    QStringList items;
    for (QString value : values) {
        if (value.contains(needsQuotes))
            value = QLatin1Char('"') +
                    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                        .replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                    QLatin1Char('"');
        items << value;
    }
    m_filters.emplace_back(column, QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')'));
    return *this;
}

CloudTableQuery& CloudTableQuery::order(const QString& column, bool ascending) {
    m_order.push_back(column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")));
    return *this;
}

CloudTableQuery& CloudTableQuery::limit(int count) {
    m_limit = count;
    return *this;
}

QString CloudTableQuery::tableUrl() const {
    return m_client->url() + QStringLiteral("/rest/v1/") + Http::encodeComponent(m_table);
}

QString CloudTableQuery::filterQuery() const {
    QStringList parts;
    for (const auto& [column, condition] : m_filters)
        parts << encodeValue(column) + QLatin1Char('=') + encodeValue(condition);
    return parts.join(QLatin1Char('&'));
}

HttpRequest CloudTableQuery::fetchRequest() const {
    QStringList parts{QStringLiteral("select=") + encodeValue(m_select, "*,")};
    if (const QString filters = filterQuery(); !filters.isEmpty())
        parts << filters;
    if (!m_order.empty())
        parts << QStringLiteral("order=") +
                     encodeValue(QStringList(m_order.begin(), m_order.end()).join(QLatin1Char(',')), ",");
    if (m_limit)
        parts << QStringLiteral("limit=") + QString::number(*m_limit);
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(tableUrl() + QLatin1Char('?') + parts.join(QLatin1Char('&')), QUrl::StrictMode);
    request.headers = m_client->authHeaders();
    request.headers.emplace_back("Accept", "application/json");
    return request;
}

HttpRequest CloudTableQuery::upsertRequest(const nlohmann::ordered_json& rows,
                                           const std::optional<QString>& onConflict, bool returnRows) const {
    HttpRequest request;
    request.method = "POST";
    QString url = tableUrl();
    if (onConflict)
        url += QStringLiteral("?on_conflict=") + encodeValue(*onConflict);
    request.url = QUrl(url, QUrl::StrictMode);
    request.headers = m_client->authHeaders();
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Prefer", returnRows ? "resolution=merge-duplicates,return=representation"
                                                      : "resolution=merge-duplicates,return=minimal");
    request.body = QByteArray::fromStdString(rows.dump());
    return request;
}

HttpRequest CloudTableQuery::removeRequest() const {
    // Without a filter the backend would empty the whole table.
    if (m_filters.empty())
        throw std::logic_error("a cloud delete needs a filter");
    HttpRequest request;
    request.method = "DELETE";
    request.url = QUrl(tableUrl() + QLatin1Char('?') + filterQuery(), QUrl::StrictMode);
    request.headers = m_client->authHeaders();
    return request;
}

QCoro::Task<nlohmann::ordered_json> CloudTableQuery::fetch() const {
    // Everything the request needs is taken before the first suspension: the query may
    // be a temporary that is gone by the time the answer arrives.
    auto client = m_client;
    HttpRequest request = fetchRequest();
    HttpResponse response = co_await client->execute(std::move(request));
    co_return co_await parseRows(std::move(response.body));
}

QCoro::Task<QByteArray> CloudTableQuery::fetchBody() const {
    auto client = m_client;
    HttpRequest request = fetchRequest();
    const HttpResponse response = co_await client->execute(std::move(request));
    co_return response.body;
}

QCoro::Task<nlohmann::ordered_json> CloudTableQuery::upsert(nlohmann::ordered_json rows,
                                                            std::optional<QString> onConflict,
                                                            bool returnRows) const {
    auto client = m_client;
    HttpRequest request = upsertRequest(rows, onConflict, returnRows);
    const HttpResponse response = co_await client->execute(std::move(request));
    co_return parseJson(response.body);
}

QCoro::Task<void> CloudTableQuery::remove() const {
    auto client = m_client;
    HttpRequest request = removeRequest();
    co_await client->execute(std::move(request));
}
