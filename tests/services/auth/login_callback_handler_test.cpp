#include "services/auth/login_callback_handler.h"

#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "platform/http/http_client.h"
#include "services/repository/supabase_service.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace login_callback_handler_test {

namespace {

using Outcome = LoginCallbackHandler::Outcome;
using Json = nlohmann::ordered_json;

const QString kRedirect = QStringLiteral("ioquarn://login-callback");

// The application's cloud account against the local backend, which waits for e-mail confirmation.
struct LinkFixture {
    CloudStack stack;
    std::vector<QString> toasts;

    LinkFixture() {
        stack.backend.setAutoConfirm(false);
        awaitTask(stack.cloud->auth().restoreSession());
    }
    std::shared_ptr<SupabaseService> supabase(std::shared_ptr<CloudClient> client = {}) {
        return std::make_shared<SupabaseService>(client ? client : stack.cloud, stack.clock);
    }
    Outcome handle(const QString& link, std::shared_ptr<CloudClient> client = {}) {
        LoginCallbackHandler handler(supabase(std::move(client)),
                                     [this](AppToastVariant variant, const QString& text, auto) {
                                         EXPECT_EQ(variant, AppToastVariant::error);
                                         toasts.push_back(text);
                                     });
        return awaitTask(handler.handle(link));
    }
    // Opens the newest mail's link as a browser does and gives the address the 303 leads to.
    QString followNewestMail() {
        EXPECT_FALSE(stack.backend.sentMails().empty());
        return follow(stack.backend.sentMails().back().link);
    }
    static QString follow(const QString& link) {
        HttpClient http;
        HttpRequest request{"GET", QUrl(link), {}, {}};
        request.followRedirects = false;
        const HttpResponse response = awaitTask(http.send(request));
        EXPECT_EQ(response.status, 303) << response.body.toStdString();
        return QString::fromUtf8(response.header("Location").value_or(QByteArray()));
    }
    std::optional<QString> signedInEmail() {
        const auto user = stack.cloud->auth().currentUser();
        return user ? std::optional<QString>(user->email) : std::nullopt;
    }
};

TEST(LoginCallbackHandler, AConfirmationLinkSignsInOnceAndItsSecretsStayOutOfTheLog) {
    LinkFixture f;
    LogCapture log;
    awaitTask(
        f.supabase()->signUp(QStringLiteral("grace@example.com"), QStringLiteral("Secret-123x"), kRedirect));
    EXPECT_FALSE(f.signedInEmail());
    const QString link = f.stack.backend.sentMails().back().link;
    const QString callback = f.followNewestMail();
    // The e-mail flow carries a code, which only the verifier kept on this machine turns into a session.
    const QString code = QUrlQuery(QUrl(callback)).queryItemValue(QStringLiteral("code"));
    ASSERT_TRUE(callback.startsWith(kRedirect + QStringLiteral("?code="))) << callback.toStdString();

    // A forged or stray code fails without spending the verifier of the real link.
    EXPECT_EQ(f.handle(kRedirect + QStringLiteral("?code=forged-code")), Outcome::failed);
    EXPECT_EQ(f.toasts, std::vector<QString>{LoginCallbackHandler::Texts::expired});
    EXPECT_EQ(f.handle(callback), Outcome::signedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("grace@example.com"));
    EXPECT_EQ(f.stack.cloud->auth().authStateChanges().latest()->event, AuthChangeEvent::signedIn);
    const QString verifier =
        f.stack.credentials->cached(CloudAuthClient::kEmailLinkVerifierKey).value_or(QString());
    EXPECT_TRUE(verifier.isEmpty()) << "the verifier outlived its use";

    const QString logged = log.all();
    const QString token = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token"));
    for (const QString& secret : {code, token, f.stack.cloud->auth().currentSession()->accessToken,
                                  f.stack.cloud->auth().currentSession()->refreshToken})
        EXPECT_FALSE(logged.contains(secret)) << logged.toStdString();

    // The same mail opened again: the backend refuses it, the toast says so, nobody is signed in.
    awaitTask(f.stack.cloud->auth().signOut());
    f.toasts.clear();
    const QString again = LinkFixture::follow(link);
    EXPECT_TRUE(again.contains(QStringLiteral("error_code=otp_expired"))) << again.toStdString();
    EXPECT_EQ(f.handle(again), Outcome::failed);
    EXPECT_EQ(f.toasts, std::vector<QString>{LoginCallbackHandler::Texts::expired});
    EXPECT_FALSE(f.signedInEmail());
}

TEST(LoginCallbackHandler, APasswordResetLinkWorksAfterARestart) {
    LinkFixture f;
    f.stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    awaitTask(f.supabase()->resetPasswordForEmail(QStringLiteral("ada@example.com"), kRedirect));
    ASSERT_EQ(f.stack.backend.sentMails().back().type, QStringLiteral("recovery"));
    const QString callback = f.followNewestMail();

    // The next run of the application: a new client over the same credential store.
    auto restarted =
        std::make_shared<CloudClient>(f.stack.backend.baseUrl(), f.stack.backend.publishableKey(),
                                      f.stack.queue->client(), f.stack.credentials, f.stack.clock);
    awaitTask(restarted->auth().restoreSession());
    EXPECT_EQ(f.handle(callback, restarted), Outcome::signedIn);
    EXPECT_EQ(restarted->auth().currentUser()->email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(f.toasts.empty());
}

TEST(LoginCallbackHandler, ASessionInTheFragmentIsCheckedWithTheBackendBeforeItIsTaken) {
    LinkFixture f;
    // A sign-up without a PKCE challenge (another client of the same backend): the link carries the session.
    HttpClient http;
    HttpRequest signup{
        "POST",
        QUrl(f.stack.backend.baseUrl() + QStringLiteral("/auth/v1/signup?redirect_to=") +
             QString::fromLatin1(QUrl::toPercentEncoding(kRedirect))),
        {{"apikey", f.stack.backend.publishableKey().toUtf8()}, {"Content-Type", "application/json"}},
        R"({"email":"lin@example.com","password":"Secret-123x"})"};
    ASSERT_EQ(awaitTask(http.send(signup)).status, 200);
    const QString callback = f.followNewestMail();
    ASSERT_TRUE(callback.contains(QStringLiteral("#access_token="))) << callback.toStdString();

    // Tokens the backend does not know are refused.
    const QString forged =
        QStringLiteral("ioquarn://login-callback#access_token=made-up&refresh_token=made-up&expires_in=3600");
    EXPECT_EQ(f.handle(forged), Outcome::failed);
    EXPECT_FALSE(f.signedInEmail());

    EXPECT_EQ(f.handle(callback), Outcome::signedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("lin@example.com"));
    EXPECT_GT(f.stack.cloud->auth().currentSession()->expiresAt, 0);
}

TEST(LoginCallbackHandler, OtherLinksAreRefusedAndALinkNeverSwitchesTheAccountInUse) {
    LinkFixture f;
    {
        LogCapture log;
        EXPECT_EQ(f.handle(QStringLiteral(
                      "https://evil.example/login-callback?code=secret-code#access_token=secret-at")),
                  Outcome::refused);
        EXPECT_TRUE(log.all().contains(QStringLiteral("https://evil.example/login-callback")))
            << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(QStringLiteral("secret"))) << log.all().toStdString();
        EXPECT_TRUE(f.toasts.empty());
    }
    f.stack.signIn(QStringLiteral("ada@example.com"));
    awaitTask(f.supabase()->signUp(QStringLiteral("mallory@example.com"), QStringLiteral("Secret-123x"),
                                   kRedirect));
    EXPECT_EQ(f.handle(f.followNewestMail()), Outcome::alreadySignedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("ada@example.com"));
}

} // namespace

} // namespace login_callback_handler_test
