#pragma once

#include "services/integrations/import_service.h"

// GitHub: the open issues assigned to the user, read with the token of the device sign-in.
class GithubService final : public ImportService {
  public:
    GithubService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                  std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Checks the token with the user's profile; stores it and the login.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // One request; pull requests are left out.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    QCoro::Task<HttpResponse> get(QUrl url, QString token);
};
