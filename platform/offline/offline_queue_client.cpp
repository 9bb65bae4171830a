#include "platform/offline/offline_queue_client.h"

#include "platform/log/app_logger.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace {

const QString kTag = QStringLiteral("OfflineQueue");

// The body as the text the table keeps, and the name of the encoding that gives the bytes back.
std::pair<QString, QString> bodyText(const QByteArray& body) {
    const QString utf8 = QString::fromUtf8(body);
    if (utf8.toUtf8() == body)
        return {utf8, QStringLiteral("utf-8")};
    return {QString::fromLatin1(body), QStringLiteral("iso-8859-1")};
}

QByteArray bodyBytes(const QString& text, const QString& encoding) {
    if (encoding == QLatin1String("iso-8859-1") || encoding == QLatin1String("us-ascii"))
        return text.toLatin1();
    if (encoding == QLatin1String("system"))
        return text.toLocal8Bit();
    return text.toUtf8();
}

} // namespace

OfflineQueueClient::OfflineQueueClient(std::shared_ptr<HttpJobStore> store, std::shared_ptr<HttpSender> inner,
                                       std::shared_ptr<Clock> clock, QString publishableKey)
    : m_store(std::move(store)), m_inner(std::move(inner)), m_clock(std::move(clock)),
      m_publishableKey(std::move(publishableKey)) {}

