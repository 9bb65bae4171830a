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
// Sets the mode of a folder or a file itself: a link is neither followed nor changed, and what another
// user owns is left alone.
void tighten(const QString& path, mode_t folderMode, mode_t fileMode) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return;
    const mode_t wanted = S_ISDIR(info.st_mode) ? folderMode : fileMode;
    if ((info.st_mode & 07777) != wanted)
        ::chmod(native.constData(), wanted);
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

void tightenTree(const QString& folder) {
#ifdef Q_OS_UNIX
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    tighten(folder, 0700, 0600);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        tighten(entries.next(), 0700, 0600);
#else
    Q_UNUSED(folder);
#endif
}

} // namespace PrivateFiles
