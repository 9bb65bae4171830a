/*
 * Checks a password against an ordered list of rules and returns the message of the first one
 * broken. The emptiness and length rules apply to both modes, and the character rules only to
 * registering. For example "abc123" passes for signing in, while registering gets the upper-case
 * message.
 */
#include "services/auth/password_validator.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QRegularExpression>

namespace {

// Finds the pattern anywhere in the text, so one matching character is enough.
bool contains(const QString& text, const QRegularExpression& pattern) {
    return pattern.match(text).hasMatch();
}

} // namespace

std::optional<QString> PasswordValidator::validate(const QString& password, bool isSignIn) {
    // Static, so the patterns are built once and reused by later calls.
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression symbol(QStringLiteral("[^a-zA-Z0-9]"));
    const auto texts = t();
    // Must precede the length test, which would otherwise answer an empty field with the length
    // message.
    if (password.isEmpty())
        return texts->auth.password_required();
    if (password.size() < 6) // QString counts UTF-16 code units
        return texts->auth.password_length();
    if (isSignIn)
        return std::nullopt;
    if (!contains(password, lower))
        return texts->auth.password_lowercase();
    if (!contains(password, upper))
        return texts->auth.password_uppercase();
    if (!contains(password, digit))
        return texts->auth.password_digit();
    if (!contains(password, symbol))
        return texts->auth.password_symbol();
    return std::nullopt;
}