bool OfflineQueueClient::isRetriedStatus(int status) {
    switch (status) {
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 408:
    case 409:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

bool OfflineQueueClient::passesThrough(const HttpRequest& request) {
    const QString path = request.url.path();
    if (path.startsWith(QLatin1String("/auth/v1")) || path.startsWith(QLatin1String("/storage/v1")))
        return true;
    const QByteArray method = request.method.toUpper();
    return method != "POST" && method != "PUT" && method != "DELETE" && method != "PATCH";
}

std::optional<QString> OfflineQueueClient::recordKey(const QString& method, const QUrl& url,
                                                     const QByteArray& body) {
    const QString path = url.path();
    const qsizetype at = path.indexOf(QLatin1String("/rest/v1/"));
    if (at < 0)
        return std::nullopt;
    const QString table = path.mid(at + 9);
    if (table.isEmpty() || table.contains(QLatin1Char('/')))
        return std::nullopt;
    const QUrlQuery query(url);
    QString id;
    if (method.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0) {
        const QString condition = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        if (condition.startsWith(QLatin1String("eq.")))
            id = condition.mid(3);
    } else if (method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0 &&
               query.queryItemValue(QStringLiteral("on_conflict")) == QLatin1String("id")) {
        // A merge upsert on "id" carries the whole row, so it replaces what came before.
        auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        if (json.is_array() && json.size() == 1)
            json = json[0];
        // Only a text or a number names a row.
        if (json.is_object() && json.contains("id") && (json["id"].is_string() || json["id"].is_number()))
            id = jsonText(json, "id").value_or(QString());
    }
    if (id.isEmpty())
        return std::nullopt;
    return table + QLatin1Char('\n') + id;
}

std::optional<QString> OfflineQueueClient::recordKeyOf(const HttpJob& job) {
    return recordKey(job.requestMethod, QUrl(job.url), bodyBytes(job.body, job.encoding));
}

std::optional<QString> OfflineQueueClient::jsonText(const nlohmann::ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

QCoro::Task<HttpResponse> OfflineQueueClient::send(HttpRequest request) {
    auto self = shared_from_this();
    if (passesThrough(request)) {
        const std::shared_ptr<HttpSender> inner = m_inner;
        co_return co_await inner->send(std::move(request));
    }
    const QString method = QString::fromLatin1(request.method.toUpper());
    const auto [text, encoding] = bodyText(request.body);
    // The queue database is a plain file: the caller's token is not kept in it. A replay
    // carries the token of its own moment (the authenticated client sets it).
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.headers) {
        const bool credential = name.compare("Authorization", Qt::CaseInsensitive) == 0;
        headers[name.toStdString()] =
            credential ? ("Bearer " + m_publishableKey).toStdString() : value.toStdString();
    }
    const std::optional<QString> key = recordKey(method, request.url, request.body);
    const HttpJob job =
        m_store->store(method, request.url.toString(QUrl::FullyEncoded),
                       QString::fromStdString(headers.dump()), text, encoding, nowMs(), m_sending);
    if (key)
        dropOtherJobsOf(*key, job.id);
    m_sending.insert(job.id);
    co_return co_await deliver(job.id, std::move(request), key);
}

std::optional<HttpJob> OfflineQueueClient::nextJob() {
    return m_store->takeNext(nowMs(), m_sending);
}

QCoro::Task<HttpResponse> OfflineQueueClient::transmit(HttpJob job) {
    auto self = shared_from_this();
    HttpRequest request;
    request.method = job.requestMethod.toLatin1();
    request.url = QUrl(job.url, QUrl::StrictMode);
    request.body = bodyBytes(job.body, job.encoding);
    const auto headers = nlohmann::ordered_json::parse(job.headers.toStdString(), nullptr, false);
    if (headers.is_object())
        for (const auto& [name, value] : headers.items())
            if (value.is_string())
                request.headers.emplace_back(QByteArray::fromStdString(name),
                                             QByteArray::fromStdString(value.get<std::string>()));
    const std::optional<QString> key = recordKey(job.requestMethod, request.url, request.body);
    m_store->markSending(job.id, nowMs());
    m_sending.insert(job.id);
    co_return co_await deliver(job.id, std::move(request), key);
}

QCoro::Task<HttpResponse> OfflineQueueClient::deliver(std::int64_t jobId, HttpRequest request,
                                                      std::optional<QString> key) {
    auto self = shared_from_this();
    std::shared_ptr<AsyncResult<void>> previous;
    std::shared_ptr<AsyncResult<void>> mine;
    if (key) {
        auto it = m_lastSendOfRecord.find(*key);
        if (it != m_lastSendOfRecord.end() && !it->second->isDone())
            previous = it->second;
        mine = std::make_shared<AsyncResult<void>>();
        m_lastSendOfRecord[*key] = mine;
    }
    if (previous)
        co_await *previous;

    HttpResponse response;
    bool answered = true;
    try {
        const std::shared_ptr<HttpSender> inner = m_inner;
        response = co_await inner->send(std::move(request));
    } catch (...) {
        answered = false;
    }
    if (!answered)
        response = HttpResponse{501, {}, QByteArrayLiteral("unknown internal error")};

    try {
        settle(jobId, key, !answered || isRetriedStatus(response.status));
    } catch (...) {
        AppLogger::warning(kTag, QStringLiteral("Could not update a queued job after sending it"),
                           ErrorInfo::fromCurrentException());
    }
    m_sending.erase(jobId);
    if (mine) {
        mine->setValue();
        auto it = m_lastSendOfRecord.find(*key);
        if (it != m_lastSendOfRecord.end() && it->second == mine)
            m_lastSendOfRecord.erase(it);
    }
    co_return response;
}

void OfflineQueueClient::settle(std::int64_t jobId, const std::optional<QString>& key, bool keep) {
    if (!keep) {
        m_store->remove(jobId);
        return;
    }
    if (key) {
        // A newer write of the same record was queued while this one was on its way.
        for (const HttpJob& other : m_store->all())
            if (other.id != jobId && recordKeyOf(other) == key) {
                m_store->remove(jobId);
                return;
            }
    }
    m_store->releaseAfterAttempt(jobId, nowMs());
}

void OfflineQueueClient::dropOtherJobsOf(const QString& key, std::int64_t keptId) {
    std::vector<std::int64_t> superseded;
    for (const HttpJob& other : m_store->all())
        if (other.id != keptId && !m_sending.count(other.id) && recordKeyOf(other) == key)
            superseded.push_back(other.id);
    m_store->removeIds(superseded);
}
