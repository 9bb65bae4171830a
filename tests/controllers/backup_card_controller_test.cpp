/*
 * Checks the backup card from connecting a destination to staging a restore. Dropbox is kept in
 * memory, while iCloud Drive is the real service working on a temporary folder. The dialogs are
 * replaced by hooks that answer from `token` and `confirmRestore` and write each question to
 * `asked`. The controller reads the connection states when it is built, so a test that changes
 * `connected` by hand calls `open` again before using the card. Toasts are recorded by the graph,
 * which lets a test compare the messages in order.
 */
#include "controllers/backup_card_controller.h"

#include "fakes/memory_backup_destination.h"
#include "fakes/qstring_printer.h"
#include "platform/sqlite/sqlite_database.h"
#include "services/backup/icloud_backup_service.h"
#include "settings_screens_graph.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace backup_card_controller_test {

namespace {

// Takes the value as a parameter so that the coroutine frame owns a copy. The hooks stay plain
// functions that return a finished task.
QCoro::Task<std::optional<QString>> typed(std::optional<QString> token) {
    co_return token;
}
QCoro::Task<bool> answer(bool value) {
    co_return value;
}

// The backup card over a Dropbox in memory and the iCloud Drive destination on a local folder.
struct BackupCard : ::testing::Test {
    QTemporaryDir drives;
    // Just a path at first: the folder does not exist until a test creates it, and that decides
    // whether iCloud Drive is available. `drives` must be declared above, as it is used here.
    QString icloudFolder = drives.filePath(QStringLiteral("iCloud"));
    std::shared_ptr<MemoryBackupDestination> dropbox = std::make_shared<MemoryBackupDestination>("dropbox");
    std::shared_ptr<ICloudBackupService> icloud;
    std::unique_ptr<SettingsScreensGraph> graph;
    std::unique_ptr<BackupCardController> card;
    // What the token dialog returns; `nullopt` stands for a dismissed dialog.
    std::optional<QString> token;
    QStringList asked;
    bool confirmRestore = true;

