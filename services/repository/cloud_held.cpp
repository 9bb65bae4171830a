/*
 * Records which row ids the cloud is known to hold, by account and cloud table, and how far the
 * listing of those ids has come. Pages of ids enter through filled, which stores them with hold
 * and then notes where the next page starts; fill reads that position back. The lookups run on two
 * static helpers that take the table's name, so they also serve another table with the same
 * user_id, cloud_table and row_id columns. No transaction is opened here: steps that must land
 * together depend on the caller's.
 */
#include "services/repository/cloud_held.h"

#include <algorithm>

void CloudHeld::hold(const QString& userId, const QString& cloudTable, const QString& rowId) {
    if (rowId.isEmpty())
        return;
    // OR IGNORE turns an insert that meets a uniqueness conflict into a no-op, so an id brought by
    // a pull and listed again by a fill page raises no error.
    m_db.execute(QStringLiteral("INSERT OR IGNORE INTO CloudHeld (user_id, cloud_table, row_id) VALUES (?, ?, ?)"),
                 {userId, cloudTable, rowId});
}

void CloudHeld::release(const QString& userId, const QString& cloudTable, const QString& rowId) {
    m_db.execute(QStringLiteral("DELETE FROM CloudHeld WHERE user_id = ? AND cloud_table = ? AND row_id = ?"),
                 {userId, cloudTable, rowId});
}

std::set<QString> CloudHeld::heldOf(const QString& userId, const QString& cloudTable,
                                    const std::vector<QString>& rowIds) const {
    return rowsIn(m_db, QStringLiteral("CloudHeld"), userId, cloudTable, rowIds);
}

std::set<QString> CloudHeld::rowsIn(SqliteDatabase& db, const QString& table, const QString& userId,
                                    const QString& cloudTable, const std::vector<QString>& rowIds,
                                    const QString& alsoWhere) {
    // Well under SQLite's bound on a statement's parameters; a day's blocks fit in one.
    constexpr std::size_t kIdsPerQuery = 500;
    std::set<QString> found;
    std::vector<QString> asked;
    for (const QString& id : rowIds)
        if (!id.isEmpty())
            asked.push_back(id);
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    // The parentheses keep an OR inside the extra condition from reaching past the account and
    // table filters.
    const QString also = alsoWhere.isEmpty() ? QString() : QStringLiteral(" AND (") + alsoWhere + QLatin1Char(')');
    // 1200 distinct ids go out as 500, 500 and 200; with no ids left the loop does not run and the
    // result is empty.
    for (std::size_t from = 0; from < asked.size(); from += kIdsPerQuery) {
        const std::size_t n = std::min(kIdsPerQuery, asked.size() - from);
        // Binding follows position: account and table first, then one value for each mark in the
        // IN list.
        std::vector<SqlValue> values{userId, cloudTable};
        values.reserve(n + 2);
        QString marks;
        for (std::size_t i = 0; i < n; ++i) {
            values.emplace_back(asked[from + i]);
            marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        }
        for (const SqlRow& row :
             db.query(QStringLiteral("SELECT row_id FROM ") + table +
                          QStringLiteral(" WHERE user_id = ? AND cloud_table = ? AND row_id IN (") + marks +
                          QLatin1Char(')') + also,
                      values))
            if (const auto* id = std::get_if<QString>(&row.value(QStringLiteral("row_id"))))
                found.insert(*id);
    }
    return found;
}

bool CloudHeld::holds(const QString& userId, const QString& cloudTable, const QString& rowId) const {
    return hasRow(m_db, QStringLiteral("CloudHeld"), userId, cloudTable, rowId);
}

bool CloudHeld::hasRow(SqliteDatabase& db, const QString& table, const QString& userId, const QString& cloudTable,
                       const QString& rowId) {
    return !db.query(QStringLiteral("SELECT 1 FROM ") + table +
                         QStringLiteral(" WHERE user_id = ? AND cloud_table = ? AND row_id = ?"),
                     {userId, cloudTable, rowId})
                .empty();
}

std::int64_t CloudHeld::size(const QString& userId) const {
    const auto rows = m_db.query(QStringLiteral("SELECT COUNT(*) AS n FROM CloudHeld WHERE user_id = ?"), {userId});
    return rows.empty() ? 0 : std::get<std::int64_t>(rows.front().value(QStringLiteral("n")));
}

CloudHeld::Fill CloudHeld::fill(const QString& userId, const QString& cloudTable) const {
    Fill fill;
    const auto rows = m_db.query(
        QStringLiteral("SELECT after_id, done FROM CloudHeldFilled WHERE user_id = ? AND cloud_table = ?"),
        {userId, cloudTable});
    // Without a stored position the default stands: no afterId and not done, so filling begins at
    // the first page.
    if (rows.empty())
        return fill;
    // A NULL after_id is not held as a QString, so afterId stays unset instead of becoming an
    // empty id.
    if (const auto* after = std::get_if<QString>(&rows.front().value(QStringLiteral("after_id"))))
        fill.afterId = *after;
    if (const auto* done = std::get_if<std::int64_t>(&rows.front().value(QStringLiteral("done"))))
        fill.done = *done != 0;
    return fill;
}

void CloudHeld::filled(const QString& userId, const QString& cloudTable, const std::vector<QString>& ids,
                       const std::optional<QString>& lastId, bool done) {
    for (const QString& id : ids)
        hold(userId, cloudTable, id);
    // The position replaces the earlier one and must commit with the ids above: after a page
    // ending at "c", fill gives "c", and ids lost before it would not be listed again.
    m_db.execute(QStringLiteral("INSERT OR REPLACE INTO CloudHeldFilled (user_id, cloud_table, after_id, done) "
                                "VALUES (?, ?, ?, ?)"),
                 {userId, cloudTable, lastId ? SqlValue(*lastId) : SqlValue(), std::int64_t(done ? 1 : 0)});
}
