#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// A one-shot HTTP listener on 127.0.0.1 that receives a browser's redirect after a sign-in.
// Requests to other paths (the browser's icon request …) stay unanswered and do not end
// the wait. Closing drops every open connection.
class LoopbackRedirectListener {
  public:
    // Waits for requests to `path`; one that arrives before `waitForRequest` is kept.
    explicit LoopbackRedirectListener(QString path);
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Binds 127.0.0.1 at a port the system picks; false when that fails.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }

    // The query of the first request whose path is exactly the listener's; none when `limit` passes first.
    QCoro::Task<std::optional<QUrlQuery>> waitForRequest(std::chrono::milliseconds limit,
                                                         TimerFactory& timers);
    // Answers the request that ended the wait, then closes that answer.
    void respond(const QByteArray& contentType, const QByteArray& body);
    void close();

  private:
    void onConnection();
    void onReadable(QTcpSocket* socket, QByteArray& buffer);

    QTcpServer m_server;
    QString m_path;
    std::shared_ptr<AsyncResult<std::optional<QUrlQuery>>> m_result;
    QPointer<QTcpSocket> m_matched;
    std::vector<QPointer<QTcpSocket>> m_open;
};
