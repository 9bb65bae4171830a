/*
 * Drives a BackupController over four in-memory destinations and checks the state it shows for
 * each after connecting, backing up, restoring and disconnecting. The controller works through a
 * real BackupService on a temporary folder, with preferences held in memory and a clock that moves
 * only when told. Tests set up success or failure on a destination, await the controller's task
 * and then compare whole rows, so an unexpected change in another field shows up too. Most of them
 * connect a destination before backing it up.
 */
#include "services/backup/backup_controller.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_backup_destination.h"
#include "platform/sqlite/sqlite_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace backup_controller_test {

namespace {

// Members are built in the order they are declared, and the service takes preferences and clock,
// so both have to stay above it.
class BackupControllerTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    // This local time decides both the name of a backup and the time stored for it, which lets the
    // tests expect exact values such as 20260305_090503.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 5, 9, 5, 3));
    std::shared_ptr<BackupService> service = std::make_shared<BackupService>(
        preferences, [this] { return dir.path(); }, clock);
    // Holds the same objects the controller is given, so a test can change a destination's
    // behaviour or look at what it received after the controller exists.
    std::map<QString, std::shared_ptr<MemoryBackupDestination>> byId;
    std::shared_ptr<BackupController> controller;

    void SetUp() override {
        BackupDestinations destinations;
        // The order of this list is the order in which the rows are expected to appear.
        for (const char* id : {"dropbox", "onedrive", "gdrive", "icloud"}) {
            auto destination = std::make_shared<MemoryBackupDestination>(QString::fromLatin1(id));
            byId[destination->providerId()] = destination;
            destinations.emplace_back(destination->providerId(), destination);
        }
        controller = std::make_shared<BackupController>(destinations, service);
        // A backup needs a database file to copy. The connection is local, so it is gone before a
        // test starts, and the AppSession table is enough for the copy to be accepted again by
        // restoreLatest.
        SqliteDatabase db(dir.filePath(QStringLiteral("quarn_repository.sqlite")));
        db.executeScript(QStringLiteral("CREATE TABLE AppSession (id TEXT)"));
    }
    // Returns a copy of the row as it is now, so a test has to call it again after each action. An
    // id without a row gives the default state.
    BackupDestinationState row(const char* id) const {
        return controller->state().of(QString::fromLatin1(id));
    }
};

TEST_F(BackupControllerTest, StartsWithTheFourRowsInOrderAndRestoreFillsThemOneByOne) {
    std::vector<QString> ids;
    for (const auto& [id, state] : controller->state().destinations) {
        ids.push_back(id);
        // Before restore() runs, the rows are at their defaults, even if a destination is already
        // connected.
        EXPECT_EQ(state, BackupDestinationState{});
    }
    EXPECT_EQ(ids, (std::vector<QString>{"dropbox", "onedrive", "gdrive", "icloud"}));
    EXPECT_EQ(controller->state().of(QStringLiteral("elsewhere")), BackupDestinationState{});

    byId["dropbox"]->connected = true;
    byId["dropbox"]->accountName = QStringLiteral("Ada");
    preferences->setString(QStringLiteral("backup_last_run_dropbox"),
                           QStringLiteral("2026-03-04T10:00:00.000"));
    byId["onedrive"]->connected = true;
    // This destination is connected, but its stored time cannot be read. The whole row then stays
    // at its default instead of showing a connection without a time.
    preferences->setString(QStringLiteral("backup_last_run_onedrive"), QStringLiteral("not a time"));
    // Here the question whether it is connected fails by itself, a second way for a single row to
    // go wrong.
    byId["gdrive"]->isConnectedFailure = std::make_exception_ptr(std::runtime_error("keyring locked"));
    byId["icloud"]->connected = true;
    preferences->setString(QStringLiteral("backup_last_run_icloud"),
                           QStringLiteral("2026-03-01T08:00:00.000"));

    // Has to exist before restore() runs to catch the warnings checked below.
    LogCapture log;
    awaitTask(controller->restore());
    EXPECT_EQ(row("dropbox"),
              (BackupDestinationState{true, QStringLiteral("Ada"), DateTime::local(2026, 3, 4, 10), false}));
    EXPECT_EQ(row("onedrive"), BackupDestinationState{});
    EXPECT_EQ(row("gdrive"), BackupDestinationState{});
    // The last row is filled although the two before it failed, so one failure does not end the
    // loop. No account name was set, hence the empty one.
    EXPECT_EQ(row("icloud"),
              (BackupDestinationState{true, std::nullopt, DateTime::local(2026, 3, 1, 8), false}));
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[BackupProvider] Restoring onedrive backup connection failed")));
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[BackupProvider] Restoring gdrive backup connection failed")));
}

