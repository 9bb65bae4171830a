#include "platform/files/private_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace private_files_test {

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool makeFile(const QString& path, mode_t mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("text") == 4 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The user's own files that found their way into the data folder keep their mode: another name of a
// shared file, under any name, a file a lock file's place held that was set aside, and a file or folder
// of the user's not named as the app names its own. The app's own files and folders are made owner-only.
TEST(PrivateFiles, TighteningTheDataFolderChangesOnlyTheAppsOwnFiles) {
    QTemporaryDir home;
    QTemporaryDir data;
    const QString shared = home.filePath(QStringLiteral("team-notes.txt"));
    ASSERT_TRUE(makeFile(shared, 0664));
    const struct {
        const char* name;
    } links[] = {{"team-notes.txt"}, {"quarn_repository.sqlite-wal"}, {"quarn.lock"}};
    for (const auto& link : links)
        ASSERT_EQ(::link(QFile::encodeName(shared).constData(),
                         QFile::encodeName(data.filePath(QString::fromLatin1(link.name))).constData()),
                  0);
    const QString setAside = data.filePath(QStringLiteral("quarn.lock.set-aside-1700000000000"));
    ASSERT_TRUE(makeFile(setAside, 0644));
    const QString own = data.filePath(QStringLiteral("quarn_repository.sqlite"));
    ASSERT_TRUE(makeFile(own, 0644));
    const QString mine = data.filePath(QStringLiteral("my-notes.txt"));
    ASSERT_TRUE(makeFile(mine, 0644));
    const QString myFolder = data.filePath(QStringLiteral("drafts"));
    ASSERT_TRUE(QDir().mkpath(myFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(myFolder).constData(), 0755), 0);
    const QString myDraft = QDir(myFolder).filePath(QStringLiteral("draft.txt"));
    ASSERT_TRUE(makeFile(myDraft, 0644));
    const QString folder = data.filePath(QStringLiteral("quarn_backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString inside = QDir(folder).filePath(QStringLiteral("backup.sqlite"));
    ASSERT_TRUE(makeFile(inside, 0644));

    PrivateFiles::tightenTree(data.path(), {QStringLiteral("quarn"), QStringLiteral("offline_queue")});

    EXPECT_EQ(modeOf(shared), mode_t(0664));
    EXPECT_EQ(modeOf(setAside), mode_t(0644));
    EXPECT_EQ(modeOf(mine), mode_t(0644));
    EXPECT_EQ(modeOf(myFolder), mode_t(0755));
    EXPECT_EQ(modeOf(myDraft), mode_t(0644));
    EXPECT_EQ(modeOf(own), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(inside), mode_t(0600));
    EXPECT_EQ(modeOf(data.path()), mode_t(0700));

    // One file by its path: the same.
    PrivateFiles::restrict(data.filePath(QStringLiteral("quarn.lock")));
    EXPECT_EQ(modeOf(shared), mode_t(0664));
}

} // namespace

} // namespace private_files_test
