#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QString>

// Where the application's SQLite databases live (the "databases path"), and their
// removal together with their journal files.
class SqliteDatabaseFactory {
  public:
    // Starts the SQLite library; throws SqliteError when it cannot.
    SqliteDatabaseFactory();

    // The folder used until one is anchored: "databases" under the working directory.
    static QString defaultDatabasesPath();

    const QString& databasesPath() const { return m_databasesPath; }
    void setDatabasesPath(QString folder) { m_databasesPath = std::move(folder); }

    QString pathOf(const QString& fileName) const;
    // Removes the database file and its "-journal", "-wal" and "-shm" companions, so a
    // leftover journal is never played onto a new file of that name. A file that is not
    // there is no failure; one that cannot be removed throws std::runtime_error.
    static void deleteDatabase(const QString& path);

  private:
    QString m_databasesPath;
};
