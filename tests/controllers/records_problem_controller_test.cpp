/*
 * Tests the choices offered when the records database cannot be used, with the real work replaced
 * by recorded actions. Recorded supplies the callbacks and logs them in order, and the fixture
 * hands them to each controller that make() builds around one kind of problem. The `resolved`
 * signal marks that a choice has succeeded, while a failure shows up as status text. Much of the
 * checking rests on the order of the log: a backup has to be staged before the file is moved
 * aside.
 */
#include "controllers/records_problem_controller.h"

#include "fakes/await_task.h"
#include "fakes/locale_guard.h"
#include "fakes/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace records_problem_controller_test {

namespace {

using Kind = RecordsDatabaseUnusable::Kind;

// Records what the screen asks for; the move aside and the restore succeed unless told otherwise.
struct Recorded {
    // One log for all actions, so that their order can be checked and not just their number.
    QStringList calls;
    bool setAsideFails = false;
    bool stageFails = false;
    std::vector<RecordsProblemController::BackupSource> backups;

    // The callbacks capture `this`, so the recorder must outlive the controllers; as a fixture
    // member it does. The flags are read at each call, which lets a test turn a failing action
    // into a working one for the same controller.
    RecordsProblemController::Actions actions() {
        RecordsProblemController::Actions a;
        a.setAside = [this](const QString& path) {
            // Logged before the possible failure, so an attempt that throws leaves an entry too.
            calls << QStringLiteral("aside ") + path;
            if (setAsideFails)
                throw std::runtime_error("Could not move quarn_repository.sqlite aside");
            // Nothing is moved on disk. The returned path is what the controller later reports as
            // setAsidePath().
            return path + QStringLiteral(".aside");
        };
        a.connectedBackups = [this]() -> QCoro::Task<std::vector<RecordsProblemController::BackupSource>> {
            // Returns the list as it is at the time of the call, so backups must be set before
            // loadBackups() runs.
            co_return backups;
        };
        a.stageNewestBackup = [this](QString providerId) -> QCoro::Task<void> {
            calls << QStringLiteral("stage ") + providerId;
            if (stageFails)
                throw std::runtime_error("No backups found");
            co_return;
        };
        a.quit = [this] { calls << QStringLiteral("quit"); };
        return a;
    }
};

class RecordsProblemControllerTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Computed from `dir`, which therefore has to be declared first.
    QString path = dir.filePath(QStringLiteral("quarn_repository.sqlite"));
    Recorded recorded;

    void SetUp() override {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("damaged");
    }
    // Each call gives an independent controller with its own copy of the actions, all of them
    // writing to the same log.
    std::unique_ptr<RecordsProblemController> make(Kind kind = Kind::damaged) {
        return std::make_unique<RecordsProblemController>(
            RecordsDatabaseUnusable(kind, path, QStringLiteral("file is not a database")),
            recorded.actions());
    }
};

TEST_F(RecordsProblemControllerTest, NamesTheFileAndTheProblemInPlainWordsOfTheUsersLanguage) {
    struct Case {
        AppLocale locale;
        Kind kind;
        QString words;
    };
    // `words` is a fragment that the explanation has to contain. Kinds with similar causes thus
    // have to be told apart in the text, and the translated rows show that the language is
    // followed.
    const Case cases[] = {
        {AppLocale::en, Kind::damaged, QStringLiteral("The file is damaged")},
        {AppLocale::en, Kind::notAFile,
         QStringLiteral("A folder or another item stands where the file should be")},
        {AppLocale::en, Kind::readOnly, QStringLiteral("not allowed to write")},
        {AppLocale::en, Kind::diskFull, QStringLiteral("is full")},
        {AppLocale::en, Kind::unreadable, QStringLiteral("could not be opened")},
        {AppLocale::en, Kind::locked,
         QStringLiteral("Another program is using the file. Close it, then try again.")},
        {AppLocale::de, Kind::locked,
         QStringLiteral(
             "Ein anderes Programm verwendet die Datei. Schließe es und versuche es dann erneut.")},
        {AppLocale::de, Kind::diskFull, QStringLiteral("Der Datenträger mit der Datei ist voll.")},
        {AppLocale::fr, Kind::locked,
         QStringLiteral("Un autre programme utilise le fichier. Fermez-le, puis réessayez.")},
    };
    // Looked up with at(), which throws for an unknown key: a case in a further language needs an
    // entry here too.
    const std::map<AppLocale, std::pair<QString, QString>> nothingDeletedAndTryAgain = {
        {AppLocale::en, {QStringLiteral("Nothing has been deleted"), QStringLiteral("Try again")}},
        {AppLocale::de, {QStringLiteral("Es wurde nichts gelöscht"), QStringLiteral("Erneut versuchen")}},
        {AppLocale::fr, {QStringLiteral("Rien n'a été supprimé"), QStringLiteral("Réessayer")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.languageCode().toStdString() + " " + std::to_string(int(c.kind)));
        // In force until the end of the iteration, so it covers both the building of the
        // controller and the reading of its texts.
        const LocaleGuard language(c.locale);
        const auto controller = make(c.kind);
        const auto& [nothingDeleted, tryAgain] = nothingDeletedAndTryAgain.at(c.locale);
        EXPECT_TRUE(controller->explanation().contains(path));
        EXPECT_TRUE(controller->explanation().contains(c.words)) << controller->explanation().toStdString();
        EXPECT_TRUE(controller->explanation().contains(nothingDeleted));
        EXPECT_EQ(controller->tryAgainLabel(), tryAgain);
    }
    // Outside the loop no guard is active, so this text is expected in the language the tests
    // start with.
    EXPECT_EQ(make()->details(), QStringLiteral("Details: file is not a database"));
}

TEST_F(RecordsProblemControllerTest, StartingFreshMovesTheFileAsideAndResolves) {
    const auto controller = make();
    QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);
    recorded.setAsideFails = true;
    // The exception from the action must not escape. It becomes status text, and `resolved` stays
    // silent so that the app does not go on with the damaged file.
    controller->startFresh();
    EXPECT_EQ(resolved.count(), 0);
    EXPECT_TRUE(controller->status().contains(QStringLiteral("could not be moved aside")));

    recorded.setAsideFails = false;
    controller->startFresh();
    EXPECT_EQ(resolved.count(), 1);
    EXPECT_EQ(controller->setAsidePath(), path + QStringLiteral(".aside"));
    // Two entries, one for the failed attempt and one for the retry: the first failure does not
    // block the second try.
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("aside ") + path, QStringLiteral("aside ") + path}));
}

