#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QDateTime>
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

    // Renames a database (a file, or whatever is in its place) and its "-journal", "-wal" and "-shm"
    // companions to "<name>-<why>-<time>.<suffix>" beside it, so a new one can start while the old
    // one is kept for a later look: "damaged" for one that cannot be used, "cleared" for one the user
    // cleared. Returns the new path of the database; throws std::runtime_error when it cannot be
    // renamed.
    static QString moveAside(const QString& path, const QDateTime& at,
                             const QString& why = QStringLiteral("damaged"));

  private:
    QString m_databasesPath;
};
