/*
 * Pins how a stored key becomes a storage preference and back, including the fallback for absent
 * or unknown keys.
 */
#include "models/data_storage_preference.h"

#include <gtest/gtest.h>

namespace data_storage_preference_test {

TEST(DataStoragePreference, FromStorageKeyMatchesExactlyElseCloudSync) {
    // Case matters, and the enumerator's own spelling "offlineOnly" is no key. Absent, empty and
    // unknown keys all give cloudSync.
    const std::vector<std::pair<std::optional<QString>, DataStoragePreference::Value>> cases = {
        {"offline_only", DataStoragePreference::offlineOnly},
        {"offline_backup", DataStoragePreference::offlineWithBackup},
        {"cloud_sync", DataStoragePreference::cloudSync},
        {std::nullopt, DataStoragePreference::cloudSync},
        {"OFFLINE_ONLY", DataStoragePreference::cloudSync},
        {"offlineOnly", DataStoragePreference::cloudSync},
        {"", DataStoragePreference::cloudSync},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(DataStoragePreference::fromStorageKey(key), expected)
            << key.value_or("<none>").toStdString();
}

TEST(DataStoragePreference, StorageKeysRoundTripAndTextForm) {
    // Since unknown keys read as cloudSync, a value whose key is not recognised would come back
    // changed and fail here.
    for (const DataStoragePreference::Value v : DataStoragePreference::values())
        EXPECT_EQ(DataStoragePreference::fromStorageKey(DataStoragePreference(v).storageKey()), v);
    // The round trip would still hold if writer and reader changed together; the literal keeps
    // already stored keys readable.
    EXPECT_EQ(DataStoragePreference(DataStoragePreference::offlineWithBackup).storageKey(), "offline_backup");
    EXPECT_EQ(DataStoragePreference(DataStoragePreference::offlineWithBackup).toString(),
              "DataStoragePreference.offlineWithBackup");
}

} // namespace data_storage_preference_test
