#include "platform/http/http_client.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace http_client_test {

TEST(HttpClient, ErrorStatusesAreAnswersNotFailures) {
    FakeHttpServer server;
    server.on("GET", "/a", {401, {{"WWW-Authenticate", "Bearer"}}, "nope", false});
    server.on("POST", "/b", {500, {}, "boom", false});
    HttpClient client;

    const auto r401 = awaitTask(client.send({"GET", QUrl(server.baseUrl() + "/a?x=1&y=2"), {}, {}}));
    EXPECT_EQ(r401.status, 401);
    EXPECT_EQ(r401.body, "nope");
    EXPECT_EQ(r401.header("www-authenticate"), QByteArray("Bearer"));

    const auto r500 = awaitTask(
        client.send({"POST", QUrl(server.baseUrl() + "/b"), {{"X-Custom", "1"}, {"Content-Type", "text/plain"}}, "body"}));
    EXPECT_EQ(r500.status, 500);

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].query, "x=1&y=2");
    EXPECT_EQ(server.requests()[1].body, "body");
    EXPECT_EQ(server.requests()[1].header("x-custom"), QByteArray("1"));
}

TEST(HttpClient, RefusedPortAndDroppedConnectionAreTransportFailuresWithoutSecrets) {
    quint16 freePort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    HttpClient client;
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/token?access_token=SECRET123&refresh_token=R").arg(freePort));
    try {
        awaitTask(client.send({"GET", refused, {{"Authorization", "Bearer SECRET123"}}, {}}));
        FAIL() << "expected a transport failure";
    } catch (const HttpTransportError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QStringLiteral("SECRET123")), -1) << e.what();
    }

    FakeHttpServer server;
    server.on("GET", "/drop", ScriptedResponse::dropped());
    EXPECT_THROW(awaitTask(client.send({"GET", QUrl(server.baseUrl() + "/drop"), {}, {}})), HttpTransportError);
}

TEST(HttpClient, RedirectsFollowOnlyWhenAsked) {
    FakeHttpServer server;
    server.on("GET", "/from", {302, {{"Location", "/to"}}, {}, false});
    server.on("GET", "/to", {200, {}, "landed", false});
    HttpClient client;
    HttpRequest manual{"GET", QUrl(server.baseUrl() + "/from"), {}, {}};
    manual.followRedirects = false;
    EXPECT_EQ(awaitTask(client.send(manual)).status, 302);
    EXPECT_EQ(awaitTask(client.send({"GET", QUrl(server.baseUrl() + "/from"), {}, {}})).body, "landed");
}

namespace {

// 12 MiB of rows: a long history's pull.
QByteArray longAnswer() {
    QByteArray answer(12 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < answer.size(); ++i)
        answer[i] = char('a' + i % 23);
    return answer;
}

// A network manager that notes, of every reply it makes, the most of the answer that lay waiting to be
// read at once: what the client then copies in one turn of its thread's loop. Noted before the client's
// own handlers run (connected first).
class WaitingBytes : public QNetworkAccessManager {
  public:
    qint64 most = 0;

  protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* body) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, body);
        const auto note = [this, reply] { most = std::max(most, reply->bytesAvailable()); };
        connect(reply, &QIODevice::readyRead, this, note);
        connect(reply, &QNetworkReply::finished, this, note);
        return reply;
    }
};

} // namespace

// A long answer (a pull of a year's rows is tens of megabytes) is taken as it arrives, a bounded piece per
// turn of the loop: copied out whole at its end, it held the window's thread for a large part of a second.
TEST(HttpClient, ALongAnswerIsTakenInBoundedPiecesAsItArrives) {
    const QByteArray answer = longAnswer();
    FakeHttpServer server;
    server.on("GET", "/rows", {200, {{"Content-Type", "application/json"}}, answer, false});
    WaitingBytes manager;
    HttpClient client(&manager);

    const HttpResponse response = awaitTask(client.send({"GET", QUrl(server.baseUrl() + "/rows"), {}, {}}));

    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body == answer);
    EXPECT_GT(manager.most, 0);
    // A piece, and at the end what the network's thread holds of the rest besides (two pieces at most):
    // never the whole answer.
    EXPECT_LE(manager.most, 3 * HttpClient::kReadPiece);
}

