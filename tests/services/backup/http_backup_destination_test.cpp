/*
 * Holds the behaviour that the HTTP destinations share and runs every test once per kind of
 * destination. A kind supplies its fake server, a factory for the destination, its names and the
 * method and path of its operations, so the tests contain no service-specific code. They follow
 * the credentials through connecting, revocation, outage and disconnecting, and check which error
 * type and message a caller gets. The token belongs in the credential store and the account name
 * in the preferences.
 */
#include "services/backup/http_backup_destination.h"

#include "fakes/await_task.h"
#include "fakes/backup_failure.h"
#include "fakes/http_backup_destinations.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace http_backup_destination_test {

namespace {

const QString kName = QStringLiteral("quarn_backup_20260305_140709.sqlite");

// An address where nothing listens.
QString closedAddress() {
    // Listening on port 0 lets the system pick a free port. The number has to be read before
    // closing, since a closed server reports port 0; after that a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class HttpBackupDestinationTest : public ::testing::TestWithParam<HttpBackupDestinationKind> {
  protected:
    // The later members are built from the kind, so it comes first. The reference stays valid
    // because the test framework keeps the parameter values for the whole test.
    const HttpBackupDestinationKind& kind = GetParam();
    std::unique_ptr<FakeDriveApi> fake = kind.makeFake();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HttpBackupDestination> destination =
        kind.makeDestination(preferences, credentials, fake->baseUrl());

    QString id() const { return QString::fromLatin1(kind.providerId); }
    QString name() const { return QString::fromLatin1(kind.displayName); }
    // Both keys are built from the provider id: an id of "dropbox" gives "dropbox_backup_token"
    // and "dropbox_backup_account_name".
    QString tokenKey() const { return id() + QStringLiteral("_backup_token"); }
    QString accountKey() const { return id() + QStringLiteral("_backup_account_name"); }
    // Leaves one stored file, so that a later download has a real id to ask for, and an empty
    // request list, so that a test counts only its own calls.
    void connectAndUpload() {
        ASSERT_TRUE(awaitTask(destination->connect(FakeDriveApi::kToken)));
        awaitTask(destination->uploadBackup("backup bytes", kName));
        fake->clearRequests();
    }
    // The failure of one operation: "upload", "list" or "download" (of the first stored file).
    BackupException failureOf(const std::string& operation) {
        if (operation == "upload")
            return backupFailureOf(destination->uploadBackup(QByteArrayLiteral("backup bytes"), kName));
        if (operation == "list")
            return backupFailureOf(destination->listBackups());
        // With nothing stored a made-up id will do, because the tests that get here without a file
        // expect the failure before any lookup. Any operation other than "upload" and "list" ends
        // up here.
        const QString id = fake->files.empty() ? QStringLiteral("x") : fake->files[0].id;
        return backupFailureOf(destination->downloadBackup(BackupEntry{id, kName, DateTime()}));
    }
};

// The missing token is noticed locally: each operation fails with the unauthorized type and the
// fake records no request at all.
TEST_P(HttpBackupDestinationTest, WithoutATokenEveryOperationIsRefusedBeforeAnyRequest) {
    EXPECT_FALSE(awaitTask(destination->isConnected()));
    for (const char* operation : {"upload", "list", "download"}) {
        SCOPED_TRACE(operation);
        const BackupException e = failureOf(operation);
        EXPECT_EQ(e.type(), BackupErrorType::unauthorized);
        EXPECT_EQ(e.message(), name() + QStringLiteral(" is not connected"));
    }
    EXPECT_TRUE(fake->requests().empty());
}

// A token the service turns down makes connect return false instead of throwing, and neither store
// is touched. The one recorded request shows that the service made the decision, not a local
// check.
TEST_P(HttpBackupDestinationTest, ARefusedTokenConnectsNothingAndKeepsWhatWasStored) {
    preferences->setString(accountKey(), QStringLiteral("Earlier"));
    EXPECT_FALSE(awaitTask(destination->connect(QStringLiteral("pasted-wrong"))));
    EXPECT_EQ(credentials->cached(tokenKey()), std::nullopt);
    EXPECT_EQ(preferences->getString(accountKey()), QStringLiteral("Earlier"));
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].header("Authorization"), "Bearer pasted-wrong");

    EXPECT_TRUE(awaitTask(destination->connect(FakeDriveApi::kToken)));
    EXPECT_TRUE(awaitTask(destination->isConnected()));
    EXPECT_EQ(credentials->cached(tokenKey()), FakeDriveApi::kToken);
    EXPECT_EQ(destination->connectedAccountName(), QStringLiteral("Ada Lovelace"));
    // The credential store's key is looked up in the preferences, which must not hold it.
    EXPECT_FALSE(preferences->getString(tokenKey())) << "the token never goes to the preferences";
}

