/*
 * Records a finished onboarding in three steps: the state first, then the preferences store, then
 * the user preferences service, so the state is already true if a later step fails.
 */
#include "providers/onboarding_completed_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "storage/preference_keys.h"

OnboardingCompletedNotifier::OnboardingCompletedNotifier(std::shared_ptr<PreferencesStore> store,
                                                         std::shared_ptr<UserPreferencesService> preferences)
    : StateNotifier<bool>(store->getBool(PreferenceKeys::hasCompletedOnboarding).value_or(false)),
      m_store(std::move(store)), m_preferences(std::move(preferences)) {}

QCoro::Task<void> OnboardingCompletedNotifier::completeOnboarding() {
    auto preferences = m_preferences; // nothing of this object is used after the wait
    setState(true);
    // Comes before the sync: if this throws, the task ends here and the service is not called.
    requireSaved(m_store->setBool(PreferenceKeys::hasCompletedOnboarding, true), PreferenceKeys::hasCompletedOnboarding);
    co_await preferences->syncOnboardingCompleted();
}
