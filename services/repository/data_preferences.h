#pragma once

#include "models/data_storage_preference.h"

#include <QString>

class PreferencesStore;

// The process-wide storage preference that the repository routes by.
class DataPreferences {
public:
    static inline const QString kStoragePreferenceKey = QStringLiteral("data_storage_preference");
    static inline const QString kAiMailSummaryKey = QStringLiteral("ai_mail_summary_enabled");

    // cloudSync until it is set.
    static DataStoragePreference current();
    static void setCurrent(DataStoragePreference preference);
    // Sets `current` from the stored storage key (cloudSync when missing or unknown).
    static void initializeFromPrefs(const PreferencesStore& preferences);
    // The AI mail summary may be on only while the data is synchronised.
    static bool canEnableAiMailSummary(DataStoragePreference preference) {
        return preference == DataStoragePreference::cloudSync;
    }

private:
    static DataStoragePreference s_current;
};
