/*
 * Gathers the names of tables that inserts, updates and deletes touch, through the single update
 * hook SQLite keeps per connection, until the object goes.
 */
#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QSet>
#include <QString>

#include <sqlite3.h>

// The tables whose rows a connection changes, by name.
struct TablesWritten {
    explicit TablesWritten(SqliteDatabase& db) : m_db(db) {
        // Replaces any hook already set on the connection; SQLite doesn't call it for WITHOUT
        // ROWID tables.
        sqlite3_update_hook(
            db.handle(),
            [](void* self, int, const char*, const char* table, sqlite3_int64) {
                static_cast<TablesWritten*>(self)->tables.insert(QString::fromUtf8(table));
            },
            this);
    }
    ~TablesWritten() { sqlite3_update_hook(m_db.handle(), nullptr, nullptr); }
    TablesWritten(const TablesWritten&) = delete;
    TablesWritten& operator=(const TablesWritten&) = delete;
    QSet<QString> tables;

  private:
    SqliteDatabase& m_db;
};
