#pragma once

#include "providers/accounts_notifier.h"
#include "services/integrations/multi_account_import.h"

#include <vector>

// The connected Gmail accounts in stored order.
class GmailAccountsNotifier : public AccountsNotifier<std::vector<IntegrationAccount>, MultiAccountImport> {
  public:
    GmailAccountsNotifier(std::shared_ptr<MultiAccountImport> service, std::function<void()> afterChange)
        : AccountsNotifier(std::move(service), std::move(afterChange),
                           [](const MultiAccountImport& mail) { return mail.listAccounts(); }) {}
};
