/*
 * Runs the Google Drive destination against a local fake server and checks the recorded requests
 * and the entries built from the answers. The fixture joins the service to in-memory stores and
 * the fake's address; tests connect, clear the recorded requests, run an operation and read the
 * one request it made. Files live in the app data space and are known by the id the service hands
 * out, so download and delete put that id in the URL.
 */
#include "services/backup/google_drive_backup_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_drive_api.h"

#include <gtest/gtest.h>

namespace google_drive_backup_service_test {

namespace {

const QString kName = QStringLiteral("quarn_backup_20260305_140709.sqlite");

class GoogleDriveBackupServiceTest : public ::testing::Test {
  protected:
    // The service's initialiser reads the fake's address and both stores, so these members have to
    // be declared ahead of it.
    FakeGoogleDriveApi fake;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<GoogleDriveBackupService> drive =
        std::make_shared<GoogleDriveBackupService>(preferences, credentials, nullptr, fake.baseUrl());

    // Drops the request made by connecting, so that only() sees just what the test itself sends
    // afterwards.
    void connect() {
        ASSERT_TRUE(awaitTask(drive->connect(FakeDriveApi::kToken)));
        fake.clearRequests();
    }
    // Expects exactly one recorded request; a test that runs several operations must clear the
    // list before it asks again.
    const RecordedRequest& only() {
        EXPECT_EQ(fake.requests().size(), 1u);
        return fake.requests().front();
    }
};

TEST_F(GoogleDriveBackupServiceTest, ConnectReadsTheUserAndFallsBackToTheEmailAddress) {
    ASSERT_TRUE(awaitTask(drive->connect(FakeDriveApi::kToken)));
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.rawTarget, "/drive/v3/about?fields=user");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(drive->connectedAccountName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(credentials->cached(QStringLiteral("gdrive_backup_token")), FakeDriveApi::kToken);

    // Connecting again without a display name replaces the stored name with the email address, so
    // an account does not stay nameless or keep the name of the earlier connection.
    fake.displayName.reset();
    ASSERT_TRUE(awaitTask(drive->connect(FakeDriveApi::kToken)));
    EXPECT_EQ(preferences->getString(QStringLiteral("gdrive_backup_account_name")),
              QStringLiteral("ada@example.com"));
}

TEST_F(GoogleDriveBackupServiceTest, UploadSendsOneMultipartBodyIntoTheAppDataSpace) {
    connect();
    // The payload holds a zero byte and a line break followed by two dashes, which looks like the
    // start of a multipart delimiter. All 34 bytes must pass through unchanged, since only the
    // full boundary string may end a part.
    const QByteArray bytes("SQLite format 3\0\r\n--not a boundary", 34);
    const BackupEntry entry = awaitTask(drive->uploadBackup(bytes, kName));
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawTarget,
              "/upload/drive/v3/files?uploadType=multipart&fields=id,name,createdTime,size");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_EQ(request.header("Content-Type"), "multipart/related; boundary=quarn_backup_boundary");
    // The whole body is compared, because multipart framing depends on exact CRLFs: one blank line
    // between a part's header and its content, and a line break before each later delimiter. The
    // JSON part with name and parent goes first, the file's bytes second, and the closing
    // delimiter ends in two more dashes.
    EXPECT_EQ(request.body, "--quarn_backup_boundary\r\n"
                            "Content-Type: application/json; charset=UTF-8\r\n\r\n"
                            R"({"name":"quarn_backup_20260305_140709.sqlite","parents":["appDataFolder"]})"
                            "\r\n--quarn_backup_boundary\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n" +
                                bytes + "\r\n--quarn_backup_boundary--");
    // The id is the one the service assigned, and the time, 14:00:00, is the service's too; the
    // name would have given 14:07:09.
    EXPECT_EQ(entry, (BackupEntry{"file-1", kName, DateTime::utc(2026, 3, 5, 14, 0, 0)}));
    ASSERT_EQ(fake.files.size(), 1u);
    EXPECT_EQ(fake.files[0].bytes, bytes);
}

TEST_F(GoogleDriveBackupServiceTest, ListingTakesEveryFileOfTheSpaceNewestFirst) {
    connect();
    EXPECT_TRUE(awaitTask(drive->listBackups()).empty());
    EXPECT_EQ(only().rawTarget,
              "/drive/v3/files?spaces=appDataFolder&fields=files(id,name,createdTime,size)");
    EXPECT_EQ(only().header("Authorization"), "Bearer valid-token");

    // The text file is the newer one, March 4 against March 1, so it must come first: listing
    // filters neither by name nor by extension.
    fake.files = {{"f1", "older.sqlite", "1", DateTime::utc(2026, 3, 1, 8), false},
                  {"f2", "notes.txt", "2", DateTime::utc(2026, 3, 4, 8), false}};
    const std::vector<BackupEntry> entries = awaitTask(drive->listBackups());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (BackupEntry{"f2", "notes.txt", DateTime::utc(2026, 3, 4, 8)}));
    EXPECT_EQ(entries[1].id, "f1");

    // Drive needs no folder to be created first, so a 404 has to surface as an error, unlike
    // Dropbox's 409 for a folder that is not there yet.
    fake.force("GET", "/drive/v3/files", ScriptedResponse::json(404, "{}"));
    try {
        awaitTask(drive->listBackups());
        // Without this line a call that returned normally would let the test pass unnoticed.
        ADD_FAILURE() << "a 404 is no empty list here";
    } catch (const BackupException& e) {
        EXPECT_EQ(e.message(), "Google Drive API error 404");
    }
}

TEST_F(GoogleDriveBackupServiceTest, DownloadAsksForTheFileMedia) {
    connect();
    fake.files = {{"f1", "a.sqlite", "the backup", DateTime::utc(2026, 3, 1, 8), false}};
    EXPECT_EQ(awaitTask(drive->downloadBackup(BackupEntry{"f1", "a.sqlite", DateTime()})), "the backup");
    const RecordedRequest& request = only();
    EXPECT_EQ(request.method, "GET");
    // alt=media asks for the file's content; without it the same address answers with metadata.
    EXPECT_EQ(request.rawTarget, "/drive/v3/files/f1?alt=media");
    EXPECT_EQ(request.header("Authorization"), "Bearer valid-token");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(GoogleDriveBackupServiceTest, AnIncompleteUploadIsDeletedById) {
    connect();
    fake.keepHalfOfUploads(true);
    EXPECT_THROW(awaitTask(drive->uploadBackup("0123456789", kName)), BackupException);
    // The fake numbered the broken upload file-1, and the delete must name that id, as a Drive
    // file name identifies nothing.
    const auto deletes = fake.requestsTo("DELETE", "/drive/v3/files/file-1");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].rawTarget, "/drive/v3/files/file-1");
    EXPECT_EQ(deletes[0].header("Authorization"), "Bearer valid-token");
    EXPECT_TRUE(fake.files.empty());
}

} // namespace

} // namespace google_drive_backup_service_test
