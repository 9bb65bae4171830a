#include "services/repository/app_repository.h"

#include "platform/sqlite/sqlite_database_factory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace app_repository_data_folder_test {

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void makeEntry(const QString& path, bool folder, mode_t mode) {
    if (folder) {
        ASSERT_TRUE(QDir().mkpath(path));
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The start anchors the records in the data folder and tightens the files it makes there, an earlier
// version's among them; what else the user keeps there keeps its mode, named like the app's or not.
TEST(AppRepositoryDataFolder, TheStartTightensTheAppsFilesAndNoneOfTheUsers) {
    QTemporaryDir data;
    const struct Entry {
        const char* path;
        bool folder;
        mode_t before;
        mode_t after;
    } entries[] = {
        {"quarn_repository.sqlite", false, 0644, 0600},
        {"quarn_repository.sqlite-wal", false, 0644, 0600},
        {"offline_queue.sqlite", false, 0644, 0600},
        {"shared_preferences.json", false, 0644, 0600},
        {"quarn notes", true, 0775, 0775},
        {"quarn notes/plan.txt", false, 0664, 0664},
        {"quarn-export.csv", false, 0644, 0644},
        {"quarn_repository-damaged-20260101-000000.sqlite", false, 0644, 0600}, // a copy it set aside
        {"quarn_repository-my-copy.sqlite", false, 0644, 0644},
    };
    for (const Entry& entry : entries)
        makeEntry(data.filePath(QString::fromLatin1(entry.path)), entry.folder, entry.before);
    const std::function<QString()> savedFolder = AppRepository::applicationSupportDirectoryProvider;
    SqliteDatabaseFactory& factory = AppRepository::initDesktopDatabaseFactory();
    const QString savedPath = factory.databasesPath();
    AppRepository::applicationSupportDirectoryProvider = [&data] { return data.path(); };

    AppRepository::resolveLocalDatabaseFactory();

    AppRepository::applicationSupportDirectoryProvider = savedFolder;
    factory.setDatabasesPath(savedPath);
    for (const Entry& entry : entries)
        EXPECT_EQ(modeOf(data.filePath(QString::fromLatin1(entry.path))), entry.after) << entry.path;
}

} // namespace

} // namespace app_repository_data_folder_test
