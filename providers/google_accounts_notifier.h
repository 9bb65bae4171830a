#pragma once

#include "providers/accounts_notifier.h"
#include "services/integrations/multi_account_calendar.h"

#include <optional>
#include <vector>

// The connected Google Calendar accounts in stored order, and the primary two-way sync account.
struct GoogleAccountsState {
    std::vector<IntegrationAccount> accounts;
    std::optional<QString> primaryDualSyncAccountId;
    friend bool operator==(const GoogleAccountsState&, const GoogleAccountsState&) = default;
};

// The Google Calendar accounts, and the choice of the account whose primary calendar takes part in
// two-way task sync.
class GoogleAccountsNotifier : public AccountsNotifier<GoogleAccountsState, MultiAccountCalendar> {
  public:
    GoogleAccountsNotifier(std::shared_ptr<MultiAccountCalendar> service, std::function<void()> afterChange);

    // Stored and shown even when no such account is listed.
    QCoro::Task<void> setPrimaryDualSyncAccount(QString accountId);
    QCoro::Task<void> clearPrimaryDualSyncAccount();
};
