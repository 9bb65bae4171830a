/*
 * Keeps the changes owed to the cloud as rows of CloudOutbox and moves them through their states.
 * A change whose row may or may not be in the cloud waits with holding_unknown set until
 * settleHoldingUnknown frees or deletes it. A free one is given out by next, marked by handedOver,
 * and deleted by answered; handAgainUnless takes the mark off when its job is gone. A newer change
 * of the same row replaces the entry under a new _local_id, so an answer to the older job no
 * longer finds it.
 */
#include "services/repository/cloud_outbox.h"

#include "services/repository/cloud_held.h"

#include <QRandomGenerator>

namespace {

QString outboxActionText(CloudOutbox::Action action) {
    return action == CloudOutbox::Action::remove ? QStringLiteral("delete") : QStringLiteral("upsert");
}

// A NULL or non-text value reads as an empty string, which is how the body of a remove, stored as
// NULL, comes back.
QString outboxText(const SqlRow& row, const QString& name) {
    const auto* text = std::get_if<QString>(&row.value(name));
    return text ? *text : QString();
}

// Selects the low kKeyBits bits of a reference, the entry's _local_id; the bits above are the
// identity. If kKeyBits were 4, the mask would be 15 and reference 53 would split into identity 3
// and local id 5.
constexpr std::int64_t kKeyMask = (std::int64_t(1) << CloudOutbox::kKeyBits) - 1;

CloudOutbox::Action outboxAction(const SqlRow& row) {
    return outboxText(row, QStringLiteral("action")) == QLatin1String("delete") ? CloudOutbox::Action::remove
                                                                               : CloudOutbox::Action::upsert;
}

// The row with the lowest _local_id decides, so a second tag stored later changes nothing.
std::optional<std::int64_t> identityIn(SqliteDatabase& db) {
    const auto rows = db.query(QStringLiteral("SELECT tag FROM RecordsIdentity ORDER BY _local_id LIMIT 1"));
    if (rows.empty())
        return std::nullopt;
    const auto* tag = std::get_if<std::int64_t>(&rows.front().value(QStringLiteral("tag")));
    return tag ? std::optional(*tag) : std::nullopt;
}

} // namespace

// Although const, this writes when no tag is stored yet. The number drawn lies between 1 and
// 4194303, so the fallback 0 cannot be mistaken for a drawn tag. The tag is read back rather than
// returned directly, because another connection's may have been stored first.
std::int64_t CloudOutbox::identity() const {
    if (const std::optional<std::int64_t> known = identityIn(m_db))
        return *known;
    // Two connections making it at once agree on the first one stored.
    m_db.execute(QStringLiteral("INSERT INTO RecordsIdentity (tag) VALUES (?)"),
                 {std::int64_t(QRandomGenerator::system()->bounded(1, 1 << 22))});
    return identityIn(m_db).value_or(0);
}

void CloudOutbox::renewIdentity(SqliteDatabase& db) {
    // Deleting from a table that does not exist would fail, so its presence is checked first. The
    // next call of identity draws a new tag, and references built on a different old one stop
    // matching.
    if (!db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'RecordsIdentity'"))
             .empty())
        db.execute(QStringLiteral("DELETE FROM RecordsIdentity"));
}

void CloudOutbox::owe(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
                      const QString& body) {
    store(userId, cloudTable, rowId, action, body, QString());
}

// Ends in one of three ways: owed at once, dropped, or stored to wait. The row looked up in the
// cloud's record, heldRowId, may differ from the row the change is for.
void CloudOutbox::oweIfHeld(const QString& userId, const QString& cloudTable, const QString& rowId,
                            const QString& heldRowId, Action action, const QString& body) {
    const CloudHeld held(m_db);
    // A row already owed for certain takes the new change even if the cloud is not known to hold
    // it; otherwise the older body would be the one handed over.
    if (held.holds(userId, cloudTable, heldRowId) || owes(userId, cloudTable, rowId))
        return store(userId, cloudTable, rowId, action, body, QString());
    if (held.fill(userId, cloudTable).done)
        return; // what the cloud holds is known, and not that row: this one stays here
    // While the fill is unfinished, absence from CloudHeld proves nothing, so the entry keeps
    // heldRowId and next passes over it until that is settled.
    store(userId, cloudTable, rowId, action, body, heldRowId);
}

