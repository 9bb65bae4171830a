/*
 * Decides whether the records database can be used and names the reason when it cannot. check
 * looks at the path, then awaits SQLite's quick check; a SqliteError from it goes through
 * classify, which weighs the file system before the result code.
 */
#include "services/repository/records_database_problem.h"

#include "platform/sqlite/sqlite_check.h"
#include "platform/sqlite/sqlite_database.h"

#include <QFileInfo>

RecordsDatabaseUnusable::RecordsDatabaseUnusable(Kind kind, QString path, QString detail)
    : std::runtime_error(("The records database " + path + " cannot be used: " + detail).toStdString()),
      m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail)) {}

RecordsDatabaseUnusable::Kind RecordsDatabaseUnusable::classify(const QString& path, int sqliteCode) {
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return Kind::notAFile;
    // SQLite creates its journal beside the database, so a writable file in a read-only folder is
    // still reported as readOnly, whatever the code says.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return Kind::readOnly;
    switch (storageFailureOf(sqliteCode)) {
    case StorageFailure::readOnly:
        return Kind::readOnly;
    case StorageFailure::full:
        return Kind::diskFull;
    case StorageFailure::damage:
        return Kind::damaged;
    case StorageFailure::locked:
        return Kind::locked;
    case StorageFailure::cannotOpen:
    case StorageFailure::io:
    case StorageFailure::other:
        break;
    }
    return Kind::unreadable;
}

namespace RecordsDatabaseCheck {

QCoro::Task<void> check(QString path) {
    const QFileInfo file(path);
    // exists() follows links, so a dangling link counts as missing there. The second test keeps it
    // from passing as a new database: it goes on to fail isFile() and is reported as notAFile.
    if (!file.exists() && !file.isSymLink())
        co_return;
    if (!file.isFile())
        throw RecordsDatabaseUnusable(RecordsDatabaseUnusable::Kind::notAFile, path,
                                      QStringLiteral("it is not a file"));
    QString verdict;
    try {
        verdict = co_await quickCheckInBackground(path);
    } catch (const SqliteError& e) {
        throw RecordsDatabaseUnusable(RecordsDatabaseUnusable::classify(path, e.code()), path,
                                      QString::fromUtf8(e.what()));
    }
    // quick_check gives the single word "ok" for a sound database; other text describes what it
    // found.
    if (verdict != QLatin1String("ok"))
        throw RecordsDatabaseUnusable(RecordsDatabaseUnusable::Kind::damaged, path,
                                      QStringLiteral("quick_check: ") + verdict);
}

} // namespace RecordsDatabaseCheck