TEST_F(BackupControllerTest, ConnectReportsFalseForARefusalAFailureOrAnUnknownId) {
    // A refusal is an ordinary answer from the destination, not an exception, and has to end in
    // the same false.
    byId["dropbox"]->acceptsTokens = false;
    EXPECT_FALSE(awaitTask(controller->connect(QStringLiteral("dropbox"), QStringLiteral("t"))));
    EXPECT_FALSE(row("dropbox").connected);

    LogCapture log;
    byId["onedrive"]->connectFailure =
        std::make_exception_ptr(BackupException(BackupErrorType::offline, QStringLiteral("no network")));
    EXPECT_FALSE(awaitTask(controller->connect(QStringLiteral("onedrive"), QStringLiteral("t"))));
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             QStringLiteral("[BackupProvider] Backup connect failed for onedrive")));

    // Taken after the failed attempts, so the comparison shows that the unknown id adds no row and
    // alters none.
    const BackupState before = controller->state();
    EXPECT_FALSE(awaitTask(controller->connect(QStringLiteral("elsewhere"), QStringLiteral("t"))));
    EXPECT_EQ(controller->state(), before);

    EXPECT_TRUE(awaitTask(controller->connect(QStringLiteral("gdrive"), QStringLiteral("token"))));
    EXPECT_EQ(row("gdrive"),
              (BackupDestinationState{true, QStringLiteral("Account of gdrive"), std::nullopt, false}));
    EXPECT_EQ(byId["gdrive"]->connectedWith, std::vector<QString>{"token"});
    EXPECT_TRUE(awaitTask(controller->connect(QStringLiteral("icloud"))));
    // Without a token argument the destination receives an empty string.
    EXPECT_EQ(byId["icloud"]->connectedWith, std::vector<QString>{""});
}

TEST_F(BackupControllerTest, ABackupIsBusyWhileItRunsAndThenShowsTheStoredTime) {
    awaitTask(controller->connect(QStringLiteral("dropbox"), QStringLiteral("t")));
    // Holds the upload until it is opened, which gives the test a moment in which the backup is
    // surely still running.
    ManualGate gate;
    byId["dropbox"]->uploadGate = &gate;
    auto running = controller->backupNow(QStringLiteral("dropbox"));
    // Lets the event loop carry the backup forward to the gate, without waiting for its end.
    processEvents();
    EXPECT_TRUE(row("dropbox").busy);
    EXPECT_FALSE(row("onedrive").busy);
    // Another row changes meanwhile; neither change is lost.
    awaitTask(controller->connect(QStringLiteral("onedrive"), QStringLiteral("t")));
    // The gate must open before the wait below, because the upload cannot finish while it is shut.
    gate.open();
    const BackupEntry entry = awaitTask(std::move(running));
    EXPECT_EQ(entry.name, "quarn_backup_20260305_090503.sqlite");
    // The row was changed for busy, then again at the end, and still keeps the account name from
    // connecting.
    EXPECT_EQ(row("dropbox"), (BackupDestinationState{true, QStringLiteral("Account of dropbox"),
                                                      DateTime::local(2026, 3, 5, 9, 5, 3), false}));
    // The row and the stored preference must agree, or the time shown would change after the next
    // restore().
    EXPECT_EQ(row("dropbox").lastBackupAt, service->lastBackupAt(QStringLiteral("dropbox")));
    EXPECT_TRUE(row("onedrive").connected);

    // Moves the clock so that a time wrongly taken from the failed run would be 09:06:03 and
    // differ from the one expected below.
    clock->advanceSeconds(60);
    // Removes the gate so that the second upload reaches its failure at once.
    byId["dropbox"]->uploadGate = nullptr;
    byId["dropbox"]->uploadFailure = std::make_exception_ptr(
        BackupException(BackupErrorType::api, QStringLiteral("Dropbox API error 500")));
    EXPECT_THROW(awaitTask(controller->backupNow(QStringLiteral("dropbox"))), BackupException);
    // The flag has to be cleared on the failing path too, or the row would stay busy for good.
    EXPECT_FALSE(row("dropbox").busy);
    EXPECT_EQ(row("dropbox").lastBackupAt, DateTime::local(2026, 3, 5, 9, 5, 3));
}

