#pragma once

#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/oauth_tokens.h"
#include "services/integrations/oauth/token_session.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Where Microsoft's services answer: the real hosts by default, a local fake in tests.
struct MicrosoftEndpoints {
    QUrl login{QStringLiteral("https://login.microsoftonline.com")}; // sign-in page and tokens
    QUrl graph{QStringLiteral("https://graph.microsoft.com")};
};

// The Microsoft identity platform's sign-in of this desktop application (common tenant): the user
// signs in on Microsoft's page in the browser and pastes back the code shown on the native-client
// page; the code is exchanged with the proof key of the page built last (kept in memory only), and
// the access token is renewed with the refresh token.
class MicrosoftSignIn {
  public:
    MicrosoftSignIn(std::shared_ptr<HttpClient> http, QUrl login, QString clientId, QString scope);

    // The application's id registered with the Microsoft identity platform (a build setting).
    static QString clientIdFromBuildSettings();

    // The sign-in page to open, with a fresh proof key whose verifier replaces the pending one.
    QUrl buildAuthorizeUrl();
    // The tokens for a pasted code; none without a pending verifier or when Microsoft refuses the
    // code. A transport failure is the HTTP client's failure.
    QCoro::Task<std::optional<OAuthTokens>> exchangeCode(QString code) const;
    // Renews an access token; none when Microsoft refuses. A transport failure is thrown.
    TokenSession::Refresher refresher() const;

  private:
    QString redirectUri() const;
    static QCoro::Task<std::optional<OAuthTokens>> requestTokens(std::shared_ptr<ApiClient> login,
                                                                 FormFields fields);

    std::shared_ptr<ApiClient> m_login;
    QString m_clientId;
    QString m_scope;
    std::optional<QString> m_pendingVerifier;
};
