#include "services/integrations/oauth/microsoft_sign_in.h"

#include "platform/oauth/pkce.h"
#include "quarn_build_config.h"

namespace {

const QString kTokenPath = QStringLiteral("/common/oauth2/v2.0/token");

} // namespace

MicrosoftSignIn::MicrosoftSignIn(std::shared_ptr<HttpClient> http, QUrl login, QString clientId,
                                 QString scope)
    : m_login(std::make_shared<ApiClient>(std::move(http), std::move(login))),
      m_clientId(std::move(clientId)), m_scope(std::move(scope)) {}

QString MicrosoftSignIn::clientIdFromBuildSettings() {
    return QStringLiteral(QUARN_MICROSOFT_CLIENT_ID);
}

QString MicrosoftSignIn::redirectUri() const {
    return m_login->url(QStringLiteral("/common/oauth2/nativeclient")).toString(QUrl::FullyEncoded);
}

QUrl MicrosoftSignIn::buildAuthorizeUrl() {
    const PkcePair pkce = PkcePair::generate();
    m_pendingVerifier = pkce.codeVerifier;
    return m_login->url(QStringLiteral("/common/oauth2/v2.0/authorize"),
                        {{QStringLiteral("client_id"), m_clientId},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("redirect_uri"), redirectUri()},
                         {QStringLiteral("response_mode"), QStringLiteral("query")},
                         {QStringLiteral("scope"), m_scope},
                         {QStringLiteral("code_challenge"), pkce.codeChallenge},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}},
                        ApiClient::QueryEncoding::form);
}

QCoro::Task<std::optional<OAuthTokens>> MicrosoftSignIn::exchangeCode(QString code) const {
    if (!m_pendingVerifier)
        return []() -> QCoro::Task<std::optional<OAuthTokens>> { co_return std::nullopt; }();
    return requestTokens(m_login, {{QStringLiteral("client_id"), m_clientId},
                                   {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                   {QStringLiteral("code"), code},
                                   {QStringLiteral("redirect_uri"), redirectUri()},
                                   {QStringLiteral("code_verifier"), *m_pendingVerifier}});
}

TokenSession::Refresher MicrosoftSignIn::refresher() const {
    return [login = m_login, clientId = m_clientId, scope = m_scope](QString refreshToken) {
        return requestTokens(login, {{QStringLiteral("client_id"), clientId},
                                     {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                     {QStringLiteral("refresh_token"), refreshToken},
                                     {QStringLiteral("scope"), scope}});
    };
}

QCoro::Task<std::optional<OAuthTokens>> MicrosoftSignIn::requestTokens(std::shared_ptr<ApiClient> login,
                                                                       FormFields fields) {
    const HttpResponse response = co_await login->postForm(kTokenPath, fields);
    if (response.status != 200)
        co_return std::nullopt;
    co_return OAuthTokens::fromTokenAnswer(response, QStringLiteral("Microsoft token answer"));
}
