#pragma once

#include "services/integrations/import_service.h"

// Trello: the user's open cards on every board, read with the application's key and the user's
// token. Trello takes both in the query string, so neither may reach a text that is shown or kept:
// the failures here name neither.
class TrelloService final : public ImportService {
  public:
    TrelloService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                  std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Checks the key and token with the member's profile; stores both and the user name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // One request; closed cards are left out.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    QCoro::Task<HttpResponse> get(QString path, QueryItems query, QString apiKey, QString token);
};
