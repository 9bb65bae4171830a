#include "services/repository/app_repository.h"

#include "fakes/file_modes.h"
#include "platform/sqlite/sqlite_database_factory.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace app_repository_data_folder_test {

namespace {

// The start anchors the records in the data folder and tightens the files it makes there, an earlier
// version's among them; what else the user keeps there keeps its mode, named like the app's or not.
TEST(AppRepositoryDataFolder, TheStartTightensTheAppsFilesAndNoneOfTheUsers) {
    QTemporaryDir data;
    const file_modes::Entry entries[] = {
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
    ASSERT_NO_FATAL_FAILURE(file_modes::makeEntries(QDir(data.path()), entries));
    const std::function<QString()> savedFolder = AppRepository::applicationSupportDirectoryProvider;
    SqliteDatabaseFactory& factory = AppRepository::initDesktopDatabaseFactory();
    const QString savedPath = factory.databasesPath();
    AppRepository::applicationSupportDirectoryProvider = [&data] { return data.path(); };

    AppRepository::resolveLocalDatabaseFactory();

    AppRepository::applicationSupportDirectoryProvider = savedFolder;
    factory.setDatabasesPath(savedPath);
    file_modes::expectModesAfter(QDir(data.path()), entries);
}

} // namespace

} // namespace app_repository_data_folder_test
