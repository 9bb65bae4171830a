#pragma once

#include <QString>

#include <array>
#include <optional>

// Where the user's tracked data lives. Decides which record types are sent to the
// cloud backend.
class DataStoragePreference {
public:
    enum Value { offlineOnly, offlineWithBackup, cloudSync };

    constexpr DataStoragePreference(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 3> values() { return {offlineOnly, offlineWithBackup, cloudSync}; }
    // The value whose storage key equals `key` exactly; any other text, or none, is cloudSync.
    static DataStoragePreference fromStorageKey(const std::optional<QString>& key);

    // The text kept in the preferences store and in the cloud: "offline_only", "offline_backup",
    // "cloud_sync".
    QString storageKey() const;
    QString name() const;
    // "DataStoragePreference." followed by the name.
    QString toString() const;

private:
    Value m_value;
};
