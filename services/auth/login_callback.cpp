/*
 * Turns the text of a deep link into a LoginCallback, or refuses it, without touching any state or
 * the network. A link passes through strict URL parsing, a check of its fixed parts, and then a
 * search of its query and fragment for an error, a code or a pair of tokens, in that order of
 * precedence. The small helpers above the members do the decoding, so the raw encoded text is
 * split into pairs first and each value is decoded after that. Callers read `kind` first, because
 * it tells which of the other fields were filled.
 */
#include "services/auth/login_callback.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A query or fragment value, decoded.
QString value(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// "+" stands for a space, as in a form's encoding (the backend's error descriptions use it).
QUrlQuery formQuery(QString encoded) {
    // This must happen while the text is still encoded: a real plus arrives as "%2B" and survives,
    // whereas after decoding the two could not be told apart. For example "a+b%2Bc" is read as "a
    // b+c".
    encoded.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(encoded);
}

// A missing, non-numeric or overflowing value gives none rather than 0, so "3600" yields 3600 and
// "" yields nullopt.
std::optional<std::int64_t> number(const QUrlQuery& query, const char* key) {
    bool ok = false;
    const qlonglong n = value(query, key).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

} // namespace

// Compared in lower case only, which suffices for `parse` because QUrl lower-cases the scheme it
// returns.
bool LoginCallback::isKnownScheme(const QString& scheme) {
    return scheme == QLatin1String("ioquarn") || scheme == QLatin1String("ioquarndev");
}

// Only the beginning is tested, so a text such as "C:\x" counts as a link here and is turned away
// later by `parse`.
bool LoginCallback::looksLikeLink(const QString& argument) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return pattern.match(argument).hasMatch();
}

QString LoginCallback::describe(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    // Text that does not parse is replaced by a fixed phrase, so none of it reaches a log.
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(not a link)");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePort);
}

std::optional<LoginCallback> LoginCallback::parse(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    // The link must match exactly: one optional "/" as path, no user info, and no port (QUrl
    // reports -1 when none is given).
    if (!url.isValid() || !isKnownScheme(url.scheme()) || url.host() != kHost ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || !url.userInfo().isEmpty() ||
        url.port() != -1)
        return std::nullopt;
    const QUrlQuery query = formQuery(url.query(QUrl::FullyEncoded));
    const QUrlQuery fragment = formQuery(url.fragment(QUrl::FullyEncoded));

    LoginCallback callback;
    // An error wins: the backend may add it to either part.
    for (const QUrlQuery* part : {&query, &fragment}) {
        if (!value(*part, "error").isEmpty() || !value(*part, "error_code").isEmpty()) {
            callback.kind = Kind::error;
            callback.error = value(*part, "error");
            callback.errorCode = value(*part, "error_code");
            callback.errorDescription = value(*part, "error_description");
            return callback;
        }
    }
    // The code is read from the query alone and wins over tokens in the fragment.
    if (const QString code = value(query, "code"); !code.isEmpty()) {
        callback.kind = Kind::code;
        callback.code = code;
        return callback;
    }
    callback.accessToken = value(fragment, "access_token");
    callback.refreshToken = value(fragment, "refresh_token");
    // Half a session is refused; both tokens are needed before `kind` says session.
    if (callback.accessToken.isEmpty() || callback.refreshToken.isEmpty())
        return std::nullopt;
    callback.kind = Kind::session;
    callback.expiresIn = number(fragment, "expires_in");
    callback.expiresAt = number(fragment, "expires_at");
    callback.type = value(fragment, "type");
    return callback;
}

bool LoginCallback::isExpiredLink() const {
    return kind == Kind::error &&
           (errorCode == QLatin1String("otp_expired") || errorCode == QLatin1String("flow_state_expired") ||
            errorCode == QLatin1String("flow_state_not_found"));
}
