/*
 * Hands each row a query can still read from a database file to a callback, and reports whether
 * the query reached its end. One SalvagedRow serves all rows by reading the live statement, so its
 * values must be fetched during the callback. Columns are found by name, and a missing one yields
 * a null string, nullopt or the fallback.
 */
#include "platform/sqlite/sqlite_salvage.h"

#include <sqlite3.h>

QString SalvagedRow::text(const char* name) const {
    const auto found = m_columns.find(name);
    if (found == m_columns.end())
        return QString();
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, found->second));
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its length.
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, found->second)) : QString();
}

std::optional<QString> SalvagedRow::optionalText(const char* name) const {
    const auto found = m_columns.find(name);
    if (found == m_columns.end() || sqlite3_column_type(m_statement, found->second) == SQLITE_NULL)
        return std::nullopt;
    return text(name);
}

std::int64_t SalvagedRow::integer(const char* name, std::int64_t fallback) const {
    const auto found = m_columns.find(name);
    return found == m_columns.end() || sqlite3_column_type(m_statement, found->second) == SQLITE_NULL
               ? fallback
               : std::int64_t(sqlite3_column_int64(m_statement, found->second));
}

bool salvageRows(const QString& path, const char* sql, const std::function<void(const SalvagedRow&)>& take) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle to release; closing null does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    bool whole = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        std::map<std::string, int> columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            columns[sqlite3_column_name(statement, i)] = i;
        const SalvagedRow row(statement, std::move(columns));
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            take(row);
        // A failure after the third row gives false, yet take has already had those three.
        whole = rc == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return whole;
}
