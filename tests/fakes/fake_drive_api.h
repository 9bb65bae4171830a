#pragma once

#include "fakes/fake_http_server.h"
#include "models/date_time.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <optional>
#include <vector>

// What the fake cloud drives share: a loopback server that accepts one bearer token, files kept in
// memory, answers forced per method and path, and uploads that can be made to store only part of
// what was sent (as a service that kept a broken upload would).
class FakeDriveApi {
  public:
    using Json = nlohmann::ordered_json;

    struct File {
        QString id;
        QString name;
        QByteArray bytes;
        DateTime created;
        bool folder = false;
    };

    static inline const QString kToken = QStringLiteral("valid-token");

    FakeDriveApi();
    virtual ~FakeDriveApi() = default;

    QString baseUrl() const { return m_server.baseUrl(); }
    const std::vector<RecordedRequest>& requests() const { return m_server.requests(); }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }
    void clearRequests() { m_server.clearRequests(); }

    // Every later request to this method and path gets this answer instead.
    void force(const QByteArray& method, const QByteArray& path, ScriptedResponse response) {
        m_forced[method + ' ' + path] = std::move(response);
    }
    void clearForced() { m_forced.clear(); }
    // From now on the token is refused with 401.
    void revokeToken() { m_tokenValid = false; }
    // Uploads keep only the first half of the bytes and report that size.
    void keepHalfOfUploads(bool keep) { m_keepHalf = keep; }

    // The files held; uploads add to it, with `nextTime` as their time (one second later each).
    std::vector<File> files;
    DateTime nextTime = DateTime::utc(2026, 3, 5, 14, 0, 0);

    File* findById(const QString& id);
    File* findByName(const QString& name);
    // Adds or replaces the file of that name; returns it.
    File& store(const QString& name, QByteArray bytes, const QString& id);

  protected:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;
    // Answers this method and path (or, with an empty path, every unrouted request of the method
    // whose path starts with `prefix`), after the forced answers and the token check.
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    void routePrefix(const QByteArray& method, const QByteArray& prefix, Handler handler);
    // As routePrefix, without the token check: pre-authenticated addresses.
    void routeOpenPrefix(const QByteArray& method, const QByteArray& prefix, Handler handler);
    QByteArray uploaded(const QByteArray& bytes) const {
        return m_keepHalf ? bytes.left(bytes.size() / 2) : bytes;
    }
    static ScriptedResponse json(int status, const Json& body) {
        return ScriptedResponse::json(status, QByteArray::fromStdString(body.dump()));
    }

  private:
    ScriptedResponse guarded(const RecordedRequest& request, const Handler& handler);

    FakeHttpServer m_server;
    std::map<QByteArray, ScriptedResponse> m_forced;
    struct PrefixRoute {
        QByteArray method;
        QByteArray prefix;
        Handler handler;
        bool open;
    };
    std::vector<PrefixRoute> m_prefixRoutes;
    bool m_tokenValid = true;
    bool m_keepHalf = false;
};
