#pragma once

#include "services/integrations/graphql_import_service.h"

// Monday: the items of the first 50 boards (100 items each) whose people columns name the user,
// read through GraphQL with a personal API token.
class MondayService final : public GraphqlImportService {
  public:
    MondayService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                  std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Asks for the current user; stores the token, the user's id and name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // One query, no paging.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

    // Whether one of the item's people columns names `userId` (a person or a team). A column value
    // that is no JSON throws its decoding failure.
    static bool isAssignedTo(const nlohmann::ordered_json& item, const QString& userId);
};
