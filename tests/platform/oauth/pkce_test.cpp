/*
 * Checks the shape of generated verifiers, challenges and states, that two pairs differ, and that
 * a challenge can be computed again from its verifier.
 */
#include "platform/oauth/pkce.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pkce_test {

TEST(Pkce, VerifiersAreLongRandomBase64UrlAndChallengesFollowS256) {
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const PkcePair first = PkcePair::generate();
    const PkcePair second = PkcePair::generate();
    EXPECT_EQ(first.codeVerifier.size(), 86);
    // A SHA-256 digest has 256 bits; at 6 bits a character that is 42.67, so 43 characters without
    // padding.
    EXPECT_EQ(first.codeChallenge.size(), 43);
    EXPECT_TRUE(base64Url.match(first.codeVerifier).hasMatch()) << first.codeVerifier.toStdString();
    EXPECT_TRUE(base64Url.match(first.codeChallenge).hasMatch());
    EXPECT_NE(first.codeVerifier, second.codeVerifier);
    EXPECT_EQ(Pkce::challengeS256(first.codeVerifier), first.codeChallenge);
    EXPECT_EQ(Pkce::generateVerifier().size(), 43);
    EXPECT_EQ(Pkce::generateState().size(), 43);
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(Pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

} // namespace pkce_test