// A non-empty holdingUnknown makes the entry wait; an empty one is stored as NULL and leaves it
// free to go. The handed mark is not written here, so it does not carry over from a replaced entry
// that was on its way.
void CloudOutbox::store(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
                        const QString& body, const QString& holdingUnknown) {
    if (rowId.isEmpty())
        return;
    // REPLACE takes the earlier entry of the row away and adds this one behind every other.
    m_db.execute(QStringLiteral("INSERT OR REPLACE INTO CloudOutbox (user_id, cloud_table, row_id, action, body, "
                                "holding_unknown) VALUES (?, ?, ?, ?, ?, ?)"),
                 {userId, cloudTable, rowId, outboxActionText(action),
                  action == Action::upsert ? SqlValue(body) : SqlValue(),
                  holdingUnknown.isEmpty() ? SqlValue() : SqlValue(holdingUnknown)});
}

// Call this only once the table's fill is done: an entry whose row is not yet recorded as held is
// deleted. With entries waiting on a, b and c, and a and c held, those two become free and b's
// goes.
int CloudOutbox::settleHoldingUnknown(const QString& userId, const QString& cloudTable) {
    const int going = m_db.execute(QStringLiteral("UPDATE CloudOutbox SET holding_unknown = NULL WHERE user_id = ? AND cloud_table = ? "
                                "AND holding_unknown IS NOT NULL AND EXISTS (SELECT 1 FROM CloudHeld h WHERE "
                                "h.user_id = CloudOutbox.user_id AND h.cloud_table = CloudOutbox.cloud_table AND "
                                "h.row_id = CloudOutbox.holding_unknown)"),
                 {userId, cloudTable});
    // Must follow the UPDATE, which clears the mark on the entries to keep; run first, this would
    // delete them as well.
    m_db.execute(QStringLiteral("DELETE FROM CloudOutbox WHERE user_id = ? AND cloud_table = ? AND "
                                "holding_unknown IS NOT NULL"),
                 {userId, cloudTable});
    return going;
}

// Covers every account and state, including entries waiting or on their way; an id owed by two
// accounts appears once.
std::set<QString> CloudOutbox::owedIds(const QString& cloudTable) const {
    std::set<QString> ids;
    for (const SqlRow& row :
         m_db.query(QStringLiteral("SELECT row_id FROM CloudOutbox WHERE cloud_table = ?"), {cloudTable}))
        ids.insert(outboxText(row, QStringLiteral("row_id")));
    return ids;
}

