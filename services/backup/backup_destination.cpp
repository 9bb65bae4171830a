#include "services/backup/backup_destination.h"

#include <algorithm>

QString toString(BackupErrorType type) {
    switch (type) {
    case BackupErrorType::offline:
        return QStringLiteral("offline");
    case BackupErrorType::unauthorized:
        return QStringLiteral("unauthorized");
    case BackupErrorType::api:
        break;
    }
    return QStringLiteral("api");
}

BackupException::BackupException(BackupErrorType type, QString message)
    : m_type(type), m_message(std::move(message)), m_what(toString().toStdString()) {}

QString BackupException::toString() const {
    return QStringLiteral("BackupException(") + ::toString(m_type) + QStringLiteral("): ") + m_message;
}

namespace BackupEntries {

void sortNewestFirst(std::vector<BackupEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupEntry& a, const BackupEntry& b) { return a.createdAt > b.createdAt; });
}

} // namespace BackupEntries
