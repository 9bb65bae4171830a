/*
 * Checks how a stored preference becomes the process-wide storage choice, and which choices permit
 * AI mail summaries. The first test writes to an in-memory store, loads from it and reads the
 * choice back, restoring the earlier one at its end.
 */
#include "services/repository/data_preferences.h"

#include "platform/prefs/preferences_store.h"

#include <gtest/gtest.h>

namespace data_preferences_test {

TEST(DataPreferences, InitializesCurrentFromTheStoredKey) {
    const auto restore = DataPreferences::current();
    InMemoryPreferencesStore prefs;
    prefs.setString(DataPreferences::kStoragePreferenceKey, "offline_backup");
    DataPreferences::initializeFromPrefs(prefs);
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::offlineWithBackup);

    // The choice is still offlineWithBackup here, so a load that finds no key has to overwrite it,
    // not keep it.
    prefs.remove(DataPreferences::kStoragePreferenceKey);
    DataPreferences::initializeFromPrefs(prefs);
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::cloudSync);

    prefs.setBool(DataPreferences::kStoragePreferenceKey, true); // not a text: unknown
    // Moves off cloudSync first; otherwise the previous step's result would satisfy the check
    // below.
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    DataPreferences::initializeFromPrefs(prefs);
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::cloudSync);
    DataPreferences::setCurrent(restore);
}

TEST(DataPreferences, AiMailSummaryOnlyWhileSynchronised) {
    EXPECT_TRUE(DataPreferences::canEnableAiMailSummary(DataStoragePreference::cloudSync));
    EXPECT_FALSE(DataPreferences::canEnableAiMailSummary(DataStoragePreference::offlineOnly));
    EXPECT_FALSE(DataPreferences::canEnableAiMailSummary(DataStoragePreference::offlineWithBackup));
}

} // namespace data_preferences_test
