#pragma once

#include "tools/local_cloud/local_http_server.h"

#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <vector>

// One request as it arrived on the wire, and a scripted answer.
using RecordedRequest = CloudRequest;
using ScriptedResponse = CloudReply;

// The fields of a URL-encoded form body (or query), "+" read as a blank.
std::map<QString, QString> formFields(const QByteArray& body);

// An HTTP/1.1 server on 127.0.0.1 that plays scripted answers per method and path
// and records every request. Unscripted requests get 404.
class FakeHttpServer : public QObject {
  public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit FakeHttpServer(quint16 port = 0, QObject* parent = nullptr);
    quint16 port() const { return m_server.port(); }
    QString baseUrl() const { return m_server.baseUrl(); }

    // The same answer every time.
    void on(const QByteArray& method, const QByteArray& path, ScriptedResponse response);
    // Answers in turn; the last one repeats.
    void onSequence(const QByteArray& method, const QByteArray& path,
                    std::vector<ScriptedResponse> responses);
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
    ScriptedResponse answer(const RecordedRequest& request);

    std::map<QByteArray, Route> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
    LocalHttpServer m_server;
};
