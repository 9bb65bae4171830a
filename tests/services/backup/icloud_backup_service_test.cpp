/*
 * Exercises a backup destination that is just a folder inside the iCloud Drive directory, with no
 * network and no token. The fixture points the service at a container path below a temporary home
 * but does not create it, so a test chooses between a machine with iCloud Drive and one without.
 * Being connected takes two things, a flag in the preferences and a container that exists, and an
 * entry's id is the file's full path.
 */
#include "services/backup/icloud_backup_service.h"

#include "fakes/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace icloud_backup_service_test {

namespace {

class ICloudBackupServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir home;
    QString container = home.filePath(QStringLiteral("Library/Mobile Documents/com~apple~CloudDocs"));
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    // The service gets a function instead of a path, and the function reads the container member,
    // which is why that is declared earlier.
    std::shared_ptr<ICloudBackupService> icloud =
        std::make_shared<ICloudBackupService>(preferences, [this] { return container; });

    QString folder() const { return container + QStringLiteral("/Quarn Backups"); }
    void writeFile(const QString& name, const QByteArray& bytes, const QDateTime& modified) {
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Buffered bytes written after the time is set would move the modification time to the
        // present, so they are flushed first.
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
};

TEST(ICloudBackupServiceDefaults, TheContainerIsUnderHome) {
    // HOME belongs to the whole process, so the value is saved here and put back at the end for
    // the tests that follow.
    const QByteArray saved = qgetenv("HOME");
    qunsetenv("HOME");
    // An unset HOME counts as empty, which leaves a path that starts at the root.
    EXPECT_EQ(ICloudBackupService::defaultContainer(), "/Library/Mobile Documents/com~apple~CloudDocs");
    qputenv("HOME", "/home/ada");
    EXPECT_EQ(ICloudBackupService::defaultContainer(),
              "/home/ada/Library/Mobile Documents/com~apple~CloudDocs");
    qputenv("HOME", saved);
}

// Without a container, connecting returns false and leaves no flag, and listing is empty, but an
// upload has to throw: a backup that was silently not made would go unnoticed.
TEST_F(ICloudBackupServiceTest, WithoutTheContainerNothingConnectsOrUploads) {
    EXPECT_FALSE(awaitTask(icloud->connect(QString())));
    EXPECT_FALSE(preferences->containsKey(ICloudBackupService::kConnectedKey));
    EXPECT_FALSE(awaitTask(icloud->isConnected()));
    EXPECT_TRUE(awaitTask(icloud->listBackups()).empty());
    try {
        awaitTask(icloud->uploadBackup("bytes", QStringLiteral("a.sqlite")));
        ADD_FAILURE();
    } catch (const BackupException& e) {
        EXPECT_EQ(e.type(), BackupErrorType::unauthorized);
        EXPECT_EQ(e.message(), "iCloud Drive is not available on this machine");
    }
}

TEST_F(ICloudBackupServiceTest, ConnectCreatesTheFolderAndDisconnectKeepsTheFiles) {
    // Only the container is made here; the backup folder inside it is left for connect to create.
    ASSERT_TRUE(QDir().mkpath(container));
    EXPECT_TRUE(awaitTask(icloud->connect(QStringLiteral("ignored"))));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(preferences->getBool(ICloudBackupService::kConnectedKey), true);
    EXPECT_TRUE(awaitTask(icloud->isConnected()));
    // There is no account name to report, even while connected.
    EXPECT_EQ(icloud->connectedAccountName(), std::nullopt);

    const BackupEntry entry =
        awaitTask(icloud->uploadBackup("database bytes", QStringLiteral("quarn_backup_1.sqlite")));
    EXPECT_EQ(entry.id, folder() + QStringLiteral("/quarn_backup_1.sqlite"));
    EXPECT_EQ(entry.name, "quarn_backup_1.sqlite");
    EXPECT_EQ(awaitTask(icloud->downloadBackup(entry)), "database bytes");

    awaitTask(icloud->disconnect());
    EXPECT_FALSE(awaitTask(icloud->isConnected()));
    // Disconnecting drops the flag and leaves the backups alone, so connecting again lists the
    // same file.
    EXPECT_TRUE(QFile::exists(entry.id));
    EXPECT_TRUE(awaitTask(icloud->connect(QString())));
    ASSERT_EQ(awaitTask(icloud->listBackups()).size(), 1u);

    // The flag is still set at this point, so the answer has to come from looking at the
    // container.
    QDir(container).removeRecursively();
    EXPECT_FALSE(awaitTask(icloud->isConnected())) << "a container that went away reads as not connected";
}

TEST_F(ICloudBackupServiceTest, ListingTakesFilesByModificationTimeAndSkipsFolders) {
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/nested")));
    // Names and times disagree on purpose: the file named for March 9 is modified at 9:00 and the
    // one named for March 1 at 9:01, so only sorting by time puts the latter first. The nested
    // folder must not appear as a third entry.
    const QDateTime base(QDate(2026, 3, 5), QTime(9, 0));
    writeFile(QStringLiteral("quarn_backup_20260309_000000.sqlite"), "by name newest", base);
    writeFile(QStringLiteral("quarn_backup_20260301_000000.sqlite"), "by time newest", base.addSecs(60));
    const std::vector<BackupEntry> entries = awaitTask(icloud->listBackups());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "quarn_backup_20260301_000000.sqlite");
    EXPECT_EQ(entries[0].createdAt,
              DateTime::fromMillisecondsSinceEpoch(base.addSecs(60).toMSecsSinceEpoch()));
    EXPECT_EQ(awaitTask(icloud->downloadBackup(entries[0])), "by time newest");
}

// No folder was created, so the path leads nowhere. The failed read must arrive as a
// BackupException of type api with a message, not as empty bytes that could pass for a backup.
TEST_F(ICloudBackupServiceTest, AFileThatCannotBeReadIsAnApiError) {
    try {
        awaitTask(icloud->downloadBackup(
            BackupEntry{folder() + QStringLiteral("/gone.sqlite"), "gone.sqlite", DateTime()}));
        ADD_FAILURE();
    } catch (const BackupException& e) {
        EXPECT_EQ(e.type(), BackupErrorType::api);
        EXPECT_FALSE(e.message().isEmpty());
    }
}

} // namespace

} // namespace icloud_backup_service_test
