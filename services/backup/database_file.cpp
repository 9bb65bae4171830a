#include "services/backup/database_file.h"

#include "platform/sqlite/sqlite_database.h"

#include <QFile>

namespace DatabaseFile {

void requireSound(const QString& path) {
    // An empty or truncated file would otherwise open as a new, empty database.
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

bool hasTable(const QString& path, const QString& table) {
    SqliteDatabase db(path);
    return !db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {table})
                .empty();
}

} // namespace DatabaseFile