TEST_F(BackupControllerTest, RestoreLatestChangesOnlyTheBusyFlag) {
    awaitTask(controller->connect(QStringLiteral("gdrive"), QStringLiteral("t")));
    awaitTask(controller->backupNow(QStringLiteral("gdrive")));
    // Taken after the backup, so it includes a last backup time that the restore must leave alone.
    const BackupDestinationState before = row("gdrive");
    EXPECT_EQ(awaitTask(controller->restoreLatest(QStringLiteral("gdrive"))).name,
              "quarn_backup_20260305_090503.sqlite");
    EXPECT_EQ(row("gdrive"), before);
    // The restore only puts a file beside the database; this test does not swap it in.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("quarn_restore_pending.sqlite"))));

    EXPECT_THROW(awaitTask(controller->restoreLatest(QStringLiteral("icloud"))),
                 BackupException); // none there
    // The exception reaches the caller, and the busy flag is still taken back.
    EXPECT_FALSE(row("icloud").busy);
}

TEST_F(BackupControllerTest, DisconnectKeepsTheLastBackupTime) {
    awaitTask(controller->connect(QStringLiteral("icloud")));
    awaitTask(controller->backupNow(QStringLiteral("icloud")));
    awaitTask(controller->disconnect(QStringLiteral("icloud")));
    // The account name goes with the connection, but the time stays, as the backup itself still
    // exists at the destination.
    EXPECT_EQ(row("icloud"),
              (BackupDestinationState{false, std::nullopt, DateTime::local(2026, 3, 5, 9, 5, 3), false}));
    EXPECT_FALSE(byId["icloud"]->connected);

    const BackupState before = controller->state();
    // For an unknown id, disconnecting finishes quietly, whereas a backup or restore throws.
    awaitTask(controller->disconnect(QStringLiteral("elsewhere")));
    EXPECT_EQ(controller->state(), before);
}

TEST_F(BackupControllerTest, AnUnknownDestinationFailsAndChangesNothing) {
    const BackupState before = controller->state();
    // Both operations share the same expectations, so the loop runs the backup first and then the
    // restore.
    for (bool restore : {false, true}) {
        try {
            if (restore)
                awaitTask(controller->restoreLatest(QStringLiteral("floppy")));
            else
                awaitTask(controller->backupNow(QStringLiteral("floppy")));
            // Reached only when the call above did not throw.
            ADD_FAILURE();
        } catch (const BackupException& e) {
            EXPECT_EQ(e.type(), BackupErrorType::api);
            EXPECT_EQ(e.message(), "Unknown backup destination");
        }
    }
    EXPECT_EQ(controller->state(), before);
}

TEST(BackupDestinationStateCopy, GivenValuesReplaceAndAbsentOnesStay) {
    const BackupDestinationState full{true, QStringLiteral("Ada"), DateTime::local(2026, 3, 1), true};
    EXPECT_EQ(full.copyWith(), full);
    EXPECT_EQ(full.copyWith(false),
              (BackupDestinationState{false, QStringLiteral("Ada"), DateTime::local(2026, 3, 1), true}));
    // An empty first argument means "leave as is", so connected stays true while the other three
    // are replaced. The false for busy counts as a given value, not as an absent one.
    EXPECT_EQ(full.copyWith(std::nullopt, QStringLiteral("Bob"), DateTime::local(2026, 3, 2), false),
              (BackupDestinationState{true, QStringLiteral("Bob"), DateTime::local(2026, 3, 2), false}));
}

} // namespace

} // namespace backup_controller_test
