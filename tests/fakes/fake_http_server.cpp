#include "fakes/fake_http_server.h"

#include "platform/http/http_request_reader.h"

#include <QTcpSocket>
#include <QUrl>

#include <memory>

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> RecordedRequest::queryItems() const {
    std::vector<std::pair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray& part : query.split('&')) {
        const int eq = part.indexOf('=');
        const QByteArray k = eq < 0 ? part : part.left(eq);
        const QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.emplace_back(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
    }
    return items;
}

FakeHttpServer::FakeHttpServer(quint16 port, QObject* parent) : QObject(parent) {
    m_server.listen(QHostAddress::LocalHost, port);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, ScriptedResponse response) {
    m_routes[method + ' ' + path] = Route{{std::move(response)}, {}};
}

void FakeHttpServer::onSequence(const QByteArray& method, const QByteArray& path,
                                std::vector<ScriptedResponse> responses) {
    m_routes[method + ' ' + path] = Route{{responses.begin(), responses.end()}, {}};
}

void FakeHttpServer::onHandler(const QByteArray& method, const QByteArray& path, Handler handler) {
    m_routes[method + ' ' + path] = Route{{}, std::move(handler)};
}

std::vector<RecordedRequest> FakeHttpServer::requestsTo(const QByteArray& method, const QByteArray& path) const {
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
    if (route.sequence.size() > 1) {
        ScriptedResponse r = route.sequence.front();
        route.sequence.pop_front();
        return r;
    }
    return route.sequence.front();
}

void FakeHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto reader = std::make_shared<HttpRequestReader>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            reader->feed(socket->readAll());
            HttpRequestReader::Result next = reader->next();
            if (next.status == HttpRequestReader::Status::incomplete)
                return; // wait for the rest
            if (next.status != HttpRequestReader::Status::complete) {
                socket->abort();
                return;
            }
            RecordedRequest request;
            request.method = next.request.method;
            request.rawTarget = next.request.target;
            request.path = next.request.path;
            const qsizetype q = request.rawTarget.indexOf('?');
            request.query = q < 0 ? QByteArray() : request.rawTarget.mid(q + 1);
            request.headers = std::move(next.request.headers);
            request.body = std::move(next.request.body);
            m_requests.push_back(request);
            const ScriptedResponse response = answer(request);
            if (response.dropConnection) {
                socket->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
            bool hasType = false;
            for (const auto& [k, v] : response.headers) {
                out += k + ": " + v + "\r\n";
                hasType = hasType || k.compare("content-type", Qt::CaseInsensitive) == 0;
            }
            if (!hasType && !response.body.isEmpty())
                out += "Content-Type: text/plain\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += response.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }
}
