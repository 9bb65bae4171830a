#include "platform/oauth/loopback_redirect_listener.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "platform/http/http_client.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace loopback_redirect_listener_test {

namespace {

QCoro::Task<HttpResponse> visit(quint16 port, QString target) {
    HttpClient browser;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + target);
    co_return co_await browser.send(request);
}

struct Waiting {
    // Empty while the wait goes on. Once it has ended, the inner optional holds the redirect's
    // query, or nothing after a time-out or close().
    std::optional<std::optional<QUrlQuery>> result;
};

// The coroutine has its own shared_ptr, so the Waiting is still there when the result is written,
// whatever the test has let go of.
QCoro::Task<void> waitInto(LoopbackRedirectListener& listener, ManualClock& clock,
                           std::shared_ptr<Waiting> into) {
    into->result = co_await listener.waitForRequest(std::chrono::seconds(300), clock);
}

} // namespace

TEST(LoopbackRedirectListener, AnswersEverythingButTheExpectedRedirect404AndKeepsWaiting) {
    ManualClock clock;
    LoopbackRedirectListener listener(QStringLiteral("/"), [](const QUrlQuery& query) {
        return query.queryItemValue(QStringLiteral("state")) == QLatin1String("s1");
    });
    ASSERT_TRUE(listener.listen());
    auto waiting = std::make_shared<Waiting>();
    waitInto(listener, clock, waiting);

    EXPECT_EQ(awaitTask(visit(listener.port(), QStringLiteral("/favicon.ico"))).status, 404);
    EXPECT_EQ(awaitTask(visit(listener.port(), QStringLiteral("/?code=forged&state=other"))).status, 404);
    EXPECT_EQ(awaitTask(visit(listener.port(), QStringLiteral("/?code=forged"))).status, 404);
    processEvents();
    EXPECT_FALSE(waiting->result);

    // Not awaited yet: the listener keeps this request open until respond(), so awaiting the page
    // here would wait for an answer not yet given.
    auto page = visit(listener.port(), QStringLiteral("/?code=4%2Fabc&state=s1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting->result.has_value(); }, 5000));
    ASSERT_TRUE(waiting->result && *waiting->result);
    EXPECT_EQ((*waiting->result)->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
              QStringLiteral("4/abc"));
    listener.respond("text/html; charset=utf-8", signInResultPage(QStringLiteral("Done <here>")));
    const HttpResponse answered = awaitTask(std::move(page));
    EXPECT_EQ(answered.status, 200);
    EXPECT_TRUE(answered.body.contains("Done &lt;here&gt;"));
    // One sign-in only: a second redirect is not taken.
    EXPECT_EQ(awaitTask(visit(listener.port(), QStringLiteral("/?code=again&state=s1"))).status, 404);
}

TEST(LoopbackRedirectListener, TheTimeLimitAndClosingEndTheWaitWithNothing) {
    ManualClock clock;
    LoopbackRedirectListener timed(QStringLiteral("/"));
    ASSERT_TRUE(timed.listen());
    auto first = std::make_shared<Waiting>();
    waitInto(timed, clock, first);
    // 299 of the 300 seconds leave the wait open; the one after them ends it with an empty inner
    // optional.
    clock.advanceSeconds(299);
    processEvents();
    EXPECT_FALSE(first->result);
    clock.advanceSeconds(1);
    processEvents();
    ASSERT_TRUE(first->result);
    EXPECT_FALSE(*first->result);

    LoopbackRedirectListener closed(QStringLiteral("/"));
    ASSERT_TRUE(closed.listen());
    auto second = std::make_shared<Waiting>();
    waitInto(closed, clock, second);
    closed.close();
    processEvents();
    ASSERT_TRUE(second->result);
    EXPECT_FALSE(*second->result);
    EXPECT_FALSE(closed.isListening());
}

} // namespace loopback_redirect_listener_test
