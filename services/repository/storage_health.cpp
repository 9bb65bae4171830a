#include "services/repository/storage_health.h"

#include <sqlite3.h>

StorageHealth& StorageHealth::instance() {
    static StorageHealth health;
    return health;
}

void StorageHealth::reportFailure(int sqliteCode) {
    set(plainWords(sqliteCode));
}

void StorageHealth::reportSuccess() {
    set(std::nullopt);
}

QString StorageHealth::notice() const {
    if (!m_problem)
        return QString();
    return QStringLiteral("Tracking cannot save: %1. What you do now is kept and saved as soon as "
                          "saving works again.")
        .arg(*m_problem);
}

int StorageHealth::listen(std::function<void()> listener) {
    const int handle = m_nextHandle++;
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void StorageHealth::unlisten(int handle) {
    m_listeners.erase(handle);
}

QString StorageHealth::plainWords(int sqliteCode) {
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("the records database is read-only");
    case SQLITE_IOERR:
        return QStringLiteral("the disk reported an error");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("the records database is damaged");
    case SQLITE_CANTOPEN:
        return QStringLiteral("the records database cannot be opened");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the records database is in use by another program");
    default:
        return QStringLiteral("the records database cannot be written");
    }
}

void StorageHealth::set(std::optional<QString> problem) {
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    // A copy: a listener may stop listening while it is called.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        if (listener)
            listener();
}
