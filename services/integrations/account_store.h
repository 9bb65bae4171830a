#pragma once

#include "services/integrations/integration_account.h"

#include <QString>

#include <vector>

// The connected accounts of one multi-account service ("google_calendar" or "gmail").
class AccountStore {
  public:
    virtual ~AccountStore() = default;

    // The provider id of the service, which its stored accounts carry.
    virtual QString provider() const = 0;
    // The stored accounts in the order they were added.
    virtual std::vector<IntegrationAccount> listAccounts() const = 0;
};
