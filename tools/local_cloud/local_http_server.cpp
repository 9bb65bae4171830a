/*
 * Reads HTTP requests from loopback connections, hands each complete one to the handler and sends
 * back the reply. Without a before-answers callback, a reply goes out at once. With one, replies
 * collect in m_waiting until answerWaiting runs the callback a single time and sends them all, or
 * a 500 to each if it failed. Everything runs from signals and timers on the server's event loop,
 * so the waiting list needs no lock.
 */
#include "tools/local_cloud/local_http_server.h"

#include "platform/http/http_request_reader.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

// The first header of that name wins, in any letter case; a missing header gives nullopt, an empty
// one an empty value.
std::optional<QByteArray> CloudRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> CloudRequest::queryItems() const {
    std::vector<std::pair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    // Split before decoding, so an encoded "%26" stays inside its value. Only the first "="
    // separates: "a=b=c" gives a and b=c. Repeated names are kept, in order.
    for (const QByteArray& part : query.split('&')) {
        const qsizetype eq = part.indexOf('=');
        const QByteArray k = eq < 0 ? part : part.left(eq);
        const QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.emplace_back(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
    }
    return items;
}

namespace {

QByteArray answerBytes(const CloudReply& reply) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + httpReasonPhrase(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto& [k, v] : reply.headers) {
        out += k + ": " + v + "\r\n";
        hasType = hasType || k.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType && !reply.body.isEmpty())
        out += "Content-Type: text/plain\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + reply.body;
}

} // namespace

// A failed listen does not throw; isListening and errorString tell.
LocalHttpServer::LocalHttpServer(quint16 port, Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    m_server.listen(QHostAddress::LocalHost, port);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

QString LocalHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LocalHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The reader lives in the slot's capture, so partial input survives from one readyRead to
        // the next.
        auto reader = std::make_shared<HttpRequestReader>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            reader->feed(socket->readAll());
            HttpRequestReader::Result next = reader->next();
            if (next.status == HttpRequestReader::Status::incomplete)
                return; // wait for the rest
            if (next.status != HttpRequestReader::Status::complete) {
                const int status = next.status == HttpRequestReader::Status::tooLarge ? 413 : 400;
                socket->write(answerBytes(CloudReply{status, {}, {}, false}));
                socket->disconnectFromHost();
                return;
            }
            CloudRequest request;
            request.method = next.request.method;
            request.rawTarget = next.request.target;
            request.path = next.request.path;
            const qsizetype q = request.rawTarget.indexOf('?');
            request.query = q < 0 ? QByteArray() : request.rawTarget.mid(q + 1);
            request.headers = std::move(next.request.headers);
            request.body = std::move(next.request.body);
            CloudReply reply = m_handler(request);
            if (reply.dropConnection) {
                socket->abort();
                return;
            }
            if (!m_beforeAnswers) {
                answer(socket, reply);
                return;
            }
            // Answered with the others read in this turn, once what they changed is kept.
            if (m_waiting.empty()) {
                // Only the first waiting reply schedules the run; later ones join it. With 20 ms,
                // requests at 0, 5 and 15 ms are answered together at about 20 ms.
                if (m_gather.count() > 0)
                    QTimer::singleShot(m_gather, this, [this] { answerWaiting(); });
                else
                    QMetaObject::invokeMethod(this, [this] { answerWaiting(); }, Qt::QueuedConnection);
            }
            // The socket may be deleted while its reply waits; the QPointer then turns null and
            // the reply is skipped.
            m_waiting.emplace_back(socket, std::move(reply));
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const CloudReply& reply) {
    socket->write(answerBytes(reply));
    socket->disconnectFromHost();
}

void LocalHttpServer::answerWaiting() {
    bool kept = false;
    try {
        kept = m_beforeAnswers();
    } catch (...) {
        kept = false;
    }
    const CloudReply failed = CloudReply::json(500, R"({"code":"58030","message":"could not store the change"})");
    // The list is emptied before anything is sent, so the next reply to arrive schedules a new
    // run.
    for (auto& [socket, reply] : std::exchange(m_waiting, {}))
        if (socket)
            answer(socket, kept ? reply : failed);
}
