/*
 * Changes the database files by path before they are opened for use. A restore first examines the
 * staged file, then moves the current database aside, lets `BackupService` put the staged one in
 * place, and on a failure moves the old one back. The one-time reset decides by the contents of
 * the records database whether both databases may be deleted. The two differ in how they fail: a
 * restore throws to its caller, while the reset logs and returns.
 */
#include "services/repository/local_database_files.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/prefs/preferences_write_error.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_database_factory.h"
#include "services/backup/backup_service.h"
#include "services/repository/app_repository.h"
#include "storage/db/schema_migrations.h"
#include "storage/model_dictionary.h"
#include "storage/sql_identifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kLocalDatabaseFilesTag = QStringLiteral("AppRepository");

// Asked before a table is queried, because SQLite fails a statement that names a missing table.
bool hasTable(SqliteDatabase& db, const QString& table) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .empty();
}

// Whether the records database holds any record. A file that cannot be read counts as holding some:
// it is never deleted on a guess.
bool holdsRecords(const QString& path) {
    // A missing file holds no records, and that is settled before a connection is opened on its
    // path.
    if (!QFileInfo::exists(path))
        return false;
    try {
        SqliteDatabase db(path);
        return LocalDatabaseFiles::holdsAnyRecord(db);
    } catch (...) {
        AppLogger::warning(kLocalDatabaseFilesTag,
                           QStringLiteral("Could not read the local database before the one-time reset"),
                           ErrorInfo::fromCurrentException());
        return true;
    }
}

// Replaces `to` (and its companions) by `from`; false when a rename failed.
bool moveDatabaseFile(const QString& from, const QString& to) {
    // The companions go first and the database file itself last. A companion left at the target is
    // deleted even when the source has none: SQLite would otherwise find the log of another
    // database beside the file moved there.
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        const QString source = from + QLatin1String(suffix);
        const QString target = to + QLatin1String(suffix);
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return false;
        if (QFileInfo::exists(source) && !QFile::rename(source, target))
            return false;
    }
    return true;
}

// Folds the write-ahead log into the file, so that the file alone is the whole database.
void foldLog(const QString& path) {
    try {
        SqliteDatabase db(path);
        // TRUNCATE copies the log's pages into the database file and cuts the log to zero bytes.
        // The connection closes at the end of the block, before the caller renames the file.
        db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (...) {
        // The log then moves along with the file.
    }
}

// `QFile::rename` does not overwrite, so an earlier rejected file is removed first and only the
// latest is kept. A failure here is logged, not thrown, so that the caller can still report why
// the restore was refused.
void setAside(const QString& staged, const QString& rejected) {
    if (QFileInfo::exists(rejected))
        QFile::remove(rejected);
    if (QFile::rename(staged, rejected))
        PrivateFiles::restrict(rejected);
    else
        AppLogger::warning(kLocalDatabaseFilesTag, QStringLiteral("Could not set the refused restore aside"));
}

} // namespace

bool LocalDatabaseFiles::holdsAnyRecord(SqliteDatabase& db, const std::function<bool(const QString&)>& counts) {
    // A type whose table is not in this file, as an older schema may lack it, counts as having no
    // records. The search ends at the first row found.
    for (const ModelMapping* mapping : sqliteModelDictionary().mappings()) {
        if (counts && !counts(mapping->typeName))
            continue;
        const QString table = mapping->localTable();
        if (hasTable(db, table) &&
            !db.query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(table))).empty())
            return true;
    }
    return false;
}

