/*
 * Keeps a clear of local data restartable through a small mark file in the records' folder. mark
 * writes it with the choice of deleting or keeping aside, and done removes it. finish reads it,
 * applies the choice to both databases, sets the unsaved sessions aside and removes the mark last.
 */
#include "services/repository/pending_clear.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database_factory.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PendingClear {

namespace {

const QString kTag = QStringLiteral("AppRepository");
const QByteArray kRemove = QByteArrayLiteral("remove\n");
bool g_finished = false;

QString markPath(const QString& folder) {
    return QDir(folder).filePath(kFileName);
}

} // namespace

bool mark(const QString& folder, Records records) {
    QSaveFile file(markPath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    PrivateFiles::restrict(file);
    file.write(records == Records::remove ? kRemove : QByteArrayLiteral("keep-aside\n"));
    // QSaveFile remembers a failed write: commit then returns false and leaves an earlier mark as
    // it was.
    return file.commit();
}

void done(const QString& folder) {
    QFile::remove(markPath(folder));
}

bool isPending(const QString& folder) {
    return QFileInfo(markPath(folder)).isFile();
}

bool finish(const QString& folder, const QString& recordsPath, const QString& queuePath) {
    QFile file(markPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Anything but the word for deleting keeps the records aside: a mark that cannot be read deletes
    // nothing.
    const bool remove = file.read(64) == kRemove;
    // Closed before done removes it, as Windows does not delete a file that is open.
    file.close();
    for (const QString& path : {recordsPath, queuePath}) {
        if (path.isEmpty())
            continue;
        if (remove)
            SqliteDatabaseFactory::deleteDatabase(path);
        else if (QFileInfo::exists(path))
            SqliteDatabaseFactory::moveAside(path, QDateTime::currentDateTime(), QStringLiteral("cleared"));
    }
    // Sessions the disk refused belong to the records cleared: never written into the new ones.
    UnsavedSessionsFile::ofRecordsIn(folder).setAsideWhole(DateTime::now());
    // Reached only when nothing above threw. After a throw the mark stays, and a repeated
    // keep-aside run skips a database already moved, as its path no longer exists.
    done(folder);
    g_finished = true;
    AppLogger::info(kTag, QStringLiteral("A clear of the local data cut short by the last end was finished"));
    return true;
}

bool finishedInThisRun() {
    return g_finished;
}

} // namespace PendingClear
