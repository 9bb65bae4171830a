#include "models/data_storage_preference.h"

DataStoragePreference DataStoragePreference::fromStorageKey(const std::optional<QString>& key) {
    if (key)
        for (const Value value : values())
            if (DataStoragePreference(value).storageKey() == *key)
                return value;
    return cloudSync;
}

QString DataStoragePreference::storageKey() const {
    switch (m_value) {
    case offlineOnly:
        return QStringLiteral("offline_only");
    case offlineWithBackup:
        return QStringLiteral("offline_backup");
    case cloudSync:
        return QStringLiteral("cloud_sync");
    }
    return {};
}

QString DataStoragePreference::name() const {
    switch (m_value) {
    case offlineOnly:
        return QStringLiteral("offlineOnly");
    case offlineWithBackup:
        return QStringLiteral("offlineWithBackup");
    case cloudSync:
        return QStringLiteral("cloudSync");
    }
    return {};
}

QString DataStoragePreference::toString() const { return QStringLiteral("DataStoragePreference.") + name(); }
