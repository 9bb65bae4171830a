#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "services/repository/user_preferences_service.h"

#include <memory>

// Whether the main guided tour (on the dashboard) was completed; mirrored to the cloud row.
class TourCompletedNotifier : public StateNotifier<bool> {
public:
    TourCompletedNotifier(std::shared_ptr<PreferencesStore> store, std::shared_ptr<UserPreferencesService> preferences);

    // Also when already completed: the flag and its mirror are written again.
    QCoro::Task<void> completeTour();
    // Removes the flag, so the tour shows again.
    QCoro::Task<void> resetTour();

private:
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<UserPreferencesService> m_preferences;
};
