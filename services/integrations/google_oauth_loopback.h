#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/async_result.h"
#include "platform/http/http_client.h"
#include "services/integrations/google_endpoints.h"
#include "services/integrations/net/api_client.h"
#include "services/integrations/oauth/oauth_tokens.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using GoogleOAuthTokens = OAuthTokens;

// A started Google sign-in.
struct PendingGoogleAuthorization {
    QUrl authorizeUrl; // the page the user opens in the browser
    // The tokens; none when the sign-in was cancelled, timed out or failed.
    std::shared_ptr<AsyncResult<std::optional<GoogleOAuthTokens>>> tokens;
    std::function<void()> cancel; // closes the listener at once; `tokens` then completes with none
};

// Google's OAuth 2.0 authorization-code flow for installed applications: the user signs in in the
// browser, Google redirects it to a listener on 127.0.0.1 opened for this one sign-in, and the code
// is exchanged for tokens with the PKCE verifier. Also refreshes and revokes tokens.
class GoogleOAuthLoopback {
  public:
    static constexpr std::chrono::seconds kRedirectWait{300};

    GoogleOAuthLoopback(std::shared_ptr<HttpClient> http, GoogleEndpoints endpoints = {},
                        GoogleOAuthClient client = GoogleOAuthClient::fromBuildSettings(),
                        std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared());

    // Opens the listener and starts waiting for the redirect; `scope` is Google's space-separated
    // scope list. Throws when the listener cannot be opened.
    QCoro::Task<PendingGoogleAuthorization> begin(QString scope);
    // A fresh access token for a stored refresh token (the one sent stays when the answer has
    // none); none when Google refuses. A transport failure or a malformed answer is thrown.
    QCoro::Task<std::optional<GoogleOAuthTokens>> refresh(QString refreshToken);
    // Asks Google to revoke a token. Throws on a transport failure; the answer is not judged.
    QCoro::Task<void> revoke(QString token);

  private:
    struct Flow;
    static QCoro::Task<void> awaitRedirectAndExchange(std::shared_ptr<Flow> flow);
    static QCoro::Task<std::optional<GoogleOAuthTokens>> exchangeCode(std::shared_ptr<Flow> flow,
                                                                      QString code);

    std::shared_ptr<ApiClient> m_tokenApi;
    GoogleEndpoints m_endpoints;
    GoogleOAuthClient m_client;
    std::shared_ptr<TimerFactory> m_timers;
};
