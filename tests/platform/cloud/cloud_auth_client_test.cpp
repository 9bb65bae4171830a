#include "platform/cloud/cloud_auth_client.h"

#include "fakes/cloud_stack.h"
#include "platform/cloud/cloud_errors.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace cloud_auth_client_test {

namespace {

using Json = nlohmann::ordered_json;

struct StateLog {
    std::vector<AuthState> states;
    StreamSubscription subscription;
    explicit StateLog(CloudAuthClient& auth)
        : subscription(auth.authStateChanges().listen([this](const AuthState& s) { states.push_back(s); })) {}
    std::vector<AuthChangeEvent> events() const {
        std::vector<AuthChangeEvent> out;
        for (const auto& s : states)
            out.push_back(s.event);
        return out;
    }
};

// Follows the authorize address like a browser and returns the code it redirects with.
QString codeFromAuthorize(const QUrl& url) {
    HttpClient http;
    HttpRequest request{"GET", url, {}, {}};
    request.followRedirects = false;
    const HttpResponse response = awaitTask(http.send(request));
    EXPECT_EQ(response.status, 302);
    return QUrlQuery(QUrl(QString::fromLatin1(response.header("Location").value_or(QByteArray()))))
        .queryItemValue(QStringLiteral("code"));
}

class CloudAuthClientTest : public ::testing::Test {
  protected:
    CloudStack stack;
    CloudAuthClient& auth() { return stack.cloud->auth(); }
};

TEST_F(CloudAuthClientTest, PasswordSignInKeepsTheSessionInTheCredentialStoreAndAnnouncesIt) {
    awaitTask(auth().restoreSession());
    StateLog log(auth());
    ASSERT_EQ(log.events(), std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession});
    EXPECT_FALSE(log.states[0].session);

    const CloudSession session = stack.signIn(QStringLiteral("ada@example.com"));
    EXPECT_EQ(log.events().back(), AuthChangeEvent::signedIn);
    EXPECT_EQ(auth().currentUser()->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(auth().currentUser()->appMetadata["provider"], "email");
    const auto stored = stack.credentials->cached(CloudAuthClient::kSessionKey);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->indexOf(session.refreshToken), -1);

    // A listener that arrives later first hears the latest state.
    StateLog late(auth());
    ASSERT_EQ(late.events(), std::vector<AuthChangeEvent>{AuthChangeEvent::signedIn});
    EXPECT_EQ(late.states[0].session->accessToken, session.accessToken);

    // The next run finds the session again.
    auto restored = std::make_shared<CloudClient>(stack.backend.baseUrl(), stack.backend.publishableKey(),
                                                  stack.queue->client(), stack.credentials, stack.clock);
    awaitTask(restored->auth().restoreSession());
    StateLog restoredLog(restored->auth());
    ASSERT_EQ(restoredLog.events(), std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession});
    EXPECT_EQ(restoredLog.states[0].session->user.id, session.user.id);
}

TEST_F(CloudAuthClientTest, RefusedCredentialsFailWithTheBackendsMessage) {
    stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    try {
        awaitTask(auth().signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("wrong")));
        FAIL() << "expected a refusal";
    } catch (const CloudAuthError& e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_STREQ(e.what(), "Invalid login credentials");
        EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
    }
    EXPECT_FALSE(auth().currentSession());
}

TEST_F(CloudAuthClientTest, SignUpSignsInOrWaitsForConfirmationAndRecoverySendsTheAddress) {
    const SignUpResult direct = awaitTask(auth().signUp(
        QStringLiteral("new@example.com"), QStringLiteral("Secret-1"), QStringLiteral("quarn://login")));
    ASSERT_TRUE(direct.session);
    EXPECT_EQ(direct.user->createdAt, direct.user->lastSignInAt.value_or(QString()));
    const RecordedRequest signup = stack.backend.requestsTo("POST", "/auth/v1/signup").at(0);
    EXPECT_EQ(signup.query, "redirect_to=quarn%3A%2F%2Flogin");
    EXPECT_EQ(Json::parse(signup.body.toStdString())["data"], Json::object());

    stack.backend.setAutoConfirm(false);
    const SignUpResult pending =
        awaitTask(auth().signUp(QStringLiteral("later@example.com"), QStringLiteral("Secret-1")));
    EXPECT_FALSE(pending.session);
    EXPECT_EQ(pending.user->email, QStringLiteral("later@example.com"));

    awaitTask(auth().resetPasswordForEmail(QStringLiteral("new@example.com")));
    EXPECT_EQ(stack.backend.recoveryEmails(), std::vector<QString>{QStringLiteral("new@example.com")});
}

