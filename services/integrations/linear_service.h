#pragma once

#include "services/integrations/graphql_import_service.h"

// Linear: the issues assigned to the user that are neither completed nor canceled, read through
// GraphQL with a personal API key.
class LinearService final : public GraphqlImportService {
  public:
    LinearService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                  std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Asks for the viewer; stores the key and the viewer's name.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // Fifty issues a page, following the page cursor.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

    // The listing's query for the page after `cursor` (none: the first).
    static QString issuesQuery(const std::optional<QString>& cursor);
};
