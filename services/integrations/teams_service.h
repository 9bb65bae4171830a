#pragma once

#include "platform/async/clock.h"
#include "services/integrations/import_service.h"
#include "services/integrations/oauth/microsoft_sign_in.h"
#include "services/integrations/oauth/token_session.h"

// Microsoft Teams: the user's chats, read from Microsoft Graph. The user signs in on Microsoft's page
// in the browser and pastes back the code that the sign-in ends with; the code is exchanged with
// the proof key of the address built last, and the access token is renewed with the refresh token.
class TeamsService final : public ImportService {
  public:
    using Endpoints = MicrosoftEndpoints;

    TeamsService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                 std::shared_ptr<Clock> clock, std::shared_ptr<HttpClient> http = {},
                 Endpoints endpoints = {}, QString clientId = clientIdFromBuildSettings());

    // Teams connects through the pasted code only: always false.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // The sign-in page to open, with a fresh proof key whose verifier replaces the pending one.
    QUrl buildAuthorizeUrl();
    // Exchanges the code with the pending verifier and stores the tokens, then the display name when
    // Microsoft gives one. False without a pending verifier or when Microsoft refuses the code.
    // A transport failure of the exchange is the HTTP client's failure.
    QCoro::Task<bool> connectWithAuthorizationCode(QString code);
    // Fifty chats a page, following Graph's next-page address.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

    static QString clientIdFromBuildSettings();

  private:
    TokenSession session() const;
    // A GET with the access token; never none (it is an attempt of the token session).
    static QCoro::Task<std::optional<HttpResponse>> get(std::shared_ptr<ApiClient> graph, QUrl url,
                                                        QString token);
    QCoro::Task<std::optional<QString>> fetchDisplayName();
    QCoro::Task<nlohmann::ordered_json> getJson(QUrl url);

    std::shared_ptr<Clock> m_clock;
    MicrosoftSignIn m_signIn;
};
