#pragma once

#include "platform/async/clock.h"
#include "platform/http/http_request_reader.h"
#include "services/mcp/mcp_task_server.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The HTTP layer of the agent server: one JSON-RPC message per POST to "/mcp" on 127.0.0.1,
// answered with the task server's reply. Plain request/response only: no event streams,
// batches or sessions. What a client can hold is bounded: at most kMaxConnections open
// connections, a connection that has not sent a whole request kIdleTimeout after it opened or
// after its last answer is closed (with 408 when a request was begun), and nothing more is read from a
// connection while its request is handled.
class McpHttpServer : public QObject {
  public:
    static constexpr int kMaxConnections = 16;
    static constexpr std::chrono::milliseconds kIdleTimeout{30000};

    // `port` 0 picks a free port (tests); the app passes the configured agent port.
    McpHttpServer(std::shared_ptr<McpTaskServer> taskServer, qint64 port, QObject* parent = nullptr,
                  std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared());
    ~McpHttpServer() override;

    // Binds once; later calls give the same outcome until `stop`. Fails when the port cannot be bound.
    QCoro::Task<void> start();
    // Forgets the start, stops listening and drops open connections.
    QCoro::Task<void> stop();

    bool isListening() const;
    quint16 serverPort() const; // the bound port, 0 when not listening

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
    };

    std::exception_ptr bind();
    void closeServer();
    void acceptConnections();
    void pump(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Starts the wait for the connection's next request over.
    void armIdleTimer(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    QCoro::Task<void> serve(QPointer<QTcpSocket> socket, std::shared_ptr<Connection> connection,
                            HttpServerRequest request);
    static QCoro::Task<Answer> handleRequest(std::shared_ptr<McpTaskServer> taskServer, quint16 port,
                                             HttpServerRequest request);
    static Answer jsonAnswer(int status, const McpTaskServer::Json& object);
    static Answer protocolError(int code, const char* message);
    static void write(QTcpSocket* socket, const Answer& answer, bool keepAlive);

    std::shared_ptr<McpTaskServer> m_taskServer;
    qint64 m_port;
    std::shared_ptr<TimerFactory> m_timers;
    QList<QPointer<QTcpSocket>> m_open; // the accepted connections, for the cap
    QTcpServer* m_server = nullptr;
    // The outcome of the one start: an empty pointer for success.
    std::optional<std::exception_ptr> m_started;
};