    void SetUp() override {
        auto preferences = std::make_shared<InMemoryPreferencesStore>();
        // The folder is looked up through a callback, not fixed at construction.
        icloud = std::make_shared<ICloudBackupService>(preferences, [this] { return icloudFolder; });
        // The override for the backup service reads `graph->clock` when it runs, so that service
        // may not be requested before `make_unique` has returned and `graph` is set.
        graph = std::make_unique<SettingsScreensGraph>(
            preferences,
            std::vector<Override>{
                backupDestinationsProvider.overrideWith([this](Ref&) {
                    return BackupDestinations{
                        {QStringLiteral("dropbox"), dropbox},
                        {QStringLiteral("onedrive"), std::make_shared<MemoryBackupDestination>("onedrive")},
                        {QStringLiteral("gdrive"), std::make_shared<MemoryBackupDestination>("gdrive")},
                        {QStringLiteral("icloud"), icloud}};
                }),
                backupServiceProvider.overrideWith([this](Ref& ref) {
                    return std::make_shared<BackupService>(
                        ref.watch(sharedPreferencesProvider),
                        [this] { return graph->repository->databaseFolder(); }, graph->clock);
                })});
        open();
    }
    // Replaces any earlier card with a new one on the same graph, as if the settings screen were
    // opened again.
    void open() {
        BackupCardController::Hooks hooks;
        hooks.toast = graph->toastRecorder();
        hooks.askToken = [this](QString label) {
            asked << QStringLiteral("token for ") + label;
            return typed(token);
        };
        hooks.confirmRestore = [this](QString label, DateTime time) {
            asked << QStringLiteral("restore %1 of %2").arg(label, time.toIso8601());
            return answer(confirmRestore);
        };
        hooks.languageCode = [] { return QStringLiteral("en"); };
        card = std::make_unique<BackupCardController>(*graph->container, std::move(hooks));
        processEvents(); // the controller restores its rows
    }
    // Where a downloaded backup waits for the next start. Its existence shows whether a restore
    // went through.
    QString staged() const {
        return QDir(graph->repository->databaseFolder()).filePath(BackupService::kPendingRestoreFileName);
    }
};

TEST_F(BackupCard, ABackupToTheICloudFolderAndItsRestoreAreStagedOnlyAfterTheQuestion) {
    // The folder is missing, so connecting fails with a toast and the row stays unconnected.
    awaitTask(card->connectDestination("icloud"));
    EXPECT_EQ(graph->toastTexts(), QStringList{"iCloud Drive is not available on this machine."});
    EXPECT_FALSE(card->row("icloud").connected);
    EXPECT_TRUE(asked.isEmpty()); // no dialog for iCloud Drive

    // Creating the folder is all it takes to make the destination available.
    ASSERT_TRUE(QDir().mkpath(icloudFolder));
    graph->toasts.clear();
    awaitTask(card->connectDestination("icloud"));
    EXPECT_TRUE(graph->toasts.empty()); // the row says it
    EXPECT_EQ(card->row("icloud").subtitle, "Connected");
    EXPECT_FALSE(card->row("icloud").lastBackup);

    int changes = 0;
    QObject::connect(card.get(), &BackupCardController::changed, [&] { ++changes; });
    // The file name is built from this clock: 5 March 2026, 14:07 becomes "20260305_140700".
    graph->clock->set(DateTime::local(2026, 3, 5, 14, 7));
    awaitTask(card->backupNow("icloud"));
    EXPECT_GE(changes, 2); // busy, then done
    EXPECT_EQ(graph->toastTexts(), QStringList{"Backup uploaded to iCloud Drive."});
    const QStringList files = QDir(icloud->backupDir()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{"quarn_backup_20260305_140700.sqlite"});
    EXPECT_EQ(card->row("icloud").lastBackup,
              "Last backup: " +
                  BackupCardController::formatBackupTime(DateTime::local(2026, 3, 5, 14, 7), "en"));
    EXPECT_FALSE(card->row("icloud").busy);

    // A refused question must end the restore before anything is staged, and without a toast.
    confirmRestore = false;
    graph->toasts.clear();
    awaitTask(card->restoreLatest("icloud"));
    ASSERT_EQ(asked.size(), 1);
    // Only the beginning is compared, because the time is that of the file on disk and not of the
    // test clock.
    EXPECT_TRUE(asked[0].startsWith("restore iCloud Drive of ")) << asked[0].toStdString(); // the file's time
    EXPECT_FALSE(QFileInfo::exists(staged()));
    EXPECT_TRUE(graph->toasts.empty());

    confirmRestore = true;
    awaitTask(card->restoreLatest("icloud"));
    EXPECT_TRUE(QFileInfo::exists(staged()));
    ASSERT_EQ(graph->toasts.size(), 1u);
    EXPECT_EQ(graph->toasts[0].variant, AppToastVariant::info);
    EXPECT_EQ(graph->toasts[0].message, "Backup downloaded — restart Quarn to finish restoring.");
}

TEST_F(BackupCard, ARestoreFromAnEmptyDestinationAsksNothingAndSaysItFailed) {
    dropbox->connected = true;
    // The card from `SetUp` was built while Dropbox was unconnected, so it is opened again to pick
    // up the change.
    open();
    awaitTask(card->restoreLatest("dropbox"));
    // The question names the time of a backup. With none stored there is nothing to ask about, and
    // the restore goes straight to its failure toast.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(graph->toastTexts(), QStringList{"Restore failed — no backup could be downloaded."});
    EXPECT_FALSE(card->row("dropbox").busy);
}

TEST_F(BackupCard, TheTokenIsUsedTrimmedAndABlankOrDismissedDialogConnectsNothing) {
    // A dismissed dialog and three blanks both have to end without a connection attempt and
    // without an error.
    for (const std::optional<QString>& entered : {std::optional<QString>(), std::optional<QString>("   ")}) {
        token = entered;
        awaitTask(card->connectDestination("dropbox"));
    }
    EXPECT_TRUE(dropbox->connectedWith.empty());
    EXPECT_TRUE(graph->toasts.empty());

    dropbox->acceptsTokens = false;
    token = QStringLiteral("  wrong  ");
    awaitTask(card->connectDestination("dropbox"));
    // The blanks around the token are removed before the destination sees it, even for a token
    // that is then refused.
    EXPECT_EQ(dropbox->connectedWith, std::vector<QString>{"wrong"});
    EXPECT_EQ(graph->toastTexts(), QStringList{"Could not connect — check the token and try again."});
    EXPECT_EQ(card->row("dropbox").subtitle, "Not connected");

    dropbox->acceptsTokens = true;
    token = QStringLiteral("sl.good");
    awaitTask(card->connectDestination("dropbox"));
    EXPECT_EQ(card->row("dropbox").subtitle, "Account of dropbox");
    // Four dialogs: two from the loop, one for the refused token and one for the accepted one.
    EXPECT_EQ(asked, (QStringList{"token for Dropbox", "token for Dropbox", "token for Dropbox",
                                  "token for Dropbox"}));

    awaitTask(card->disconnect("dropbox"));
    EXPECT_EQ(card->row("dropbox").subtitle, "Not connected");
}

TEST_F(BackupCard, AFailedBackupSaysSoAndAScreenThatWentShowsNothing) {
    dropbox->connected = true;
    open();
    // The exception's own message ends up on a second line of the toast, after the general text.
    dropbox->uploadFailure = std::make_exception_ptr(BackupException(BackupErrorType::offline, "no network"));
    awaitTask(card->backupNow("dropbox"));
    EXPECT_EQ(graph->toastTexts(), QStringList{"Backup failed — check your connection and try again.\nno network"});
    EXPECT_FALSE(card->row("dropbox").busy);

    dropbox->uploadFailure = nullptr;
    ManualGate gate;
    // Holds the upload midway. The gate is a local, so the task has to be awaited before the test
    // returns.
    dropbox->uploadGate = &gate;
    graph->toasts.clear();
    auto running = card->backupNow("dropbox");
    processEvents();
    EXPECT_TRUE(card->row("dropbox").busy);
    // The screen closes during the upload, with the task still held by the test.
    card.reset();
    gate.open();
    awaitTask(std::move(running));
    // Exactly one file: the earlier attempt failed and stored nothing, while this one finished
    // without its card.
    EXPECT_EQ(dropbox->stored.size(), 1u); // the work ran to its end
    EXPECT_TRUE(graph->toasts.empty());
}

TEST_F(BackupCard, EveryFailureOfABackupOrRestoreEndsInTheFailureToastWithItsReason) {
    dropbox->connected = true;
    open();
    // Not a failure of the destination: the store locked for too long, a temporary folder unwritable.
    dropbox->uploadFailure = std::make_exception_ptr(SqliteError(5, "database is locked"));
    awaitTask(card->backupNow("dropbox"));
    dropbox->uploadFailure = nullptr;
    // A success between the two failures shows that the first one did not leave the row blocked.
    awaitTask(card->backupNow("dropbox"));
    dropbox->downloadFailure = std::make_exception_ptr(std::runtime_error("the temporary folder cannot be written"));
    awaitTask(card->restoreLatest("dropbox"));
    EXPECT_EQ(graph->toastTexts(),
              (QStringList{"Backup failed — check your connection and try again.\ndatabase is locked",
                           "Backup uploaded to Dropbox.",
                           "Restore failed — no backup could be downloaded.\nthe temporary folder cannot be written"}));
    ASSERT_EQ(graph->toasts.size(), 3u);
    // A failed restore is reported as an error, unlike a staged one, which is shown as
    // information.
    EXPECT_EQ(graph->toasts[2].variant, AppToastVariant::error);
    EXPECT_FALSE(card->row("dropbox").busy);
}

TEST(BackupCardTime, TheMediumDateAndTimeFollowTheLanguage) {
    const DateTime time = DateTime::local(2026, 3, 5, 14, 7);
    const QString english = BackupCardController::formatBackupTime(time, "en");
    // The date and time are checked separately, so the test does not depend on the characters
    // around the 12-hour time: 14:07 has to appear as 2:07.
    EXPECT_TRUE(english.startsWith("Mar 5, 2026 ")) << english.toStdString();
    EXPECT_TRUE(english.contains("2:07")) << english.toStdString();
    const QString german = BackupCardController::formatBackupTime(time, "de");
    // The short form of the month may differ with the locale data, so both "März" and a form
    // starting with "Mär" are accepted.
    EXPECT_TRUE(german.startsWith("5. März 2026 ") || german.startsWith("5. Mär")) << german.toStdString();
    // German uses the 24-hour clock with nothing after the time, so the text has to end there.
    EXPECT_TRUE(german.endsWith("14:07")) << german.toStdString();
}

} // namespace

} // namespace backup_card_controller_test
