#pragma once

#include <QString>
#include <QUrl>

// Where Google's services answer: the real hosts by default, one local address in tests.
struct GoogleEndpoints {
    QUrl accounts{QStringLiteral("https://accounts.google.com")}; // the authorization page
    QUrl oauth2{QStringLiteral("https://oauth2.googleapis.com")}; // token and revocation
    QUrl api{QStringLiteral("https://www.googleapis.com")};       // Calendar and the signed-in user
    QUrl gmail{QStringLiteral("https://gmail.googleapis.com")};

    // Every service at one address.
    static GoogleEndpoints at(const QUrl& base) { return {base, base, base, base}; }
};

// The application's Google OAuth client of type desktop application, for calendar and mail access
// (not the client of the cloud account's sign-in). Both values are build settings; the secret is
// never shown or logged.
struct GoogleOAuthClient {
    QString clientId;
    QString clientSecret;

    static GoogleOAuthClient fromBuildSettings();
};
