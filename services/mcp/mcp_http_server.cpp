#include "services/mcp/mcp_http_server.h"

#include "platform/log/app_logger.h"
#include "services/mcp/mcp_message.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace {

const QString kMcpHttpServerTag = QStringLiteral("McpHttpServer");

// Only agents on this machine may call: the Host must name this server, and a browser's
// Origin, when sent, must be a loopback page.
bool isLocalCaller(const HttpServerRequest& request, quint16 port) {
    const std::optional<QByteArray> host = request.header("Host");
    if (!host)
        return false;
    const QByteArray suffix = ':' + QByteArray::number(port);
    const QByteArray name = host->toLower();
    if (name != "127.0.0.1" + suffix && name != "localhost" + suffix)
        return false;
    if (const std::optional<QByteArray> origin = request.header("Origin")) {
        const QString originHost = QUrl(QString::fromLatin1(*origin)).host().toLower();
        if (originHost != QLatin1String("127.0.0.1") && originHost != QLatin1String("localhost") &&
            originHost != QLatin1String("::1"))
            return false;
    }
    return true;
}

// Whether the request carries "Authorization: Bearer <token>"; the token is compared in constant time.
bool carriesToken(const HttpServerRequest& request, const QByteArray& token) {
    if (token.isEmpty())
        return false;
    const QByteArray value = request.header("Authorization").value_or(QByteArray()).trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space < 0 || value.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray given = value.mid(space + 1).trimmed();
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// Pages can send form and text bodies without a preflight; agents always send JSON.
bool isJsonContent(const HttpServerRequest& request) {
    const QByteArray type = request.header("Content-Type").value_or(QByteArray());
    const qsizetype semicolon = type.indexOf(';');
    return (semicolon < 0 ? type : type.left(semicolon))
               .trimmed()
               .compare("application/json", Qt::CaseInsensitive) == 0;
}

} // namespace

McpHttpServer::McpHttpServer(std::shared_ptr<McpTaskServer> taskServer, qint64 port, AccessToken accessToken,
                             QObject* parent, std::shared_ptr<TimerFactory> timers,
                             std::chrono::milliseconds requestTimeout)
    : QObject(parent), m_taskServer(std::move(taskServer)), m_port(port), m_accessToken(std::move(accessToken)),
      m_timers(std::move(timers)), m_requestTimeout(requestTimeout) {}

McpHttpServer::~McpHttpServer() {
    closeServer();
}

bool McpHttpServer::isListening() const {
    return m_server && m_server->isListening();
}

quint16 McpHttpServer::serverPort() const {
    return isListening() ? m_server->serverPort() : 0;
}

QCoro::Task<void> McpHttpServer::start() {
    if (!m_start) {
        m_start = std::make_shared<StartResult>();
        setState(State::starting);
        // Runs on its own: with a token at hand it has bound before this returns.
        runStart(m_start);
    }
    const std::shared_ptr<StartResult> attempt = m_start;
    co_await *attempt;
}

QCoro::Task<void> McpHttpServer::stop() {
    m_start.reset();
    closeServer();
    setState(State::idle);
    co_return;
}

QCoro::Task<void> McpHttpServer::runStart(std::shared_ptr<StartResult> attempt) {
    QPointer<McpHttpServer> self(this);
    QByteArray token;
    std::exception_ptr error;
    try {
        token = co_await m_accessToken();
        if (token.isEmpty())
            throw std::runtime_error("There is no access key for AI agents");
    } catch (...) {
        error = std::current_exception();
    }
    // Stopped (or gone) while the token was read: nothing is bound.
    if (!self || m_start != attempt) {
        attempt->setValue();
        co_return;
    }
    if (!error) {
        m_token = token;
        error = bind();
    }
    if (error) {
        QString reason;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("Unknown error");
        }
        setState(State::failed, reason);
        attempt->setError(error);
    } else {
        setState(State::listening);
        attempt->setValue();
    }
}

void McpHttpServer::setState(State state, QString failure) {
    if (state == m_state && failure == m_failure)
        return;
    m_state = state;
    m_failure = std::move(failure);
    if (m_onStateChanged)
        m_onStateChanged();
}

