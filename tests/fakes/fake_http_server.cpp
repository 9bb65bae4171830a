/*
 * Records each request, then answers it from a table keyed by method and path. A route holds
 * either a handler or a queue of replies, and scripting the same key again replaces it. Requests
 * without a route go to the fallback, or get 404 if there is none.
 */
#include "fakes/fake_http_server.h"

#include <QUrl>

std::map<QString, QString> formFields(const QByteArray& body) {
    std::map<QString, QString> fields;
    for (const QByteArray& part : body.split('&')) {
        // Splits at the first "=", so "a=b=c" gives "b=c" for "a". A part without one is dropped,
        // and the last of repeated names wins.
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        // Plus signs are replaced before decoding, so an encoded "%2B" remains a real plus.
        auto decode = [](QByteArray raw) { return QUrl::fromPercentEncoding(raw.replace('+', ' ')); };
        fields[decode(part.left(eq))] = decode(part.mid(eq + 1));
    }
    return fields;
}

FakeHttpServer::FakeHttpServer(quint16 port, QObject* parent)
    : QObject(parent), m_server(port, [this](const RecordedRequest& request) {
          m_requests.push_back(request);
          return answer(request);
      }) {}

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, ScriptedResponse response) {
    m_routes[method + ' ' + path] = Route{{std::move(response)}, {}};
}

void FakeHttpServer::onSequence(const QByteArray& method, const QByteArray& path,
                                std::vector<ScriptedResponse> responses) {
    // Needs at least one response, because `answer` reads the front of the queue unchecked.
    m_routes[method + ' ' + path] = Route{{responses.begin(), responses.end()}, {}};
}

void FakeHttpServer::onHandler(const QByteArray& method, const QByteArray& path, Handler handler) {
    m_routes[method + ' ' + path] = Route{{}, std::move(handler)};
}

std::vector<RecordedRequest> FakeHttpServer::requestsTo(const QByteArray& method,
                                                        const QByteArray& path) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

ScriptedResponse FakeHttpServer::answer(const RecordedRequest& request) {
    auto it = m_routes.find(request.method + ' ' + request.path);
    if (it == m_routes.end())
        return m_fallback ? m_fallback(request) : ScriptedResponse{404, {}, "not found", false};
    Route& route = it->second;
    if (route.handler)
        return route.handler(request);
    // The last reply is never removed: A, B is played as A, B, B.
    if (route.sequence.size() > 1) {
        ScriptedResponse r = route.sequence.front();
        route.sequence.pop_front();
        return r;
    }
    return route.sequence.front();
}
