/*
 * Drives McpHttpServer over real loopback sockets and compares its answers, mostly byte for byte,
 * with the expected HTTP text. Requests are built as raw bytes with a {port} placeholder, which is
 * filled in once the server has bound a port, and are sent through exchange or through a RawClient
 * that stays connected. Behind the server stands either a real McpTaskServer on a fake backend or
 * a ScriptedTaskServer that can fail or hold a request open. Tests of time limits give the server
 * a ManualClock, so deadlines pass only when a test advances it, while the waits for socket
 * traffic run in real time.
 */
#include "services/mcp/mcp_http_server.h"

#include "fakes/await_task.h"
#include "fakes/fake_mcp_task_backend.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "platform/http/http_client.h"
#include "platform/log/app_logger.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>

#include <gtest/gtest.h>

namespace mcp_http_server_test {

namespace {

using Json = McpTaskServer::Json;

// Whether `bytes` hold one whole response (after any "100 Continue").
bool isCompleteResponse(QByteArray bytes) {
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // The interim answer has a blank line of its own; left in place, it would be taken for the end
    // of the real head and the response would count as complete too early.
    if (bytes.startsWith(interim))
        bytes.remove(0, interim.size());
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = bytes.left(headEnd).toLower();
    const qsizetype at = head.indexOf("content-length: ");
    // The 16 is the length of "content-length: ". When that header is the last one, no line end
    // follows it in head, the computed length turns negative and mid takes everything to the end.
    // Without the header the body counts as empty, so the response is complete at its blank line.
    const qsizetype length = at < 0 ? 0 : head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
    // The 4 is the blank line's CRLF CRLF. For kPong, 36 bytes must follow it; with 35 the answer
    // is still incomplete.
    return bytes.size() - headEnd - 4 >= length;
}

// Sends raw bytes over a fresh connection and returns what came back: one response, or
// everything until the server closed when `untilClosed`.
QByteArray exchange(quint16 port, const QByteArray& request, bool untilClosed = false) {
    // Each call opens a connection of its own and blocks in a local event loop, in which a server
    // living on the same thread can go on working.
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        if (!untilClosed && isCompleteResponse(received))
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // An error ends the wait as well, so a refused connection gives an empty result at once
    // instead of after the time limit.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    // This limit is in real time, not on the ManualClock. When it strikes, whatever has arrived is
    // returned and the caller's comparison decides.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    return received;
}

const QByteArray kToken = "test-token-0123456789";

// The token source of the server: the test's token, at once.
McpHttpServer::AccessToken tokenSource(QByteArray token = kToken) {
    // The lambda keeps its own copy of the token, so the source does not depend on the caller's
    // variable. An empty array passed here gives a source without a usable token.
    return [token]() -> QCoro::Task<QByteArray> { co_return token; };
}

// The request with the access token's header after its request line.
QByteArray withToken(QByteArray request, const QByteArray& authorization = "Bearer " + kToken) {
    const qsizetype lineEnd = request.indexOf("\r\n");
    // Insertion after the first line end makes this the first header. A header already present is
    // not replaced, so a test that wants other credentials has to remove the one added by post
    // first. Bytes without a line end come back unchanged.
    return lineEnd < 0 ? request : request.insert(lineEnd + 2, "Authorization: " + authorization + "\r\n");
}

// Builds a complete authorized request. Each line in extraHeaders must bring its own CRLF, and
// passing an empty string leaves out the content type. Content-Length is computed before {port} is
// filled in, so the placeholder may stand in headers but not in a body, whose length would then no
// longer match.
QByteArray post(const QByteArray& body, const QByteArray& extraHeaders = "Content-Type: application/json\r\n") {
    return withToken("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + extraHeaders +
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// Header names, their lower case and their order are part of the comparison, so a change in how
// the server writes its head shows up in every test that uses these builders.
QByteArray jsonAnswer(int status, const QByteArray& reason, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\ncontent-type: application/json; charset=utf-8\r\ncontent-length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray emptyAnswer(int status, const QByteArray& reason, const QByteArray& headers = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers + "content-length: 0\r\n\r\n";
}

// An answer after which the server closes the connection.
QByteArray closingAnswer(int status, const QByteArray& reason, const QByteArray& headers = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
           "content-length: 0\r\nconnection: close\r\n\r\n";
}

// One answer serves a missing token, a wrong one, one with an extra character and another scheme,
// so the rows that use it also show that the reply does not reveal which of these it was.
const QByteArray kRefused = closingAnswer(401, "Unauthorized", "www-authenticate: Bearer\r\n");

// This text is 40 bytes long, the number written out as Content-Length in the requests that are
// not built by post. Changing it means changing those headers too.
const QByteArray kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
// This one is 36 bytes long, the content-length spelled out in the test of closing connections.
const QByteArray kPong = R"({"jsonrpc":"2.0","id":1,"result":{}})";

class McpHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects the log lines so that tests can count them; the writer refers to this fixture.
        AppLogger::setConsoleWriter([this](AppLogger::Level, const QString& line) { log << line; });
    }
    // Must happen before the fixture is destroyed. Members go in reverse order, log before server,
    // so a line written while the server shuts down would otherwise be appended to a list that no
    // longer exists.
    void TearDown() override { AppLogger::resetConsoleWriter(); }

    std::shared_ptr<McpTaskServer> taskServer() {
        // The backend is looked up through the fixture on each call of the lambda, not captured as
        // a pointer of its own.
        return std::make_shared<McpTaskServer>([this] { return backend; }, [] {}, clock,
                                               [] { return QStringLiteral("copy-1"); });
    }
    quint16 startServer(std::shared_ptr<McpTaskServer> handler = nullptr) {
        // Port 0 lets the system choose a free port, so test runs do not collide on a fixed one.
        // The real number is known only after start has completed, which is why it is returned
        // from here.
        server = std::make_unique<McpHttpServer>(handler ? handler : taskServer(), 0, tokenSource());
        awaitTask(server->start());
        return server->serverPort();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeMcpTaskBackend> backend = std::make_shared<FakeMcpTaskBackend>(clock);
    std::unique_ptr<McpHttpServer> server;
    // Filled by the console writer set in SetUp, one entry per log line.
    QStringList log;
};

// Sends each request over a connection of its own. The whole table runs against one server, so a
// refused or malformed request must not spoil the ones after it.
TEST_F(McpHttpServerTest, AnswersEachRequestExactly) {
    McpTask planned;
    planned.id = QStringLiteral("b1");
    planned.title = QStringLiteral("Plan");
    planned.status = QStringLiteral("backlog");
    backend->add(planned);
    const quint16 port = startServer();
    // Together with the enclosing object this is 301 levels deep. The brackets are balanced, so
    // the depth alone is what makes the parser refuse it.
    QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    deep = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + deep + "}";

    // The rows also fix the order of the checks: a request for "/" without a token gets 401, not
    // 404, so the token comes before the path. Refusals with 401 and 403 close the connection,
    // while 404, 405 and 415 leave it open. In the chunked row the sizes are hexadecimal: 11 is 17
    // bytes and 17 is 23, together the 40 bytes of kPing, and the extension "x=y" is ignored.
    const struct {
        const char* name;
        QByteArray request;
        QByteArray answer;
    } cases[] = {
        {"ping", post(kPing), jsonAnswer(200, "OK", kPong)},
        {"host by name, any case", withToken("POST /mcp HTTP/1.1\r\nHost: LocalHost:{port}\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         jsonAnswer(200, "OK", kPong)},
        {"tool call through the task service", post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_backlog"}})"),
         jsonAnswer(200, "OK", R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\"tasks\":[{\"id\":\"b1\",\"title\":\"Plan\",\"status\":\"backlog\"}]}"}]}})")},
        {"JSON-RPC errors travel with 200", post(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"),
         jsonAnswer(200, "OK", R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: resources/list"}})")},
        {"missing Host", withToken("POST /mcp HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         closingAnswer(403, "Forbidden")},
        {"Host with another port", withToken("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         closingAnswer(403, "Forbidden")},
        {"Host of another name", withToken("POST /mcp HTTP/1.1\r\nHost: attacker.example:{port}\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         closingAnswer(403, "Forbidden")},
        {"foreign Origin", post(kPing, "Origin: https://attacker.example\r\nContent-Type: application/json\r\n"),
         closingAnswer(403, "Forbidden")},
        {"look-alike Origin", post(kPing, "Origin: http://localhost.attacker.example\r\nContent-Type: application/json\r\n"),
         closingAnswer(403, "Forbidden")},
        {"opaque Origin", post(kPing, "Origin: null\r\nContent-Type: application/json\r\n"), closingAnswer(403, "Forbidden")},
        {"no token", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing,
         kRefused},
        {"another token", withToken(post(kPing).replace("Authorization: Bearer " + kToken + "\r\n", ""), "Bearer test-token-0123456788"),
         kRefused},
        {"the token as a prefix", withToken(post(kPing).replace("Authorization: Bearer " + kToken + "\r\n", ""), "Bearer " + kToken + "9"),
         kRefused},
        {"another scheme", withToken(post(kPing).replace("Authorization: Bearer " + kToken + "\r\n", ""), "Basic " + kToken),
         kRefused},
        {"no token on another path", "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", kRefused},
        {"scheme in any case", withToken(post(kPing).replace("Authorization: Bearer " + kToken + "\r\n", ""), "bearer " + kToken),
         jsonAnswer(200, "OK", kPong)},
        {"loopback Origin", post(kPing, "Origin: http://localhost:3000\r\nContent-Type: application/json\r\n"),
         jsonAnswer(200, "OK", kPong)},
        {"IPv6 loopback Origin", post(kPing, "Origin: http://[::1]:5173\r\nContent-Type: application/json\r\n"),
         jsonAnswer(200, "OK", kPong)},
        {"GET /mcp", withToken("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n"), emptyAnswer(405, "Method Not Allowed", "allow: POST\r\n")},
        {"GET /", withToken("GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n"), emptyAnswer(404, "Not Found")},
        {"trailing slash", withToken("POST /mcp/ HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         emptyAnswer(404, "Not Found")},
        {"query is not part of the path", withToken("POST /mcp?session=1 HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n" + kPing),
         jsonAnswer(200, "OK", kPong)},
        {"text body, as a page's form could send", post(kPing, "Content-Type: text/plain\r\n"), emptyAnswer(415, "Unsupported Media Type")},
        {"no content type", post(kPing, ""), emptyAnswer(415, "Unsupported Media Type")},
        {"JSON with charset", post(kPing, "Content-Type: Application/JSON; charset=utf-8\r\n"), jsonAnswer(200, "OK", kPong)},
        {"not JSON", post("{\"jsonrpc\":"), jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"number out of range", post(R"({"jsonrpc":"2.0","id":1e999,"method":"ping"})"),
         jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"empty body", post(""), jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"nested too deeply", post(deep), jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"batch", post("[" + kPing + "]"),
         jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Expected a single JSON-RPC message object"}})")},
        {"number", post("5"),
         jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Expected a single JSON-RPC message object"}})")},
        {"notification", post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), emptyAnswer(202, "Accepted")},
        {"broken UTF-8", post("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffng\"}"),
         jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"overlong UTF-8 in a string", post("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xc0\xafping\"}"),
         jsonAnswer(400, "Bad Request", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})")},
        {"chunked body", withToken("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "11\r\n{\"jsonrpc\":\"2.0\",\r\n17;x=y\r\n\"id\":1,\"method\":\"ping\"}\r\n0\r\n\r\n"),
         jsonAnswer(200, "OK", kPong)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray request = c.request;
        // Done here because the table is written with the placeholder; the Host check compares the
        // port too, so an unfilled one would be refused.
        request.replace("{port}", QByteArray::number(port));
        EXPECT_EQ(exchange(port, request), c.answer);
    }
    // Nothing got as far as a failure: broken text is a parse error like any other.
    EXPECT_EQ(log.filter(QStringLiteral("Failed to handle MCP request")).size(), 0);
    // Just one row calls a tool, so a single getBacklog also proves that no refused request
    // reached the backend.
    EXPECT_EQ(backend->calls, QStringList{QStringLiteral("getBacklog")});
}

// Uses exchange with untilClosed, which goes on collecting until the server disconnects, so any
// bytes sent after the first answer would show in the comparison.
TEST_F(McpHttpServerTest, ClosesWhenTheClientAsksOrTheStreamIsBroken) {
    const quint16 port = startServer();
    const QByteArray request = post(kPing).replace("{port}", QByteArray::number(port));
    const QByteArray closing =
        "HTTP/1.1 200 OK\r\ncontent-type: application/json; charset=utf-8\r\ncontent-length: 36\r\nconnection: close\r\n\r\n" + kPong;

    // Inserting before the blank line makes Connection the last header of the head.
    EXPECT_EQ(exchange(port, QByteArray(request).insert(request.indexOf("\r\n\r\n"), "\r\nConnection: close"), true), closing);
    // HTTP/1.0 closes by default, so no Connection header is needed to get the same answer.
    EXPECT_EQ(exchange(port, QByteArray(request).replace("HTTP/1.1", "HTTP/1.0"), true), closing);
    // The request carries neither Host nor token, yet the answer is 400: a head that cannot be
    // parsed is answered before those checks.
    EXPECT_EQ(exchange(port, "NOT A REQUEST\r\n\r\n", true), "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    // No body is sent. The declared length alone leads to the refusal, and it comes before the
    // missing Host and token are looked at.
    EXPECT_EQ(exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", true),
              "HTTP/1.1 413 Payload Too Large\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
}

TEST_F(McpHttpServerTest, AClientWaitingForContinueGetsItBeforeSendingTheBody) {
    const quint16 port = startServer();
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray request = post(kPing, "Content-Type: application/json\r\nExpect: 100-continue\r\n");
    request.replace("{port}", QByteArray::number(port));
    // Points just past the blank line, so the first part is the complete head and the second
    // exactly the body.
    const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
    socket.write(request.left(headEnd));
    // The body must not be sent before this wait ends; otherwise the test could not show that the
    // interim answer came on the strength of the head alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write(request.mid(headEnd));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isCompleteResponse(received); }));
    // The received bytes are never cleared, so this also checks that the interim answer was sent
    // once and directly before the final one.
    EXPECT_EQ(received, "HTTP/1.1 100 Continue\r\n\r\n" + jsonAnswer(200, "OK", kPong));
}

TEST_F(McpHttpServerTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
    const quint16 port = startServer();
    const QByteArray first = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_backlog"}})");
    // Only the second request asks to close. On the first, it would end the connection before the
    // second was answered; without it, exchange would wait out its time limit.
    const QByteArray second = post(kPing, "Content-Type: application/json\r\nConnection: close\r\n");
    // Both requests go out in a single write, so the second may already have arrived while the
    // first is being handled.
    QByteArray both = first + second;
    both.replace("{port}", QByteArray::number(port));
    const QByteArray received = exchange(port, both, true);
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 2);
    // Both requests have id 1, so the bodies tell the answers apart: "tasks" belongs to the
    // backlog answer, the empty result to the ping.
    EXPECT_LT(received.indexOf("tasks"), received.indexOf(kPong));
    EXPECT_TRUE(received.endsWith(kPong));
}

// Goes through the program's own HttpClient instead of hand-written bytes, so it checks that the
// answers can be read by a client that parses status, headers and body itself.
TEST_F(McpHttpServerTest, ServesAStandardHttpClient) {
    const quint16 port = startServer();
    HttpClient client;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port));

    const HttpHeaders json{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + kToken}};
    HttpResponse pong = awaitTask(client.send({"POST", url, json, kPing}));
    EXPECT_EQ(pong.status, 200);
    EXPECT_EQ(pong.header("content-type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(pong.body, kPong);

    HttpResponse accepted =
        awaitTask(client.send({"POST", url, json, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"}));
    EXPECT_EQ(accepted.status, 202);
    // An answer without a body must not announce a content type.
    EXPECT_FALSE(accepted.header("content-type").has_value());
    EXPECT_TRUE(accepted.body.isEmpty());

    HttpResponse refused = awaitTask(client.send({"GET", url, {{"Authorization", "Bearer " + kToken}}, {}}));
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.header("allow"), QByteArray("POST"));

    // The same request as the first one, but without the Authorization header.
    HttpResponse stranger = awaitTask(client.send({"POST", url, {{"Content-Type", "application/json"}}, kPing}));
    EXPECT_EQ(stranger.status, 401);
    EXPECT_TRUE(stranger.body.isEmpty());
}

// A handler that fails, or that waits until the test lets the first message through.
class ScriptedTaskServer : public McpTaskServer {
public:
    // The base gets no collaborators at all. This works because handle is overridden and builds
    // its answer from the message alone.
    ScriptedTaskServer() : McpTaskServer(nullptr, nullptr, nullptr, nullptr) {}
    bool fail = false;
    QTimer gate; // the first message waits for it
    // Counts the held messages that have arrived and is not lowered when they are released.
    int waiting = 0;

    QCoro::Task<std::optional<Json>> handle(Json message) override {
        // Inside a coroutine the exception is stored in the task and reaches the server when it
        // awaits the result.
        if (fail)
            throw std::runtime_error("handler fault");
        // The id decides, not the order of arrival: every message with id 1 waits, as kPing does,
        // and a message with another id is answered at once.
        if (message["id"] == 1) {
            ++waiting;
            gate.setSingleShot(true);
            // All held messages wait for the same signal, so one start(0) on the gate releases
            // them together. One that arrives after the timeout waits for the next.
            co_await qCoro(&gate, &QTimer::timeout);
        }
        co_return successResponse(message["id"], Json::object());
    }
};

TEST_F(McpHttpServerTest, AnInternalFaultAnswers500AndIsLogged) {
    auto handler = std::make_shared<ScriptedTaskServer>();
    handler->fail = true;
    const quint16 port = startServer(handler);
    EXPECT_EQ(exchange(port, post(kPing).replace("{port}", QByteArray::number(port))),
              emptyAnswer(500, "Internal Server Error"));
    // Exactly one line: the fault is reported, and not repeated at several levels.
    EXPECT_EQ(log.filter(QStringLiteral("[McpHttpServer] Failed to handle MCP request")).size(), 1);
}

TEST_F(McpHttpServerTest, ASlowRequestDoesNotHoldUpOthers) {
    auto handler = std::make_shared<ScriptedTaskServer>();
    const quint16 port = startServer(handler);

    QTcpSocket slow;
    QByteArray slowAnswer;
    QObject::connect(&slow, &QTcpSocket::readyRead, [&] { slowAnswer += slow.readAll(); });
    slow.connectToHost(QHostAddress::LocalHost, port);
    // The socket may still be connecting; QTcpSocket buffers the bytes and sends them once it is
    // connected.
    slow.write(post(kPing).replace("{port}", QByteArray::number(port)));
    // Ensures that the handler holds the first request before the second is sent, so that the two
    // really overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->waiting > 0; }));

    // Id 2 passes the handler's gate, so its answer can come while id 1 is still held.
    const QByteArray second = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    EXPECT_EQ(exchange(port, post(second).replace("{port}", QByteArray::number(port))),
              jsonAnswer(200, "OK", R"({"jsonrpc":"2.0","id":2,"result":{}})"));
    EXPECT_TRUE(slowAnswer.isEmpty());

    // Stopping drops the waiting connection; its answer is never written.
    awaitTask(server->stop());
    // Resumes the held handler after its connection is gone, the case in which a late answer would
    // have nowhere to go.
    handler->gate.start(0);
    processEvents(10);
    EXPECT_TRUE(slowAnswer.isEmpty());
    EXPECT_EQ(slow.state(), QAbstractSocket::UnconnectedState);
}

TEST_F(McpHttpServerTest, StartBindsOnceAndStopAllowsANewStart) {
    McpHttpServer idle(taskServer(), 0, tokenSource());
    awaitTask(idle.stop()); // nothing bound: completes at once
    EXPECT_EQ(idle.state(), McpHttpServer::State::idle);

    const quint16 port = startServer();
    // A successful bind logs one line, so below the size of the log serves as the count of binds.
    EXPECT_EQ(log, QStringList{QStringLiteral("[McpHttpServer] MCP server listening on http://127.0.0.1:%1/mcp").arg(port)});
    EXPECT_EQ(server->state(), McpHttpServer::State::listening);
    // Starting while already listening completes without binding again: the port and the log stay
    // as they were.
    awaitTask(server->start());
    EXPECT_EQ(server->serverPort(), port);
    EXPECT_EQ(log.size(), 1); // bound once

    awaitTask(server->stop());
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->state(), McpHttpServer::State::idle);
    // Nothing accepts on the old port any more, so the connection attempt fails and exchange
    // returns no bytes.
    EXPECT_TRUE(exchange(port, post(kPing).replace("{port}", QByteArray::number(port))).isEmpty());
    // The configured port is still 0, so this bind may get another number than the first; the test
    // therefore does not compare them.
    awaitTask(server->start());
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(log.size(), 2);
}

TEST_F(McpHttpServerTest, ATakenPortFailsTheStartForGoodAndSaysWhy) {
    // Occupies a port chosen by the system, so the conflict is certain without relying on a fixed
    // number.
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder->serverPort();

    McpHttpServer blocked(taskServer(), port, tokenSource());
    int changes = 0;
    blocked.setStateListener([&] { ++changes; });
    EXPECT_THROW(awaitTask(blocked.start()), std::runtime_error);
    EXPECT_EQ(blocked.state(), McpHttpServer::State::failed);
    // Only the beginning is compared, since the reason after it comes from the system and differs
    // between platforms.
    EXPECT_TRUE(blocked.failure().startsWith(QStringLiteral("Could not listen on 127.0.0.1:%1: ").arg(port)))
        << blocked.failure().toStdString();
    EXPECT_EQ(changes, 2); // starting, failed
    // The port is free from here on, so the next failure can only be the remembered one, not a new
    // conflict.
    holder.reset();
    // The same outcome until stopped; a new start after stop tries again.
    EXPECT_THROW(awaitTask(blocked.start()), std::runtime_error);
    EXPECT_FALSE(blocked.isListening());
    // The stop clears the failed state; without it, start would go on giving the old outcome
    // although the port is free.
    awaitTask(blocked.stop());
    awaitTask(blocked.start());
    EXPECT_EQ(blocked.serverPort(), port);
    EXPECT_EQ(blocked.state(), McpHttpServer::State::listening);
    EXPECT_TRUE(blocked.failure().isEmpty());
}

TEST_F(McpHttpServerTest, WithoutAnAccessTokenNothingListens) {
    const struct {
        const char* name;
        McpHttpServer::AccessToken source;
    } cases[] = {
        {"empty token", tokenSource(QByteArray())},
        {"no credential store", []() -> QCoro::Task<QByteArray> {
             throw std::runtime_error("The Secret Service is not available");
             // Never reached, but it makes the lambda a coroutine. Without it the exception would
             // leave the call directly instead of arriving through the awaited task.
             co_return QByteArray();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        McpHttpServer unkeyed(taskServer(), 0, c.source);
        // Both sources must end alike: start throws, the state is failed and a reason is kept,
        // whether the token is empty or could not be read.
        EXPECT_THROW(awaitTask(unkeyed.start()), std::runtime_error);
        EXPECT_FALSE(unkeyed.isListening());
        EXPECT_EQ(unkeyed.state(), McpHttpServer::State::failed);
        EXPECT_FALSE(unkeyed.failure().isEmpty());
    }
}

TEST_F(McpHttpServerTest, AStopWhileTheTokenIsReadLeavesNothingListening) {
    // Declared before the server, so it outlives the token source that refers to it.
    ManualGate gate;
    McpHttpServer waiting(taskServer(), 0, [&gate]() -> QCoro::Task<QByteArray> {
        co_await gate.wait();
        co_return kToken;
    });
    // Not awaited yet: start runs until it needs the token and stops there, which leaves the
    // server in the starting state for the next steps.
    auto started = waiting.start();
    EXPECT_EQ(waiting.state(), McpHttpServer::State::starting);
    // The order matters: stop has to complete while the token is still outstanding, and only then
    // does the gate let the read finish.
    awaitTask(waiting.stop());
    gate.open();
    // The overtaken start has to end normally, without throwing and without binding after all. The
    // task can only be moved, hence std::move.
    awaitTask(std::move(started));
    EXPECT_FALSE(waiting.isListening());
    EXPECT_EQ(waiting.state(), McpHttpServer::State::idle);
}

// A client connection that keeps what it receives and whether the server closed it.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    explicit RawClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        // Stays true once set, so a test can check it long after the server hung up.
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Returns when the system has completed the connection, which can be before the server has
        // accepted it. EXPECT is used because ASSERT needs a plain return and cannot stand in a
        // constructor.
        EXPECT_TRUE(socket.waitForConnected(5000));
    }
};

// Clients that send a request one byte a second, as a slow or hostile client on this machine may.
struct SlowClients {
    std::vector<std::unique_ptr<RawClient>> clients;
    QByteArray request;
    // One position for the whole group, since all clients send the same byte in the same tick.
    // Past the end of the request mid gives nothing, and a tick only moves the clock.
    qsizetype sent = 0;

    SlowClients(quint16 port, int count, const QByteArray& request) : request(request) {
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<RawClient>(port));
            processEvents(1); // taken in order, not left in the listening queue
        }
    }
    // Each sends its next byte; then the clock moves a second.
    void tick(ManualClock& clock) {
        for (auto& client : clients)
            client->socket.write(request.mid(sent, 1));
        ++sent;
        // The byte has to reach the server before the clock moves, or it would count as arriving a
        // second later. The second round of events lets the server act on the deadlines that have
        // just passed.
        processEvents(10);
        clock.advance(std::chrono::seconds(1));
        processEvents(10);
    }
    int closedCount() const {
        return int(std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->closed; }));
    }
};

// Gives the server the fixture's clock, so its time limits can be tested without waiting for them.
class McpHttpServerTimedTest : public McpHttpServerTest {
protected:
    quint16 startTimedServer(std::chrono::milliseconds requestTimeout = McpHttpServer::kRequestTimeout) {
        // The same clock object that the tests advance; startServer passes none, so tests using it
        // cannot control the limits in this way.
        server = std::make_unique<McpHttpServer>(taskServer(), 0, tokenSource(), nullptr, clock, requestTimeout);
        awaitTask(server->start());
        return server->serverPort();
    }
    QByteArray ping(quint16 port) const { return post(kPing).replace("{port}", QByteArray::number(port)); }
};

TEST_F(McpHttpServerTimedTest, AnAgentIsAnsweredWhileThirtyTwoSlowClientsHoldConnections) {
    const quint16 port = startTimedServer();
    SlowClients slow(port, 32, ping(port));
    // Four ticks bring four bytes from each client and four seconds on the clock, well short of a
    // whole request.
    for (int second = 0; second < 4; ++second)
        slow.tick(*clock);
    // The clock stands still during this exchange, so the slow clients do not grow older while it
    // runs.
    EXPECT_EQ(exchange(port, ping(port)), jsonAnswer(200, "OK", kPong));
    // The slow ones were left alone: they are still within their time.
    EXPECT_EQ(slow.closedCount(), 0);
}

TEST_F(McpHttpServerTimedTest, WhenEveryPlaceIsTakenTheClientWaitingLongestGivesItsPlace) {
    const quint16 port = startTimedServer();
    // Fills every place exactly, so that each further connection needs one to be given up.
    SlowClients first(port, McpHttpServer::kMaxConnections, ping(port));
    // Makes two things true: each client has sent one byte and so begun a request, which earns it
    // a 408 instead of a silent close, and it is a second older than the newcomers.
    first.tick(*clock);
    // Newcomers take the places of the first ones, which had begun a request and are told so.
    const int extra = 8;
    SlowClients later(port, extra, ping(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.closedCount() == extra; }));
    for (int i = 0; i < extra; ++i)
        EXPECT_EQ(first.clients[i]->received, closingAnswer(408, "Request Timeout")) << i;
    // An agent arriving now is answered all the same: the one waiting longest gives way again.
    EXPECT_EQ(exchange(port, ping(port)), jsonAnswer(200, "OK", kPong));
    // The next in line is client 8, the oldest of those still connected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.clients[extra]->closed; }));
    // The newcomers are younger than the remaining first clients, so none of them may be chosen
    // although they have sent nothing yet.
    EXPECT_EQ(later.closedCount(), 0);
}

TEST_F(McpHttpServerTimedTest, AWholeRequestIsDueInTheRequestTimeHoweverItTrickles) {
    const quint16 port = startTimedServer();
    const QByteArray timedOut = closingAnswer(408, "Request Timeout");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(McpHttpServer::kRequestTimeout).count();

    // A head and a body sent a byte a second: cut off when the request's time is up, however recently
    // a byte came, whether the head was in or not.
    QByteArray head = ping(port);
    // Keeps the head with its blank line and drops the body, which is fed in byte by byte below.
    head.truncate(head.indexOf("\r\n\r\n") + 4);
    RawClient headFirst(port);
    headFirst.socket.write(head);
    SlowClients trickling(port, 1, ping(port));
    // Runs up to one second before the limit. The body of headFirst gets one of its 40 bytes per
    // round, so it stays unfinished only while the request time is at most 40 seconds; with a
    // longer one this client would be answered instead of timed out.
    for (int second = 0; second < seconds - 1; ++second) {
        trickling.tick(*clock);
        headFirst.socket.write(kPing.mid(second, 1));
    }
    processEvents(10);
    EXPECT_EQ(trickling.closedCount(), 0);
    EXPECT_FALSE(headFirst.closed);
    // The last second: the time since both requests began now equals the limit, although one of
    // them received a byte just before.
    trickling.tick(*clock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trickling.closedCount() == 1 && headFirst.closed; }));
    EXPECT_EQ(trickling.clients.front()->received, timedOut);
    EXPECT_EQ(headFirst.received, timedOut);

    // A connection that sends nothing is closed without an answer.
    RawClient quiet(port);
    // Lets the server take the connection, so that its time starts before the clock is advanced.
    processEvents(10);
    clock->advance(McpHttpServer::kRequestTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet.closed; }));
    EXPECT_TRUE(quiet.received.isEmpty());

