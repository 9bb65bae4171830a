/*
 * Drives the settings page as a user would, with mouse clicks and keys, and checks the result in
 * the widgets, the container's providers, the local store and the toasts. The tests share a
 * fixture that owns the graph and the view; each sets up the account or theme it needs, calls
 * open() and then looks rows up by object name. Dialogs and page changes arrive through the event
 * loop, so turns are run between an action and its check. The last test saves pictures of the page
 * and its dialogs in both brightnesses.
 */
#include "views/settings_view.h"

#include "controllers/settings_screens_graph.h"
#include "fakes/application_theme_guard.h"
#include "fakes/dialog_frame_checks.h"
#include "fakes/qstring_printer.h"
#include "fakes/tab_stops.h"
#include "fakes/widget_screenshot.h"
#include "models/app_session.h"
#include "models/feedback_entry.h"
#include "providers/tray_providers.h"
#include "services/theme/theme_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/feedback_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace settings_view_test {

namespace {

class SettingsViewTest : public ::testing::Test {
  protected:
    SettingsScreensGraph graph;
    // Declared after the graph, so it is destroyed before the container it was built on.
    std::unique_ptr<SettingsView> view;

    // Builds the page and returns once it is complete, so that rows can be found by name. A second
    // call in the same test replaces the page: the new view is constructed first, then the old one
    // is destroyed, which leaves pointers to the old rows dangling.
    void open(bool isDark = false) {
        view = std::make_unique<SettingsView>(*graph.container, isDark);
        view->resize(1100, 760);
        view->show();
        processEvents();
        while (view->isBuilding())
            processEvents();
        // The last blocks laid out.
        processEvents();
    }
    template <typename W = QWidget> W* find(const QString& name) { return view->findChild<W*>(name); }
    // Clicks the middle of the widget and runs a few turns so that what the click opens or closes
    // is in place. A failed assertion here leaves only this helper, not the calling test, which
    // goes on with its next line.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        for (int i = 0; i < 4; ++i)
            processEvents();
    }
};

TEST_F(SettingsViewTest, AfterTheFirstDrawingsTurnsEveryRowIsThereAndTabWalksThePageDownwards) {
    open();
    for (const char* name : {"settings-sign-out", "settings-replay-dashboard", "settings-replay-reports",
                             "settings-replay-categories", "settings-replay-calendar", "settings-replay-integrations",
                             "settings-replay-preferences", "settings-check-updates", "settings-send-feedback",
                             "settings-clear-cache", "settings-privacy-policy", "settings-terms-of-service"}) {
        ASSERT_NE(find(name), nullptr) << name;
        EXPECT_TRUE(find(name)->isVisible()) << name;
    }
    EXPECT_EQ(tabStopGoingBack(view.get()), QString());
    // The legal row at the bottom has to be the last stop, so a row added below it changes this
    // expectation.
    EXPECT_EQ(tabStopsOf(view.get()).back()->objectName(), "settings-terms-of-service");
}

TEST_F(SettingsViewTest, TheBadgeShowsOnlyUnderCloudSyncAndAReplayGoesToItsSection) {
    graph.cloud.signIn(QStringLiteral("ada@example.com"));
    open();
    EXPECT_EQ(find<QLabel>("settings-avatar")->text(), "AD");
    EXPECT_NE(find("settings-cloud-sync-badge"), nullptr);
    // The preference is stored by an asynchronous task, so it is awaited first, and the turn after
    // it lets the page react.
    awaitTask(graph.container->read(dataPreferencesProvider.notifier())
                  ->setStoragePreference(DataStoragePreference::offlineOnly));
    processEvents();
    // The badge has to be gone from the widget tree, not merely hidden: a hidden child would still
    // be found.
    EXPECT_EQ(find("settings-cloud-sync-badge"), nullptr);

    click(find("settings-replay-calendar"));
    // The row does not open the calendar itself; it leaves the section in this provider as a
    // pending request.
    EXPECT_EQ(graph.container->read(pendingNavigationProvider), AppSection::calendar);
}

