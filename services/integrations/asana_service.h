#pragma once

#include "services/integrations/import_service.h"

// Asana: the user's incomplete tasks in every workspace, read with a personal access token.
class AsanaService final : public ImportService {
  public:
    AsanaService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                 std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Checks the token with the user's profile; stores it and the user's name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // Workspace by workspace, one request each after the profile's.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    QCoro::Task<HttpResponse> get(QUrl url, QString token);
};