TEST_P(HttpBackupDestinationTest, A401ForgetsTheCredentialsAndTheNextOperationSendsNothing) {
    for (const auto& [operation, request] : {std::pair{"upload", kind.upload}, std::pair{"list", kind.list},
                                             std::pair{"download", kind.download}}) {
        SCOPED_TRACE(operation);
        // Each pass connects afresh because the 401 of the pass before wiped the token and the
        // account name.
        connectAndUpload();
        fake->force(request.first, request.second, ScriptedResponse::json(401, "{}"));
        const BackupException revoked = failureOf(operation);
        EXPECT_EQ(revoked.type(), BackupErrorType::unauthorized);
        EXPECT_EQ(revoked.message(), name() + QStringLiteral(" authorization was revoked"));
        EXPECT_EQ(revoked.toString(), QStringLiteral("BackupException(unauthorized): ") + revoked.message());
        EXPECT_EQ(credentials->cached(tokenKey()), std::nullopt);
        EXPECT_FALSE(preferences->containsKey(accountKey()));

        // Clearing first makes the empty list below speak for the second call alone: with the
        // token gone, it must fail before sending anything.
        fake->clearRequests();
        EXPECT_EQ(failureOf("upload").message(), name() + QStringLiteral(" is not connected"));
        EXPECT_TRUE(fake->requests().empty());
        // The next pass uploads while setting up, so a forced 401 left on the upload route would
        // break it.
        fake->clearForced();
    }
}

TEST_P(HttpBackupDestinationTest, AnyOtherRefusalIsAnApiErrorWithItsStatus) {
    // Connecting once is enough here, as a 500 must leave the credentials alone; the isConnected
    // check in each pass confirms that.
    connectAndUpload();
    for (const auto& [operation, request] : {std::pair{"upload", kind.upload}, std::pair{"list", kind.list},
                                             std::pair{"download", kind.download}}) {
        SCOPED_TRACE(operation);
        fake->force(request.first, request.second, ScriptedResponse::json(500, "{}"));
        const BackupException e = failureOf(operation);
        EXPECT_EQ(e.type(), BackupErrorType::api);
        EXPECT_EQ(e.message(), name() + QStringLiteral(" API error 500"));
        EXPECT_TRUE(awaitTask(destination->isConnected()));
    }
}

TEST_P(HttpBackupDestinationTest, AServiceThatCannotBeReachedIsOffline) {
    // The token is put straight into the store, since connecting to a closed port cannot succeed.
    // Without it the three file operations would fail as unauthorized and never try the network.
    credentials->seed(tokenKey(), FakeDriveApi::kToken);
    const auto unreachable = kind.makeDestination(preferences, credentials, closedAddress());
    for (const char* operation : {"connect", "upload", "list", "download"}) {
        SCOPED_TRACE(operation);
        // A std::string makes the comparisons below compare text; on the plain const char* they
        // would compare addresses.
        const std::string op = operation;
        const BackupException e =
            op == "connect"  ? backupFailureOf(unreachable->connect(FakeDriveApi::kToken))
            : op == "upload" ? backupFailureOf(unreachable->uploadBackup("bytes", kName))
            : op == "list"   ? backupFailureOf(unreachable->listBackups())
                             : backupFailureOf(unreachable->downloadBackup(
                                   BackupEntry{QStringLiteral("x"), kName, DateTime()}));
        EXPECT_EQ(e.type(), BackupErrorType::offline);
        EXPECT_FALSE(e.message().isEmpty());
        // Error messages may reach the screen or a log, so the token must not appear in them.
        EXPECT_FALSE(e.message().contains(FakeDriveApi::kToken));
    }
    EXPECT_EQ(credentials->cached(tokenKey()), FakeDriveApi::kToken) << "being offline forgets nothing";
}

// A short file is worse than none, as it would be offered for restoring later. The upload
// therefore fails with an api error and the remains are deleted, so the following listing is
// empty.
TEST_P(HttpBackupDestinationTest, AnUploadTheServiceKeptOnlyInPartFailsAndIsDeleted) {
    ASSERT_TRUE(awaitTask(destination->connect(FakeDriveApi::kToken)));
    fake->keepHalfOfUploads(true);
    const BackupException e = backupFailureOf(destination->uploadBackup("0123456789", kName));
    EXPECT_EQ(e.type(), BackupErrorType::api);
    // Only the start is compared, which leaves the rest of the message free to carry details.
    EXPECT_TRUE(e.message().startsWith(name() + QStringLiteral(" stored an incomplete backup")))
        << e.message().toStdString();
    EXPECT_TRUE(fake->files.empty());
    EXPECT_TRUE(awaitTask(destination->listBackups()).empty());
}

TEST_P(HttpBackupDestinationTest, DisconnectForgetsTokenAndAccountName) {
    ASSERT_TRUE(awaitTask(destination->connect(FakeDriveApi::kToken)));
    awaitTask(destination->disconnect());
    EXPECT_FALSE(awaitTask(destination->isConnected()));
    EXPECT_EQ(destination->connectedAccountName(), std::nullopt);
    EXPECT_EQ(credentials->cached(tokenKey()), std::nullopt);
}

// The provider id becomes part of each test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Destinations, HttpBackupDestinationTest,
                         ::testing::ValuesIn(httpBackupDestinationKinds()),
                         [](const auto& info) { return std::string(info.param.providerId); });

} // namespace

} // namespace http_backup_destination_test
