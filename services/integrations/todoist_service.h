#pragma once

#include "services/integrations/import_service.h"

// Todoist: the active tasks that are the user's or nobody's, read with the user's API token.
class TodoistService final : public ImportService {
  public:
    TodoistService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                   std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Reads the user through the Sync API; stores the token, the user's id and full name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // The projects (for their names), then the tasks.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;
};
