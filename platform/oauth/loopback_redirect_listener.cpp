/*
 * Accepts browser connections on the local address, gathers each request's header and hands the
 * query of the first fitting one to whoever awaits `waitForRequest`. `onConnection` gives every
 * socket its own buffer, `onReadable` judges the request, and `m_result` carries the outcome,
 * whether it comes from a request, the time limit or `close`. The fitting socket stays open in
 * `m_matched` until `respond` answers it; other requests are answered at once. `m_open` holds the
 * sockets that `close` has to abort.
 */
#include "platform/oauth/loopback_redirect_listener.h"

#include <QUrl>

namespace {
// A request line and headers larger than this are not a browser redirect.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QString path, QueryCheck accepts,
                                                   OtherRequestPage otherPage)
    : m_path(std::move(path)), m_accepts(std::move(accepts)), m_otherPage(std::move(otherPage)),
      m_result(std::make_shared<AsyncResult<std::optional<QUrlQuery>>>()) {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { onConnection(); });
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    close();
}

bool LoopbackRedirectListener::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void LoopbackRedirectListener::onConnection() {
    // One signal may stand for several waiting connections.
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
    // A header can arrive in pieces; the size limit applies only while its end is missing.
    if (buffer.indexOf("\r\n\r\n") < 0) {
        if (buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    // "GET /done?code=a HTTP/1.1" splits into three, and the second part is the target. A line
    // with fewer than two parts gives an empty URL, which is not valid and so never fits.
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    const QUrl target =
        requestLine.size() < 2 ? QUrl() : QUrl(QString::fromLatin1(requestLine[1]), QUrl::TolerantMode);
    const QUrlQuery query(target);
    // Before the request is judged, so one that does not fit also restarts the limit.
    if (m_onRequest)
        m_onRequest();
    const bool expected =
        target.isValid() && (m_path.isEmpty() || target.path() == m_path) && (!m_accepts || m_accepts(query));
    if (!expected || m_result->isDone()) {
        const std::optional<QByteArray> page =
            m_otherPage && !m_result->isDone() ? m_otherPage(query) : std::nullopt;
        if (page)
            answer(socket, "200 OK", "text/html; charset=utf-8", *page);
        else
            answer(socket, "404 Not Found", "text/plain; charset=utf-8", "Not found");
        return;
    }
    // Set before the result, so `respond` finds the socket however soon the waiting code resumes.
    m_matched = socket;
    m_result->setValue(std::optional<QUrlQuery>(query));
}

QCoro::Task<std::optional<QUrlQuery>>
LoopbackRedirectListener::waitForRequest(std::chrono::milliseconds limit, TimerFactory& timers, Limit from) {
    // Destroying the listener ends the wait through `close`, so what runs after it uses only
    // locals, not members.
    auto result = m_result;
    const auto expire = [result] { result->setValue(std::optional<QUrlQuery>()); };
    // Shared, so that `m_onRequest` can put in a new timer and the end of the wait cancels the
    // current one.
    auto timer = std::make_shared<std::unique_ptr<TimerHandle>>(timers.singleShot(limit, expire));
    if (from == Limit::sinceLastRequest) {
        TimerFactory* factory = &timers;
        m_onRequest = [timer, factory, limit, result, expire] {
            if (!result->isDone())
                *timer = factory->singleShot(limit, expire);
        };
    }
    const AsyncResult<std::optional<QUrlQuery>> waiting = *result;
    std::optional<QUrlQuery> query = co_await waiting;
    (*timer)->cancel();
    co_return query;
}

void LoopbackRedirectListener::respond(const QByteArray& contentType, const QByteArray& body) {
    QTcpSocket* socket = m_matched;
    // Nothing fitted, it is already answered, or the browser has gone.
    if (!socket)
        return;
    m_matched = nullptr;
    answer(socket, "200 OK", contentType, body);
}

void LoopbackRedirectListener::answer(QTcpSocket* socket, const QByteArray& statusLine,
                                      const QByteArray& contentType, const QByteArray& body) {
    // Off the list, so `close` does not abort an answer still going out.
    std::erase_if(m_open, [socket](const QPointer<QTcpSocket>& s) { return s == socket; });
    // The answer outlives the listener until its bytes are out; what the browser sends meanwhile is
    // no longer read (it would reach a listener that may be gone).
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Without a parent it is not deleted along with the server; `disconnected` deletes it.
    socket->setParent(nullptr);
    socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void LoopbackRedirectListener::close() {
    m_server.close();
    // `abort` leads only to `deleteLater` here, so the list does not change under the loop.
    for (const QPointer<QTcpSocket>& socket : m_open)
        if (socket)
            socket->abort();
    m_open.clear();
    m_matched = nullptr;
    m_result->setValue(std::optional<QUrlQuery>());
}

QByteArray signInResultPage(const QString& message) {
    return QByteArrayLiteral(
               "<html><body style=\"font-family: sans-serif; text-align: center; padding-top: 4em;\"><p>") +
           message.toHtmlEscaped().toUtf8() + QByteArrayLiteral("</p></body></html>");
}
