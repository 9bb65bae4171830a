#pragma once

#include "services/integrations/account_connection_attempt.h"
#include "services/integrations/integration_account.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// An outside service that can hold several connected accounts at once.
class MultiAccountService {
  public:
    virtual ~MultiAccountService() = default;

    // The stored accounts in the order they were added.
    virtual std::vector<IntegrationAccount> listAccounts() const = 0;
    // Starts the sign-in of a further account; throws when it cannot start.
    virtual QCoro::Task<AccountConnectionAttempt> beginConnectAccount() = 0;
    // Revokes the account's refresh token (a failed revocation is ignored) and forgets the account.
    virtual QCoro::Task<void> disconnectAccount(QString accountId) = 0;
};
