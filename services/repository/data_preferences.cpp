/*
 * Keeps the storage mode in one static value and, in the preferences, the UTC moment of the last
 * switch into cloud sync. `noteSwitch` judges only the two modes it is given and leaves the
 * current one untouched, so `setCurrent` is a separate call.
 */
#include "services/repository/data_preferences.h"

#include "platform/prefs/preferences_store.h"

DataStoragePreference DataPreferences::s_current = DataStoragePreference::cloudSync;

DataStoragePreference DataPreferences::current() { return s_current; }

void DataPreferences::setCurrent(DataStoragePreference preference) { s_current = preference; }

void DataPreferences::initializeFromPrefs(const PreferencesStore& preferences) {
    s_current = DataStoragePreference::fromStorageKey(preferences.getString(kStoragePreferenceKey));
}

void DataPreferences::noteSwitch(PreferencesStore& preferences, DataStoragePreference before,
                                 DataStoragePreference after, const DateTime& now) {
    // Choosing the same mode again returns before the stored moment is touched, so the start of
    // cloud sync does not move forward.
    if (after == before)
        return;
    if (after == DataStoragePreference::cloudSync)
        preferences.setString(kCloudSyncSinceKey, now.toUtc().toIso8601());
    else
        preferences.remove(kCloudSyncSinceKey);
}

std::optional<DateTime> DataPreferences::cloudSyncSince(const PreferencesStore& preferences) {
    if (const std::optional<QString> kept = preferences.getString(kCloudSyncSinceKey))
        return DateTime::parse(*kept);
    return std::nullopt;
}
