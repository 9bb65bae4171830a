#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What a "login-callback" deep link carries back from the cloud authentication's e-mail links:
// a PKCE code, a session in the fragment, or an error. Its values are secrets (codes, tokens) and
// never go to a log or the screen; `describe` gives what may be logged of any link.
struct LoginCallback {
    enum class Kind { code, session, error };

    static inline const QString kHost = QStringLiteral("login-callback");

    Kind kind = Kind::error;
    QString code;
    QString accessToken;
    QString refreshToken;
    std::optional<std::int64_t> expiresIn;
    std::optional<std::int64_t> expiresAt;
    QString type; // "signup", "recovery", … as the session's fragment names it
    QString error;
    QString errorCode;
    QString errorDescription; // the backend's words: logged, never shown

    // The scheme of production ("ioquarn") or of the development backend ("ioquarndev").
    static bool isKnownScheme(const QString& scheme);
    // A callback link of either scheme, or none for anything else (another scheme, host or path,
    // a link carrying neither code, session nor error).
    static std::optional<LoginCallback> parse(const QString& link);
    // Whether the text is a link at all (a scheme followed by ":"): a command line's other
    // arguments are not links.
    static bool looksLikeLink(const QString& argument);
    // Scheme, host and path of a link, without its query and fragment.
    static QString describe(const QString& link);
    // Whether an error means the link was used already or ran out (a new one must be asked for).
    bool isExpiredLink() const;
};
