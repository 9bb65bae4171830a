/*
 * Tells a refresh which rows changed after it began. beginRefresh returns the counter as a mark,
 * noteWrite stamps a row's key with the next counter value, and the two queries look for stamps
 * greater than the mark. endRefresh drops stamps that no running refresh can still ask about. One
 * mutex guards the counter, marks and stamps.
 */
#include "services/repository/local_write_log.h"

namespace {

QString keyOf(const QString& typeName, const QString& id) {
    return typeName + QLatin1Char('\n') + id;
}

} // namespace

std::uint64_t LocalWriteLog::beginRefresh() {
    const std::lock_guard lock(m_mutex);
    m_running.insert(m_counter);
    return m_counter;
}

void LocalWriteLog::endRefresh(std::uint64_t mark) {
    const std::lock_guard lock(m_mutex);
    // Erases one entry, not the value: refreshes begun with no write between them share a mark.
    if (const auto it = m_running.find(mark); it != m_running.end())
        m_running.erase(it);
    if (m_running.empty()) {
        m_lastWrite.clear();
        return;
    }
    // No running refresh asks about writes older than its own mark.
    const std::uint64_t oldest = *m_running.begin();
    // With marks 3 and 5 running, ending 3 drops stamps 4 and 5 and keeps 6.
    for (auto it = m_lastWrite.begin(); it != m_lastWrite.end();)
        it = it.value() <= oldest ? m_lastWrite.erase(it) : std::next(it);
}

void LocalWriteLog::noteWrite(const QString& typeName, const SqlValue& id) {
    const std::lock_guard lock(m_mutex);
    if (m_running.empty() || isNull(id))
        return;
    m_lastWrite.insert(keyOf(typeName, idText(id)), ++m_counter);
}

bool LocalWriteLog::writtenSince(const QString& typeName, const QString& id, std::uint64_t mark) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_lastWrite.constFind(keyOf(typeName, id));
    return it != m_lastWrite.constEnd() && it.value() > mark;
}

std::set<QString> LocalWriteLog::idsWrittenSince(const QString& typeName, std::uint64_t mark) const {
    const std::lock_guard lock(m_mutex);
    // The newline ends the prefix, so type "a" does not match keys of type "ab".
    const QString prefix = keyOf(typeName, QString());
    std::set<QString> ids;
    for (auto it = m_lastWrite.constBegin(); it != m_lastWrite.constEnd(); ++it)
        if (it.value() > mark && it.key().startsWith(prefix))
            ids.insert(it.key().mid(prefix.size()));
    return ids;
}

QString LocalWriteLog::idText(const SqlValue& id) {
    if (const auto* n = std::get_if<std::int64_t>(&id))
        return QString::number(*n);
    if (const auto* text = std::get_if<QString>(&id))
        return *text;
    return QString();
}
