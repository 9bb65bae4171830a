#pragma once

#include "platform/sqlite/sqlite_database.h"
#include "models/date_time.h"

#include <QString>

#include <vector>

// The days whose aggregates are still to be rebuilt, by account: a rebuild written in several
// transactions marks its day in the first and clears it in the last, so a stop in between (a cancel, a
// kill) leaves the day to the account's next start. Read and written on the connection given, inside
// the caller's transaction; nothing here waits.
class DueDayStore {
  public:
    explicit DueDayStore(SqliteDatabase& db) : m_db(db) {}

    // `day` is the local date as ISO text (2026-03-02).
    void mark(const QString& userId, const QString& day);
    void clear(const QString& userId, const QString& day);
    // The account's due days, earliest first, each as its local noon (clear of a change of zone offset).
    std::vector<DateTime> days(const QString& userId) const;

  private:
    SqliteDatabase& m_db;
};
