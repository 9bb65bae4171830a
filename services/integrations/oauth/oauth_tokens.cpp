#include "services/integrations/oauth/oauth_tokens.h"

#include "services/integrations/net/api_client.h"

OAuthTokens OAuthTokens::fromTokenAnswer(const HttpResponse& response, const QString& what) {
    const nlohmann::ordered_json json = ApiClient::jsonObject(response, what);
    OAuthTokens tokens;
    tokens.accessToken = ApiJson::requiredText(json, "access_token", what);
    tokens.refreshToken = ApiJson::text(json, "refresh_token");
    const auto expiresIn = json.find("expires_in");
    if (expiresIn != json.end() && expiresIn->is_number_integer())
        tokens.expiresIn = expiresIn->get<qint64>();
    return tokens;
}
