#include "services/backup/onedrive_backup_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_onedrive_api.h"

#include <gtest/gtest.h>

namespace onedrive_backup_service_test {

namespace {

const QString kName = QStringLiteral("quarn_backup_20260305_140709.sqlite");

class OneDriveBackupServiceTest : public ::testing::Test {
  protected:
    FakeOneDriveApi fake;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<OneDriveBackupService> onedrive =
        std::make_shared<OneDriveBackupService>(preferences, credentials, nullptr, fake.baseUrl());

    void connect() {
        ASSERT_TRUE(awaitTask(onedrive->connect(FakeDriveApi::kToken)));
        fake.clearRequests();
    }
    const RecordedRequest& only() {
        EXPECT_EQ(fake.requests().size(), 1u);
        return fake.requests().front();
    }
};

TEST_F(OneDriveBackupServiceTest, ConnectReadsMeAndFallsBackToThePrincipalName) {
    ASSERT_TRUE(awaitTask(onedrive->connect(FakeDriveApi::kToken)));
    EXPECT_EQ(only().method, "GET");
    EXPECT_EQ(only().rawTarget, "/v1.0/me");
    EXPECT_EQ(only().header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(onedrive->connectedAccountName(), QStringLiteral("Ada Lovelace"));

    fake.displayName.reset();
    ASSERT_TRUE(awaitTask(onedrive->connect(FakeDriveApi::kToken)));
    EXPECT_EQ(preferences->getString(QStringLiteral("onedrive_backup_account_name")),
              QStringLiteral("ada@example.com"));
    EXPECT_EQ(credentials->cached(QStringLiteral("onedrive_backup_token")), FakeDriveApi::kToken);
}

TEST_F(OneDriveBackupServiceTest, UploadPutsTheBytesIntoTheAppFolderAndTakesCreatedOrReplaced) {
    connect();
    const QByteArray bytes("SQLite format 3\0 raw", 20);
    const BackupEntry created = awaitTask(onedrive->uploadBackup(bytes, kName)); // 201
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.rawTarget,
              "/v1.0/me/drive/special/approot:/quarn_backup_20260305_140709.sqlite:/content");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.body, bytes);
    EXPECT_EQ(created, (BackupEntry{"ITEM!1", kName, DateTime::utc(2026, 3, 5, 14, 0, 0)}));

    const BackupEntry replaced = awaitTask(onedrive->uploadBackup("again", kName)); // 200
    EXPECT_EQ(replaced.id, "ITEM!1");
    ASSERT_EQ(fake.files.size(), 1u);
    EXPECT_EQ(fake.files[0].bytes, "again");
}

TEST_F(OneDriveBackupServiceTest, ListingKeepsFileItemsNewestFirstAndReadsModifiedTimes) {
    connect();
    EXPECT_TRUE(awaitTask(onedrive->listBackups()).empty()) << "404: no app folder yet";
    EXPECT_EQ(only().rawTarget, "/v1.0/me/drive/special/approot/children");
    EXPECT_EQ(only().header("Authorization"), "Bearer valid-token");

    fake.files = {{"i1", "older.sqlite", "1", DateTime::utc(2026, 3, 1, 8), false},
                  {"i2", "newer.sqlite", "2", DateTime::utc(2026, 3, 2, 8), false}};
    fake.extraItems = {{{"id", "dir"},
                        {"name", "Quarn"},
                        {"createdDateTime", "2026-03-09T08:00:00Z"},
                        {"folder", {{"childCount", 0}}}}};
    fake.onlyModifiedTimes = true;
    const std::vector<BackupEntry> entries = awaitTask(onedrive->listBackups());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (BackupEntry{"i2", "newer.sqlite", DateTime::utc(2026, 3, 2, 8)}));
    EXPECT_EQ(entries[1].id, "i1");

    fake.force("GET", "/v1.0/me/drive/special/approot/children", ScriptedResponse::json(403, "{}"));
    try {
        awaitTask(onedrive->listBackups());
        ADD_FAILURE() << "403 must fail";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.message(), "OneDrive API error 403");
    }
}

TEST_F(OneDriveBackupServiceTest, DownloadFollowsTheRedirectWithoutTheToken) {
    connect();
    fake.files = {{"ITEM!7", "a.sqlite", "the backup", DateTime::utc(2026, 3, 1, 8), false}};
    EXPECT_EQ(awaitTask(onedrive->downloadBackup(BackupEntry{"ITEM!7", "a.sqlite", DateTime()})),
              "the backup");
    ASSERT_EQ(fake.requests().size(), 2u);
    const RecordedRequest& content = fake.requests()[0];
    EXPECT_EQ(content.method, "GET");
    EXPECT_EQ(content.rawTarget, "/v1.0/me/drive/items/ITEM!7/content");
    EXPECT_EQ(content.header("Authorization"), "Bearer valid-token");
    const RecordedRequest& redirected = fake.requests()[1];
    EXPECT_EQ(redirected.rawTarget, "/download/ITEM!7");
    EXPECT_EQ(redirected.header("Authorization"), std::nullopt);
}

TEST_F(OneDriveBackupServiceTest, AnIncompleteUploadIsDeletedById) {
    connect();
    fake.keepHalfOfUploads(true);
    EXPECT_THROW(awaitTask(onedrive->uploadBackup("0123456789", kName)), BackupException);
    const auto deletes = fake.requestsTo("DELETE", "/v1.0/me/drive/items/ITEM!1");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].header("Authorization"), "Bearer valid-token");
    EXPECT_TRUE(fake.files.empty());
}

} // namespace

} // namespace onedrive_backup_service_test