TEST_F(RecordsProblemControllerTest, RestoreIsOfferedOnlyWithAConnectedBackupAndStagesBeforeMovingAside) {
    auto controller = make();
    awaitTask(controller->loadBackups());
    EXPECT_FALSE(controller->restoreSource());
    awaitTask(controller->restoreNewestBackup()); // nothing to restore from
    // Without a source the restore does nothing at all. In particular it does not move the file
    // aside, which would leave the user with neither the file nor a backup.
    EXPECT_TRUE(recorded.calls.isEmpty());

    recorded.backups = {{QStringLiteral("onedrive"), QStringLiteral("OneDrive")},
                        {QStringLiteral("gdrive"), QStringLiteral("Google Drive")}};
    controller = make();
    awaitTask(controller->loadBackups());
    // With two connected backups the first in the list is the one offered.
    EXPECT_EQ(controller->restoreLabel(), QStringLiteral("Restore the newest backup from OneDrive"));
    QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);

    // A failed download leaves the damaged file where it is.
    recorded.stageFails = true;
    awaitTask(controller->restoreNewestBackup());
    EXPECT_EQ(resolved.count(), 0);
    // The busy state has to end after a failure as well, or the retry below would not be possible.
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->status(), QStringLiteral("The backup could not be restored: No backups found"));
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("stage onedrive")});

    recorded.stageFails = false;
    awaitTask(controller->restoreNewestBackup());
    EXPECT_EQ(resolved.count(), 1);
    // The log over both attempts: the failed one stops after staging, the second stages again and
    // then moves the file aside. The reverse order would give up the old file before a replacement
    // is at hand.
    EXPECT_EQ(recorded.calls, (QStringList{QStringLiteral("stage onedrive"), QStringLiteral("stage onedrive"),
                                           QStringLiteral("aside ") + path}));
    controller->quit();
    EXPECT_EQ(recorded.calls.last(), QStringLiteral("quit"));
}

TEST_F(RecordsProblemControllerTest, OnlyDamageIsMovedAsideAPassingProblemIsTriedAgain) {
    struct Case {
        Kind kind;
        bool damage;
    };
    for (const Case c :
         {Case{Kind::damaged, true}, Case{Kind::notAFile, true}, Case{Kind::diskFull, false},
          Case{Kind::readOnly, false}, Case{Kind::locked, false}, Case{Kind::unreadable, false}}) {
        SCOPED_TRACE(int(c.kind));
        // The recorder is shared by all iterations, so the entries of the previous kind are
        // removed first.
        recorded.calls.clear();
        recorded.backups = {{QStringLiteral("onedrive"), QStringLiteral("OneDrive")}};
        const auto controller = make(c.kind);
        awaitTask(controller->loadBackups());
        EXPECT_EQ(controller->offersStartFresh(), c.damage);
        EXPECT_EQ(controller->offersRestore(), c.damage);
        EXPECT_EQ(controller->offersTryAgain(), !c.damage);
        QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);
        // All three methods are called whatever the controller offers, to show that they guard
        // themselves and do not rely on hidden buttons.
        controller->startFresh();
        awaitTask(controller->restoreNewestBackup());
        controller->tryAgain();
        // For damage, startFresh() and the restore each resolve and tryAgain() does nothing, which
        // gives 2. For a passing problem just tryAgain() resolves, which gives 1.
        EXPECT_EQ(resolved.count(), c.damage ? 2 : 1);
        // A sound file on a full or read-only disk keeps its name.
        EXPECT_EQ(recorded.calls.filter(QStringLiteral("aside")).isEmpty(), !c.damage);
    }
    EXPECT_EQ(RecordsDatabaseUnusable::classify(path, 5), Kind::locked); // SQLITE_BUSY
}

} // namespace

} // namespace records_problem_controller_test
