/*
 * Drives SupabaseService against a fake cloud stack and checks the session state, the preference
 * rows it posts and the browser sign-in over a loopback port. FakeBrowser stands behind the URL
 * opener: it reads the redirect address out of the sign-in address, fetches a page and keeps the
 * answer for the test. The fixture's stack supplies both the backend, whose record of requests the
 * tests read, and the clock, which they advance to reach the sign-in timeout. Browser traffic runs
 * on the event loop, so its results have to be waited for even after the sign-in task has
 * finished.
 */
#include "services/repository/supabase_service.h"

#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "platform/async/fire_and_forget.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace supabase_service_test {

namespace {

using Json = nlohmann::ordered_json;

// Plays the browser: asks for the site icon first, then follows the sign-in address
// (the fake backend redirects to the loopback listener) and keeps the page it gets.
struct FakeBrowser {
    QUrl opened;
    QTcpSocket icon;
    // Stays empty until the request started by visit() is answered, so tests wait for has_value()
    // before reading it.
    std::optional<HttpResponse> page;
    bool askIcon = true;
    std::function<QUrl(const QUrl&)> rewrite; // changes where the browser goes

    SupabaseService::UrlOpener opener() {
        return [this](const QUrl& url) {
            opened = url;
            const QUrl redirect(
                QUrlQuery(url).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
            if (askIcon) {
                icon.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
                // The socket is still connecting here. QTcpSocket buffers the bytes and sends them
                // once the connection stands.
                icon.write("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            }
            // visit() only starts the request, so the opener reports success while the page is
            // still on its way.
            visit(rewrite ? rewrite(url) : url);
            return true;
        };
    }
    void visit(QUrl url) {
        // Takes self and target as parameters instead of capturing them: a coroutine keeps its
        // parameters in its own frame, while captures would die with this lambda when visit()
        // returns.
        auto go = [](FakeBrowser* self, QUrl target) -> QCoro::Task<void> {
            HttpClient http;
            HttpRequest request{
                "GET", target, {}, {}}; // not braced inside the co_await: GCC 12 destroys that twice
            self->page = co_await http.send(std::move(request));
        };
        fireAndForget(go(this, std::move(url)), QStringLiteral("FakeBrowser"));
    }
};

class SupabaseServiceTest : public ::testing::Test {
  protected:
    CloudStack stack;
    FakeBrowser browser;
    // Declared after stack and browser because its initializer uses both. Members are destroyed in
    // reverse order, so the service goes before the browser its opener points to.
    SupabaseService service{stack.cloud, stack.clock, stack.clock, browser.opener()};

    // Calls the static loopback flow directly, without the native attempt that signInWithGoogle()
    // makes first, so that its bool result can be checked.
    QCoro::Task<bool> browserSignIn() {
        return SupabaseService::signInWithOAuthLoopback(stack.cloud->authClient(), browser.opener(),
                                                        stack.clock);
    }
};

TEST_F(SupabaseServiceTest, CurrentUserFollowsSignInAndSignOutAndPreferencesNeedAUser) {
    EXPECT_FALSE(service.currentUser());
    // With no user the call completes normally but sends no request, because there is no user_id
    // to put in the row.
    awaitTask(service.upsertUserPreferences(Json{{"timezone", "Europe/Berlin"}}));
    EXPECT_TRUE(stack.backend.requestsTo("POST", "/rest/v1/user_preferences").empty());

    stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    awaitTask(service.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1")));
    ASSERT_TRUE(service.currentUser());
    EXPECT_EQ(service.authStateChanges().latest()->event, AuthChangeEvent::signedIn);

    awaitTask(service.signOut());
    EXPECT_FALSE(service.currentUser());
    EXPECT_EQ(service.authStateChanges().latest()->event, AuthChangeEvent::signedOut);
    // Repeated after the sign-out to show that the id of the ended session is not used again.
    awaitTask(service.upsertUserPreferences(Json{{"timezone", "Europe/Berlin"}}));
    EXPECT_TRUE(stack.backend.requestsTo("POST", "/rest/v1/user_preferences").empty());
}

TEST_F(SupabaseServiceTest, PreferencesRowCarriesTheUserTheValuesAndThePresentTime) {
    // Makes user_id the column on which the fake table detects a duplicate. Without it the second
    // post below would not merge into the first row.
    stack.backend.tables().setPrimaryKey(QStringLiteral("user_preferences"), QStringLiteral("user_id"));
    const CloudSession session = stack.signIn();
    // The caller passes its own updated_at of 1999-01-01, and the service has to replace it with
    // the clock's time.
    awaitTask(
        service.upsertUserPreferences(Json{{"timezone", "Europe/Berlin"}, {"updated_at", "1999-01-01"}}));
    // Names only language_code, so timezone must survive from the first write. The merge appends
    // the new column, which is why it comes last in the stored row.
    awaitTask(service.upsertUserPreferences(Json{{"language_code", "de"}}));

    const auto posts = stack.backend.requestsTo("POST", "/rest/v1/user_preferences");
    ASSERT_EQ(posts.size(), 2u);
    const std::string now = stack.clock->nowUtc().toIso8601().toStdString();
    // ordered_json compares objects in key order, so this fixes the order of the columns as well
    // as their values.
    EXPECT_EQ(Json::parse(posts[0].body.toStdString()), (Json{{"user_id", session.user.id.toStdString()},
                                                              {"timezone", "Europe/Berlin"},
                                                              {"updated_at", now}}));
    EXPECT_EQ(posts[0].header("Prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));
    // With no on_conflict parameter in the query, the primary key decides which row a post merges
    // into.
    EXPECT_TRUE(posts[0].query.isEmpty());
    // One row per user, completed write by write.
    EXPECT_EQ(stack.backend.tables().rows(QStringLiteral("user_preferences")),
              Json::array({Json{{"user_id", session.user.id.toStdString()},
                                {"timezone", "Europe/Berlin"},
                                {"updated_at", now},
                                {"language_code", "de"}}}));
}

TEST_F(SupabaseServiceTest, BrowserSignInWaitsPastOtherPathsAndExchangesTheCodeWithItsVerifier) {
    LogCapture log;
    // Returns only after the code has been exchanged, so currentUser() can be checked right away.
    // The native attempt fails first and leaves the two log lines below.
    awaitTask(service.signInWithGoogle());

    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[SupabaseService] Native Google Sign-In failed")));
    EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                             QStringLiteral("Falling back to OAuth Google Sign-In via browser...")));
    ASSERT_TRUE(service.currentUser());
    EXPECT_EQ(service.currentUser()->email, QStringLiteral("google.user@example.com"));

    const QUrlQuery asked(browser.opened);
    EXPECT_EQ(browser.opened.path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    // redirect_to is a whole address percent-encoded inside another one, so it must be fully
    // decoded before QUrl can split it.
    const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(redirect.path(), QStringLiteral("/login-callback"));
    // The backend accepted the exchange: the verifier matched the challenge by S256.
    const auto exchange = stack.backend.requestsTo("POST", "/auth/v1/token");
    // Exactly one exchange: the icon request reaches the same port but must not be taken for the
    // callback.
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].query, "grant_type=pkce");

    // The sign-in can finish before the browser has read its answer, so the event loop runs until
    // the page is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.page.has_value(); }, 5000));
    EXPECT_EQ(browser.page->status, 200);
    EXPECT_EQ(
        browser.page->body,
        QByteArray("<html><body style=\"font-family: sans-serif; text-align: center; "
                   "padding-top: 4em;\"><p>You can close this tab and return to Quarn.</p></body></html>"));
    // Compares just the nine characters of "text/html", so a charset after them does not matter.
    EXPECT_EQ(browser.page->header("Content-Type").value_or("").left(9), QByteArray("text/html"));
    // The icon request was refused without ending the sign-in.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return browser.icon.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // The bytes received before the disconnect stay in the socket's buffer and can still be read.
    EXPECT_TRUE(browser.icon.readAll().startsWith("HTTP/1.1 404 Not Found\r\n"));
}

TEST_F(SupabaseServiceTest, ARedirectWithoutACodeEndsWithoutASession) {
    browser.askIcon = false;
    // Skips the backend: the browser goes straight to the loopback address with an error in place
    // of a code.
    browser.rewrite = [](const QUrl& url) {
        QUrl redirect(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        redirect.setQuery(QStringLiteral("error=access_denied"));
        return redirect;
    };
    EXPECT_FALSE(awaitTask(browserSignIn()));
    EXPECT_FALSE(service.currentUser());
    EXPECT_TRUE(stack.backend.requestsTo("POST", "/auth/v1/token").empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.page.has_value(); }, 5000));
    EXPECT_NE(browser.page->body.indexOf(
                  "<p>Sign-in was cancelled. You can close this tab and return to Quarn.</p>"),
              -1);
}

TEST_F(SupabaseServiceTest, ABrowserThatCannotOpenOrNeverComesBackFreesThePort) {
    quint16 port = 0;
    const auto noBrowser = [&](const QUrl& url) {
        port = static_cast<quint16>(
            QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded)).port());
        return false;
    };
    // An opener that returns false ends the flow at once, without the clock being moved.
    EXPECT_FALSE(awaitTask(
        SupabaseService::signInWithOAuthLoopback(stack.cloud->authClient(), noBrowser, stack.clock)));
    QTcpServer probe;
    // Listening on the same port works only if the sign-in has closed its own listener.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, port));
    probe.close();

    const auto silentBrowser = [&](const QUrl& url) {
        port = static_cast<quint16>(
            QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded)).port());
        return true;
    };
    QCoro::Task<bool> waiting =
        SupabaseService::signInWithOAuthLoopback(stack.cloud->authClient(), silentBrowser, stack.clock);
    // The wait lasts 300 seconds. At 299 the port is still taken; one more second ends the task
    // with false and frees it.
    stack.clock->advanceSeconds(299);
    processEvents();
    EXPECT_FALSE(probe.listen(QHostAddress::LocalHost, port)); // still waiting
    stack.clock->advanceSeconds(1);
    EXPECT_FALSE(awaitTask(std::move(waiting)));
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, port));
    // The timeout timer must not outlive the sign-in.
    EXPECT_EQ(stack.clock->activeTimerCount(), 0);
}

} // namespace

} // namespace supabase_service_test
