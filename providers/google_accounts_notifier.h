#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/multi_account_calendar.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The connected Google Calendar accounts in stored order, and the primary two-way sync account.
struct GoogleAccountsState {
    std::vector<IntegrationAccount> accounts;
    std::optional<QString> primaryDualSyncAccountId;
    friend bool operator==(const GoogleAccountsState&, const GoogleAccountsState&) = default;
};

// Holds the Google Calendar accounts that the screens and the calendar's read model watch, runs the
// service's account operations and calls `afterChange` (the refresh of the screens) after each
// change. The state is read at creation and again only after the notifier's own operations: an
// account that the service removed by itself stays listed until then.
class GoogleAccountsNotifier : public StateNotifier<GoogleAccountsState> {
  public:
    GoogleAccountsNotifier(std::shared_ptr<MultiAccountCalendar> service, std::function<void()> afterChange);

    QCoro::Task<GoogleAccountConnectionAttempt> beginConnectAccount();
    // Waits for the attempt's account: none gives false and changes nothing; an account reloads the
    // state, refreshes and gives true. A failure of the attempt is thrown.
    QCoro::Task<bool> awaitConnectAccount(GoogleAccountConnectionAttempt attempt);
    QCoro::Task<void> disconnectAccount(QString accountId);
    QCoro::Task<void> setPrimaryDualSyncAccount(QString accountId);
    QCoro::Task<void> clearPrimaryDualSyncAccount();

  private:
    static GoogleAccountsState read(const MultiAccountCalendar& service);
    void reloadAndRefresh();

    std::shared_ptr<MultiAccountCalendar> m_service;
    std::function<void()> m_afterChange;
};
