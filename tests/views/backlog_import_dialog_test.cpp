/*
 * Opens the import dialog for GitHub over a plain parent widget and checks its list, its import
 * button and how it closes. The providers for the cards and for the ids already imported are
 * overridden with fixed answers, so no network is involved. These answers are coroutine tasks, so
 * each step is followed by a few event loop passes before the widgets are read.
 */
#include "views/backlog_import_dialog.h"

#include "fakes/qstring_printer.h"
#include "fakes/recording_task_import_integration.h"
#include "fakes/widget_screenshot.h"
#include "providers/integration_read_models.h"
#include "providers/service_providers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace backlog_import_dialog_test {

namespace {

// Builds a GitHub card; a null context stands for a card that names no repository or issue.
ExternalTaskCard card(const char* id, const char* title, std::optional<QString> context) {
    ExternalTaskCard c;
    c.id = QString::fromLatin1(id);
    c.title = QString::fromLatin1(title);
    c.provider = QStringLiteral("github");
    c.context = std::move(context);
    return c;
}

// Handling one event may post another, as when a finished fetch leads to a redraw, so a single
// pass might not be enough.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(BacklogImportDialog, ListsTheCardsByKeyAndEnablesImportOnceOneIsChecked) {
    auto github = std::make_shared<RecordingTaskImportIntegration>();
    github->cards = {card("101", "Crash when saving a rule", QStringLiteral("quarn/desktop #101")),
                     card("102", "Week view loses its scroll", QStringLiteral("quarn/desktop #102")),
                     card("103", "Dark theme contrast", std::nullopt)};
    ProviderContainer container{std::vector<Override>{
        githubImportableCardsProvider.overrideWith([github](Ref& ref) {
            // Watching the refresh provider ties the list to it: a dashboard refresh fetches the
            // cards again.
            ref.watch(dashboardRefreshProvider);
            return github->fetchImportableCards();
        }),
        githubImportedCardIdsProvider.overrideWith([](Ref&) -> QCoro::Task<std::set<QString>> {
            // Card 102 counts as imported already, so its box is expected to be checked and
            // locked.
            co_return std::set<QString>{QStringLiteral("102")};
        }),
    }};
    QWidget parent;
    parent.resize(800, 600);
    BacklogImportDialog* dialog = BacklogImportDialog::openOver(*BacklogImportSources::find("github"),
                                                                ScreenContext{&container}, &parent);
    settle();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import GitHub Issues"));
    auto* import = dialog->findChild<QPushButton*>(QStringLiteral("github-import-selected"));
    auto* first = dialog->findChild<QCheckBox*>(QStringLiteral("github-card-101"));
    auto* imported = dialog->findChild<QCheckBox*>(QStringLiteral("github-card-102"));
    ASSERT_TRUE(import && first && imported);
    // One box is checked at this point, that of the imported card, and it must not count as a
    // selection.
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(imported->isChecked());
    EXPECT_FALSE(imported->isEnabled());
    first->click();
    settle();
    // Button and box are looked up again, since the click may have rebuilt the list and left the
    // earlier pointers dangling.
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("github-import-selected"))->isEnabled());
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("github-card-101"))->isChecked());
    EXPECT_TRUE(saveWidgetScreenshot(dialog, QDir(screenshotFolder(QStringLiteral("calendar")))
                                                 .filePath(QStringLiteral("import-dialog-github.png"))));
    dialog->reject();
}

TEST(BacklogImportDialog, AClickOutsideClosesItLikeCancel) {
    ProviderContainer container{std::vector<Override>{
        githubImportableCardsProvider.overrideWith(
            [](Ref&) -> QCoro::Task<std::vector<ExternalTaskCard>> { co_return std::vector<ExternalTaskCard>{}; }),
        githubImportedCardIdsProvider.overrideWith(
            [](Ref&) -> QCoro::Task<std::set<QString>> { co_return std::set<QString>{}; }),
    }};
    QWidget parent;
    auto* behind = new QPushButton(QStringLiteral("behind"), &parent);
    parent.resize(800, 600);
    parent.show();
    // A QPointer turns null when its object is deleted, which lets the end of the test tell a
    // deleted dialog from a hidden one.
    QPointer<BacklogImportDialog> dialog = BacklogImportDialog::openOver(*BacklogImportSources::find("github"),
                                                                         ScreenContext{&container}, &parent);
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QTest::mouseClick(behind, Qt::LeftButton);
    settle();
    // Deletions asked for with deleteLater are not carried out by a plain processEvents call at
    // this level, so they are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

} // namespace backlog_import_dialog_test
