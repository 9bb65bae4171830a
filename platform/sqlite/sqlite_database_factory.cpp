/*
 * Joins database names to one folder, and deletes or renames a database together with its three
 * companion files. The two static operations work on the full path they are given and don't
 * consult the folder the object holds. Each goes through the files in order and throws at the
 * first one that refuses.
 */
#include "platform/sqlite/sqlite_database_factory.h"

#include "platform/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

SqliteDatabaseFactory::SqliteDatabaseFactory() : m_databasesPath(defaultDatabasesPath()) {
    const int rc = sqlite3_initialize();
    // No connection exists yet to ask for a message, so the text comes from the code alone.
    if (rc != SQLITE_OK)
        throw SqliteError(rc, std::string("Could not start SQLite: ") + sqlite3_errstr(rc));
}

QString SqliteDatabaseFactory::defaultDatabasesPath() {
    return QDir::current().filePath(QStringLiteral("databases"));
}

QString SqliteDatabaseFactory::pathOf(const QString& fileName) const {
    // An absolute fileName comes back as it is: QDir::filePath joins only relative ones.
    return QDir(m_databasesPath).filePath(fileName);
}

void SqliteDatabaseFactory::deleteDatabase(const QString& path) {
    // The database goes first, so when it can't be removed its companions are still in place.
    for (const QString& file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")}) {
        QFile handle(file);
        if (QFileInfo::exists(file) && !handle.remove())
            throw std::runtime_error("Could not delete " + QFileInfo(file).fileName().toStdString() + ": " +
                                     handle.errorString().toStdString());
    }
}

QString SqliteDatabaseFactory::moveAside(const QString& path, const QDateTime& at, const QString& why) {
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QLatin1Char('-') + why + QLatin1Char('-') +
                         at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Only the last dot splits the name: "a.b.db" gives the stem "a.b" and the suffix ".db", and a
    // name without a dot gets none.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QDir folder = info.dir();
    // Never over an earlier one: each is kept.
    QString target = folder.filePath(stem + suffix);
    // The stamp counts whole seconds, so a second move for the same reason within one second ends
    // in "-2", a third in "-3". QFileInfo::exists follows links and is false for a dangling one,
    // hence the separate link test.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder.filePath(stem + QLatin1Char('-') + QString::number(n) + suffix);
    if (!folder.rename(info.fileName(), QFileInfo(target).fileName()))
        throw std::runtime_error("Could not move " + info.fileName().toStdString() + " aside");
    for (const QString& companion : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        // A journal left behind would be played onto the new database of that name.
        if (QFileInfo::exists(path + companion) &&
            !folder.rename(info.fileName() + companion, QFileInfo(target).fileName() + companion))
            throw std::runtime_error("Could not move " + info.fileName().toStdString() +
                                     companion.toStdString() + " aside");
    // A copy set aside still holds the records.
    for (const QString& companion :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::restrict(target + companion);
    return target;
}
