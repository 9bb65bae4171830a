#pragma once

#include "services/integrations/import_service.h"

// An import service that answers GraphQL queries (Linear, Monday): the key goes as it was pasted,
// without a scheme word, in "Authorization".
class GraphqlImportService : public ImportService {
  protected:
    GraphqlImportService(const ImportServiceDescriptor& descriptor, QString path,
                         std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                         std::shared_ptr<HttpClient> http, QUrl apiBase);

    // POST of {"query": `query`}.
    QCoro::Task<HttpResponse> graphql(QString query, QString token);
    // The profile's `data` for a connect: none unless the status is 200 and the answer holds no
    // errors.
    std::optional<nlohmann::ordered_json> profileData(const HttpResponse& response) const;
    // The `data` of a listing's answer. A 401, or errors that say the key is no longer accepted:
    // disconnects, `unauthorized` "{name} authorization was revoked". Any other status: `api`
    // "{name} API error N". Other errors (a rate limit, a query the service refused) fail this call
    // only, as `api`, and keep the connection.
    QCoro::Task<nlohmann::ordered_json> listingData(HttpResponse response);

    // Whether a GraphQL error says the key is unknown, expired or revoked.
    static bool isAuthenticationError(const nlohmann::ordered_json& error);

  private:
    QString m_path;
};
