#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// What local changes still owe the cloud: for each account and cloud row the latest write or delete
// the cloud has not answered. An entry is written in the transaction of the local change it follows
// from, so a crash, a quit or a sign-out between the change and the cloud leaves it owed. Handed to the
// queue it is marked as on its way, and it leaves only once the cloud has answered its write (or refused
// it for good): a queue dropped meanwhile (a sign-out, another account) leaves it owed, handed again. The table is read and written on the
// connection given: the writers' own in their transactions, a worker's for the hand-over; nothing here
// waits for the cloud.
class CloudOutbox {
  public:
    enum class Action { upsert, remove };
    struct Entry {
        std::int64_t localId = 0;
        QString userId;
        QString cloudTable;
        QString rowId;
        Action action = Action::upsert;
        QString body; // an upsert's cloud row (JSON text)
    };

    explicit CloudOutbox(SqliteDatabase& db) : m_db(db) {}

    // Owes the row's latest change (an upsert with its cloud row `body`); one owed before for the same
    // account and row gives way to it (and the order of hand-over follows the latest). Meant inside the
    // caller's transaction.
    void owe(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
             const QString& body = QString());
    // Owes the change of a row that belongs to the cloud if the cloud holds the row `heldRowId` (the row
    // itself, or a stored one of the same block), which is not known yet: recorded here before the switch to
    // cloud sync, the cloud may hold it from an earlier version. Kept, never handed over, until the record of
    // what the cloud holds of the table is filled; then it goes if the cloud holds that row and leaves if
    // not (`settleHoldingUnknown`). Once the record is filled it is owed only if the cloud holds that row.
    // A row already surely owed stays so. Meant inside the caller's transaction.
    void oweIfHeld(const QString& userId, const QString& cloudTable, const QString& rowId, const QString& heldRowId,
                   Action action, const QString& body = QString());
    // Inside the transaction that completes the record of what the cloud holds of the account's
    // `cloudTable`: the entries owed only if the cloud holds their row are owed as any other when it
    // does, and leave when it does not (the row stays here). How many go.
    int settleHoldingUnknown(const QString& userId, const QString& cloudTable);
    // The rows of `cloudTable` with something owed, under any account: a pull from the cloud must not
    // put their cloud state over the local one.
    std::set<QString> owedIds(const QString& cloudTable) const;
    // The account's entries not on their way and not waiting for what the cloud holds, oldest first, at
    // most `limit`.
    std::vector<Entry> next(const QString& userId, int limit) const;
    // Marks handed-over entries as on their way, unless a newer change of the row replaced them meanwhile
    // (a change replacing an entry takes a new key; keys are never used again).
    void handedOver(const std::vector<Entry>& entries);
    // Which of the entries `localIds` are still owed as they were and not on their way.
    std::set<std::int64_t> stillOwed(const std::vector<std::int64_t>& localIds) const;
    // The cloud answered the entry's write: it leaves, and is handed back (none when a newer change
    // replaced it).
    std::optional<Entry> answered(std::int64_t localId);
    // The account's entries on their way whose job the queue no longer holds (`inQueue`: the references
    // of its jobs) are owed again: the queue was dropped, or the process ended before the answer was kept.
    int handAgainUnless(const QString& userId, const std::set<std::int64_t>& inQueue);
    // Whether the account owes the row a change (on its way or not), not only if the cloud holds it.
    bool owes(const QString& userId, const QString& cloudTable, const QString& rowId) const;
    // Whether any account owes anything (also what waits for what the cloud holds).
    bool isEmpty() const;
    // How many entries all accounts owe.
    std::int64_t size() const;

  private:
    // `holdingUnknown`: the row whose holding by the cloud decides; none when surely owed.
    void store(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
               const QString& body, const QString& holdingUnknown);

    SqliteDatabase& m_db;
};
