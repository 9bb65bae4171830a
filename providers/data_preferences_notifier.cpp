#include "providers/data_preferences_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "services/repository/data_preferences.h"
#include "services/repository/supabase_service.h"
#include "services/repository/supabase_user_preferences_remote.h"

namespace {

DataPreferencesState storedState(const PreferencesStore& store) {
    DataPreferencesState state;
    state.storagePreference =
        DataStoragePreference::fromStorageKey(store.getString(DataPreferences::kStoragePreferenceKey));
    state.aiMailSummaryEnabled = store.getBool(DataPreferences::kAiMailSummaryKey).value_or(false);
    return state;
}

std::shared_ptr<UserPreferencesService> orCloudAccount(std::shared_ptr<UserPreferencesService> preferences) {
    if (preferences)
        return preferences;
    return std::make_shared<UserPreferencesService>(
        std::make_shared<SupabaseUserPreferencesRemote>(std::make_shared<SupabaseService>()),
        SystemClock::shared());
}

} // namespace

DataPreferencesNotifier::DataPreferencesNotifier(std::shared_ptr<PreferencesStore> store,
                                                 std::shared_ptr<UserPreferencesService> preferences)
    : StateNotifier<DataPreferencesState>(storedState(*store)), m_store(std::move(store)),
      m_preferences(orCloudAccount(std::move(preferences))) {
    DataPreferences::setCurrent(state().storagePreference);
}

QCoro::Task<void> DataPreferencesNotifier::setStoragePreference(DataStoragePreference preference) {
    auto preferences = m_preferences; // nothing of this object is used after the wait
    DataPreferencesState next = state();
    next.storagePreference = preference;
    next.aiMailSummaryEnabled = preference == DataStoragePreference::cloudSync && next.aiMailSummaryEnabled;
    const DataStoragePreference before = DataPreferences::current();
    setState(next);
    DataPreferences::setCurrent(preference);
    DataPreferences::noteSwitch(*m_store, before, preference, DateTime::nowUtc());
    requireSaved(m_store->setString(DataPreferences::kStoragePreferenceKey, preference.storageKey()),
                 DataPreferences::kStoragePreferenceKey);
    if (!next.aiMailSummaryEnabled && m_store->getBool(DataPreferences::kAiMailSummaryKey) == true)
        requireSaved(m_store->setBool(DataPreferences::kAiMailSummaryKey, false),
                     DataPreferences::kAiMailSummaryKey);
    co_await preferences->syncDataPreferences(next.aiMailSummaryEnabled, preference.storageKey());
}

QCoro::Task<void> DataPreferencesNotifier::setAiMailSummary(bool enabled) {
    auto preferences = m_preferences;
    DataPreferencesState next = state();
    if (enabled && !DataPreferences::canEnableAiMailSummary(next.storagePreference))
        co_return;
    if (enabled == next.aiMailSummaryEnabled)
        co_return;
    next.aiMailSummaryEnabled = enabled;
    setState(next);
    requireSaved(m_store->setBool(DataPreferences::kAiMailSummaryKey, enabled),
                 DataPreferences::kAiMailSummaryKey);
    co_await preferences->syncDataPreferences(enabled, next.storagePreference.storageKey());
}
