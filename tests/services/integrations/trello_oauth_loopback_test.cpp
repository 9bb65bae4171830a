/*
 * Plays the browser's part against TrelloOAuthLoopback, which waits on a local port for Trello's
 * token. begin() opens a port and gives a pending sign-in with the address to visit, the awaited
 * token and a way to cancel. Trello returns the token in the address fragment, which a browser
 * does not send, so the listener serves a page whose script sends it back as a query together with
 * a value only that page holds. The wait ends with a token, or without one after a refusal, a
 * cancel or five idle minutes, and the tests check that the port can be bound again afterwards.
 */
#include "services/integrations/trello_oauth_loopback.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "platform/http/http_client.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace trello_oauth_loopback_test {

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Wraps the awaited token in a task that awaitTask can run. The pending sign-in is taken by value
// so that it lives in the coroutine for as long as the wait lasts. The result is empty when the
// sign-in ended without a token.
QCoro::Task<std::optional<QString>> tokenOf(PendingAuthorization pending) {
    co_return co_await *pending.token;
}

// Three ports that were free a moment ago.
std::vector<quint16> freePorts() {
    std::vector<quint16> ports;
    // Keeps each server listening until all ports are known; closed one by one, the system could
    // hand out the same port twice. They close when the function returns, which frees the ports
    // for the test.
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<QTcpServer>());
        // Port 0 lets the system pick a free one.
        held.back()->listen(QHostAddress::LocalHost, 0);
        ports.push_back(held.back()->serverPort());
    }
    return ports;
}

struct TrelloOAuthLoopbackTest : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<quint16> ports = freePorts();
    // Must stay below the clock and the ports, which it is built from in declaration order.
    TrelloOAuthLoopback loopback{clock, QUrl(QStringLiteral("https://trello.example")), kKey, ports};

    // The browser asks the listener for `target` (path and query).
    static HttpResponse browse(const QUrl& returnUrl, const QString& target) {
        HttpRequest request;
        // The return address ends at the port, so the target has to bring its own leading slash.
        request.url = QUrl(returnUrl.toString() + target);
        HttpClient browser;
        return awaitTask(browser.send(request));
    }
    static QUrl returnUrlOf(const PendingAuthorization& pending) {
        // The return address is itself a query value and arrives percent-encoded, so it is fully
        // decoded before it is parsed as an address.
        return QUrl(
            QUrlQuery(pending.address).queryItemValue(QStringLiteral("return_url"), QUrl::FullyDecoded));
    }
    static QString stateIn(const QByteArray& page) {
        // Reads the value out of the page's script, where a single quote follows it. Without a
        // match the capture is empty, which is why callers assert that the result is not empty
        // before using it.
        static const QRegularExpression state(QStringLiteral("&state=([A-Za-z0-9_-]+)'"));
        return state.match(QString::fromUtf8(page)).captured(1);
    }
};

} // namespace

TEST_F(TrelloOAuthLoopbackTest, TheTokenComesBackThroughTheHandOverPageWithItsValue) {
    const PendingAuthorization pending = awaitTask(loopback.begin());
    EXPECT_EQ(pending.address.toString(QUrl::RemoveQuery),
              QStringLiteral("https://trello.example/1/authorize"));
    const QUrlQuery asked(pending.address);
    QStringList keys;
    for (const auto& [key, value] : asked.queryItems())
        keys << key;
    EXPECT_EQ(keys, QStringList({"expiration", "name", "scope", "response_type", "key", "return_url"}));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("expiration")), QStringLiteral("never"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("name")), QStringLiteral("Quarn"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("read,write"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("response_type")), QStringLiteral("token"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("key")), kKey);
    const QUrl returnUrl = returnUrlOf(pending);
    // With all three ports free the first one in the list is taken.
    EXPECT_EQ(returnUrl, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ports[0])));

    // Trello sends the browser back with the token in the fragment, which the browser keeps.
    const HttpResponse handOver = browse(returnUrl, QStringLiteral("/"));
    EXPECT_EQ(handOver.status, 200);
    EXPECT_EQ(handOver.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    EXPECT_TRUE(QString::fromUtf8(handOver.body).contains(QStringLiteral("Connecting to Quarn\u2026")));
    const QString state = stateIn(handOver.body);
    ASSERT_FALSE(state.isEmpty());
    // Any other path without a token gets the same page (the browser's icon).
    EXPECT_EQ(browse(returnUrl, QStringLiteral("/favicon.ico")).body, handOver.body);
    // A token without the page's value is not taken: another page could have sent it.
    EXPECT_EQ(browse(returnUrl, QStringLiteral("/?token=forged")).status, 404);
    EXPECT_EQ(browse(returnUrl, QStringLiteral("/?token=forged&state=guess")).status, 404);
    // None of the refused requests may end the wait, or the genuine token below would come too
    // late.
    EXPECT_FALSE(pending.token->isDone());

    // With the right value the token is accepted on any path, and it is percent-decoded once: %2B
    // becomes a plus and %3D an equals sign, so ab%2Bc%3D is delivered as ab+c=.
    const HttpResponse done = browse(returnUrl, QStringLiteral("/any/path?token=ab%2Bc%3D&state=") + state);
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(done.body.contains("You can close this tab and return to Quarn."));
    EXPECT_EQ(awaitTask(tokenOf(pending)), QStringLiteral("ab+c="));
    QTcpServer again; // the port is free once the sign-in has ended
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, ports[0]));
}

