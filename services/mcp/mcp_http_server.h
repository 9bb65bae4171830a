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
// bounded, so that slow or idle clients never shut an agent out: a whole request (head and body)
// is due within the request timeout of its first byte (of the connection's opening for its first
// request), however its bytes trickle in, else 408; a connection quiet for kIdleTimeout after an
// answer is closed; at most kMaxConnections are open, and when all are taken a new one takes the
// place of the one waiting longest for its request (idle or slow), never of one being answered.
// Nothing more is read from a connection while its request is handled.
class McpHttpServer : public QObject {
  public:
    static constexpr int kMaxConnections = 64;
    static constexpr std::chrono::milliseconds kIdleTimeout{30000};
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};

    // Gives the access token; an empty one, or a failure, leaves the server unstarted.
    using AccessToken = std::function<QCoro::Task<QByteArray>()>;

    enum class State { idle, starting, listening, failed };

    // `port` 0 picks a free port (tests); the app passes the configured agent port.
    McpHttpServer(std::shared_ptr<McpTaskServer> taskServer, qint64 port, AccessToken accessToken,
                  QObject* parent = nullptr, std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared(),
                  std::chrono::milliseconds requestTimeout = kRequestTimeout);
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
        // When the connection began its wait for the request under way or to come: the place of the
        // one waiting longest is given to a newcomer when all are taken.
        quint64 waitingSince = 0;
        std::unique_ptr<TimerHandle> idle;
        std::unique_ptr<TimerHandle> deadline;
    };
    struct OpenConnection {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<Connection> connection;
    };
    using StartResult = AsyncResult<void>;

    QCoro::Task<void> runStart(std::shared_ptr<StartResult> attempt);
    std::exception_ptr bind();
    void setState(State state, QString failure = {});
    void closeServer();
    void acceptConnections();
    // Whether a place is free, after closing the connection waiting longest for its request if needed.
    bool makeRoom();
    void pump(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Starts the wait for the connection's next request over.
    void armIdleTimer(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Starts the time in which the whole request now begun is due.
    void armDeadline(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    std::unique_ptr<TimerHandle> closeWhenDue(std::chrono::milliseconds delay, QTcpSocket* socket,
                                              const std::shared_ptr<Connection>& connection);
    // Ends a connection that is not being answered: 408 when a request was begun, else just closed.
    static void drop(QTcpSocket* socket, Connection& connection);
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
    std::chrono::milliseconds m_requestTimeout;
    QByteArray m_token; // the one the bound server checks
    QList<OpenConnection> m_open; // the accepted connections, for the cap
    quint64 m_waits = 0;          // counts the waits begun, to order them
    QTcpServer* m_server = nullptr;
    // The outcome of the running start; none after `stop`.
    std::shared_ptr<StartResult> m_start;
    State m_state = State::idle;
    QString m_failure;
    std::function<void()> m_onStateChanged;
};