namespace LocalDatabaseFiles {

// The messages thrown here become the reason given in `applyStagedRestore`'s refusal, so they are
// worded to follow a colon.
std::optional<qint64> recordedVersion(const QString& path) {
    if (!QFileInfo::exists(path))
        throw std::runtime_error("the file is missing");
    SqliteDatabase db(path);
    if (!hasTable(db, QStringLiteral("MigrationVersions")))
        throw std::runtime_error("it is no database of Quarn (it has no migration history)");
    // MAX over an empty table still gives one row, holding NULL. That is no integer, so the result
    // is none, which `applyStagedRestore` does not refuse.
    const auto rows = db.query(QStringLiteral("SELECT MAX(`version`) AS v FROM `MigrationVersions`"));
    const auto* version =
        rows.empty() ? nullptr : std::get_if<std::int64_t>(&rows.front().value(QStringLiteral("v")));
    return version ? std::optional<qint64>(*version) : std::nullopt;
}

QCoro::Task<bool> applyStagedRestore(QString folder) {
    const QDir dir(folder);
    const QString staged = dir.filePath(BackupService::kPendingRestoreFileName);
    const QString database = dir.filePath(BackupService::kDatabaseFileName);
    const QString replaced = dir.filePath(kReplacedDatabaseFileName);
    const QString rejected = dir.filePath(kRejectedRestoreFileName);
    if (!QFileInfo::exists(staged))
        co_return false;

    // An empty text means the staged file is accepted. The check runs before the current database
    // is touched. Only a higher version is refused: if ours were 12, files of version 11 and 12
    // would pass and 13 would not.
    QString refusal;
    try {
        const std::optional<qint64> version = recordedVersion(staged);
        if (version && *version > kLatestSchemaVersion)
            refusal = QStringLiteral("it was made by a newer version of Quarn (schema %1, ours is %2)")
                          .arg(*version)
                          .arg(kLatestSchemaVersion);
    } catch (const std::exception& e) {
        refusal = QString::fromStdString(e.what());
    }
    // Both kinds of refusal, a newer version and an unreadable file, meet here. The connection
    // `recordedVersion` opened is closed by now, so the file can be renamed.
    if (!refusal.isEmpty()) {
        setAside(staged, rejected);
        throw BackupRestoreError(("The staged restore was refused and set aside as " +
                                  rejected.toStdString() + ": " + refusal.toStdString()));
    }

    // The database it replaces is kept beside it until the next restore.
    const bool hadDatabase = QFileInfo::exists(database);
    // Folding the log comes before the move, so the copy kept is complete in one file. If the move
    // fails, the staged file stays staged. On a first start there is no database, and nothing to
    // put back later.
    if (hadDatabase) {
        foldLog(database);
        if (!moveDatabaseFile(database, replaced))
            throw BackupRestoreError("Could not move the current database aside before the restore");
    }
    // The failure is held so that the undo can run first, and is then rethrown unchanged. The old
    // database returns only if nothing stands under its name; a failed undo is just logged, so the
    // caller learns of the original error.
    std::exception_ptr failure;
    bool applied = false;
    try {
        applied = co_await BackupService::applyPendingRestore(folder);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return applied;
    // The current database goes back in place, and the staged file that failed is not tried again.
    if (hadDatabase && !QFileInfo::exists(database) && !moveDatabaseFile(replaced, database))
        AppLogger::warning(
            kLocalDatabaseFilesTag,
            QStringLiteral("Could not put the database back after a failed restore; it is kept as ") +
                kReplacedDatabaseFileName);
    // A staged file may already be gone, depending on how far the restore came. One that remains
    // is renamed, so the next start finds nothing staged.
    if (QFileInfo::exists(staged))
        setAside(staged, rejected);
    std::rethrow_exception(failure);
}

void runOneTimeReset(PreferencesStore& preferences, const QString& queuePath, const QString& databasePath) {
    // Only a stored true ends it here; an unset flag goes on to look at the database.
    if (preferences.getBool(AppRepository::kResetDoneKey) == true)
        return;
    // Nothing thrown inside leaves this function, so a failed reset does not stop the caller.
    try {
        if (holdsRecords(databasePath)) {
            // Whatever the preference says (its file may be unreadable, or the flag unsaved), a
            // database with records is kept; the next start decides from the database again.
            AppLogger::info(kLocalDatabaseFilesTag,
                            QStringLiteral("One-time reset skipped: the local database holds records."));
            preferences.setBool(AppRepository::kResetDoneKey, true);
            return;
        }
        // `holdsRecords` has closed its own connection by now. The flag is set after both
        // deletions, so a throw from either means the whole reset is tried again.
        SqliteDatabaseFactory::deleteDatabase(queuePath);
        SqliteDatabaseFactory::deleteDatabase(databasePath);
        AppLogger::info(
            kLocalDatabaseFilesTag,
            QStringLiteral("One-time reset: cleared offline queue and local database successfully."));
        requireSaved(preferences.setBool(AppRepository::kResetDoneKey, true), AppRepository::kResetDoneKey);
    } catch (...) {
        // The flag stays unset, so the next configure tries again.
        AppLogger::error(kLocalDatabaseFilesTag, QStringLiteral("One-time reset failed"),
                         ErrorInfo::fromCurrentException());
    }
}

} // namespace LocalDatabaseFiles
