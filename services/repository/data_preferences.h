#pragma once

#include "models/data_storage_preference.h"
#include "models/date_time.h"

#include <QString>

#include <optional>

class PreferencesStore;

// The process-wide storage preference that the repository routes by.
class DataPreferences {
public:
    static inline const QString kStoragePreferenceKey = QStringLiteral("data_storage_preference");
    static inline const QString kAiMailSummaryKey = QStringLiteral("ai_mail_summary_enabled");
    // When cloud sync was last switched on: what was recorded before stays on this device.
    static inline const QString kCloudSyncSinceKey = QStringLiteral("cloud_sync_since");

    // cloudSync until it is set.
    static DataStoragePreference current();
    static void setCurrent(DataStoragePreference preference);
    // Sets `current` from the stored storage key (cloudSync when missing or unknown).
    static void initializeFromPrefs(const PreferencesStore& preferences);
    // The AI mail summary may be on only while the data is synchronised.
    static bool canEnableAiMailSummary(DataStoragePreference preference) {
        return preference == DataStoragePreference::cloudSync;
    }

    // Keeps when cloud sync begins (`now`) on a switch into it from another mode; forgets it on a switch
    // away, so the next switch starts anew.
    static void noteSwitch(PreferencesStore& preferences, DataStoragePreference before, DataStoragePreference after,
                           const DateTime& now);
    // Since when records are made under cloud sync, as kept at the last switch into it; none when no
    // switch was kept (cloud sync from the first start, or files of an earlier version): then every record
    // counts as made under it, as it did.
    static std::optional<DateTime> cloudSyncSince(const PreferencesStore& preferences);

private:
    static DataStoragePreference s_current;
};
