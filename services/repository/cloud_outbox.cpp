#include "services/repository/cloud_outbox.h"

namespace {

QString outboxActionText(CloudOutbox::Action action) {
    return action == CloudOutbox::Action::remove ? QStringLiteral("delete") : QStringLiteral("upsert");
}

QString outboxText(const SqlRow& row, const QString& name) {
    const auto* text = std::get_if<QString>(&row.value(name));
    return text ? *text : QString();
}

} // namespace

void CloudOutbox::owe(const QString& userId, const QString& cloudTable, const QString& rowId, Action action,
                      const QString& body) {
    if (rowId.isEmpty())
        return;
    // REPLACE takes the earlier entry of the row away and adds this one behind every other.
    m_db.execute(QStringLiteral("INSERT OR REPLACE INTO CloudOutbox (user_id, cloud_table, row_id, action, body) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {userId, cloudTable, rowId, outboxActionText(action),
                  action == Action::upsert ? SqlValue(body) : SqlValue()});
}

std::set<QString> CloudOutbox::owedIds(const QString& cloudTable) const {
    std::set<QString> ids;
    for (const SqlRow& row :
         m_db.query(QStringLiteral("SELECT row_id FROM CloudOutbox WHERE cloud_table = ?"), {cloudTable}))
        ids.insert(outboxText(row, QStringLiteral("row_id")));
    return ids;
}

std::vector<CloudOutbox::Entry> CloudOutbox::next(const QString& userId, int limit) const {
    std::vector<Entry> entries;
    for (const SqlRow& row : m_db.query(QStringLiteral("SELECT _local_id, cloud_table, row_id, action, body FROM "
                                                       "CloudOutbox WHERE user_id = ? ORDER BY _local_id LIMIT ?"),
                                        {userId, std::int64_t(limit)})) {
        Entry entry;
        entry.localId = std::get<std::int64_t>(row.value(QStringLiteral("_local_id")));
        entry.userId = userId;
        entry.cloudTable = outboxText(row, QStringLiteral("cloud_table"));
        entry.rowId = outboxText(row, QStringLiteral("row_id"));
        entry.action = outboxText(row, QStringLiteral("action")) == QLatin1String("delete") ? Action::remove
                                                                                         : Action::upsert;
        entry.body = outboxText(row, QStringLiteral("body"));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CloudOutbox::handedOver(const std::vector<Entry>& entries) {
    SqliteTransaction transaction(m_db);
    for (const Entry& entry : entries)
        m_db.execute(QStringLiteral("DELETE FROM CloudOutbox WHERE _local_id = ?"), {entry.localId});
    transaction.commit();
}

std::set<std::int64_t> CloudOutbox::stillOwed(const std::vector<std::int64_t>& localIds) const {
    std::set<std::int64_t> owed;
    for (const std::int64_t id : localIds)
        if (!m_db.query(QStringLiteral("SELECT 1 FROM CloudOutbox WHERE _local_id = ?"), {id}).empty())
            owed.insert(id);
    return owed;
}

bool CloudOutbox::isEmpty() const {
    return m_db.query(QStringLiteral("SELECT 1 FROM CloudOutbox LIMIT 1")).empty();
}

std::int64_t CloudOutbox::size() const {
    const auto rows = m_db.query(QStringLiteral("SELECT COUNT(*) AS n FROM CloudOutbox"));
    return rows.empty() ? 0 : std::get<std::int64_t>(rows.front().value(QStringLiteral("n")));
}
