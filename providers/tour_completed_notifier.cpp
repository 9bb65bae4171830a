#include "providers/tour_completed_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "storage/preference_keys.h"

TourCompletedNotifier::TourCompletedNotifier(std::shared_ptr<PreferencesStore> store,
                                             std::shared_ptr<UserPreferencesService> preferences)
    : StateNotifier<bool>(store->getBool(PreferenceKeys::hasCompletedTour).value_or(false)),
      m_store(std::move(store)), m_preferences(std::move(preferences)) {}

QCoro::Task<void> TourCompletedNotifier::completeTour() {
    auto preferences = m_preferences; // nothing of this object is used after the wait
    setState(true);
    requireSaved(m_store->setBool(PreferenceKeys::hasCompletedTour, true), PreferenceKeys::hasCompletedTour);
    co_await preferences->syncTutorialCompleted(true);
}

QCoro::Task<void> TourCompletedNotifier::resetTour() {
    auto preferences = m_preferences;
    setState(false);
    requireSaved(m_store->remove(PreferenceKeys::hasCompletedTour), PreferenceKeys::hasCompletedTour);
    co_await preferences->syncTutorialCompleted(false);
}
