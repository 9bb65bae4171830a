#include "platform/files/private_files.h"

#include "fakes/file_modes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace private_files_test {

namespace {

using file_modes::modeOf;

bool makeFile(const QString& path, mode_t mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("text") == 4 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The user's own files that found their way into the data folder keep their mode: another name of a
// shared file, under any name, a file a lock file's place held that was set aside, and every file or
// folder the app did not make, whatever its name (and what lies inside such a folder, even one standing
// where the app's lock file would be). The app's own files, by their exact names, are made owner-only.
TEST(PrivateFiles, TighteningTheDataFolderChangesOnlyTheFilesTheAppMakes) {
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

    const file_modes::Entry entries[] = {
        {"quarn_repository.sqlite", false, 0644, 0600},
        {"quarn_repository.sqlite-shm", false, 0644, 0600},
        {"offline_queue.sqlite", false, 0664, 0600},
        {"shared_preferences.json", false, 0644, 0600},
        {"quarn-export.csv", false, 0644, 0644},
        {"quarn_repository.sqlite.bak", false, 0644, 0644},
        {"my-notes.txt", false, 0644, 0644},
        {"quarn notes", true, 0775, 0775},
        {"quarn notes/plan.txt", false, 0664, 0664},
        {"offline_queue.sqlite-journal", true, 0755, 0755},
        {"offline_queue.sqlite-journal/draft.txt", false, 0644, 0644},
    };
    ASSERT_NO_FATAL_FAILURE(file_modes::makeEntries(QDir(data.path()), entries));

    PrivateFiles::tightenOwnFiles(data.path(),
                                  PrivateFiles::withDatabaseCompanions(QStringLiteral("quarn_repository.sqlite")) +
                                      PrivateFiles::withDatabaseCompanions(QStringLiteral("offline_queue.sqlite")) +
                                      QStringList{QStringLiteral("shared_preferences.json"), QStringLiteral("quarn.lock")});

    file_modes::expectModesAfter(QDir(data.path()), entries);
    EXPECT_EQ(modeOf(shared), mode_t(0664));
    EXPECT_EQ(modeOf(setAside), mode_t(0644));
    EXPECT_EQ(modeOf(data.path()), mode_t(0700));

    // One file by its path: the same.
    PrivateFiles::restrict(data.filePath(QStringLiteral("quarn.lock")));
    EXPECT_EQ(modeOf(shared), mode_t(0664));
}

// A folder standing where a file of the app's would be is the user's: asked by that file's name, it
// keeps its mode, and so does what it holds.
TEST(PrivateFiles, RestrictingAFileLeavesAFolderOfThatNameAlone) {
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("quarn.lock"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString inside = QDir(folder).filePath(QStringLiteral("mine.txt"));
    ASSERT_TRUE(makeFile(inside, 0644));

    PrivateFiles::restrict(folder);
    PrivateFiles::tightenOwnFiles(data.path(), {QStringLiteral("quarn.lock")});

    EXPECT_EQ(modeOf(folder), mode_t(0755));
    EXPECT_EQ(modeOf(inside), mode_t(0644));
}

} // namespace

} // namespace private_files_test
