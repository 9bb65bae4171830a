#pragma once

#include "services/integrations/external_task_card.h"
#include "services/integrations/multi_account_service.h"

#include <QCoroTask>

#include <vector>

// A source of importable items over several connected accounts.
class MultiAccountImport : public MultiAccountService {
  public:
    // The importable items of one account. Throws TaskImportException.
    virtual QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString accountId) = 0;
};
