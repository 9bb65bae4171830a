#include "services/repository/storage_health.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/sqlite/sqlite_failure.h"

StorageHealth& StorageHealth::instance() {
    static StorageHealth health;
    return health;
}

void StorageHealth::reportFailure(int sqliteCode) {
    set(primaryResultCode(sqliteCode));
}

void StorageHealth::reportSuccess() {
    set(std::nullopt);
}

std::optional<QString> StorageHealth::problem() const {
    if (!m_problem)
        return std::nullopt;
    return plainWords(*m_problem);
}

QString StorageHealth::notice() const {
    if (!m_problem)
        return QString();
    return t()->preferences.storage_notice(plainWords(*m_problem));
}

QString StorageHealth::unsavedAtQuit(qint64 seconds, const std::optional<QString>& keptIn) const {
    // Minutes and seconds as unit symbols, the same in every language, like the durations elsewhere.
    const QString amount = seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                                         : QStringLiteral("%1 s").arg(seconds);
    const auto texts = t();
    // Without a failure on record the time is still unsaved because writing it failed.
    const QString why =
        m_problem ? plainWords(*m_problem) : texts->preferences.storage_problem_cannot_write();
    if (keptIn)
        return texts->preferences.unsaved_at_quit_kept(amount, why, *keptIn);
    return texts->preferences.unsaved_at_quit_lost(amount, why);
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
    const auto& texts = t()->preferences;
    switch (storageFailureOf(sqliteCode)) {
    case StorageFailure::full:
        return texts.storage_problem_disk_full();
    case StorageFailure::readOnly:
        return texts.storage_problem_read_only();
    case StorageFailure::io:
        return texts.storage_problem_disk_error();
    case StorageFailure::damage:
        return texts.storage_problem_damaged();
    case StorageFailure::cannotOpen:
        return texts.storage_problem_cannot_open();
    case StorageFailure::locked:
        return texts.storage_problem_in_use();
    case StorageFailure::other:
        break;
    }
    return texts.storage_problem_cannot_write();
}

void StorageHealth::set(std::optional<int> problem) {
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    // A copy: a listener may stop listening while it is called.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        if (listener)
            listener();
}
