#pragma once

#include "services/integrations/account_store.h"

#include <utility>

// The account store of a multi-account service that is not available in this build: no account
// can be connected, so it holds none.
class EmptyAccountStore final : public AccountStore {
  public:
    explicit EmptyAccountStore(QString provider) : m_provider(std::move(provider)) {}

    QString provider() const override { return m_provider; }
    std::vector<IntegrationAccount> listAccounts() const override { return {}; }

  private:
    QString m_provider;
};