    // After an answer the connection may wait quietly for its next request, up to the idle time;
    // once that request begins, it is due in the request time.
    RawClient served(port);
    served.socket.write(ping(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isCompleteResponse(served.received); }));
    // This rests on the idle time being longer than twice the request time; if the constants came
    // closer together, the connection would be closed here.
    clock->advance(McpHttpServer::kRequestTimeout * 2);
    processEvents(10);
    EXPECT_FALSE(served.closed);
    // Drops the ping's answer, so that the final comparison sees only the 408.
    served.received.clear();
    served.socket.write("POST /mcp HTTP/1.1\r\n");
    // The server must have read the first line before the clock moves, because the new request's
    // time starts with it and not with the previous answer.
    processEvents(10);
    clock->advance(McpHttpServer::kRequestTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return served.closed; }));
    EXPECT_EQ(served.received, timedOut);

    // Quiet after an answer for the whole idle time: closed.
    RawClient idle(port);
    idle.socket.write(ping(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isCompleteResponse(idle.received); }));
    // Nothing was sent after the answer, so the idle time applies here, not the shorter request
    // time.
    clock->advance(McpHttpServer::kIdleTimeout);
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.closed; }));
}

TEST_F(McpHttpServerTimedTest, TheRequestTimeoutIsTheServersOwn) {
    // Far below real network waits, which does no harm because the 200 ms are measured on the
    // manual clock.
    RawClient trickling(startTimedServer(std::chrono::milliseconds(200)));
    trickling.socket.write("POST /mcp HTTP/1.1\r\n");
    processEvents(10);
    // Checks both sides of the limit: still open at 199 ms, closed when exactly 200 ms are
    // reached.
    clock->advance(std::chrono::milliseconds(199));
    processEvents(10);
    EXPECT_FALSE(trickling.closed);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return trickling.closed; }));
}

