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
// first) is answered 404, or with the page a sign-in gives such requests, and the wait goes on.
// Closing ends the wait and drops every connection.
class LoopbackRedirectListener {
  public:
    using QueryCheck = std::function<bool(const QUrlQuery&)>;
    // The HTML page for a request that does not end the wait; none answers 404.
    using OtherRequestPage = std::function<std::optional<QByteArray>(const QUrlQuery&)>;
    // When the time limit of a wait counts from.
    enum class Limit {
        fromStart,        // the start of the wait
        sinceLastRequest, // the last request of any kind, or the start
    };

    // Waits for requests to `path` (any path when empty) whose query `accepts` (any query when none
    // is given); one that arrives before `waitForRequest` is kept.
    explicit LoopbackRedirectListener(QString path, QueryCheck accepts = {}, OtherRequestPage otherPage = {});
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Binds 127.0.0.1 at `port` (0: one the system picks); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    // Why the last `listen` failed.
    QAbstractSocket::SocketError serverError() const { return m_server.serverError(); }
    QString errorString() const { return m_server.errorString(); }

    // The query of the accepted request; none when `limit` passes first or the listener is closed.
    // `timers` must outlive the listener when the limit counts from the last request.
    QCoro::Task<std::optional<QUrlQuery>> waitForRequest(std::chrono::milliseconds limit,
                                                         TimerFactory& timers, Limit from = Limit::fromStart);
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
    OtherRequestPage m_otherPage;
    std::function<void()> m_onRequest; // every complete request, before it is answered
    std::shared_ptr<AsyncResult<std::optional<QUrlQuery>>> m_result;
    QPointer<QTcpSocket> m_matched;
    std::vector<QPointer<QTcpSocket>> m_open;
};

// The page the browser shows after a sign-in redirect: `message` centred in a plain page.
QByteArray signInResultPage(const QString& message);