// Gives the oldest free entries first and changes none of them, so a second call returns the same
// ones until handedOver marks them.
std::vector<CloudOutbox::Entry> CloudOutbox::next(const QString& userId, int limit) const {
    std::vector<Entry> entries;
    const std::int64_t file = identity();
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT _local_id, cloud_table, row_id, action, body FROM "
                                                       "CloudOutbox WHERE user_id = ? AND handed IS NULL AND "
                                                       "holding_unknown IS NULL ORDER BY _local_id LIMIT ?"),
                                        {userId, std::int64_t(limit)})) {
        Entry entry;
        entry.localId = std::get<std::int64_t>(row.value(QStringLiteral("_local_id")));
        entry.reference = referenceOf(file, entry.localId);
        entry.userId = userId;
        entry.cloudTable = outboxText(row, QStringLiteral("cloud_table"));
        entry.rowId = outboxText(row, QStringLiteral("row_id"));
        entry.action = outboxAction(row);
        entry.body = outboxText(row, QStringLiteral("body"));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CloudOutbox::handedOver(const std::vector<Entry>& entries) {
    // One transaction marks the whole batch or none of it. An entry replaced since it was read has
    // another _local_id, so its successor stays unmarked and is handed over in turn.
    SqliteTransaction transaction(m_db);
    for (const Entry& entry : entries)
        m_db.execute(QStringLiteral("UPDATE CloudOutbox SET handed = 1 WHERE _local_id = ?"), {entry.localId});
    transaction.commit();
}

std::optional<CloudOutbox::Entry> CloudOutbox::answered(std::int64_t reference, const QString& recordKey) {
    // Local ids repeat from one records database to another; the identity keeps an answer meant
    // for a different one from ending an entry here.
    if ((reference >> kKeyBits) != identity())
        return std::nullopt;
    const std::int64_t localId = reference & kKeyMask;
    const auto rows = m_db.query(QStringLiteral("SELECT user_id, cloud_table, row_id, action FROM CloudOutbox WHERE "
                                                "_local_id = ? AND handed IS NOT NULL"),
                                 {localId});
    if (rows.empty())
        return std::nullopt;
    Entry entry;
    entry.localId = localId;
    entry.reference = reference;
    entry.userId = outboxText(rows.front(), QStringLiteral("user_id"));
    entry.cloudTable = outboxText(rows.front(), QStringLiteral("cloud_table"));
    entry.rowId = outboxText(rows.front(), QStringLiteral("row_id"));
    entry.action = outboxAction(rows.front());
    // The answer must also name the row this entry is for; on a mismatch the entry stays owed.
    if (recordKey != CloudOutbox::recordKey(entry.cloudTable, entry.rowId))
        return std::nullopt;
    m_db.execute(QStringLiteral("DELETE FROM CloudOutbox WHERE _local_id = ?"), {localId});
    return entry;
}

// With entries 4, 7 and 9 on their way and the queue holding the jobs of 4 and 9, only 7 becomes
// free again and the result is 1.
int CloudOutbox::handAgainUnless(const QString& userId, const std::set<std::int64_t>& inQueue) {
    int again = 0;
    const std::int64_t file = identity();
    for (const SqlRow& row : m_db.query(
             QStringLiteral("SELECT _local_id FROM CloudOutbox WHERE user_id = ? AND handed IS NOT NULL"), {userId})) {
        const std::int64_t id = std::get<std::int64_t>(row.value(QStringLiteral("_local_id")));
        if (inQueue.count(referenceOf(file, id)))
            continue;
        m_db.execute(QStringLiteral("UPDATE CloudOutbox SET handed = NULL WHERE _local_id = ?"), {id});
        ++again;
    }
    return again;
}

// Leaves out references of another identity, entries already gone and entries on their way, so
// what remains is what next could still hand over or what waits on holding_unknown.
std::set<std::int64_t> CloudOutbox::stillOwed(const std::vector<std::int64_t>& references) const {
    std::set<std::int64_t> owed;
    const std::int64_t file = identity();
    for (const std::int64_t reference : references)
        if ((reference >> kKeyBits) == file &&
            !m_db.query(QStringLiteral("SELECT 1 FROM CloudOutbox WHERE _local_id = ? AND handed IS NULL"),
                        {reference & kKeyMask})
                 .empty())
            owed.insert(reference);
    return owed;
}

// Replaces a change only where one is already owed; otherwise it stores nothing and returns false.
// An empty userId reaches every account that owes the row.
bool CloudOutbox::overtake(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
                           const QString& body) {
    if (rowId.isEmpty())
        return false;
    bool owed = false;
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT user_id FROM CloudOutbox WHERE cloud_table = ? AND "
                                                       "row_id = ?"),
                                        {cloudTable, rowId})) {
        const QString owner = outboxText(row, QStringLiteral("user_id"));
        if (!userId.isEmpty() && owner != userId)
            continue;
        // The new entry is free to go even if the one it replaces was waiting or on its way.
        store(owner, cloudTable, rowId, action, body, QString());
        owed = true;
    }
    return owed;
}

std::map<QString, std::int64_t> CloudOutbox::owedBy(const QString& userId) const {
    std::map<QString, std::int64_t> owed;
    // An empty userId turns the account filter off through the first parameter, so the same
    // statement counts one account or all of them.
    const QString any = userId.isEmpty() ? QStringLiteral("1") : QStringLiteral("0");
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT cloud_table, COUNT(*) AS n FROM CloudOutbox WHERE "
                                                       "(? = '1' OR user_id = ?) GROUP BY cloud_table"),
                                        {any, userId}))
        owed[outboxText(row, QStringLiteral("cloud_table"))] = std::get<std::int64_t>(row.value(QStringLiteral("n")));
    return owed;
}

// Entries on their way count, waiting ones do not: oweIfHeld relies on this, as a waiting entry is
// no proof that the cloud holds the row.
bool CloudOutbox::owes(const QString& userId, const QString& cloudTable, const QString& rowId) const {
    return !m_db.query(QStringLiteral("SELECT 1 FROM CloudOutbox WHERE user_id = ? AND cloud_table = ? AND row_id = ? "
                                      "AND holding_unknown IS NULL"),
                       {userId, cloudTable, rowId})
                .empty();
}

bool CloudOutbox::isEmpty() const {
    // LIMIT 1 stops at the first entry, of whatever account or state, without counting the rest.
    return m_db.query(QStringLiteral("SELECT 1 FROM CloudOutbox LIMIT 1")).empty();
}

std::int64_t CloudOutbox::size() const {
    const auto rows = m_db.query(QStringLiteral("SELECT COUNT(*) AS n FROM CloudOutbox"));
    return rows.empty() ? 0 : std::get<std::int64_t>(rows.front().value(QStringLiteral("n")));
}