TEST_F(CloudAuthClientTest, ConcurrentRefreshesShareOneRequestAndTheTokensRotate) {
    const CloudSession first = stack.signIn();
    StateLog log(auth());
    QCoro::Task<CloudSession> a = auth().refreshSession();
    QCoro::Task<CloudSession> b = auth().refreshSession();
    QCoro::Task<CloudSession> c = auth().refreshSession();
    const CloudSession fromA = awaitTask(std::move(a));
    EXPECT_EQ(awaitTask(std::move(b)).accessToken, fromA.accessToken);
    EXPECT_EQ(awaitTask(std::move(c)).accessToken, fromA.accessToken);
    EXPECT_EQ(stack.backend.refreshCount(), 1);
    EXPECT_NE(fromA.refreshToken, first.refreshToken);
    EXPECT_EQ(log.events().back(), AuthChangeEvent::tokenRefreshed);
    EXPECT_NE(stack.credentials->cached(CloudAuthClient::kSessionKey)->indexOf(fromA.refreshToken), -1);

    // A later refresh starts a new exchange with the rotated token.
    awaitTask(auth().refreshSession());
    EXPECT_EQ(stack.backend.refreshCount(), 2);
}

TEST_F(CloudAuthClientTest, AFailingTokenEndpointIsAskedAgainOnlyAfterAWaitThatDoublesUpToFiveMinutes) {
    stack.signIn();
    stack.backend.failPath("/auth/v1/token", 500);
    // Seconds since the first failure at which a refresh is asked for, and whether it reaches the backend.
    const struct {
        int at;
        bool asks;
    } steps[] = {{0, true},    {4, false},   {5, true},    {14, false},  {15, true},   {34, false},
                 {35, true},   {75, true},   {155, true},  {315, true},  {614, false}, {615, true},
                 {914, false}, {915, true}};
    int elapsed = 0;
    int asked = static_cast<int>(stack.backend.requestsTo("POST", "/auth/v1/token").size()); // the sign-in
    for (const auto& step : steps) {
        stack.clock->advanceSeconds(step.at - elapsed);
        elapsed = step.at;
        EXPECT_THROW(awaitTask(auth().refreshSession()), CloudAuthError) << step.at;
        const int now = static_cast<int>(stack.backend.requestsTo("POST", "/auth/v1/token").size());
        EXPECT_EQ(now - asked, step.asks ? 1 : 0) << "at " << step.at << " s";
        asked = now;
    }
    EXPECT_TRUE(auth().currentSession());
    // Once it answers, the waits start again from the beginning.
    stack.backend.clearFailures();
    stack.clock->advanceSeconds(300);
    awaitTask(auth().refreshSession());
    stack.backend.failPath("/auth/v1/token", 429);
    EXPECT_THROW(awaitTask(auth().refreshSession()), CloudAuthError);
    stack.clock->advanceSeconds(5);
    const std::size_t before = stack.backend.requestsTo("POST", "/auth/v1/token").size();
    EXPECT_THROW(awaitTask(auth().refreshSession()), CloudAuthError);
    EXPECT_EQ(stack.backend.requestsTo("POST", "/auth/v1/token").size(), before + 1);
}

TEST_F(CloudAuthClientTest, ATokensLifeIsCountedFromItsArrivalNotByEitherWallClock) {
    stack.backend.setAccessTokenLifetime(3600);
    stack.signIn();
    // The wall clock set three hours ahead (the backend's answer says when the token ends by its own).
    stack.clock->jump(std::chrono::hours(3));
    EXPECT_FALSE(auth().isSessionExpired());
    stack.clock->advanceSeconds(3600 - 11);
    EXPECT_FALSE(auth().isSessionExpired());
    stack.clock->advanceSeconds(1);
    EXPECT_TRUE(auth().isSessionExpired());
}

TEST_F(CloudAuthClientTest, ARefusedRefreshSignsOutWhileANetworkFailureKeepsTheSession) {
    stack.signIn();
    stack.backend.dropPath("/auth/v1/token");
    EXPECT_THROW(awaitTask(auth().refreshSession()), HttpTransportError);
    EXPECT_TRUE(auth().currentSession());
    stack.backend.clearFailures();
    stack.clock->advanceSeconds(5); // a failed refresh waits before the next

    StateLog log(auth());
    stack.backend.failPath(
        "/auth/v1/token", 400, 1,
        R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})");
    EXPECT_THROW(awaitTask(auth().refreshSession()), CloudAuthError);
    EXPECT_FALSE(auth().currentSession());
    EXPECT_EQ(log.events().back(), AuthChangeEvent::signedOut);
    processEvents();
    EXPECT_FALSE(stack.credentials->cached(CloudAuthClient::kSessionKey));
}