// The counterpart to giving up places: a client still sending its request can be displaced, but
// one whose request is being handled cannot, so a newcomer is refused instead.
TEST_F(McpHttpServerTest, ConnectionsBeingAnsweredKeepTheirPlacesAndLaterOnesAreTurnedAway) {
    auto handler = std::make_shared<ScriptedTaskServer>();
    const quint16 port = startServer(handler);
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < McpHttpServer::kMaxConnections; ++i) {
        open.push_back(std::make_unique<RawClient>(port));
        open.back()->socket.write(post(kPing).replace("{port}", QByteArray::number(port)));
        processEvents(1);
    }
    // Waits until the handler holds a request from each connection, so no place is left that could
    // be given up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->waiting == McpHttpServer::kMaxConnections; }));
    RawClient extra(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extra.closed; }));
    // The newcomer has sent nothing; it is turned away for lack of a place, before any request is
    // read.
    EXPECT_EQ(extra.received, "HTTP/1.1 503 Service Unavailable\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");

    // Every request held is answered once the handler goes on.
    handler->gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(open.begin(), open.end(), [](const auto& c) { return isCompleteResponse(c->received); });
    }));
    // The other connections are checked only for a complete answer; this one stands for the
    // content.
    EXPECT_EQ(open.front()->received, jsonAnswer(200, "OK", kPong));
}

