#include "services/repository/data_preferences.h"

#include "platform/prefs/preferences_store.h"

DataStoragePreference DataPreferences::s_current = DataStoragePreference::cloudSync;

DataStoragePreference DataPreferences::current() { return s_current; }

void DataPreferences::setCurrent(DataStoragePreference preference) { s_current = preference; }

void DataPreferences::initializeFromPrefs(const PreferencesStore& preferences) {
    s_current = DataStoragePreference::fromStorageKey(preferences.getString(kStoragePreferenceKey));
}