TEST_F(CloudAuthClientTest, SignOutForgetsTheSessionEvenWhenTheBackendFails) {
    const CloudSession session = stack.signIn();
    StateLog log(auth());
    stack.backend.failPath("/auth/v1/logout", 500, 1);
    EXPECT_THROW(awaitTask(auth().signOut()), CloudAuthError);
    EXPECT_FALSE(auth().currentUser());
    EXPECT_EQ(log.events().back(), AuthChangeEvent::signedOut);
    EXPECT_FALSE(stack.credentials->cached(CloudAuthClient::kSessionKey));
    EXPECT_EQ(stack.backend.requestsTo("POST", "/auth/v1/logout").at(0).header("Authorization"),
              "Bearer " + session.accessToken.toUtf8());

    // Already signed out at the backend: nothing to report.
    stack.signIn();
    stack.backend.failPath("/auth/v1/logout", 401, 1);
    EXPECT_NO_THROW(awaitTask(auth().signOut()));
}

TEST_F(CloudAuthClientTest, TheCodeExchangeProvesTheVerifierOfTheLatestSignInAddress) {
    const QUrl url = auth().getOAuthSignInUrl(QStringLiteral("google"),
                                              QStringLiteral("http://127.0.0.1:1/login-callback"));
    const QUrlQuery query(url);
    EXPECT_EQ(url.path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:1/login-callback"));

    // A newer address replaces the verifier: the code of the older one no longer matches.
    const QString staleCode = codeFromAuthorize(url);
    const QUrl newer = auth().getOAuthSignInUrl(QStringLiteral("google"),
                                                QStringLiteral("http://127.0.0.1:1/login-callback"));
    try {
        awaitTask(auth().exchangeCodeForSession(staleCode));
        FAIL() << "expected the backend to refuse the verifier";
    } catch (const CloudAuthError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_code_verifier"));
    }

    // A verifier serves one exchange only.
    const QString code = codeFromAuthorize(newer);
    EXPECT_THROW(awaitTask(auth().exchangeCodeForSession(code)), CloudAuthError);
    const QString fresh = codeFromAuthorize(
        auth().getOAuthSignInUrl(QStringLiteral("google"), QStringLiteral("http://127.0.0.1:1/x")));
    const CloudSession session = awaitTask(auth().exchangeCodeForSession(fresh));
    EXPECT_EQ(session.user.email, QStringLiteral("google.user@example.com"));
    EXPECT_EQ(session.user.appMetadata["provider"], "google");
}

TEST_F(CloudAuthClientTest, AnUnreadableStoredSessionIsDiscarded) {
    stack.credentials->seed(CloudAuthClient::kSessionKey, QStringLiteral("{not json"));
    StateLog log(auth());
    awaitTask(auth().restoreSession());
    ASSERT_EQ(log.events(), std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession});
    EXPECT_FALSE(log.states[0].session);
    EXPECT_FALSE(stack.credentials->cached(CloudAuthClient::kSessionKey));
}

// The desktop's secret store is missing (no keyring daemon): every call fails.
class UnavailableCredentialStore final : public CredentialStore {
  public:
    QCoro::Task<std::optional<QString>> read(const QString&) override {
        throw CredentialStoreError("The name org.freedesktop.secrets was not provided by any .service files");
        co_return std::nullopt;
    }
    QCoro::Task<void> write(const QString&, const QString&) override {
        throw CredentialStoreError("no secret service");
        co_return;
    }
    QCoro::Task<void> remove(const QString&) override {
        throw CredentialStoreError("no secret service");
        co_return;
    }
};

TEST_F(CloudAuthClientTest, AnUnavailableCredentialStoreMeansNoStoredSession) {
    auto cloud = std::make_shared<CloudClient>(stack.backend.baseUrl(), stack.backend.publishableKey(),
                                               stack.queue->client(), std::make_shared<UnavailableCredentialStore>(),
                                               stack.clock);
    StateLog log(cloud->auth());
    awaitTask(cloud->auth().restoreSession());
    ASSERT_EQ(log.events(), std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession});
    EXPECT_FALSE(log.states[0].session);
    EXPECT_FALSE(cloud->auth().currentSession());
}

} // namespace

} // namespace cloud_auth_client_test