TEST_F(McpHttpServerTest, NothingMoreIsReadFromAConnectionWhileItsRequestIsHandled) {
    auto handler = std::make_shared<ScriptedTaskServer>();
    const quint16 port = startServer(handler);
    RawClient client(port);
    client.socket.write(post(kPing).replace("{port}", QByteArray::number(port)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->waiting > 0; }));

    // The client goes on sending while the first request waits: the server leaves it unread, so the
    // client's own buffer holds it, not the server's memory.
    const qsizetype flood = 32 * 1024 * 1024;
    // The write only fills the client's own buffer; how much leaves it depends on how much the
    // other side reads.
    client.socket.write(QByteArray(flood, 'x'));
    // Twenty rounds give the data time to flow: the client pushes out what the system accepts,
    // then the server gets its turn and could read if it wanted to.
    for (int i = 0; i < 20; ++i) {
        client.socket.waitForBytesWritten(50);
        processEvents(5);
    }
    // The system's socket buffers take some of the data, so no exact amount is expected; more than
    // 16 of the 32 MiB must still be with the client.
    EXPECT_GT(client.socket.bytesToWrite(), flood / 2);

    // Then the request is answered, and the rest, which is no request, ends the connection.
    handler->gate.start(0);
    // Given longer than the default five seconds, because the connection ends only after the
    // server resumes reading with a large backlog outstanding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.closed; }, 20000));
    // Only the beginning is compared, as an answer to the bytes that are no request may follow.
    EXPECT_TRUE(client.received.startsWith(jsonAnswer(200, "OK", kPong)));
}

} // namespace

} // namespace mcp_http_server_test
