#pragma once

#include "models/data_storage_preference.h"

// Where the data lives, and whether the AI mail summary is on (only ever under cloud sync).
struct DataPreferencesState {
    DataStoragePreference storagePreference = DataStoragePreference::cloudSync;
    bool aiMailSummaryEnabled = false;

    bool operator==(const DataPreferencesState& other) const {
        return storagePreference == other.storagePreference &&
               aiMailSummaryEnabled == other.aiMailSummaryEnabled;
    }
};
