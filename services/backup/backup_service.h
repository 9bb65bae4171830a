#pragma once

#include "platform/async/clock.h"
#include "platform/prefs/preferences_store.h"
#include "services/backup/backup_destination.h"
#include "services/backup/database_file.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Backs the local records database up to a destination and stages the newest backup of a
// destination as the pending restore, which the repository puts in place at the next start. The
// database in use is never replaced while the application runs.
class BackupService {
  public:
    static inline const QString kDatabaseFileName = QStringLiteral("quarn_repository.sqlite");
    static inline const QString kPendingRestoreFileName = QStringLiteral("quarn_restore_pending.sqlite");
    static inline const QString kLastRunKeyPrefix = QStringLiteral("backup_last_run_");
    // Every records database of this application has it; a download without it is not one of ours.
    static inline const QString kRecordsTable = QStringLiteral("AppSession");

    // `databaseFolder` yields the folder the repository keeps its databases in; `clock` the local time.
    BackupService(std::shared_ptr<PreferencesStore> preferences, std::function<QString()> databaseFolder,
                  std::shared_ptr<Clock> clock);

    // Uploads a consistent copy of the database as "quarn_backup_<stamp>.sqlite" and, once the upload
    // succeeded, stores its time under "backup_last_run_<providerId>". No database: `api`.
    QCoro::Task<BackupEntry> backupNow(std::shared_ptr<BackupDestination> destination);
    // Downloads the newest backup, checks that it is a sound database of this application and only
    // then makes it the pending restore. No backups, or a download that fails the check: `api`, and
    // the pending restore and the database stay as they were.
    QCoro::Task<BackupEntry> restoreLatest(std::shared_ptr<BackupDestination> destination);
    // The same for one listed backup: the one the user confirmed, even when a newer one came since.
    QCoro::Task<BackupEntry> restore(std::shared_ptr<BackupDestination> destination, BackupEntry entry);
    // The time of the last successful backup to that destination; a stored text that is no
    // date-time fails.
    std::optional<DateTime> lastBackupAt(const QString& providerId) const;

    // "yyyyMMdd_HHmmss" of the given local time.
    static QString fileStamp(const DateTime& time);

    // Moves "quarn_restore_pending.sqlite" over "quarn_repository.sqlite" in `folder`: true when
    // it did, false when nothing was staged. The staged file must open as an SQLite database
    // and pass a quick check first; the old database's journal and WAL files are removed with
    // it. On failure (BackupRestoreError) the current database is untouched.
    static QCoro::Task<bool> applyPendingRestore(QString folder);

  private:
    std::shared_ptr<PreferencesStore> m_preferences;
    std::function<QString()> m_databaseFolder;
    std::shared_ptr<Clock> m_clock;
};
