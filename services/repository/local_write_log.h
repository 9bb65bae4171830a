#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <set>

// The rows written or deleted in the local database while cloud refreshes run. A refresh fetched
// its rows at some moment; a row written or deleted locally after that moment is newer than what
// the refresh brings, so the refresh must not put its fetched row over it (a deleted row would come
// back, an edit would be reverted). Only kept while a refresh runs. Noted on the window's thread and
// asked on the writer's, where a refresh's rows are stored.
class LocalWriteLog {
  public:
    // A refresh begins: its mark, which `writtenSince` compares later writes with.
    std::uint64_t beginRefresh();
    void endRefresh(std::uint64_t mark);

    void noteWrite(const QString& typeName, const SqlValue& id);
    bool writtenSince(const QString& typeName, const QString& id, std::uint64_t mark) const;
    // The ids of the rows of the type written or deleted since `mark`.
    std::set<QString> idsWrittenSince(const QString& typeName, std::uint64_t mark) const;

    // The text of a row's `id` as the cloud rows carry it.
    static QString idText(const SqlValue& id);

  private:
    mutable std::mutex m_mutex;
    std::uint64_t m_counter = 0;
    std::multiset<std::uint64_t> m_running;
    QHash<QString, std::uint64_t> m_lastWrite; // "type\nid" → the counter at the write
};
