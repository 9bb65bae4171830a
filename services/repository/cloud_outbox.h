#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>

#include <cstdint>
#include <map>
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
        // What the queue's job of this entry carries, and its answer names: the records file's identity
        // and the key (see reference).
        std::int64_t reference = 0;
        QString userId;
        QString cloudTable;
        QString rowId;
        Action action = Action::upsert;
        QString body; // an upsert's cloud row (JSON text)
    };

    explicit CloudOutbox(SqliteDatabase& db) : m_db(db) {}

    // A job's reference names the records file (its identity, kept in the file) above the entry's key:
    // a queue that outlives its records file (a start afresh, a restore, a clear) holds references no
    // entry of the new file has. Keys never reach 2^40; identities are in [1, 2^22).
    static constexpr int kKeyBits = 40;
    static std::int64_t referenceOf(std::int64_t identity, std::int64_t localId) {
        return (identity << kKeyBits) | localId;
    }
    // The records file's identity, made at its first use.
    std::int64_t identity() const;
    // A records file put in place of another (a restored backup) takes an identity of its own: the jobs
    // of the one it replaces end none of its entries.
    static void renewIdentity(SqliteDatabase& db);
    // The cloud row of a table and row as the queue names the job writing it.
    static QString recordKey(const QString& cloudTable, const QString& rowId) {
        return cloudTable + QLatin1Char('\n') + rowId;
    }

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
    // Which of the jobs' `references` name an entry of this file still owed as it was and not on its way.
    std::set<std::int64_t> stillOwed(const std::vector<std::int64_t>& references) const;
    // The cloud answered the job of `reference`, which wrote `recordKey`: the entry it names leaves, and
    // is handed back. Only an entry of this file, on its way, of that table and row: none for a job of
    // another records file, of a body a newer change replaced, or of a key reused after a lost commit.
    std::optional<Entry> answered(std::int64_t reference, const QString& recordKey);
    // The account's entries on their way whose job the queue no longer holds (`inQueue`: the references
    // of its jobs) are owed again: the queue was dropped, or the process ended before the answer was kept.
    int handAgainUnless(const QString& userId, const std::set<std::int64_t>& inQueue);
    // A direct write of a row (not through here) takes the place of what is owed of it: an entry of the
    // row under `userId` (any account when empty) becomes that write, with a new key and not on its way, so
    // no older body of the row is ever sent after it. Meant inside the transaction of the local write.
    // Whether an entry was there.
    bool overtake(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
                  const QString& body = QString());
    // How many changes the account owes (every account's for an empty one), by cloud table; also those
    // waiting for what the cloud holds: they may still go.
    std::map<QString, std::int64_t> owedBy(const QString& userId) const;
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
