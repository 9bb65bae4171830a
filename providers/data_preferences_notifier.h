#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "providers/data_preferences_state.h"
#include "services/repository/user_preferences_service.h"

#include <memory>

// The storage preference and the AI mail summary switch. Keeps the repository's routing
// (`DataPreferences::current`) in step with its state, stores both values and mirrors them
// to the user's cloud preferences row.
class DataPreferencesNotifier : public StateNotifier<DataPreferencesState> {
  public:
    // Without `preferences` the mirror goes through a new cloud account service.
    explicit DataPreferencesNotifier(std::shared_ptr<PreferencesStore> store,
                                     std::shared_ptr<UserPreferencesService> preferences = nullptr);

    // Switches the AI mail summary off unless the new preference is cloud sync. Moves no record.
    QCoro::Task<void> setStoragePreference(DataStoragePreference preference);
    // Switching on is ignored unless the storage preference allows it; the value held changes nothing.
    QCoro::Task<void> setAiMailSummary(bool enabled);

  private:
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<UserPreferencesService> m_preferences;
};