TEST_F(TrelloOAuthLoopbackTest, ATakenPortMovesOnToTheNextAndAllThreeTakenFailsToStart) {
    // Holds the first port until the test ends, so begin() has to move on to the second.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, ports[0]));
    const PendingAuthorization pending = awaitTask(loopback.begin());
    EXPECT_EQ(returnUrlOf(pending).port(), ports[1]);

    // Now the first port belongs to the other server, the second to the sign-in still pending and
    // the third to this one. The second begin() must throw and not end the earlier sign-in to
    // reuse its port.
    QTcpServer third;
    ASSERT_TRUE(third.listen(QHostAddress::LocalHost, ports[2]));
    EXPECT_THROW(awaitTask(loopback.begin()), std::runtime_error);
    pending.cancel();
}

TEST_F(TrelloOAuthLoopbackTest, FiveMinutesWithoutARequestEndTheSignInAndEveryRequestStartsThemAgain) {
    const PendingAuthorization pending = awaitTask(loopback.begin());
    // One second short of the limit of 300, so the request below still finds the listener open.
    clock->advanceSeconds(299);
    browse(returnUrlOf(pending), QStringLiteral("/")); // a refused sign-in: the page, then nothing
    clock->advanceSeconds(299);
    // Gives a timer that has wrongly come due the chance to run before the check. 598 seconds have
    // passed since begin(), but only 299 since the last request.
    processEvents();
    EXPECT_FALSE(pending.token->isDone());
    // Completes 300 seconds since the request, which ends the wait without a token.
    clock->advanceSeconds(1);
    EXPECT_EQ(awaitTask(tokenOf(pending)), std::nullopt);
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, ports[0]));
}

// The user refused on Trello's page: the page says so to the listener, and the wait ends without a
// token at once, not after five minutes; a refusal without the page's value changes nothing.
TEST_F(TrelloOAuthLoopbackTest, ARefusedSignInEndsTheWaitAtOnce) {
    const PendingAuthorization pending = awaitTask(loopback.begin());
    const QUrl returnUrl = returnUrlOf(pending);
    const QString state = stateIn(browse(returnUrl, QStringLiteral("/")).body);
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(browse(returnUrl, QStringLiteral("/?cancelled=1&state=guess")).status, 404);
    EXPECT_FALSE(pending.token->isDone());
    // The clock is not moved in this test, so the wait that is done right after this answer was
    // ended by the request and not by the time limit.
    EXPECT_EQ(browse(returnUrl, QStringLiteral("/?cancelled=1&state=") + state).status, 200);
    EXPECT_TRUE(pending.token->isDone());
    EXPECT_EQ(awaitTask(tokenOf(pending)), std::nullopt);
}

TEST_F(TrelloOAuthLoopbackTest, CancelEndsTheWaitAndFreesThePort) {
    const PendingAuthorization pending = awaitTask(loopback.begin());
    pending.cancel();
    // A cancelled wait finishes normally with no token; it does not throw.
    EXPECT_EQ(awaitTask(tokenOf(pending)), std::nullopt);
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, ports[0]));
}

TEST(TrelloOAuthLoopback, TheHandOverPageSendsTheFragmentsTokenWithItsValueOnly) {
    // The page depends only on the value passed in, so no listener is needed. The token is encoded
    // in the script because a character such as an ampersand would otherwise cut the query short.
    const QString page = QString::fromUtf8(TrelloOAuthLoopback::handOverPage(QStringLiteral("st4te")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("fetch('/?token=' + encodeURIComponent(token) + '&state=st4te')")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("Sign-in was cancelled. You can close this tab and return to Quarn.")));
    // A refusal carries the page's value too, since the listener ignores one without it.
    EXPECT_TRUE(page.contains(QStringLiteral("fetch('/?cancelled=1&state=st4te')")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("font-family: sans-serif; text-align: center; padding-top: 4em;")));
}

} // namespace trello_oauth_loopback_test
