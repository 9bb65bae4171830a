#pragma once

#include "platform/http/http_client.h"
#include "services/integrations/oauth/stored_tokens.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// Gives a request an access token: the stored one (renewed first when it has expired, where the
// service keeps an expiry), and after a 401 answer a freshly refreshed one for exactly one retry.
// Refreshed tokens are stored before they are used.
class TokenSession {
  public:
    // Asks the token endpoint for a new access token; none when it refuses. A transport failure
    // is thrown to the caller.
    using Refresher = std::function<QCoro::Task<std::optional<OAuthTokens>>(QString refreshToken)>;
    // One try of the request with a token; none when it got no answer (the caller's choice: it may
    // throw instead).
    using Attempt = std::function<QCoro::Task<std::optional<HttpResponse>>(QString accessToken)>;
    enum class Expiry {
        renewWhenExpired, // no token without a stored expiry; an expired one is refreshed first
        renewWhenMissing, // a missing token or expiry is renewed like an expired one
        ignore,           // the stored token as it is; the service's 401 tells when it has expired
    };

    TokenSession(StoredTokens tokens, Refresher refresher, std::shared_ptr<Clock> clock,
                 Expiry expiry = Expiry::renewWhenExpired);

    // A token to send now; none when none is stored or an expired one cannot be renewed.
    QCoro::Task<std::optional<QString>> validAccessToken();
    // A new access token from the stored refresh token, stored with its lifetime; none without a
    // refresh token or when the token endpoint refuses.
    QCoro::Task<std::optional<QString>> refreshAccessToken();
    // The answer of `attempt` with a valid token; after a 401 the token is refreshed and the attempt
    // repeated once, and the last answer (a second 401 included) is given. None when there was no
    // token to start with or an attempt gave none.
    QCoro::Task<std::optional<HttpResponse>> authorized(Attempt attempt);

    StoredTokens& tokens() { return m_tokens; }

  private:
    StoredTokens m_tokens;
    Refresher m_refresher;
    std::shared_ptr<Clock> m_clock;
    Expiry m_expiry;
};
