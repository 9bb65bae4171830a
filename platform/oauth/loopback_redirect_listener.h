#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A one-shot HTTP listener on 127.0.0.1 that receives a browser's redirect after a sign-in.
// Only the first request to the expected path whose query passes the check ends the wait; every
// other request (the browser's icon, a forged redirect without the right state, anything after the
// first) is answered 404 and the wait goes on. Closing ends the wait and drops every connection.
class LoopbackRedirectListener {
  public:
    using QueryCheck = std::function<bool(const QUrlQuery&)>;

    // Waits for requests to `path` whose query `accepts` (any query when none is given); one that
    // arrives before `waitForRequest` is kept.
    explicit LoopbackRedirectListener(QString path, QueryCheck accepts = {});
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Binds 127.0.0.1 at a port the system picks; false when that fails.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }

    // The query of the accepted request; none when `limit` passes first or the listener is closed.
    QCoro::Task<std::optional<QUrlQuery>> waitForRequest(std::chrono::milliseconds limit,
                                                         TimerFactory& timers);
    // Answers the request that ended the wait with status 200, then closes that answer.
    void respond(const QByteArray& contentType, const QByteArray& body);
    // Stops listening, drops open connections and ends a wait with none.
    void close();

  private:
    void onConnection();
    void onReadable(QTcpSocket* socket, QByteArray& buffer);
    void answer(QTcpSocket* socket, const QByteArray& statusLine, const QByteArray& contentType,
                const QByteArray& body);

    QTcpServer m_server;
    QString m_path;
    QueryCheck m_accepts;
    std::shared_ptr<AsyncResult<std::optional<QUrlQuery>>> m_result;
    QPointer<QTcpSocket> m_matched;
    std::vector<QPointer<QTcpSocket>> m_open;
};

// The page the browser shows after a sign-in redirect: `message` centred in a plain page.
QByteArray signInResultPage(const QString& message);
