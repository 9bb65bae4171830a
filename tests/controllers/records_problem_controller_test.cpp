#include "controllers/records_problem_controller.h"

#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace records_problem_controller_test {

namespace {

using Kind = RecordsDatabaseUnusable::Kind;

// Records what the screen asks for; the move aside and the restore succeed unless told otherwise.
struct Recorded {
    QStringList calls;
    bool setAsideFails = false;
    bool stageFails = false;
    std::vector<RecordsProblemController::BackupSource> backups;

    RecordsProblemController::Actions actions() {
        RecordsProblemController::Actions a;
        a.setAside = [this](const QString& path) {
            calls << QStringLiteral("aside ") + path;
            if (setAsideFails)
                throw std::runtime_error("Could not move quarn_repository.sqlite aside");
            return path + QStringLiteral(".aside");
        };
        a.connectedBackups = [this]() -> QCoro::Task<std::vector<RecordsProblemController::BackupSource>> {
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
    QString path = dir.filePath(QStringLiteral("quarn_repository.sqlite"));
    Recorded recorded;

    void SetUp() override {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("damaged");
    }
    std::unique_ptr<RecordsProblemController> make(Kind kind = Kind::damaged) {
        return std::make_unique<RecordsProblemController>(
            RecordsDatabaseUnusable(kind, path, QStringLiteral("file is not a database")),
            recorded.actions());
    }
};

TEST_F(RecordsProblemControllerTest, NamesTheFileAndTheProblemInPlainWords) {
    const std::vector<std::pair<Kind, QString>> cases = {
        {Kind::damaged, QStringLiteral("The file is damaged")},
        {Kind::notAFile, QStringLiteral("A folder or another item stands where the file should be")},
        {Kind::readOnly, QStringLiteral("not allowed to write")},
        {Kind::diskFull, QStringLiteral("is full")},
        {Kind::unreadable, QStringLiteral("could not be opened")},
        {Kind::locked, QStringLiteral("Another program is using the file")},
    };
    for (const auto& [kind, words] : cases) {
        const auto controller = make(kind);
        EXPECT_TRUE(controller->explanation().contains(path));
        EXPECT_TRUE(controller->explanation().contains(words)) << controller->explanation().toStdString();
        EXPECT_TRUE(controller->explanation().contains(QStringLiteral("Nothing has been deleted")));
    }
    EXPECT_EQ(make()->details(), QStringLiteral("Details: file is not a database"));
}

TEST_F(RecordsProblemControllerTest, StartingFreshMovesTheFileAsideAndResolves) {
    const auto controller = make();
    QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);
    recorded.setAsideFails = true;
    controller->startFresh();
    EXPECT_EQ(resolved.count(), 0);
    EXPECT_TRUE(controller->status().contains(QStringLiteral("could not be moved aside")));

    recorded.setAsideFails = false;
    controller->startFresh();
    EXPECT_EQ(resolved.count(), 1);
    EXPECT_EQ(controller->setAsidePath(), path + QStringLiteral(".aside"));
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("aside ") + path, QStringLiteral("aside ") + path}));
}

TEST_F(RecordsProblemControllerTest, RestoreIsOfferedOnlyWithAConnectedBackupAndStagesBeforeMovingAside) {
    auto controller = make();
    awaitTask(controller->loadBackups());
    EXPECT_FALSE(controller->restoreSource());
    awaitTask(controller->restoreNewestBackup()); // nothing to restore from
    EXPECT_TRUE(recorded.calls.isEmpty());

    recorded.backups = {{QStringLiteral("onedrive"), QStringLiteral("OneDrive")},
                        {QStringLiteral("gdrive"), QStringLiteral("Google Drive")}};
    controller = make();
    awaitTask(controller->loadBackups());
    EXPECT_EQ(controller->restoreLabel(), QStringLiteral("Restore the newest backup from OneDrive"));
    QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);

    // A failed download leaves the damaged file where it is.
    recorded.stageFails = true;
    awaitTask(controller->restoreNewestBackup());
    EXPECT_EQ(resolved.count(), 0);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->status(), QStringLiteral("The backup could not be restored: No backups found"));
    EXPECT_EQ(recorded.calls, QStringList{QStringLiteral("stage onedrive")});

    recorded.stageFails = false;
    awaitTask(controller->restoreNewestBackup());
    EXPECT_EQ(resolved.count(), 1);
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
        recorded.calls.clear();
        recorded.backups = {{QStringLiteral("onedrive"), QStringLiteral("OneDrive")}};
        const auto controller = make(c.kind);
        awaitTask(controller->loadBackups());
        EXPECT_EQ(controller->offersStartFresh(), c.damage);
        EXPECT_EQ(controller->offersRestore(), c.damage);
        EXPECT_EQ(controller->offersTryAgain(), !c.damage);
        QSignalSpy resolved(controller.get(), &RecordsProblemController::resolved);
        controller->startFresh();
        awaitTask(controller->restoreNewestBackup());
        controller->tryAgain();
        EXPECT_EQ(resolved.count(), c.damage ? 2 : 1);
        // A sound file on a full or read-only disk keeps its name.
        EXPECT_EQ(recorded.calls.filter(QStringLiteral("aside")).isEmpty(), !c.damage);
    }
    EXPECT_EQ(RecordsDatabaseUnusable::classify(path, 5), Kind::locked); // SQLITE_BUSY
}

} // namespace

} // namespace records_problem_controller_test
