#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/multi_account_import.h"

#include <functional>
#include <memory>
#include <vector>

// Holds the connected Gmail accounts that the screens and the Gmail cards' read model watch, runs
// the service's account operations and calls `afterChange` (the refresh of the screens) after each
// change. The state is read at creation and again only after the notifier's own operations.
class GmailAccountsNotifier : public StateNotifier<std::vector<IntegrationAccount>> {
  public:
    GmailAccountsNotifier(std::shared_ptr<MultiAccountImport> service, std::function<void()> afterChange);

    QCoro::Task<GmailAccountConnectionAttempt> beginConnectAccount();
    // Waits for the attempt's account: none gives false and changes nothing; an account reloads the
    // list, refreshes and gives true. A failure of the attempt is thrown.
    QCoro::Task<bool> awaitConnectAccount(GmailAccountConnectionAttempt attempt);
    QCoro::Task<void> disconnectAccount(QString accountId);

  private:
    void reloadAndRefresh();

    std::shared_ptr<MultiAccountImport> m_service;
    std::function<void()> m_afterChange;
};