std::exception_ptr McpHttpServer::bind() {
    if (m_port < 0 || m_port > 65535)
        return std::make_exception_ptr(std::invalid_argument("Invalid port " + std::to_string(m_port)));
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(m_port))) {
        const std::string reason = server->errorString().toStdString();
        delete server;
        return std::make_exception_ptr(
            std::runtime_error("Could not listen on 127.0.0.1:" + std::to_string(m_port) + ": " + reason));
    }
    m_server = server;
    connect(server, &QTcpServer::newConnection, this, &McpHttpServer::acceptConnections);
    connect(server, &QTcpServer::acceptError, this, [server](QAbstractSocket::SocketError) {
        AppLogger::warning(kMcpHttpServerTag, QStringLiteral("MCP server socket error"),
                           ErrorInfo(QStringLiteral("SocketError"), server->errorString()));
    });
    AppLogger::info(
        kMcpHttpServerTag,
        QStringLiteral("MCP server listening on http://127.0.0.1:%1/mcp").arg(server->serverPort()));
    return nullptr;
}

void McpHttpServer::closeServer() {
    if (!m_server)
        return;
    QTcpServer* server = m_server;
    m_server = nullptr;
    server->close();
    // Accepted sockets are the server's children: drop them now, delete them with it.
    for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
        socket->abort();
    server->deleteLater();
}

void McpHttpServer::acceptConnections() {
    while (QTcpSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!makeRoom()) {
            write(socket, Answer{503, {}, {}}, false);
            continue;
        }
        // Unread bytes wait in the socket, at most this many: a busy connection pushes back on its client.
        socket->setReadBufferSize(64 * 1024);
        auto connection = std::make_shared<Connection>();
        connection->waitingSince = ++m_waits;
        m_open.append(OpenConnection{socket, connection});
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, connection] { pump(socket, connection); });
        // A new connection is opened to send a request: it is due from now on.
        armDeadline(socket, connection);
    }
}

bool McpHttpServer::makeRoom() {
    m_open.removeIf([](const OpenConnection& open) {
        return !open.socket || open.socket->state() != QAbstractSocket::ConnectedState;
    });
    if (m_open.size() < kMaxConnections)
        return true;
    // Only a connection that is not being answered gives its place: a handled request is never lost.
    auto longest = m_open.end();
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (!it->connection->busy &&
            (longest == m_open.end() || it->connection->waitingSince < longest->connection->waitingSince))
            longest = it;
    }
    if (longest == m_open.end())
        return false;
    drop(longest->socket, *longest->connection);
    m_open.erase(longest);
    return true;
}

void McpHttpServer::armIdleTimer(QTcpSocket* socket, const std::shared_ptr<Connection>& connection) {
    connection->idle = closeWhenDue(kIdleTimeout, socket, connection);
}

void McpHttpServer::armDeadline(QTcpSocket* socket, const std::shared_ptr<Connection>& connection) {
    connection->deadline = closeWhenDue(m_requestTimeout, socket, connection);
}

std::unique_ptr<TimerHandle> McpHttpServer::closeWhenDue(std::chrono::milliseconds delay, QTcpSocket* socket,
                                                         const std::shared_ptr<Connection>& connection) {
    return m_timers->singleShot(
        delay, [socket = QPointer<QTcpSocket>(socket), weak = std::weak_ptr<Connection>(connection)] {
            const std::shared_ptr<Connection> open = weak.lock();
            if (!socket || !open || open->busy || socket->state() != QAbstractSocket::ConnectedState)
                return;
            drop(socket, *open);
        });
}

void McpHttpServer::drop(QTcpSocket* socket, Connection& connection) {
    connection.busy = true; // nothing more is read or answered on it
    if (connection.reader.pendingBytes() > 0 || socket->bytesAvailable() > 0)
        write(socket, Answer{408, {}, {}}, false);
    else
        socket->disconnectFromHost();
}

