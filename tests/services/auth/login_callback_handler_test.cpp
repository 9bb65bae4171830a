#include "services/auth/login_callback_handler.h"

#include "fakes/cloud_stack.h"
#include "fakes/locale_guard.h"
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
const QString kExpired =
    QStringLiteral("This link has expired or was already used. Please ask for a new e-mail.");

// The application's cloud account against the local backend, which waits for e-mail confirmation.
struct LinkFixture {
    CloudStack stack;
    std::vector<QString> toasts; // the error toasts
    std::vector<QString> successToasts;

    LinkFixture() {
        stack.backend.setAutoConfirm(false);
        awaitTask(stack.cloud->auth().restoreSession());
    }
    std::shared_ptr<SupabaseService> supabase(std::shared_ptr<CloudClient> client = {}) {
        return std::make_shared<SupabaseService>(client ? client : stack.cloud, stack.clock);
    }
    Outcome handle(const QString& link, std::shared_ptr<CloudClient> client = {}) {
        LoginCallbackHandler handler(
            supabase(std::move(client)), [this](AppToastVariant variant, const QString& text, auto) {
                (variant == AppToastVariant::success ? successToasts : toasts).push_back(text);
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
    // An account made by another client of the backend, without a PKCE challenge: its confirmation
    // link carries that account's session in the fragment, ready to be sent to anyone.
    QString fragmentLinkOfANewAccount(const QString& email) {
        request(QStringLiteral("/auth/v1/signup"),
                QStringLiteral(R"({"email":"%1","password":"Secret-123x"})").arg(email).toUtf8());
        return followNewestMail();
    }
    // A password-reset mail asked for by another client, without a PKCE challenge.
    QString fragmentLinkOfAReset(const QString& email) {
        request(QStringLiteral("/auth/v1/recover"), QStringLiteral(R"({"email":"%1"})").arg(email).toUtf8());
        return followNewestMail();
    }
    void request(const QString& path, const QByteArray& body) {
        HttpClient http;
        HttpRequest post{
            "POST",
            QUrl(stack.backend.baseUrl() + path + QStringLiteral("?redirect_to=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(kRedirect))),
            {{"apikey", stack.backend.publishableKey().toUtf8()}, {"Content-Type", "application/json"}},
            body};
        ASSERT_EQ(awaitTask(http.send(post)).status, 200);
    }
    // Nothing of a session is kept: not in memory, not in the credential store.
    void expectNoSessionStored() {
        EXPECT_FALSE(stack.cloud->auth().currentSession());
        const std::optional<QString> kept = awaitTask(stack.credentials->read(CloudAuthClient::kSessionKey));
        EXPECT_TRUE(!kept || kept->isEmpty());
    }
    static QString signedInAs(const char* email) {
        return QStringLiteral("Signed in as %1.").arg(QString::fromLatin1(email));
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
    EXPECT_EQ(f.toasts, std::vector<QString>{kExpired});
    EXPECT_EQ(f.handle(callback), Outcome::signedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("grace@example.com"));
    EXPECT_EQ(f.stack.cloud->auth().authStateChanges().latest()->event, AuthChangeEvent::signedIn);
    EXPECT_EQ(f.successToasts, std::vector<QString>{LinkFixture::signedInAs("grace@example.com")});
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
    EXPECT_EQ(f.toasts, std::vector<QString>{kExpired});
    EXPECT_FALSE(f.signedInEmail());
}

TEST(LoginCallbackHandler, APasswordResetLinkWorksAfterARestart) {
    LinkFixture f;
    f.stack.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-1"));
    awaitTask(f.supabase()->resetPasswordForEmail(QStringLiteral("ada@example.com"), kRedirect));
    ASSERT_EQ(f.stack.backend.sentMails().back().type, QStringLiteral("recovery"));
    const QString callback = f.followNewestMail();

    // The next run of the application, in German: a new client over the same credential store.
    const LocaleGuard german(AppLocale::de);
    auto restarted =
        std::make_shared<CloudClient>(f.stack.backend.baseUrl(), f.stack.backend.publishableKey(),
                                      f.stack.queue->client(), f.stack.credentials, f.stack.clock);
    awaitTask(restarted->auth().restoreSession());
    EXPECT_EQ(f.handle(kRedirect + QStringLiteral("?code=forged-code"), restarted), Outcome::failed);
    EXPECT_EQ(f.toasts,
              std::vector<QString>{QStringLiteral("Dieser Link ist abgelaufen oder wurde bereits "
                                                  "verwendet. Bitte fordern Sie eine neue E-Mail an.")});
    EXPECT_EQ(f.handle(callback, restarted), Outcome::signedIn);
    EXPECT_EQ(restarted->auth().currentUser()->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(f.successToasts, std::vector<QString>{QStringLiteral("Angemeldet als ada@example.com.")});
}

// Someone's own confirmation link, sent to the user: opened while the app is signed out, it must not
// sign the app into the sender's account, whose records the sender could then read.
TEST(LoginCallbackHandler, AnotherAccountsSessionLinkIsRefusedWhileSignedOut) {
    LinkFixture f;
    LogCapture log;
    const QString attackers = f.fragmentLinkOfANewAccount(QStringLiteral("mallory@example.com"));
    ASSERT_TRUE(attackers.contains(QStringLiteral("#access_token="))) << attackers.toStdString();
    const QString token =
        QUrlQuery(QUrl(attackers).fragment()).queryItemValue(QStringLiteral("access_token"));

    // Nothing was asked for here.
    EXPECT_EQ(f.handle(attackers), Outcome::failed);
    EXPECT_EQ(f.toasts, std::vector<QString>{kExpired});
    EXPECT_TRUE(f.successToasts.empty());
    EXPECT_FALSE(f.signedInEmail());
    f.expectNoSessionStored();
    EXPECT_TRUE(
        log.contains(AppLogger::Level::warning, "Refused a sign-in link this computer did not ask for"))
        << log.all().toStdString();
    EXPECT_FALSE(log.all().contains(token));

    // The user is waiting for a mail of their own: the sender's link is still not theirs, and the
    // user's link works afterwards.
    awaitTask(
        f.supabase()->signUp(QStringLiteral("grace@example.com"), QStringLiteral("Secret-123x"), kRedirect));
    const QString own = f.followNewestMail();
    f.toasts.clear();
    EXPECT_EQ(f.handle(attackers), Outcome::failed);
    EXPECT_EQ(f.toasts, std::vector<QString>{kExpired});
    f.expectNoSessionStored();
    EXPECT_EQ(f.handle(own), Outcome::signedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("grace@example.com"));
    EXPECT_FALSE(log.all().contains(token));
}

// A session link for the address of a sign-up or reset started here (a mail of the same flow without
// the code) signs in, and says as whom; forged tokens and a link after the mail's lifetime do not.
TEST(LoginCallbackHandler, ASessionLinkForAnEmailAskedForHereSignsInAndNamesTheAccount) {
    LinkFixture f;
    f.stack.backend.addUser(QStringLiteral("lin@example.com"), QStringLiteral("Secret-1"));
    awaitTask(f.supabase()->resetPasswordForEmail(QStringLiteral("lin@example.com"), kRedirect));

    // Tokens the backend does not know are refused.
    EXPECT_EQ(f.handle(QStringLiteral("ioquarn://login-callback#access_token=made-up&refresh_token=made-up")),
              Outcome::failed);
    f.expectNoSessionStored();

    // Past the mail's lifetime the link is no longer awaited.
    f.stack.clock->advanceSeconds(CloudAuthClient::kEmailLinkLifetimeSeconds + 1);
    f.toasts.clear();
    EXPECT_EQ(f.handle(f.fragmentLinkOfAReset(QStringLiteral("lin@example.com"))), Outcome::failed);
    EXPECT_EQ(f.toasts, std::vector<QString>{kExpired});
    f.expectNoSessionStored();

    awaitTask(f.supabase()->resetPasswordForEmail(QStringLiteral("Lin@Example.com "), kRedirect));
    const QString callback = f.fragmentLinkOfAReset(QStringLiteral("lin@example.com"));
    ASSERT_TRUE(callback.contains(QStringLiteral("#access_token="))) << callback.toStdString();
    EXPECT_EQ(f.handle(callback), Outcome::signedIn);
    EXPECT_EQ(f.signedInEmail(), QStringLiteral("lin@example.com"));
    EXPECT_GT(f.stack.cloud->auth().currentSession()->expiresAt, 0);
    EXPECT_EQ(f.successToasts, std::vector<QString>{LinkFixture::signedInAs("lin@example.com")});
    const std::optional<QString> awaited =
        awaitTask(f.stack.credentials->read(CloudAuthClient::kEmailLinkVerifierKey));
    EXPECT_TRUE(!awaited || awaited->isEmpty()) << "the awaited link outlived its use";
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
