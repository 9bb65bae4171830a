#pragma once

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

// Copies the database at `source` into a new file `target` through SQLite's online backup, so a
// write under way never tears the copy and its journal or WAL never needs copying. In WAL mode the
// copy is one read snapshot taken `pagesPerStep` pages at a time, letting the event loop run in
// between; otherwise it is made in one step. Throws SqliteError.
QCoro::Task<void> copyConsistently(QString source, QString target, int pagesPerStep = 1024);

// Throws BackupRestoreError unless the file opens as an SQLite database and passes a quick check.
void requireSound(const QString& path);
// Whether the database at `path` has a table of that name. Throws SqliteError.
bool hasTable(const QString& path, const QString& table);

} // namespace DatabaseFile
