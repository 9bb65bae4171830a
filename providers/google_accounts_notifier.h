#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "services/integrations/multi_account_calendar.h"

#include <memory>
#include <optional>
#include <vector>

// The connected Google Calendar accounts in stored order, and the primary two-way sync account.
struct GoogleAccountsState {
    std::vector<IntegrationAccount> accounts;
    std::optional<QString> primaryAccountId;
    friend bool operator==(const GoogleAccountsState&, const GoogleAccountsState&) = default;
};

// Starts with the stored accounts and the stored primary account.
class GoogleAccountsNotifier : public StateNotifier<GoogleAccountsState> {
  public:
    static inline const QString kPrimaryAccountKey = QStringLiteral("google_calendar_primary_dual_sync_account_id");

    GoogleAccountsNotifier(std::shared_ptr<MultiAccountCalendar> service, std::shared_ptr<PreferencesStore> preferences)
        : StateNotifier<GoogleAccountsState>(initial(*service, *preferences)), m_service(std::move(service)) {}

  private:
    static GoogleAccountsState initial(const MultiAccountCalendar& service, PreferencesStore& preferences) {
        GoogleAccountsState state;
        state.accounts = service.listAccounts();
        state.primaryAccountId = preferences.getString(kPrimaryAccountKey);
        return state;
    }
    std::shared_ptr<MultiAccountCalendar> m_service;
};
