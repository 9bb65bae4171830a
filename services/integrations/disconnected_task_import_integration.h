#pragma once

#include "services/integrations/task_import_integration.h"

// An import source whose service is not available in this build: never connected, nothing to import.
class DisconnectedTaskImportIntegration final : public TaskImportIntegration {
  public:
    // `serviceName` as the user knows it ("Slack", "GitHub" …), for the error texts.
    explicit DisconnectedTaskImportIntegration(QString serviceName);

    QCoro::Task<bool> isConnected() override;
    std::optional<QString> connectedAccountName() const override { return std::nullopt; }
    // Nothing can check the credentials, so they count as refused.
    QCoro::Task<bool> connect(QString apiKey, QString token) override;
    QCoro::Task<void> disconnect() override;
    // Throws TaskImportException (unauthorized): "<service> is not connected".
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override;

  private:
    QString m_serviceName;
};
