#pragma once

#include "services/integrations/import_service.h"

#include <map>

// Slack: the user's starred messages, read with a user token.
class SlackService final : public ImportService {
  public:
    SlackService(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<TokenStore> tokens,
                 std::shared_ptr<HttpClient> http = {}, QUrl apiBase = {});

    // Slack's authentication test; stores the token and the user it names.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    // The channels' names (first page), then the stars page by page.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    // Channel id → name; empty when Slack refuses (the cards then have no channel line).
    QCoro::Task<std::map<QString, QString>> fetchChannelNames(QString token);
};
