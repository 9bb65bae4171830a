#pragma once

#include "services/integrations/external_task_card.h"
#include "services/integrations/integration_account.h"

#include <QCoroTask>

#include <vector>

// A source of importable items over several connected accounts.
class MultiAccountImport {
  public:
    virtual ~MultiAccountImport() = default;

    virtual std::vector<IntegrationAccount> listAccounts() const = 0;
    // The importable items of one account. Throws TaskImportException.
    virtual QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString accountId) = 0;
};
