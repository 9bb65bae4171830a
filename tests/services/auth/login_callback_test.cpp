/*
 * Checks how a login link is turned into a LoginCallback, how a link is shortened for display, and
 * which command-line arguments are picked out as links. The parsing tests hand a whole link to
 * LoginCallback::parse and read its optional result: an empty one means the link is refused,
 * otherwise kind tells whether it carries a code, a session or an error. The tests share no state
 * and can run in any order.
 */
#include "services/auth/login_callback.h"

#include "services/auth/login_callback_handler.h"

#include <gtest/gtest.h>

namespace login_callback_test {

namespace {

using Kind = LoginCallback::Kind;

TEST(LoginCallback, OnlyCallbackLinksOfTheTwoSchemesAreRead) {
    const struct {
        const char* link;
        // Empty when parse must refuse the link.
        std::optional<Kind> kind;
    } cases[] = {
        {"ioquarn://login-callback?code=abc", Kind::code},
        {"ioquarndev://login-callback/?code=abc", Kind::code},
        {"ioquarn://login-callback#access_token=at&refresh_token=rt&expires_in=3600&type=signup",
         Kind::session},
        {"ioquarn://login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link",
         Kind::error},
        {"ioquarn://login-callback?error=server_error&code=abc", Kind::error}, // an error wins
        {"ioquarn://login-callback", std::nullopt},                            // carries nothing
        {"ioquarn://login-callback#access_token=at", std::nullopt},            // half a session
        {"ioquarn://other?code=abc", std::nullopt},
        {"ioquarn://login-callback/more?code=abc", std::nullopt},
        {"ioquarn://user@login-callback?code=abc", std::nullopt},
        {"ioquarn://login-callback:80?code=abc", std::nullopt},
        {"quarn://login-callback?code=abc", std::nullopt},
        {"https://login-callback?code=abc", std::nullopt},
        {"http://127.0.0.1/login-callback?code=abc", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"--flag", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<LoginCallback> callback = LoginCallback::parse(QString::fromLatin1(c.link));
        // Presence is compared before the kind, so the loop can report a wrong refusal by its link
        // and still go on to the next row without dereferencing an empty optional.
        EXPECT_EQ(callback.has_value(), c.kind.has_value()) << c.link;
        if (callback && c.kind) {
            EXPECT_EQ(callback->kind, *c.kind) << c.link;
        }
    }
}

TEST(LoginCallback, TheValuesAreDecodedAndTheDescriptionKeepsThemOut) {
    const QString session = QStringLiteral(
        "ioquarn://login-callback#access_token=a%2Bb&expires_at=1800000000&expires_in=3600&refresh_token=r-1"
        "&token_type=bearer&type=recovery");
    const std::optional<LoginCallback> s = LoginCallback::parse(session);
    ASSERT_TRUE(s);
    // The escape %2B is decoded to a plus sign and must not then turn into a blank, or the token
    // would be altered.
    EXPECT_EQ(s->accessToken, QStringLiteral("a+b"));
    EXPECT_EQ(s->refreshToken, QStringLiteral("r-1"));
    EXPECT_EQ(s->expiresIn, 3600);
    EXPECT_EQ(s->expiresAt, 1800000000);
    EXPECT_EQ(s->type, QStringLiteral("recovery"));
    EXPECT_EQ(LoginCallback::describe(session), QStringLiteral("ioquarn://login-callback"));
    // Only scheme, host and path survive: user, password, port, query and fragment are dropped,
    // since they can hold credentials.
    EXPECT_EQ(LoginCallback::describe(QStringLiteral("https://me:pw@example.com:8080/x?token=t#f")),
              QStringLiteral("https://example.com/x"));

    const std::optional<LoginCallback> e = LoginCallback::parse(QStringLiteral(
        "ioquarn://"
        "login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid"));
    ASSERT_TRUE(e);
    // An unescaped plus in the description stands for a blank.
    EXPECT_EQ(e->errorDescription, QStringLiteral("Email link is invalid"));
    // The main error is access_denied here, so the expiry has to be recognised from error_code,
    // which is otp_expired.
    EXPECT_TRUE(e->isExpiredLink());
}

TEST(LoginCallback, OnlyLinksAreTakenFromACommandLine) {
    // This filter is wider than parse: it keeps the https link too, in the given order, and drops
    // the option and the bare file name.
    EXPECT_EQ(LoginCallbackHandler::linksIn(
                  {QStringLiteral("--minimized"), QStringLiteral("ioquarn://login-callback?code=1"),
                   QStringLiteral("notes.txt"), QStringLiteral("https://example.com")}),
              QStringList({QStringLiteral("ioquarn://login-callback?code=1"),
                           QStringLiteral("https://example.com")}));
}

} // namespace

} // namespace login_callback_test
