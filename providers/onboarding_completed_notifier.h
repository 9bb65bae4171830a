/*
 * Holds a flag read from the preferences store and a task that sets it, saves it and syncs it.
 */
#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "services/repository/user_preferences_service.h"

#include <memory>

// Whether the onboarding was completed; once true it stays true.
class OnboardingCompletedNotifier : public StateNotifier<bool> {
public:
    OnboardingCompletedNotifier(std::shared_ptr<PreferencesStore> store,
                                std::shared_ptr<UserPreferencesService> preferences);

    // The task finishes after the service's sync; a failed save ends it earlier, with the state
    // already true.
    QCoro::Task<void> completeOnboarding();

private:
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<UserPreferencesService> m_preferences;
};
