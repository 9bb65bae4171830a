#include "providers/google_accounts_notifier.h"

GoogleAccountsNotifier::GoogleAccountsNotifier(std::shared_ptr<MultiAccountCalendar> service,
                                               std::function<void()> afterChange)
    : AccountsNotifier(std::move(service), std::move(afterChange), [](const MultiAccountCalendar& calendar) {
          return GoogleAccountsState{calendar.listAccounts(), calendar.primaryDualSyncAccountId()};
      }) {}

QCoro::Task<void> GoogleAccountsNotifier::setPrimaryDualSyncAccount(QString accountId) {
    service().setPrimaryDualSyncAccount(accountId);
    reloadAndRefresh();
    co_return;
}

QCoro::Task<void> GoogleAccountsNotifier::clearPrimaryDualSyncAccount() {
    service().clearPrimaryDualSyncAccount();
    reloadAndRefresh();
    co_return;
}