namespace {

// Answers every request on 127.0.0.1 with `body` in chunks of 64 KiB and no announced length, as a server
// that streams its rows does.
class ChunkedServer {
  public:
    explicit ChunkedServer(QByteArray body) : m_body(std::move(body)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
                    constexpr qsizetype kChunk = 64 * 1024;
                    for (qsizetype at = 0; at < m_body.size(); at += kChunk) {
                        const QByteArray chunk = m_body.mid(at, kChunk);
                        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                    }
                    socket->write("0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

  private:
    QByteArray m_body;
    QTcpServer m_server;
};

} // namespace

// A long answer is read into room reserved once for the length the server announced, and without one into
// pieces joined off the window's thread: its body is never regrown (each time a copy of all that came
// before, a larger block mapped and the old one unmapped) nor copied whole on the thread that reads it.
TEST(HttpClient, ALongAnswerIsNeverRegrownNorCopiedWholeOnTheReadingThread) {
    const QByteArray answer = longAnswer();
    FakeHttpServer announced;
    announced.on("GET", "/rows", {200, {{"Content-Type", "application/json"}}, answer, false});
    ChunkedServer streamed(answer);
    const struct {
        const char* name;
        QString url;
    } cases[] = {{"length announced", announced.baseUrl() + "/rows"}, {"chunked", streamed.baseUrl() + "/rows"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        const HttpResponse response = awaitTask(client.send({"GET", QUrl(c.url), {}, {}}));
        EXPECT_EQ(response.status, 200);
        EXPECT_TRUE(response.body == answer);
        EXPECT_EQ(client.bodyCounts().regrowths, 0);
        EXPECT_EQ(client.bodyCounts().gatheredInPlace, 0);
        EXPECT_GT(client.bodyCounts().largestPiece, 0);
        EXPECT_LE(client.bodyCounts().largestPiece, HttpClient::kReadPiece);
    }
}

// A short answer (most are: an upsert's, a page of a few rows) is held in room of its own size, not in a
// whole read piece: a block that large is mapped on its own, and unmapping it where the answer is freed
// (the window's thread) stops every core that runs the process.
TEST(HttpClient, AShortAnswerIsHeldInRoomOfItsOwnSize) {
    FakeHttpServer server;
    const QByteArray answer(300, 'r');
    server.on("POST", "/rows", {201, {{"Content-Type", "application/json"}}, answer, false});
    HttpClient client;
    for (int i = 0; i < 3; ++i) {
        const HttpResponse response =
            awaitTask(client.send({"POST", QUrl(server.baseUrl() + "/rows"), {}, QByteArray(2000, 'w')}));
        EXPECT_EQ(response.body, answer);
        EXPECT_LT(response.body.capacity(), 16 * 1024);
    }
}

TEST(HttpHelpers, FormEncodingAndRedaction) {
    EXPECT_EQ(Http::formEncode({{QStringLiteral("q"), QStringLiteral("a b+c")}, {QStringLiteral("e&"), QStringLiteral("ü=")}}),
              QByteArray("q=a+b%2Bc&e%26=%C3%BC%3D"));
    const QString redacted = Http::redactSecrets(
        QStringLiteral("GET https://u:pw@x.io/p?key=K1&token=T1&page=2 Authorization: Bearer abc.def {\"access_token\":\"A1\"}"));
    for (const char* secret : {"K1", "T1", "abc.def", "A1", "u:pw"})
        EXPECT_EQ(redacted.indexOf(QLatin1String(secret)), -1) << secret << " in " << redacted.toStdString();
    EXPECT_NE(redacted.indexOf(QStringLiteral("page=2")), -1);
}

} // namespace http_client_test
