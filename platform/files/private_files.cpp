#include "platform/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateFiles {

namespace {

#ifdef Q_OS_UNIX
// What the lock file's place held when it was not a lock file of ours is kept as it was, under this name.
constexpr char kSetAsideLock[] = "quarn.lock.set-aside-";

enum class Kinds { filesOnly, foldersToo };

// Sets the mode of a folder or a file the app made (a folder only where one is meant). Only a plain
// file or folder of this user with one name counts: a link is neither followed nor changed, and another
// name of a file (a hard link of the user's, placed here or set aside from the lock file's place), what
// another user owns and what the lock file's set-aside kept are left as they are. The file is opened and
// changed through that one handle, so what is changed is what was looked at.
void tighten(const QString& path, Kinds kinds) {
    if (QFileInfo(path).fileName().startsWith(QLatin1String(kSetAsideLock)))
        return;
    const QByteArray native = QFile::encodeName(path);
    const auto ours = [kinds](const struct stat& info) {
        return info.st_uid == ::geteuid() && ((kinds == Kinds::foldersToo && S_ISDIR(info.st_mode)) ||
                                              (S_ISREG(info.st_mode) && info.st_nlink == 1));
    };
    // Looked at before it is opened: a device, FIFO or socket is never opened.
    struct stat seen {};
    if (::lstat(native.constData(), &seen) != 0 || !ours(seen))
        return;
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    const bool own = ::fstat(fd, &info) == 0 && ours(info) && info.st_ino == seen.st_ino && info.st_dev == seen.st_dev;
    if (own) {
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((info.st_mode & 07777) != wanted)
            ::fchmod(fd, wanted);
    }
    ::close(fd);
}
#endif

} // namespace

bool makeFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const bool existed = QFileInfo(path).isDir();
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_UNIX
    if (!existed)
        tighten(path, Kinds::foldersToo);
#endif
    return true;
}

void restrict(const QString& path) {
#ifdef Q_OS_UNIX
    tighten(path, Kinds::filesOnly);
#else
    Q_UNUSED(path);
#endif
}

void restrict(QFileDevice& file) {
#ifdef Q_OS_UNIX
    file.setPermissions(kOwnerOnly);
#else
    Q_UNUSED(file);
#endif
}

void createIfMissing(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

void tightenOwnFiles(const QString& folder, const QStringList& fileNames) {
#ifdef Q_OS_UNIX
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    tighten(folder, Kinds::foldersToo);
    const QDir dir(folder);
    for (const QString& name : fileNames)
        restrict(dir.filePath(name));
#else
    Q_UNUSED(folder);
    Q_UNUSED(fileNames);
#endif
}

QStringList withDatabaseCompanions(const QString& name) {
    return {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm"), name + QStringLiteral("-journal")};
}

} // namespace PrivateFiles
