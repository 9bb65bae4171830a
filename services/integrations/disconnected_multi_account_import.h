#pragma once

#include "services/integrations/account_store.h"
#include "services/integrations/multi_account_import.h"

#include <memory>

// A multi-account import whose service is not available in this build: it lists the accounts of its
// store (none can be added) and imports nothing.
class DisconnectedMultiAccountImport final : public MultiAccountImport {
  public:
    // `serviceName` as the user knows it ("Gmail"), for the error texts.
    DisconnectedMultiAccountImport(std::shared_ptr<AccountStore> store, QString serviceName);

    std::vector<IntegrationAccount> listAccounts() const override { return m_store->listAccounts(); }
    // Throws TaskImportException (unauthorized): "<service> account is not connected".
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString accountId) override;

  private:
    std::shared_ptr<AccountStore> m_store;
    QString m_serviceName;
};
