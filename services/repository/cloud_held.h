#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

// What the cloud holds of each account: the rows whose write it answered, the rows a pull brought, and
// the ids it listed when the record was first filled. A rebuild owes the cloud a change of a row it holds
// (or of one made under cloud sync), never one of a row recorded here only. Read and written on the
// connection given, inside the caller's transaction where it writes.
class CloudHeld {
  public:
    explicit CloudHeld(SqliteDatabase& db) : m_db(db) {}

    void hold(const QString& userId, const QString& cloudTable, const QString& rowId);
    void release(const QString& userId, const QString& cloudTable, const QString& rowId);
    // Which of `rowIds` the cloud holds for the account: a few indexed queries for a whole batch (a day's
    // blocks), not one per row.
    std::set<QString> heldOf(const QString& userId, const QString& cloudTable, const std::vector<QString>& rowIds) const;
    bool holds(const QString& userId, const QString& cloudTable, const QString& rowId) const;
    std::int64_t size(const QString& userId) const;
    // Whether the records' table `table` (one of this file's, never outside input) has a row of the
    // account's cloud row.
    static bool hasRow(SqliteDatabase& db, const QString& table, const QString& userId, const QString& cloudTable,
                       const QString& rowId);
    // Which of `rowIds` the records' table `table` has rows of, for the account's cloud table, `alsoWhere`
    // (a condition of this file's, never outside input; empty: none) holding too. A batch of ids is asked
    // in one query.
    static std::set<QString> rowsIn(SqliteDatabase& db, const QString& table, const QString& userId,
                                    const QString& cloudTable, const std::vector<QString>& rowIds,
                                    const QString& alsoWhere = {});

    // The fill from the cloud's own ids, page by page: where it stands for the account and table (the last
    // id stored; none before the first page), and whether it is done.
    struct Fill {
        std::optional<QString> afterId;
        bool done = false;
    };
    Fill fill(const QString& userId, const QString& cloudTable) const;
    // One page of ids stored, in the page's transaction: the fill goes on after `lastId`, or is done.
    void filled(const QString& userId, const QString& cloudTable, const std::vector<QString>& ids,
                const std::optional<QString>& lastId, bool done);

  private:
    SqliteDatabase& m_db;
};
