#pragma once

#include <QString>

#include <optional>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct sqlite3_stmt;

// A row of a salvage read, read by column name (a damaged file may be of any version) with SQLite's own
// conversions; a missing column reads as empty.
class SalvagedRow {
  public:
    QString text(const char* name) const;
    // Nothing for a missing column or NULL, which an empty text is not.
    std::optional<QString> optionalText(const char* name) const;
    // `fallback` for a missing column or NULL.
    std::int64_t integer(const char* name, std::int64_t fallback) const;

  private:
    friend bool salvageRows(const QString&, const char*, const std::function<void(const SalvagedRow&)>&);
    SalvagedRow(sqlite3_stmt* statement, std::map<std::string, int> columns)
        : m_statement(statement), m_columns(std::move(columns)) {}

    sqlite3_stmt* m_statement;
    std::map<std::string, int> m_columns;
};

// Reads what can be read of a file that may be damaged: hands every row `sql` yields from the file at
// `path` (opened read-only, never created) to `take`. A damaged page ends the walk; the rows read before
// it stay taken. True only when the file opened and every row was read.
bool salvageRows(const QString& path, const char* sql, const std::function<void(const SalvagedRow&)>& take);
