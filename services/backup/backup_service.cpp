#include "services/backup/backup_service.h"

#include "platform/sqlite/sqlite_database.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// Throws BackupRestoreError unless the file is a readable SQLite database.
void checkDatabase(const QString& path) {
    // An empty or truncated download would otherwise open as a new, empty database.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
        throw BackupRestoreError("The staged restore is not an SQLite database file");
    file.close();
    QString verdict;
    try {
        SqliteDatabase db(path);
        const auto rows = db.query(QStringLiteral("PRAGMA quick_check"));
        if (!rows.empty() && !rows.front().columns().empty()) {
            const SqlValue& value = rows.front().columns().front().second;
            verdict = std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString();
        }
    } catch (const std::exception& e) {
        throw BackupRestoreError(std::string("The staged restore is not a usable SQLite database: ") +
                                 e.what());
    }
    if (verdict != QLatin1String("ok"))
        throw BackupRestoreError("The staged restore failed its integrity check: " +
                                 verdict.left(200).toStdString());
}

} // namespace

QCoro::Task<bool> BackupService::applyPendingRestore(QString folder) {
    const QString pending = folder + QLatin1Char('/') + kPendingRestoreFileName;
    const QString database = folder + QLatin1Char('/') + kDatabaseFileName;
    if (!QFileInfo::exists(pending))
        co_return false;
    checkDatabase(pending);

    std::error_code error;
    std::filesystem::rename(std::filesystem::path(pending.toStdU16String()),
                            std::filesystem::path(database.toStdU16String()), error);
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
