#pragma once

#include "platform/http/http_client.h"

#include <QObject>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray rawTarget; // path and query exactly as sent
    QByteArray path;      // without the query
    QByteArray query;     // without the "?"
    HttpHeaders headers;  // in the order sent
    QByteArray body;
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Query values in order, percent-decoded ("+" stays "+").
    std::vector<std::pair<QString, QString>> queryItems() const;
};

struct ScriptedResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool dropConnection = false; // close without answering

    static ScriptedResponse json(int status, const QByteArray& body) {
        return {status, {{"Content-Type", "application/json"}}, body, false};
    }
    static ScriptedResponse dropped() { return {0, {}, {}, true}; }
};

// An HTTP/1.1 server on 127.0.0.1 that plays scripted answers per method and path
// and records every request. Unscripted requests get 404.
class FakeHttpServer : public QObject {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit FakeHttpServer(quint16 port = 0, QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    // The same answer every time.
    void on(const QByteArray& method, const QByteArray& path, ScriptedResponse response);
    // Answers in turn; the last one repeats.
    void onSequence(const QByteArray& method, const QByteArray& path, std::vector<ScriptedResponse> responses);
    void onHandler(const QByteArray& method, const QByteArray& path, Handler handler);
    void setFallback(Handler handler) { m_fallback = std::move(handler); }

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

private:
    struct Route {
        std::deque<ScriptedResponse> sequence;
        Handler handler;
    };
    void onConnection();
    ScriptedResponse answer(const RecordedRequest& request);

    QTcpServer m_server;
    std::map<QByteArray, Route> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
};
