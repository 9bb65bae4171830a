#include "services/integrations/google_oauth_loopback.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_apis.h"
#include "fakes/manual_clock.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace google_oauth_loopback_test {

namespace {

const QString kScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events "
                                      "https://www.googleapis.com/auth/userinfo.email");

struct GoogleOAuthLoopbackTest : ::testing::Test {
    FakeGoogleApis google;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    GoogleOAuthLoopback loopback{std::make_shared<HttpClient>(), google.endpoints(), FakeGoogleApis::client(),
                                 clock};

    GoogleOAuthLoopbackTest() { google.addAccount(QStringLiteral("ada@example.com")); }

    static std::optional<GoogleOAuthTokens> tokensOf(const PendingGoogleAuthorization& pending) {
        return awaitTask([](PendingGoogleAuthorization p) -> QCoro::Task<std::optional<GoogleOAuthTokens>> {
            co_return co_await *p.tokens;
        }(pending));
    }
};

QString value(const QList<std::pair<QString, QString>>& items, const QString& key) {
    for (const auto& [k, v] : items)
        if (k == key)
            return v;
    return {};
}

} // namespace

TEST_F(GoogleOAuthLoopbackTest,
       SignInSendsTheBrowserWithChallengeAndStateAndExchangesTheCodeWithTheVerifier) {
    const PendingGoogleAuthorization pending = awaitTask(loopback.begin(kScope));
    const QUrl& address = pending.authorizeUrl;
    EXPECT_EQ(address.path(), QStringLiteral("/o/oauth2/v2/auth"));
    const auto asked = QUrlQuery(address).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& [name, v] : asked)
        names << name;
    EXPECT_EQ(names, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "access_type", "prompt", "state"}));
    const QUrl redirect(value(asked, QStringLiteral("redirect_uri")));
    EXPECT_EQ(redirect.toString(), QStringLiteral("http://127.0.0.1:%1").arg(redirect.port()));
    EXPECT_EQ(value(asked, QStringLiteral("client_id")), FakeGoogleApis::kClientId);
    EXPECT_EQ(value(asked, QStringLiteral("scope")), kScope);
    EXPECT_EQ(value(asked, QStringLiteral("code_challenge")).size(), 43);
    EXPECT_EQ(value(asked, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(value(asked, QStringLiteral("access_type")), QStringLiteral("offline"));
    EXPECT_EQ(value(asked, QStringLiteral("prompt")), QStringLiteral("consent"));
    EXPECT_GE(value(asked, QStringLiteral("state")).size(), 43);

    const HttpResponse page = awaitTask(google.consent(address, QStringLiteral("ada@example.com")));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    EXPECT_TRUE(page.body.contains("<p>You can close this tab and return to Quarn.</p>"));

    const std::optional<GoogleOAuthTokens> tokens = tokensOf(pending);
    ASSERT_TRUE(tokens);
    const auto exchange = google.requestsTo("POST", "/token");
    ASSERT_EQ(exchange.size(), 1u);
    QStringList fields;
    for (const QByteArray& part : exchange[0].body.split('&'))
        fields << QString::fromLatin1(part.left(part.indexOf('=')));
    EXPECT_EQ(fields, QStringList({"client_id", "client_secret", "code", "code_verifier", "grant_type",
                                   "redirect_uri"}));
    EXPECT_TRUE(exchange[0].body.contains("grant_type=authorization_code"));
    const QUrlQuery form(QString::fromLatin1(exchange[0].body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect.toString());
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code_verifier")).size(), 86);
    EXPECT_TRUE(tokens->accessToken.startsWith(QStringLiteral("ya29.fake-access-")));
    EXPECT_TRUE(tokens->refreshToken && tokens->refreshToken->startsWith(QStringLiteral("1//fake-refresh-")));
    EXPECT_EQ(tokens->expiresIn, 3599);

    // The listener is gone with the sign-in.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, static_cast<quint16>(redirect.port())));
}

TEST_F(GoogleOAuthLoopbackTest, EverySignInThatDoesNotEndWithACodeAndAnExchangeGivesNoTokens) {
    // The user declines: the page says so.
    const PendingGoogleAuthorization declined = awaitTask(loopback.begin(kScope));
    const HttpResponse page = awaitTask(google.consent(declined.authorizeUrl, std::nullopt));
    EXPECT_TRUE(
        page.body.contains("<p>Sign-in was cancelled. You can close this tab and return to Quarn.</p>"));
    EXPECT_FALSE(tokensOf(declined));

    // Cancelled before the redirect.
    const PendingGoogleAuthorization cancelled = awaitTask(loopback.begin(kScope));
    cancelled.cancel();
    EXPECT_FALSE(tokensOf(cancelled));

    // Nobody comes back within 300 seconds: the port is free again.
    const PendingGoogleAuthorization late = awaitTask(loopback.begin(kScope));
    const int port =
        QUrl(QUrlQuery(late.authorizeUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded))
            .port();
    clock->advanceSeconds(299);
    processEvents();
    EXPECT_FALSE(late.tokens->isDone());
    clock->advanceSeconds(1);
    EXPECT_FALSE(tokensOf(late));
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));

    // Google refuses the code.
    google.server().on("POST", "/token", ScriptedResponse::json(400, R"({"error":"invalid_grant"})"));
    const PendingGoogleAuthorization refused = awaitTask(loopback.begin(kScope));
    EXPECT_EQ(awaitTask(google.consent(refused.authorizeUrl, QStringLiteral("ada@example.com"))).status, 200);
    EXPECT_FALSE(tokensOf(refused));
}

TEST_F(GoogleOAuthLoopbackTest, RefreshKeepsTheRefreshTokenItSentAndAnswersNoneWhenRefused) {
    google.omitExpiresIn = true;
    const FakeGoogleApis::Tokens seeded = google.issueTokens(QStringLiteral("ada@example.com"));
    const std::optional<GoogleOAuthTokens> fresh = awaitTask(loopback.refresh(seeded.refreshToken));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->accessToken, seeded.accessToken);
    EXPECT_EQ(fresh->refreshToken, seeded.refreshToken);
    EXPECT_EQ(fresh->expiresIn, 3600);
    const auto sent = google.requestsTo("POST", "/token").at(0).body;
    EXPECT_TRUE(sent.startsWith("client_id=") && sent.endsWith("&grant_type=refresh_token"))
        << sent.toStdString();

    google.refuseRefresh(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(awaitTask(loopback.refresh(seeded.refreshToken)));
}

} // namespace google_oauth_loopback_test
