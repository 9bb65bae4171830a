#include "services/backup/backup_service.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace {

const QString kBackupServiceTag = QStringLiteral("BackupService");
const QString kDownloadFileName = QStringLiteral("quarn_restore_download.sqlite");

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

void removeWithCompanions(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The database's bytes as one consistent state, copied aside first so that neither a write under
// way nor the WAL of the live database can reach the backup.
QCoro::Task<QByteArray> consistentBytes(QString database) {
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw std::runtime_error("Could not create a temporary folder for the backup copy: " +
                                 scratch.errorString().toStdString());
    const QString copy = scratch.filePath(QStringLiteral("copy.sqlite"));
    co_await DatabaseFile::copyConsistently(database, copy);
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read the backup copy: " + file.errorString().toStdString());
    co_return file.readAll();
}

// Writes the download beside the database, checks it and only then renames it over the pending
// restore, so a bad download never replaces what is staged.
void stageRestore(const QString& folder, const QByteArray& bytes) {
    if (!PrivateFiles::makeFolder(folder))
        throw std::runtime_error("Could not create the database folder");
    const QString download = folder + QLatin1Char('/') + kDownloadFileName;
    removeWithCompanions(download);
    QSaveFile file(download);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        PrivateFiles::restrict(file);
    if (!opened || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Could not write the downloaded backup: " +
                                 file.errorString().toStdString());
    try {
        DatabaseFile::requireSound(download);
        if (!DatabaseFile::hasTable(download, BackupService::kRecordsTable))
            throw BackupRestoreError("The downloaded backup holds no activity records");
    } catch (const std::exception& e) {
        removeWithCompanions(download);
        AppLogger::warning(kBackupServiceTag, QStringLiteral("Downloaded backup refused"),
                           ErrorInfo::fromException(e));
        throw BackupException(BackupErrorType::api,
                              QStringLiteral("The downloaded backup is damaged or is not a Quarn database"));
    }
    std::error_code error;
    std::filesystem::rename(
        fsPath(download), fsPath(folder + QLatin1Char('/') + BackupService::kPendingRestoreFileName), error);
    if (error) {
        removeWithCompanions(download);
        throw std::runtime_error("Could not stage the downloaded backup: " + error.message());
    }
}

QCoro::Task<BackupEntry> restoreEntry(QString folder, std::shared_ptr<BackupDestination> destination,
                                      BackupEntry entry) {
    const QByteArray bytes = co_await destination->downloadBackup(entry);
    stageRestore(folder, bytes);
    co_return entry;
}

} // namespace

BackupService::BackupService(std::shared_ptr<PreferencesStore> preferences,
                             std::function<QString()> databaseFolder, std::shared_ptr<Clock> clock)
    : m_preferences(std::move(preferences)), m_databaseFolder(std::move(databaseFolder)),
      m_clock(std::move(clock)) {}

QCoro::Task<BackupEntry> BackupService::backupNow(std::shared_ptr<BackupDestination> destination) {
    // Nothing of this object is touched after the first wait.
    const std::shared_ptr<PreferencesStore> preferences = m_preferences;
    const QString database = m_databaseFolder() + QLatin1Char('/') + kDatabaseFileName;
    if (!QFileInfo::exists(database))
        throw BackupException(BackupErrorType::api,
                              QStringLiteral("No local database exists yet \u2014 nothing to back up"));
    const DateTime time = m_clock->now().toLocal();
    const QString name = QStringLiteral("quarn_backup_") + fileStamp(time) + QStringLiteral(".sqlite");

    const QByteArray bytes = co_await consistentBytes(database);
    const BackupEntry entry = co_await destination->uploadBackup(bytes, name);

    const QString key = kLastRunKeyPrefix + destination->providerId();
    if (!preferences->setString(key, time.toIso8601()))
        // The backup is there; only the time shown for it is not kept.
        AppLogger::warning(kBackupServiceTag, QStringLiteral("Could not save the time of the backup to ") +
                                                  destination->providerId());
    co_return entry;
}

QCoro::Task<BackupEntry> BackupService::restoreLatest(std::shared_ptr<BackupDestination> destination) {
    const QString folder = m_databaseFolder();
    const std::vector<BackupEntry> backups = co_await destination->listBackups();
    if (backups.empty())
        throw BackupException(BackupErrorType::api,
                              QStringLiteral("The destination holds no backups to restore"));
    co_return co_await restoreEntry(folder, destination, backups.front());
}

QCoro::Task<BackupEntry> BackupService::restore(std::shared_ptr<BackupDestination> destination,
                                                BackupEntry entry) {
    co_return co_await restoreEntry(m_databaseFolder(), std::move(destination), std::move(entry));
}

std::optional<DateTime> BackupService::lastBackupAt(const QString& providerId) const {
    const std::optional<QString> stored = m_preferences->getString(kLastRunKeyPrefix + providerId);
    if (!stored)
        return std::nullopt;
    const std::optional<DateTime> time = DateTime::parse(*stored);
    if (!time)
        throw std::runtime_error("The stored time of the last backup is not a date-time: " +
                                 stored->left(64).toStdString());
    return time;
}

QString BackupService::fileStamp(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QString::number(f.year) + two(f.month) + two(f.day) + QLatin1Char('_') + two(f.hour) +
           two(f.minute) + two(f.second);
}

QCoro::Task<bool> BackupService::applyPendingRestore(QString folder) {
    const QString pending = folder + QLatin1Char('/') + kPendingRestoreFileName;
    const QString database = folder + QLatin1Char('/') + kDatabaseFileName;
    if (!QFileInfo::exists(pending))
        co_return false;
    DatabaseFile::requireSound(pending);

    std::error_code error;
    std::filesystem::rename(fsPath(pending), fsPath(database), error);
    if (error)
        throw BackupRestoreError("Could not move the staged restore over the database: " + error.message());
    // A journal or WAL left by the old database would be played onto the restored one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = database + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::remove(companion))
            throw BackupRestoreError("Could not remove " + QFileInfo(companion).fileName().toStdString() +
                                     " of the replaced database");
    }
    co_return true;
}
