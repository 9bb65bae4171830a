#include "platform/files/private_files.h"

#include <QDir>
#include <QDirIterator>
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

// Sets the mode of a folder or a file the app made. Only a plain file or folder of this user with one
// name counts: a link is neither followed nor changed, and another name of a file (a hard link of the
// user's, placed here or set aside from the lock file's place), what another user owns and what the lock
// file's set-aside kept are left as they are. The file is opened and changed through that one handle,
// so what is changed is what was looked at.
void tighten(const QString& path, mode_t folderMode, mode_t fileMode) {
    if (QFileInfo(path).fileName().startsWith(QLatin1String(kSetAsideLock)))
        return;
    const QByteArray native = QFile::encodeName(path);
    const auto ours = [](const struct stat& info) {
        return info.st_uid == ::geteuid() &&
               (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1));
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
        const mode_t wanted = S_ISDIR(info.st_mode) ? folderMode : fileMode;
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
        tighten(path, 0700, 0600);
#endif
    return true;
}

void restrict(const QString& path) {
#ifdef Q_OS_UNIX
    tighten(path, 0700, 0600);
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

void tightenTree(const QString& folder, const QStringList& ownNames) {
#ifdef Q_OS_UNIX
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    tighten(folder, 0700, 0600);
    const auto named = [&ownNames](const QString& name) {
        for (const QString& own : ownNames)
            if (name.startsWith(own))
                return true;
        return false;
    };
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(all)) {
        if (!named(entry.fileName()))
            continue;
        const QString path = entry.filePath();
        tighten(path, 0700, 0600);
        if (!entry.isDir() || entry.isSymLink())
            continue;
        QDirIterator inside(path, all, QDirIterator::Subdirectories);
        while (inside.hasNext())
            tighten(inside.next(), 0700, 0600);
    }
#else
    Q_UNUSED(folder);
    Q_UNUSED(ownNames);
#endif
}

} // namespace PrivateFiles