// Takes the next complete request off the connection; requests on one connection are
// answered in order, one at a time, and nothing is read while one is handled.
void McpHttpServer::pump(QTcpSocket* socket, const std::shared_ptr<Connection>& connection) {
    if (connection->busy)
        return;
    if (socket->bytesAvailable() > 0)
        connection->reader.feed(socket->readAll());
    HttpRequestReader::Result next = connection->reader.next();
    if (connection->reader.takeContinueRequest())
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    switch (next.status) {
    case HttpRequestReader::Status::incomplete:
        // A request begun after an answer is due from its first byte; its later bytes, however
        // they trickle in, never start that time over.
        if (!connection->deadline && connection->reader.pendingBytes() > 0) {
            connection->idle.reset();
            armDeadline(socket, connection);
        }
        return;
    case HttpRequestReader::Status::malformed:
    case HttpRequestReader::Status::tooLarge:
        // The stream cannot be followed any further: answer and read nothing more.
        connection->busy = true;
        connection->idle.reset();
        connection->deadline.reset();
        write(socket, Answer{next.status == HttpRequestReader::Status::malformed ? 400 : 413, {}, {}}, false);
        return;
    case HttpRequestReader::Status::complete:
        connection->busy = true;
        connection->idle.reset();
        connection->deadline.reset();
        // Runs on its own; its answer is written when the handling has finished.
        serve(QPointer<QTcpSocket>(socket), connection, std::move(next.request));
        return;
    }
}

QCoro::Task<void> McpHttpServer::serve(QPointer<QTcpSocket> socket, std::shared_ptr<Connection> connection,
                                       HttpServerRequest request) {
    QPointer<McpHttpServer> self(this);
    bool keepAlive = request.keepAlive();
    Answer answer;
    bool failed = false;
    try {
        answer = co_await handleRequest(m_taskServer, m_server ? m_server->serverPort() : 0, m_token,
                                        std::move(request));
    } catch (...) {
        AppLogger::warning(kMcpHttpServerTag, QStringLiteral("Failed to handle MCP request"),
                           ErrorInfo::fromCurrentException());
        failed = true;
    }
    if (failed)
        answer = Answer{500, {}, {}};
    // A caller that is not an agent of this user gets no second try on the same connection.
    if (answer.status == 401 || answer.status == 403)
        keepAlive = false;
    // The server may have been stopped, or the client gone, while the request was handled.
    if (!self || !socket || socket->state() != QAbstractSocket::ConnectedState)
        co_return;
    write(socket, answer, keepAlive);
    connection->busy = false;
    if (keepAlive) {
        connection->waitingSince = ++m_waits;
        armIdleTimer(socket, connection);
        pump(socket, connection);
    }
}

QCoro::Task<McpHttpServer::Answer> McpHttpServer::handleRequest(std::shared_ptr<McpTaskServer> taskServer,
                                                                quint16 port, QByteArray token,
                                                                HttpServerRequest request) {
    if (!isLocalCaller(request, port))
        co_return Answer{403, {}, {}};
    if (!carriesToken(request, token))
        co_return Answer{401, {{"www-authenticate", "Bearer"}}, {}};
    if (request.path != "/mcp")
        co_return Answer{404, {}, {}};
    if (request.method != "POST")
        co_return Answer{405, {{"allow", "POST"}}, {}};
    if (!isJsonContent(request))
        co_return Answer{415, {}, {}};

    std::optional<McpTaskServer::Json> parsed = parseMcpMessage(request.body);
    if (!parsed)
        co_return protocolError(-32700, "Parse error");
    McpTaskServer::Json message = std::move(*parsed);
    if (!message.is_object())
        co_return protocolError(-32600, "Expected a single JSON-RPC message object");

    const std::optional<McpTaskServer::Json> reply = co_await taskServer->handle(std::move(message));
    if (!reply)
        co_return Answer{202, {}, {}};
    co_return jsonAnswer(200, *reply);
}

McpHttpServer::Answer McpHttpServer::jsonAnswer(int status, const McpTaskServer::Json& object) {
    const std::string text = object.dump(-1, ' ', false, McpTaskServer::Json::error_handler_t::replace);
    return Answer{
        status, {{"content-type", "application/json; charset=utf-8"}}, QByteArray::fromStdString(text)};
}

McpHttpServer::Answer McpHttpServer::protocolError(int code, const char* message) {
    return jsonAnswer(400, McpTaskServer::errorResponse(nullptr, code, message));
}

void McpHttpServer::write(QTcpSocket* socket, const Answer& answer, bool keepAlive) {
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + httpReasonPhrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "content-length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (!keepAlive)
        bytes += "connection: close\r\n";
    bytes += "\r\n" + answer.body;
    socket->write(bytes);
    if (!keepAlive)
        socket->disconnectFromHost();
}