TEST_F(SettingsViewTest, TheFeedbackPanelRefusesABlankMessageAndThanksForAStoredOne) {
    open();
    click(find("settings-send-feedback"));
    auto* panel = view->findChild<FeedbackPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    expectFixedDialogFrame(panel);
    // The complaint appears without moving Submit from under the pointer, and goes once the message
    // is no longer blank.
    auto* submit = panel->findChild<QPushButton*>("feedback-submit");
    // Kept in screen coordinates and taken before the click. If the complaint pushed the button
    // away or resized the panel, the same screen point would no longer hit Submit in the check
    // below.
    const QPoint pointer = submit->mapToGlobal(submit->rect().center());
    QTest::mouseClick(submit, Qt::LeftButton);
    processEvents();
    auto* error = panel->findChild<QLabel*>("feedback-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Please enter a message before submitting.");
    EXPECT_EQ(panel->childAt(panel->mapFromGlobal(pointer)), submit);

    // The chosen kind decides the stored category: the button numbered 1 ends up as "idea" in the
    // entry read back below.
    QTest::mouseClick(panel->findChild<QPushButton*>("feedback-kind-1"), Qt::LeftButton);
    QTest::keyClicks(panel->messageField(), "More charts");
    EXPECT_EQ(panel->messageField()->toPlainText(), "More charts");
    EXPECT_FALSE(error->isVisible());
    QTest::mouseClick(panel->findChild<QPushButton*>("feedback-submit"), Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        processEvents();
    EXPECT_TRUE(panel->findChild<QWidget*>("feedback-confirmation")->isVisible());
    const auto entries = graph.repository->localStore().get<FeedbackEntry>();
    // Exactly one entry also shows that the earlier click with a blank message stored nothing.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "idea");
}

TEST_F(SettingsViewTest, AClickOutsideClosesTheFeedbackPanel) {
    open();
    click(find("settings-send-feedback"));
    // A QPointer, because closing may delete the panel; the check at the end accepts both a
    // deleted and a hidden one.
    const QPointer<FeedbackPanel> panel = view->findChild<FeedbackPanel*>();
    ASSERT_FALSE(panel.isNull());
    // The point is in the page's own coordinates, near its top left corner, away from the panel.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    for (int i = 0; i < 3; ++i)
        processEvents();
    EXPECT_TRUE(!panel || !panel->isVisible());
}

TEST_F(SettingsViewTest, TheClearCacheQuestionCanBeCancelled) {
    open();
    click(find("settings-clear-cache"));
    ConfirmDialog* dialog = view->resetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), "CLEAR LOCAL CACHE");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        processEvents();
    // resetDialog() gives null when no question is open, which is how these tests tell that it has
    // closed.
    EXPECT_EQ(view->resetDialog(), nullptr);
    // A clear is recognised by its toast, so an empty list stands for nothing having been cleared.
    EXPECT_TRUE(graph.toasts.empty());
}

// Keyboard alone: Tab stops on each row, which is told as a button by its title; Enter on the clear
// row opens its question, heard with its text, with Cancel focused and as the default, so a second Enter clears nothing;
// the focus goes back to the row when the question closes.
TEST_F(SettingsViewTest, EnterOnARowOpensItsQuestionWithCancelAsTheDefault) {
    open();
    // Keyboard focus belongs to the active window, so the page is made active before focus is
    // moved and checked.
    QApplication::setActiveWindow(view.get());
    QWidget* row = find("settings-clear-cache");
    ASSERT_NE(row, nullptr);
    // The focus policy is a set of flags, so the Tab bit is tested rather than the whole value.
    EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "Clear Local Database Cache");

    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    processEvents();
    ConfirmDialog* dialog = view->resetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->cancelButton()->isDefault());
    EXPECT_FALSE(dialog->confirmButton()->isDefault());
    // The default button and the focused widget are separate things in Qt, and Enter can act
    // through either, so both have to be Cancel.
    EXPECT_EQ(dialog->focusWidget(), dialog->cancelButton());
    // The question is heard with what it says, not by its title alone.
    QAccessibleInterface* question = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(QAccessible::Name), "Clear Local Cache?");
    EXPECT_EQ(question->text(QAccessible::Description),
              dialog->findChild<QLabel*>("confirm-dialog-text")->text());
    EXPECT_FALSE(question->text(QAccessible::Description).isEmpty());
    // Sent to whichever widget has the focus, as a real key press would be, and not to Cancel by
    // name.
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    for (int i = 0; i < 3; ++i)
        processEvents();
    EXPECT_EQ(view->resetDialog(), nullptr) << "Enter cancels";
    EXPECT_TRUE(graph.toasts.empty()) << "nothing was cleared";
    // Asks the window for its focus child, which shows where typing would go now that the dialog
    // is closed.
    EXPECT_EQ(view->window()->focusWidget(), row) << "the focus is back on the row";

    // Space works as Enter does, on the other rows too.
    QWidget* feedback = find("settings-send-feedback");
    feedback->setFocus(Qt::TabFocusReason);
    QTest::keyClick(feedback, Qt::Key_Space);
    processEvents();
    auto* panel = view->findChild<FeedbackPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible()) << "Space opens the feedback panel";
    panel->close();
}

