#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

// A staged restore that cannot be put in place; the current database is left as it was.
class BackupRestoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Backups of the local database file. Only the start-up half lives here so far: putting a
// downloaded backup in place before the repository opens the database.
class BackupService {
  public:
    static inline const QString kDatabaseFileName = QStringLiteral("quarn_repository.sqlite");
    static inline const QString kPendingRestoreFileName = QStringLiteral("quarn_restore_pending.sqlite");

    // Moves "quarn_restore_pending.sqlite" over "quarn_repository.sqlite" in `folder`: true when
    // it did, false when nothing was staged. The staged file must open as an SQLite database
    // and pass a quick check first; the old database's journal and WAL files are removed with
    // it. On failure (BackupRestoreError) the current database is untouched.
    static QCoro::Task<bool> applyPendingRestore(QString folder);
};
