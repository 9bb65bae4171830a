/*
 * Drives the screen for a damaged records database through a real controller whose actions are
 * lambdas that only note what was asked of them. What the view offers follows the controller: a
 * backup source found by loadBackups brings up the restore button, and clicks on the other two
 * buttons end in the setAside and quit actions.
 */
#include "views/records_problem_view.h"

#include "controllers/records_problem_controller.h"
#include "fakes/await_task.h"
#include "fakes/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace records_problem_view_test {

namespace {

TEST(RecordsProblemViewTest, ShowsTheFileTheProblemAndTheWaysForward) {
    bool connected = false;
    QStringList calls;
    RecordsProblemController::Actions actions;
    actions.setAside = [&calls](const QString& path) {
        calls << QStringLiteral("aside");
        return path + QStringLiteral(".aside");
    };
    // The flag is captured by reference, so the same action finds no source on the first load and
    // Dropbox on the second.
    actions.connectedBackups = [&connected]() -> QCoro::Task<std::vector<RecordsProblemController::BackupSource>> {
        if (!connected)
            co_return std::vector<RecordsProblemController::BackupSource>{};
        co_return std::vector<RecordsProblemController::BackupSource>{{QStringLiteral("dropbox"), QStringLiteral("Dropbox")}};
    };
    actions.quit = [&calls] { calls << QStringLiteral("quit"); };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarn_repository.sqlite"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.close();
    auto* controller = new RecordsProblemController(
        RecordsDatabaseUnusable(RecordsDatabaseUnusable::Kind::damaged, path,
                                QStringLiteral("quick_check: *** in database main ***\nPage 12: btreeInitPage() "
                                               "returns error code 11")),
        actions);
    RecordsProblemView view(controller);
    // The view takes the controller in its constructor, so the parent can only be set afterwards.
    // From here on the view deletes the controller.
    controller->setParent(&view);
    view.resize(1280, 720);
    view.show();

    auto* restore = view.findChild<QPushButton*>(QStringLiteral("recordsProblemRestore"));
    auto* fresh = view.findChild<QPushButton*>(QStringLiteral("recordsProblemStartFresh"));
    auto* quit = view.findChild<QPushButton*>(QStringLiteral("recordsProblemQuit"));
    ASSERT_TRUE(restore && fresh && quit);
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("recordsProblemExplanation"))->text().contains(path));
    awaitTask(controller->loadBackups());
    EXPECT_TRUE(restore->isHidden());

    connected = true;
    awaitTask(controller->loadBackups());
    EXPECT_FALSE(restore->isHidden());
    EXPECT_EQ(restore->text(), QStringLiteral("Restore the newest backup from Dropbox"));
    saveWidgetScreenshot(&view, QDir(screenshotFolder(QStringLiteral("records_problem")))
                                    .filePath(QStringLiteral("damaged.png")));

    // A spy records only what is emitted after it is made, so it comes before the click. No wait
    // stands between the click and the check: setting the file aside has to resolve the problem
    // within the click itself.
    QSignalSpy resolved(controller, &RecordsProblemController::resolved);
    QTest::mouseClick(fresh, Qt::LeftButton);
    EXPECT_EQ(resolved.count(), 1);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("aside"), QStringLiteral("quit")}));
}

} // namespace

} // namespace records_problem_view_test
