#pragma once

#include <QString>

#include <optional>

// The password rules of the sign-in screen. Signing in only needs a password of six
// UTF-16 units; registering also asks for a lower-case and an upper-case ASCII letter,
// an ASCII digit and a symbol (any other character, accented letters included).
class PasswordValidator {
  public:
    // The message of the first rule that `password` breaks (in the current language), or none.
    // The caller passes the text exactly as it will be sent.
    static std::optional<QString> validate(const QString& password, bool isSignIn);
};
