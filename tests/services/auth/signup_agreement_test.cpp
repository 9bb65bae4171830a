/*
 * Checks how the sign-up sentence is cut into pieces, where a piece with a URL is a link and one
 * without is plain text. The table test calls SignupAgreement::split with its own links, so it
 * does not depend on the real wording. The last test calls pieces() and pins the real English
 * sentence and its two pages.
 */
#include "services/auth/signup_agreement.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace signup_agreement_test {

// Found by argument-dependent lookup, so it lives beside the piece's class.
inline void PrintTo(const SignupAgreement::Piece& piece, std::ostream* out) {
    *out << (piece.url ? "link " : "text ") << '"' << piece.text.toStdString() << '"';
}

namespace {

using Piece = SignupAgreement::Piece;

// Each entry gives the placeholder to look for, the text shown in its place and the page it opens.
const std::vector<SignupAgreement::Link> kLinks = {
    {QStringLiteral("{terms}"), QStringLiteral("Terms"), QStringLiteral("https://site.test/terms")},
    {QStringLiteral("{privacy}"), QStringLiteral("Privacy"), QStringLiteral("https://site.test/privacy")},
};

// An empty URL is what marks a piece as plain text.
Piece plain(const char* text) {
    return {QString::fromUtf8(text), std::nullopt};
}
Piece terms() {
    return {QStringLiteral("Terms"), QStringLiteral("https://site.test/terms")};
}
Piece privacy() {
    return {QStringLiteral("Privacy"), QStringLiteral("https://site.test/privacy")};
}

TEST(SignupAgreementTest, SplitsTheTextIntoPlainRunsAndLinksInTheTextsOrder) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Piece> pieces;
    };
    // No empty pieces are expected: "{terms}{terms} {privacy}" gives two links side by side, a
    // blank and a link, four pieces in all, and an empty text gives none. A placeholder without an
    // entry in kLinks stays part of the run around it.
    const std::vector<Case> cases = {
        {"english",
         "By signing up, you agree to our {terms} and {privacy}.",
         {plain("By signing up, you agree to our "), terms(), plain(" and "), privacy(), plain(".")}},
        {"privacy first", "Lies {privacy} und {terms}", {plain("Lies "), privacy(), plain(" und "), terms()}},
        {"placeholder at the start", "{terms} apply", {terms(), plain(" apply")}},
        {"twice", "{terms}{terms} {privacy}", {terms(), terms(), plain(" "), privacy()}},
        {"no placeholder", "Nothing to agree to.", {plain("Nothing to agree to.")}},
        {"unknown placeholder stays text",
         "See {cookies} and {terms}",
         {plain("See {cookies} and "), terms()}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignupAgreement::split(QString::fromUtf8(c.text), kLinks), c.pieces);
    }
}

TEST(SignupAgreementTest, TheEnglishLineLinksTheSitesTermsAndPrivacyPages) {
    const std::vector<Piece> pieces = SignupAgreement::pieces();
    // Stops the test on a wrong count, because the lines below index into the list. The five
    // pieces are text, link, text, link, text, which puts the links at 1 and 3.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[1].text, QStringLiteral("Terms & Conditions"));
    EXPECT_TRUE(pieces[1].url->endsWith(QStringLiteral("/terms")));
    EXPECT_EQ(pieces[3].text, QStringLiteral("Privacy Policy"));
    EXPECT_TRUE(pieces[3].url->endsWith(QStringLiteral("/privacy")));
    EXPECT_TRUE(pieces[3].url->startsWith(QStringLiteral("https://")));
}

} // namespace

} // namespace signup_agreement_test
