/*
 * Runs a table of passwords through PasswordValidator::validate twice, once for signing in and
 * once for registering, and compares the message returned for each. An empty result means the
 * password is accepted. Signing in checks just presence and length, while registering goes on to
 * the character classes.
 */
#include "services/auth/password_validator.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace password_validator_test {

namespace {

// These texts are compared in full, so a change of wording in the validator has to be repeated
// here.
const QString kRequired = QStringLiteral("Password is required");
const QString kLength = QStringLiteral("Password must be at least 6 characters");
const QString kLower = QStringLiteral("Password must contain at least one lowercase letter");
const QString kUpper = QStringLiteral("Password must contain at least one uppercase letter");
const QString kDigit = QStringLiteral("Password must contain at least one digit");
const QString kSymbol = QStringLiteral("Password must contain at least one symbol");

struct Case {
    const char* name;
    QString password;
    // The expected message when signing in, or empty if the password passes.
    std::optional<QString> signingIn;
    std::optional<QString> registering;
};

TEST(PasswordValidatorTest, ReportsTheFirstBrokenRulePerMode) {
    // The rows pin the order of the rules: required, length, lower-case, upper-case, digit,
    // symbol. For example, "abcdef" lacks three classes, yet registering reports only the missing
    // upper-case letter.
    const std::vector<Case> cases = {
        {"empty", QString(), kRequired, kRequired},
        {"four characters of every class", QStringLiteral("aB1-"), kLength, kLength},
        {"five characters", QStringLiteral("aB1-x"), kLength, kLength},
        {"six lower-case letters", QStringLiteral("abcdef"), std::nullopt, kUpper},
        {"one upper-case", QStringLiteral("abcdeF"), std::nullopt, kDigit},
        {"and a digit", QStringLiteral("abcdF1"), std::nullopt, kSymbol},
        {"and a hyphen", QStringLiteral("abcF1-"), std::nullopt, std::nullopt},
        {"no lower-case", QStringLiteral("ABCD1-"), std::nullopt, kLower},
        {"a blank is a symbol", QStringLiteral("abC1 x"), std::nullopt, std::nullopt},
        // Accented letters are not in the ASCII classes: lower-case comes first, then they count as symbols.
        {"six accented letters", QStringLiteral("éàüöçñ"), std::nullopt, kLower},
        {"accented letter as the symbol", QStringLiteral("abC1é"), kLength, kLength},
        {"accented letter as the symbol, long enough", QStringLiteral("abcC1é"), std::nullopt, std::nullopt},
        {"digits in other scripts are not digits", QStringLiteral("abC١٢x"), std::nullopt, kDigit},
        // Lengths count UTF-16 code units: three emoji are six units.
        {"three emoji", QStringLiteral("😀😀😀"), std::nullopt, kLower},
        {"two emoji and a letter", QStringLiteral("😀😀a"), kLength, kLength},
        {"emoji as the symbol", QStringLiteral("aB1😀x"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since both checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        // The flag selects the mode: true is signing in, false is registering.
        EXPECT_EQ(PasswordValidator::validate(c.password, true), c.signingIn);
        EXPECT_EQ(PasswordValidator::validate(c.password, false), c.registering);
    }
}

} // namespace

} // namespace password_validator_test
