#pragma once

#include "services/integrations/import_service.h"

// Notion: every page of every database shared with the integration, read with its token.
class NotionService final : public ImportService {
  public:
    NotionService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                  std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Checks the token with the user it belongs to; stores it and that user's name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // The databases found by search, then the pages of each, database by database.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    struct Database {
        QString id;
        QString title; // possibly empty
    };

    QCoro::Task<HttpResponse> send(HttpRequest request, QString token);
    QCoro::Task<std::vector<Database>> searchDatabases(QString token);
    QCoro::Task<std::vector<nlohmann::ordered_json>> queryDatabase(QString databaseId, QString token);
};
