#pragma once

#include "platform/sqlite/sqlite_copy.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>

// A database file that cannot serve as a backup or a restore.
class BackupRestoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The database file as a whole: copied while the application may be writing to it, and checked
// before it is put in place of the live one.
namespace DatabaseFile {

// The copy itself is SQLite's online backup (see there).
using SqliteCopy::copyConsistently;

// Throws BackupRestoreError unless the file opens as an SQLite database and passes a quick check.
void requireSound(const QString& path);
// Whether the database at `path` has a table of that name. Throws SqliteError.
bool hasTable(const QString& path, const QString& table);

} // namespace DatabaseFile
