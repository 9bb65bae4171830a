#include "platform/sqlite/sqlite_database_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

SqliteDatabaseFactory::SqliteDatabaseFactory() : m_databasesPath(defaultDatabasesPath()) {
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw SqliteError(rc, std::string("Could not start SQLite: ") + sqlite3_errstr(rc));
}

QString SqliteDatabaseFactory::defaultDatabasesPath() {
    return QDir::current().filePath(QStringLiteral("databases"));
}

QString SqliteDatabaseFactory::pathOf(const QString& fileName) const {
    return QDir(m_databasesPath).filePath(fileName);
}

void SqliteDatabaseFactory::deleteDatabase(const QString& path) {
    for (const QString& file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")}) {
        QFile handle(file);
        if (QFileInfo::exists(file) && !handle.remove())
            throw std::runtime_error("Could not delete " + QFileInfo(file).fileName().toStdString() + ": " +
                                     handle.errorString().toStdString());
    }
}
