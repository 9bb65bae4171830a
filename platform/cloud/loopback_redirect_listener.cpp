/*
 * Receives one browser redirect over a local TCP server and hands its query to a waiting
 * coroutine. Each accepted socket gathers bytes until its headers are complete; the first request
 * for the right path settles a shared result, which the timeout can settle instead. The socket of
 * that request is remembered so that respond can answer it, and close aborts the connections still
 * listed as open.
 */
#include "platform/cloud/loopback_redirect_listener.h"

#include <QUrl>

namespace {
// A request line and headers larger than this are not a browser redirect.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QString path)
    : m_path(std::move(path)), m_result(std::make_shared<AsyncResult<std::optional<QUrlQuery>>>()) {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { onConnection(); });
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    close();
}

bool LoopbackRedirectListener::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void LoopbackRedirectListener::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_open.emplace_back(socket);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, buffer] { onReadable(socket, *buffer); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackRedirectListener::onReadable(QTcpSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    // Headers may arrive in pieces, so nothing is judged before the blank line that ends them.
    if (buffer.indexOf("\r\n\r\n") < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    // "GET /done?code=x HTTP/1.1" splits into three parts, of which the second is the target.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    // Once the result is settled, by a match or by the timeout, later requests are ignored.
    if (requestLine.size() < 2 || m_result->isDone())
        return;
    const QUrl target(QString::fromLatin1(requestLine[1]), QUrl::TolerantMode);
    if (target.path() != m_path)
        return; // left unanswered on purpose
    m_matched = socket;
    m_result->setValue(std::optional<QUrlQuery>(QUrlQuery(target)));
}

QCoro::Task<std::optional<QUrlQuery>>
LoopbackRedirectListener::waitForRequest(std::chrono::milliseconds limit, TimerFactory& timers) {
    // The coroutine and the timer hold the result themselves, so neither touches the listener once
    // the wait has begun.
    auto result = m_result;
    auto timer = timers.singleShot(limit, [result] { result->setValue(std::optional<QUrlQuery>()); });
    const AsyncResult<std::optional<QUrlQuery>> waiting = *result;
    std::optional<QUrlQuery> query = co_await waiting;
    timer->cancel();
    co_return query;
}

void LoopbackRedirectListener::respond(const QByteArray& contentType, const QByteArray& body) {
    QTcpSocket* socket = m_matched;
    if (!socket)
        return;
    m_matched = nullptr;
    // Taken off the list so that a following close does not abort the answer while it is being
    // sent.
    std::erase_if(m_open, [socket](const QPointer<QTcpSocket>& s) { return s == socket; });
    // The answer outlives the listener until its bytes are out.
    socket->setParent(nullptr);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    socket->disconnectFromHost();
    // With no parent left to delete it, a socket that is already unconnected has its deletion
    // scheduled here.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void LoopbackRedirectListener::close() {
    m_server.close();
    for (const QPointer<QTcpSocket>& socket : m_open)
        if (socket)
            socket->abort();
    m_open.clear();
    m_matched = nullptr;
}
