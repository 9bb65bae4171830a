#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/multi_account_import.h"

#include <memory>
#include <vector>

// The connected Gmail accounts, starting with the stored ones.
class GmailAccountsNotifier : public StateNotifier<std::vector<IntegrationAccount>> {
  public:
    explicit GmailAccountsNotifier(std::shared_ptr<MultiAccountImport> service)
        : StateNotifier<std::vector<IntegrationAccount>>(service->listAccounts()), m_service(std::move(service)) {}

  private:
    std::shared_ptr<MultiAccountImport> m_service;
};