// The question names what a clear does to records that are on this computer only.
TEST_F(SettingsViewTest, TheClearCacheQuestionSaysWhenTheRecordsAreOnlyOnThisComputer) {
    open();
    // Opens the question, reads its text and cancels it, so that the next call starts with no
    // dialog open. It returns a value, so ASSERT macros cannot be used inside; if no dialog
    // appears it returns an empty string and the comparison fails instead of dereferencing null.
    const auto question = [this] {
        click(find("settings-clear-cache"));
        ConfirmDialog* dialog = view->resetDialog();
        const QString text = dialog ? dialog->findChild<QLabel*>("confirm-dialog-text")->text() : QString();
        if (dialog)
            click(dialog->cancelButton());
        return text;
    };
    // With no records stored yet, the general wording is expected.
    EXPECT_EQ(question(), "Are you sure you want to purge all local logs? This operation cannot be undone. "
                          "Data synced to Supabase will remain secure.");
    // One session is stored while nobody is signed in, so it exists only locally. That alone
    // switches the question to the second wording; the page stays open and is not rebuilt in
    // between.
    awaitTask(graph.repository->upsert(AppSession({.id = QStringLiteral("s-1"),
                                                   .appName = QStringLiteral("Code"),
                                                   .startTime = DateTime::local(2026, 3, 2, 9, 0)})));
    // The folder is written with the platform's separators, because the text shows the path to the
    // user. The expected string must convert it the same way or it differs on Windows.
    EXPECT_EQ(
        question(),
        QStringLiteral("Your records are only on this computer: they were never sent to the cloud, or not "
                       "yet. Clearing starts a new, empty local database; the current one is not deleted "
                       "but kept in %1, with today's date in its name.")
            .arg(QDir::toNativeSeparators(graph.repository->databaseFolder())));
}

TEST_F(SettingsViewTest, ScreenshotsLightAndDark) {
    graph.cloud.signIn(QStringLiteral("ada@example.com"));
    const QDir folder(screenshotFolder(QStringLiteral("settings")));
    for (const bool dark : {false, true}) {
        // Created before open(), so the page is built with the matching application theme already
        // in force. The same flag goes to both, keeping page and application in one brightness.
        ApplicationThemeGuard applied(dark ? ThemeService::buildDarkTheme(DesktopThemePlatform::windows)
                                           : ThemeService::buildLightTheme(DesktopThemePlatform::windows));
        open(dark);
        const QString path = folder.filePath(QStringLiteral("settings-%1.png").arg(dark ? "dark" : "light"));
        // Taller than the 760 pixels open() uses, to take in more of the page than the window
        // shows.
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), path, QSize(1100, 1500))) << path.toStdString();
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ASSERT_TRUE(saveAtWindowSizes(view.get(), folder.path(), "settings" + suffix));

        // Its dialogs, over the window: the feedback panel with its complaint, the clear-cache question.
        click(find("settings-send-feedback"));
        auto* panel = view->findChild<FeedbackPanel*>();
        ASSERT_NE(panel, nullptr);
        // Submitting the still blank message brings up the complaint that the picture is meant to
        // contain.
        QTest::mouseClick(panel->findChild<QPushButton*>("feedback-submit"), Qt::LeftButton);
        processEvents();
        EXPECT_TRUE(saveDialogOverWindow(view.get(), panel, folder.path(), "dialog-feedback-error" + suffix));
        // Closed before the next row is clicked, so the panel does not stand over the page when
        // the question opens.
        panel->reject();
        click(find("settings-clear-cache"));
        ASSERT_NE(view->resetDialog(), nullptr);
        EXPECT_TRUE(saveDialogOverWindow(view.get(), view->resetDialog(), folder.path(), "dialog-clear-cache" + suffix));
        // Dismissed as a cancel, so no cache is cleared, and the turn after it lets the dialog go
        // before the next round replaces the page.
        view->resetDialog()->done(QDialog::Rejected);
        processEvents();
    }
}

} // namespace

} // namespace settings_view_test
