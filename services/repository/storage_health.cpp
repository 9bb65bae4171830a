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

QString StorageHealth::unsavedAtQuit(qint64 seconds, const std::optional<QString>& keptIn) const {
    const QString amount = seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                                         : QStringLiteral("%1 s").arg(seconds);
    const QString why = m_problem ? QStringLiteral(" because %1").arg(*m_problem) : QString();
    if (keptIn)
        return QStringLiteral("%1 of tracked time could not be saved yet%2. It is kept in %3 and saved the "
                              "next time Quarn starts.")
            .arg(amount, why, *keptIn);
    return QStringLiteral("%1 of tracked time could not be saved%2, and could not be kept in a file either. "
                          "It is lost when Quarn quits.")
        .arg(amount, why);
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
