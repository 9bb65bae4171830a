/*
 * Runs the Dropbox destination against a local fake server and compares the recorded requests with
 * the wire format: method, target, headers and body. The fixture wires in-memory stores and the
 * fake's address into the service, once for each of its two base URLs. Most tests first connect,
 * drop the request that connecting caused, run one operation and then inspect the single request
 * left. A backup is known by its Dropbox path, which the upload returns as the entry's id and
 * which download and delete send back.
 */
#include "services/backup/dropbox_backup_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_dropbox_api.h"

#include <gtest/gtest.h>

namespace dropbox_backup_service_test {

namespace {

const QString kName = QStringLiteral("quarn_backup_20260305_140709.sqlite");

class DropboxBackupServiceTest : public ::testing::Test {
  protected:
    // The fake and both stores stand before the service because members are initialised in order
    // of declaration and the service's initialiser uses all three.
    FakeDropboxApi fake;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<DropboxBackupService> dropbox = std::make_shared<DropboxBackupService>(
        preferences, credentials, nullptr, fake.baseUrl(), fake.baseUrl());

    // Connecting sends a request of its own, so the list is cleared here; otherwise only() would
    // count two after the next operation. A failed ASSERT_TRUE leaves just this helper, not the
    // test that called it.
    void connect() {
        ASSERT_TRUE(awaitTask(dropbox->connect(FakeDriveApi::kToken)));
        fake.clearRequests();
    }
    // Checks the count as well as handing out the request, so a stray extra call to the service
    // fails the test. It needs a list that was cleared since the last operation.
    const RecordedRequest& only() {
        EXPECT_EQ(fake.requests().size(), 1u);
        return fake.requests().front();
    }
};

TEST_F(DropboxBackupServiceTest, ConnectAsksForTheCurrentAccountWithTheGivenToken) {
    ASSERT_TRUE(awaitTask(dropbox->connect(FakeDriveApi::kToken)));
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawTarget, "/2/users/get_current_account");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The call takes no arguments, and the JSON literal null stands for that in the body.
    EXPECT_EQ(request.body, "null");
    EXPECT_EQ(credentials->cached(QStringLiteral("dropbox_backup_token")), FakeDriveApi::kToken);
    EXPECT_EQ(preferences->getString(QStringLiteral("dropbox_backup_account_name")),
              QStringLiteral("Ada Lovelace"));
}

// The name is written only when the service sends one. With none in the answer, connecting still
// succeeds and stores the token, and the name from before, "Earlier", stays.
TEST_F(DropboxBackupServiceTest, AnAccountWithoutANameStoresOnlyTheToken) {
    preferences->setString(QStringLiteral("dropbox_backup_account_name"), QStringLiteral("Earlier"));
    fake.displayName.reset();
    EXPECT_TRUE(awaitTask(dropbox->connect(FakeDriveApi::kToken)));
    EXPECT_EQ(credentials->cached(QStringLiteral("dropbox_backup_token")), FakeDriveApi::kToken);
    EXPECT_EQ(dropbox->connectedAccountName(), QStringLiteral("Earlier"));
}

TEST_F(DropboxBackupServiceTest, UploadSendsTheBytesToTheBackupFolderOverwriting) {
    connect();
    // The explicit length is needed because the data has a zero byte after its first 15
    // characters; a constructor that looks for the end of the string would stop there.
    const QByteArray bytes("SQLite format 3\0\x01\x02 raw bytes", 29);
    const BackupEntry entry = awaitTask(dropbox->uploadBackup(bytes, kName));
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawTarget, "/2/files/upload");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    // The body is taken up by the raw file, so the arguments travel as JSON in this header.
    EXPECT_EQ(
        request.header("Dropbox-API-Arg"),
        R"({"path":"/quarn_backups/quarn_backup_20260305_140709.sqlite","mode":"overwrite","mute":true})");
    EXPECT_EQ(request.body, bytes);
    // The creation time comes from the service's answer and not from the file name: the name says
    // 14:07:09, the entry 14:00:00.
    EXPECT_EQ(entry, (BackupEntry{"/quarn_backups/quarn_backup_20260305_140709.sqlite", kName,
                                  DateTime::utc(2026, 3, 5, 14, 0, 0)}));

    // A second upload under the same name replaces the first, so one file remains and it holds the
    // new bytes.
    awaitTask(dropbox->uploadBackup("second", kName));
    ASSERT_EQ(fake.files.size(), 1u);
    EXPECT_EQ(fake.files[0].bytes, "second");
}

TEST_F(DropboxBackupServiceTest, ListingKeepsTheFilesNewestFirst) {
    connect();
    // Before the first upload the folder does not exist and the service answers 409, which has to
    // read as an empty list and not as an error.
    EXPECT_TRUE(awaitTask(dropbox->listBackups()).empty()) << "409: no folder yet";
    // The days are stored in the order 1, 3, 2, so neither keeping nor reversing the service's
    // order gives the expected c, b, a.
    fake.files = {{"/quarn_backups/a.sqlite", "a.sqlite", "1", DateTime::utc(2026, 3, 1, 8), false},
                  {"/quarn_backups/c.sqlite", "c.sqlite", "3", DateTime::utc(2026, 3, 3, 8), false},
                  {"/quarn_backups/b.sqlite", "b.sqlite", "2", DateTime::utc(2026, 3, 2, 8), false}};
    // A folder comes back in the same listing, told apart by its .tag; it must be dropped, which
    // leaves three entries out of four.
    fake.extraEntries = {{{".tag", "folder"}, {"name", "old"}, {"path_lower", "/quarn_backups/old"}}};
    fake.clearRequests();

    const std::vector<BackupEntry> entries = awaitTask(dropbox->listBackups());
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawTarget, "/2/files/list_folder");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, R"({"path":"/quarn_backups"})");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "c.sqlite");
    EXPECT_EQ(entries[1].name, "b.sqlite");
    EXPECT_EQ(entries[2].name, "a.sqlite");
}

TEST_F(DropboxBackupServiceTest, DownloadAsksForTheEntryPathWithoutABody) {
    connect();
    fake.files = {{"/quarn_backups/a.sqlite", "a.sqlite", "the backup", DateTime::utc(2026, 3, 1, 8), false}};
    // Only the id, here the path, decides what is fetched; the empty date plays no part in the
    // request.
    const QByteArray bytes =
        awaitTask(dropbox->downloadBackup(BackupEntry{"/quarn_backups/a.sqlite", "a.sqlite", DateTime()}));
    EXPECT_EQ(bytes, "the backup");
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawTarget, "/2/files/download");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Dropbox-API-Arg"), R"({"path":"/quarn_backups/a.sqlite"})");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(DropboxBackupServiceTest, AnIncompleteUploadIsDeletedByItsPath) {
    connect();
    fake.keepHalfOfUploads(true);
    EXPECT_THROW(awaitTask(dropbox->uploadBackup("0123456789", kName)), BackupException);
    // The failed upload has to clean up after itself: exactly one delete, naming the same path the
    // upload was sent to.
    const auto deletes = fake.requestsTo("POST", "/2/files/delete_v2");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(deletes[0].header("Content-Type"), "application/json");
    EXPECT_EQ(deletes[0].body, R"({"path":"/quarn_backups/quarn_backup_20260305_140709.sqlite"})");
}

} // namespace

} // namespace dropbox_backup_service_test
