#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/http/http_request_reader.h"
#include "services/mcp/mcp_task_server.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The HTTP layer of the agent server: one JSON-RPC message per POST to "/mcp" on 127.0.0.1,
// answered with the task server's reply. Plain request/response only: no event streams,
// batches or sessions. Only callers that hold the install's access token are served: every
// request carries it as "Authorization: Bearer <token>", else 401. What a client can hold is
// bounded: at most kMaxConnections open connections; a connection that has not sent the head of
// a request within the head timeout of its first byte (or of its opening), or no whole request
// kIdleTimeout after it opened or after its last answer, is closed (with 408 when a request was
// begun); nothing more is read from a connection while its request is handled.
class McpHttpServer : public QObject {
  public:
    static constexpr int kMaxConnections = 16;
    static constexpr std::chrono::milliseconds kIdleTimeout{30000};
    static constexpr std::chrono::milliseconds kHeadTimeout{5000};

    // Gives the access token; an empty one, or a failure, leaves the server unstarted.
    using AccessToken = std::function<QCoro::Task<QByteArray>()>;

    enum class State { idle, starting, listening, failed };

    // `port` 0 picks a free port (tests); the app passes the configured agent port.
    McpHttpServer(std::shared_ptr<McpTaskServer> taskServer, qint64 port, AccessToken accessToken,
                  QObject* parent = nullptr, std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared(),
                  std::chrono::milliseconds headTimeout = kHeadTimeout);
    ~McpHttpServer() override;

    // Takes the access token, then binds; once per start: later calls give the same outcome until
    // `stop`. Fails when there is no token or the port cannot be bound.
    QCoro::Task<void> start();
    // Forgets the start, stops listening and drops open connections.
    QCoro::Task<void> stop();

    bool isListening() const;
    quint16 serverPort() const; // the bound port, 0 when not listening
    State state() const { return m_state; }
    // Why the last start failed; empty unless the state is `failed`.
    const QString& failure() const { return m_failure; }
    // Called after every change of the state (one listener).
    void setStateListener(std::function<void()> listener) { m_onStateChanged = std::move(listener); }

  private:
    struct Answer {
        int status = 200;
        HttpHeaders headers;
        QByteArray body;
    };
    struct Connection {
        HttpRequestReader reader;
        bool busy = false;
        std::unique_ptr<TimerHandle> idle;
        std::unique_ptr<TimerHandle> head;
    };
    using StartResult = AsyncResult<void>;

    QCoro::Task<void> runStart(std::shared_ptr<StartResult> attempt);
    std::exception_ptr bind();
    void setState(State state, QString failure = {});
    void closeServer();
    void acceptConnections();
    void pump(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Starts the wait for the connection's next request over.
    void armIdleTimer(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Starts the wait for the head of the request now begun.
    void armHeadTimer(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    std::unique_ptr<TimerHandle> closeWhenDue(std::chrono::milliseconds delay, QTcpSocket* socket,
                                              const std::shared_ptr<Connection>& connection);
    QCoro::Task<void> serve(QPointer<QTcpSocket> socket, std::shared_ptr<Connection> connection,
                            HttpServerRequest request);
    static QCoro::Task<Answer> handleRequest(std::shared_ptr<McpTaskServer> taskServer, quint16 port,
                                             QByteArray token, HttpServerRequest request);
    static Answer jsonAnswer(int status, const McpTaskServer::Json& object);
    static Answer protocolError(int code, const char* message);
    static void write(QTcpSocket* socket, const Answer& answer, bool keepAlive);

    std::shared_ptr<McpTaskServer> m_taskServer;
    qint64 m_port;
    AccessToken m_accessToken;
    std::shared_ptr<TimerFactory> m_timers;
    std::chrono::milliseconds m_headTimeout;
    QByteArray m_token; // the one the bound server checks
    QList<QPointer<QTcpSocket>> m_open; // the accepted connections, for the cap
    QTcpServer* m_server = nullptr;
    // The outcome of the running start; none after `stop`.
    std::shared_ptr<StartResult> m_start;
    State m_state = State::idle;
    QString m_failure;
    std::function<void()> m_onStateChanged;
};
