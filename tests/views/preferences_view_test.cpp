/*
 * Drives the real preferences page through mouse, keys and resizes, and checks what it shows,
 * stores and reports to a screen reader. A shared fixture builds a graph of providers with
 * in-memory backup destinations, then opens the page and turns the event loop until its blocks are
 * made. Values the page should start from are written to the graph's preferences before it is
 * opened. Page changes land on later turns of the loop, so the tests let it settle after an action
 * and look widgets up again by object name. The last test saves pictures of the page and its
 * dialogs in each storage mode, light and dark.
 */
#include "views/preferences_view.h"

#include "controllers/settings_screens_graph.h"
#include "fakes/accessibility_heard.h"
#include "fakes/application_theme_guard.h"
#include "fakes/dialog_frame_checks.h"
#include "fakes/memory_backup_destination.h"
#include "fakes/qstring_printer.h"
#include "fakes/tab_stops.h"
#include "fakes/widget_screenshot.h"
#include "providers/settings_providers.h"
#include "providers/tray_providers.h"
#include "services/theme/theme_service.h"
#include "views/backup_token_dialog.h"
#include "views/exclusion_list_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/time_picker_dialog.h"
#include "widgets/choice_card.h"
#include "widgets/settings_section.h"
#include "widgets/toggle_switch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace preferences_view_test {

namespace {

// Member order matters: members are destroyed last to first, so the view goes before the graph
// whose container it was built on, and the graph before the destination its override hands out.
class PreferencesViewTest : public ::testing::Test {
  protected:
    // Held by the fixture so a test can set its state beforehand and read afterwards what the page
    // did to it.
    std::shared_ptr<MemoryBackupDestination> dropbox = std::make_shared<MemoryBackupDestination>("dropbox");
    // The override captures the fixture and runs when the provider is built. The dropbox entry is
    // then the fixture's own object, while the other three are made afresh on each build and can't
    // be reached from a test.
    SettingsScreensGraph graph{nullptr, {backupDestinationsProvider.overrideWith([this](Ref&) {
                                   BackupDestinations list;
                                   for (const char* id : {"dropbox", "onedrive", "gdrive", "icloud"})
                                       list.emplace_back(QString::fromLatin1(id),
                                                         QString::fromLatin1(id) == "dropbox"
                                                             ? dropbox
                                                             : std::make_shared<MemoryBackupDestination>(id));
                                   return list;
                               })}};
    std::unique_ptr<PreferencesView> view;

    // Stored values and taken ports must be in place before this call, because the page is built
    // here. It returns only once the page has finished building, so a missing widget afterwards
    // means it is not on the page.
    void open(bool isDark = false) {
        // The tour is done: these tests look at the page itself.
        graph.preferences->setBool("has_completed_tour_preferences", true);
        view = std::make_unique<PreferencesView>(*graph.container, isDark);
        view->resize(1100, 760);
        view->show();
        processEvents();
        // The page makes its blocks over several turns, and how many is not fixed, so the loop
        // asks the page instead of counting.
        while (view->isBuilding())
            processEvents();
        // The last blocks laid out.
        processEvents();
    }
    // Searches all descendants and gives null when no widget has both the name and the type W. A
    // pointer kept across a rebuild may dangle, so look the widget up again after an action.
    template <typename W = QWidget> W* find(const QString& name) { return view->findChild<W*>(name); }
    // One turn may only post the work of the next, such as a rebuild and then its layout; five
    // turns let such short chains run out.
    void settle() {
        for (int i = 0; i < 5; ++i)
            processEvents();
    }
    // The assertion leaves only this helper: with a null widget the failure is recorded, and the
    // calling test goes on to its next line.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Finds a dialog the page opened by itself, through the application's top-level windows.
    // Hidden dialogs are skipped, so one closed but not yet deleted is not returned; null means
    // none of that type is showing.
    template <typename D> D* openDialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<D*>(top); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

TEST_F(PreferencesViewTest, TheBackupCardComesWithTheBackupModeAndTheAgentRowWithTheServer) {
    open();
    EXPECT_EQ(find<QLabel>("section-title")->text(), "Preferences");
    EXPECT_EQ(find("backup-destinations-card"), nullptr);
    ASSERT_NE(find("mcp-agent-row"), nullptr);
    for (const char* agent : {"claude-code", "codex", "cursor", "gemini"})
        EXPECT_NE(find(QStringLiteral("mcp-connect-") + agent), nullptr) << agent;
    // The test stores no storage mode, so this is the choice the page starts with.
    EXPECT_TRUE(find<ChoiceCard>("storage-option-cloud_sync")->isSelected());

    click(find("storage-option-offline_backup"));
    EXPECT_TRUE(find<ChoiceCard>("storage-option-offline_backup")->isSelected());
    ASSERT_NE(find("backup-destinations-card"), nullptr);
    for (const char* id : {"dropbox", "onedrive", "gdrive", "icloud"})
        EXPECT_NE(find(QStringLiteral("backup-connect-") + id), nullptr) << id;
    // The toggle stays on the page in this mode but can't be used; a missing toggle would crash
    // here instead of passing.
    EXPECT_FALSE(find<ToggleSwitch>("preferences-ai-mail-summary")->isEnabled());

    // The server starts switched on, so this one click turns it off: the agent row goes and the
    // provider reads false.
    click(find("preferences-mcp-server"));
    EXPECT_EQ(find("mcp-agent-row"), nullptr);
    EXPECT_FALSE(graph.container->read(mcpServerEnabledProvider));

    click(find("storage-option-offline_only"));
    EXPECT_EQ(find("backup-destinations-card"), nullptr);
}

TEST_F(PreferencesViewTest, TheFirstDrawingLeavesTheLowerCardsToLaterTurnsAndARedrawIsWhole) {
    // Does not use open(), which would turn the loop until everything is built; the absent cards
    // can only be seen before the first turn.
    graph.preferences->setBool("has_completed_tour_preferences", true);
    view = std::make_unique<PreferencesView>(*graph.container, false);
    EXPECT_NE(find("section-title"), nullptr);
    const QString later[] = {PreferencesController::kStorageCardKey, PreferencesController::kAiCardKey,
                             PreferencesController::kAppearanceCardKey, "preferences-tracking-card",
                             PreferencesController::kPrivacyCardKey};
    for (const QString& key : later)
        EXPECT_EQ(find(key), nullptr) << key.toStdString() << " is made on a later turn";
    // Proves that work is still waiting; otherwise the loop below would end at once.
    ASSERT_TRUE(view->isBuilding());
    view->resize(1100, 760);
    view->show();
    while (view->isBuilding())
        processEvents();
    for (const QString& key : later) {
        ASSERT_NE(find(key), nullptr) << key.toStdString();
        // Visible here means shown along with all its parents; a card scrolled out of sight still
        // counts.
        EXPECT_TRUE(find(key)->isVisible()) << key.toStdString();
    }
    // In the order the page lists them, below the storage card.
    EXPECT_LT(find(PreferencesController::kStorageCardKey)->mapTo(view.get(), QPoint()).y(),
              find(PreferencesController::kAiCardKey)->mapTo(view.get(), QPoint()).y());
    EXPECT_LT(find(PreferencesController::kAiCardKey)->mapTo(view.get(), QPoint()).y(),
              find(PreferencesController::kPrivacyCardKey)->mapTo(view.get(), QPoint()).y());

    // Rows made on later turns (the language row) take their place in the Tab order too.
    EXPECT_EQ(tabStopGoingBack(view.get()), QString());

    // No turn of the loop runs between this call and the checks below, so each card they find was
    // made inside the call itself.
    view->rebuildNow();
    EXPECT_FALSE(view->isBuilding()) << "a later drawing is made at once";
    EXPECT_EQ(tabStopGoingBack(view.get()), QString());
    for (const QString& key : later)
        EXPECT_NE(find(key), nullptr) << key.toStdString();
}

TEST_F(PreferencesViewTest, TheAgentButtonsWrapWhereTheCardIsNarrow) {
    open();
    // The same two buttons are measured before and after the resize: the narrower card has to move
    // them, not replace them.
    QWidget* first = find("mcp-connect-claude-code");
    QWidget* last = find("mcp-connect-gemini");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->y(), last->y());
    view->resize(480, 760);
    settle();
    EXPECT_GT(last->y(), first->y());
    // Both sides are in the parent's coordinates, so this holds the last button inside the card's
    // margins.
    EXPECT_LE(last->geometry().right(), last->parentWidget()->contentsRect().right());
}

TEST_F(PreferencesViewTest, AServerThatCouldNotStartShowsWhyInsteadOfItsAddress) {
    // Takes the port before the page opens and keeps it until the test ends, so the server's own
    // attempt to listen on it fails.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(graph.mcpPort)));
    open();
    EXPECT_EQ(find("mcp-agent-row"), nullptr);
    // One label must carry both the opening words and the port number; two labels with half each
    // don't count.
    bool saysWhy = false;
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("manage your daily tasks at")) << label->text().toStdString();
        saysWhy = saysWhy || (label->text().startsWith("AI assistants can't reach Quarn: the server couldn't start.") &&
                              label->text().contains(QString::number(graph.mcpPort)));
    }
    EXPECT_TRUE(saysWhy);
}

TEST_F(PreferencesViewTest, ADestinationConnectsThroughTheTokenDialogAndOffersItsActions) {
    // Stored before opening, so the page starts in backup mode and the connect buttons are there
    // without a click on the storage card.
    graph.preferences->setString("data_storage_preference", "offline_backup");
    open();
    click(find("backup-connect-dropbox"));
    auto* dialog = openDialog<BackupTokenDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("backup-token-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    expectFixedDialogFrame(dialog);
    // What is pasted as the dialog opens lands in the field, and Enter connects.
    ASSERT_EQ(dialog->focusWidget(), field);
    // The keys go to the dialog's own focus widget, which is known even when the desktop has not
    // made the dialog the active window.
    QTest::keyClicks(dialog->focusWidget(), "  sl.token  ");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    settle();
    // Comparing the whole list checks two things: the spaces around the token were cut, and the
    // destination was connected exactly once.
    EXPECT_EQ(dropbox->connectedWith, std::vector<QString>{"sl.token"});
    for (const char* action : {"backup-now-", "backup-restore-", "backup-disconnect-"})
        EXPECT_NE(find(QString::fromLatin1(action) + "dropbox"), nullptr) << action;
    // The three actions take the place of the connect button, which comes back after a disconnect.
    EXPECT_EQ(find("backup-connect-dropbox"), nullptr);
    EXPECT_EQ(find("backup-row-dropbox")->findChild<QLabel*>("settings-row-subtitle")->text(),
              "Account of dropbox");

    click(find("backup-disconnect-dropbox"));
    EXPECT_NE(find("backup-connect-dropbox"), nullptr);
}

// The exclusion dialog: the input has the keyboard, Enter adds what was typed and keeps the dialog
// open, a click outside closes it.
TEST_F(PreferencesViewTest, TheExclusionDialogAddsOnEnterAndAClickOutsideClosesIt) {
    open();
    click(find("preferences-excluded-apps"));
    auto* dialog = openDialog<ExclusionListDialog>();
    ASSERT_NE(dialog, nullptr);
    expectFixedDialogFrame(dialog);
    ASSERT_EQ(dialog->focusWidget(), dialog->input());
    QTest::keyClicks(dialog->focusWidget(), " Slack ");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->controller()->entries().last(), "Slack");
    EXPECT_TRUE(dialog->input()->text().isEmpty());
    // The entry must reach the stored preference as well as the dialog's list, trimmed from "
    // Slack " to "Slack".
    EXPECT_TRUE(graph.preferences->getStringList("blacklist_apps").value_or(QStringList()).endsWith("Slack"));

    // Closing may delete the dialog while the loop turns, so it is watched through a guarded
    // pointer; gone and merely hidden both count as closed.
    const QPointer<ExclusionListDialog> guard(dialog);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_TRUE(!guard || !guard->isVisible());
}

// The theme's three choices all show, even with the choice near the bottom of the screen.
TEST_F(PreferencesViewTest, AShortChoiceListShowsAllItsItems) {
    ApplicationThemeGuard applied(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    open();
    auto* mode = find<QComboBox>("preferences-theme-mode");
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->count(), 3);
    const QRect screen = mode->screen()->availableGeometry();
    const QPoint comboBottom = mode->mapToGlobal(QPoint(0, mode->height()));
    // Moves the window so that the choice ends 8 pixels above the screen's bottom. With the bottom
    // at 1039 and the choice ending at 500, the move is 1039 - 8 - 500 = 531, which puts its end
    // at 1031, too low for a list to open downwards.
    view->move(view->pos() + QPoint(0, screen.bottom() - 8 - comboBottom.y()));
    processEvents();
    mode->showPopup();
    processEvents();
    QAbstractItemView* list = mode->view();
    // A scroll bar whose maximum is 0 has nowhere to scroll, so the viewport holds the whole list.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "no scrolling for three items";
    EXPECT_TRUE(screen.contains(list->window()->geometry()));
    for (int row = 0; row < 3; ++row)
        EXPECT_LE(list->visualRect(list->model()->index(row, 0)).bottom(), list->viewport()->rect().bottom());
    mode->hidePopup();
}

// The language list is drawn without measuring its names, whose first drawing loads the face of each script:
// it is as large as the other choices, which each name fits.
TEST_F(PreferencesViewTest, TheLanguageListTakesTheOtherChoicesSizeWithoutMeasuringItsNames) {
    open();
    auto* language = find<QComboBox>("preferences-language");
    auto* mode = find<QComboBox>("preferences-theme-mode");
    ASSERT_NE(language, nullptr);
    ASSERT_NE(mode, nullptr);
    // Under this policy the size hint comes from a set minimum length and not from the items,
    // which is what spares the names from being measured.
    EXPECT_EQ(language->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EXPECT_EQ(language->size(), mode->size());
    // A plain choice with the same style and names, left on the default policy, which does measure
    // its items. Its width hint is the room the longest name needs.
    QComboBox measured;
    measured.setStyleSheet(language->styleSheet());
    for (int i = 0; i < language->count(); ++i)
        measured.addItem(language->itemText(i));
    // The style sheet applies only once a widget is polished, and this one is never shown, so
    // without this call the hint could miss its font and padding.
    measured.ensurePolished();
    EXPECT_LE(measured.sizeHint().width(), language->width()) << "every name fits";
}

// The theme changed by keyboard on its choice, the application restyled as the window does it on the next
// turn: the page is drawn in the new look without a part made anew, the keyboard stays on the choice, and a
// screen reader hears the new value once and no move of the focus.
TEST_F(PreferencesViewTest, AThemeChangedByKeyboardRedrawsNothingAndKeepsTheChoice) {
    const AppTheme light = ThemeService::buildLightTheme(DesktopThemePlatform::windows);
    const AppTheme dark = ThemeService::buildDarkTheme(DesktopThemePlatform::windows);
    ApplicationThemeGuard applied(light);
    // Fixes the starting point, so that one press of Down leads from light to dark.
    graph.container->read(themeStateProvider.notifier())->setThemeMode(ThemeMode::light);
    open();
    const QPointer<QComboBox> mode = find<QComboBox>("preferences-theme-mode");
    ASSERT_TRUE(mode);
    // A widget has the keyboard focus only in the active window, so the window is activated before
    // the choice is given focus.
    QApplication::setActiveWindow(view.get());
    mode->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(mode->hasFocus());
    // Guarded pointers turn null when their widget is deleted. No null entry together with an
    // unchanged count means the page still has exactly the same widgets.
    QList<QPointer<QWidget>> parts;
    for (QWidget* part : view->findChildren<QWidget*>())
        parts << part;
    QStringList moved;
    // Connected after the choice already has the focus, so that first move is not recorded. The
    // handler writes to a local list, so it is disconnected again within the test.
    const QMetaObject::Connection seen = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        moved << (now ? now->objectName() : QStringLiteral("nothing"));
    });
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());

    // Down on a closed choice moves straight to the next item without opening its list.
    QTest::keyClick(mode, Qt::Key_Down);
    EXPECT_EQ(graph.container->read(themeStateProvider).mode, ThemeMode::dark);
    processEvents(1);
    ThemeApplier::applyToApplication(dark);
    settle();
    // Widgets given to deleteLater can outlive plain turns of the loop; sending their deletions
    // now makes a replaced part show up as null in the list below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QObject::disconnect(seen);

    EXPECT_EQ(parts.count(nullptr), 0) << "no part deleted";
    EXPECT_EQ(view->findChildren<QWidget*>().size(), parts.size()) << "no part made";
    ASSERT_TRUE(mode) << "the choice is kept";
    EXPECT_EQ(QApplication::focusWidget(), mode);
    EXPECT_TRUE(moved.isEmpty()) << moved.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(mode->currentData().toInt(), int(ThemeMode::dark));
    auto* card = find<SettingsCard>(PreferencesController::kAppearanceCardKey);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->look().background, SettingsCardLook::of(DesktopThemePlatform::windows, true).background);
    EXPECT_TRUE(reader.of(QAccessible::Focus).isEmpty()) << reader.describe(QAccessible::Focus).toStdString();
    EXPECT_EQ(reader.of(QAccessible::ValueChanged, mode).size(), 1) << reader.describe(QAccessible::ValueChanged).toStdString();
}

TEST_F(PreferencesViewTest, ScreenshotsOfEachStorageModeLightAndDark) {
    const QDir folder(screenshotFolder(QStringLiteral("preferences")));
    // Set once for all six pages, which share this one destination, so dropbox appears connected
    // wherever the backup card is drawn.
    dropbox->connected = true;
    dropbox->accountName = QStringLiteral("ada@example.com");
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? ThemeService::buildDarkTheme(DesktopThemePlatform::windows)
                                    : ThemeService::buildLightTheme(DesktopThemePlatform::windows);
        // Lives for one pass of the outer loop, so the three modes of a theme are drawn under the
        // same application style.
        ApplicationThemeGuard applied(theme);
        for (const char* mode : {"offline_only", "offline_backup", "cloud_sync"}) {
            graph.preferences->setString("data_storage_preference", mode);
            // Each picture gets a new container over the same preferences, so the mode just stored
            // is read afresh and no provider state carries over from the previous page.
            SettingsScreensGraph fresh(
                graph.preferences, {backupDestinationsProvider.overrideWith([this](Ref&) {
                    BackupDestinations list;
                    list.emplace_back("dropbox", dropbox);
                    for (const char* id : {"onedrive", "gdrive", "icloud"})
                        list.emplace_back(QString::fromLatin1(id),
                                          std::make_shared<MemoryBackupDestination>(id));
                    return list;
                })});
            fresh.preferences->setBool("has_completed_tour_preferences", true);
            // Declared after the graph it reads from, so it is destroyed first at the end of each
            // round.
            PreferencesView page(*fresh.container, dark);
            page.resize(1100, 760);
            page.show();
            settle();
            while (page.isBuilding()) // the blocks below the view come once the shown ones are painted
                settle();
            const QString path =
                folder.filePath(QStringLiteral("preferences-%1-%2.png").arg(mode, dark ? "dark" : "light"));
            // Tall enough for the whole list.
            ASSERT_TRUE(saveWidgetScreenshot(&page, path, QSize(1100, 2300))) << path.toStdString();
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            ASSERT_TRUE(saveAtWindowSizes(&page, folder.path(), QStringLiteral("preferences-%1").arg(mode) + suffix));
            // Only backup mode has the connect button clicked below, and leaving it for cloud sync
            // is what brings up the confirmation.
            if (QString::fromLatin1(mode) != "offline_backup")
                continue;
            // The dialogs of the page, over the window.
            const auto over = [&](QDialog* dialog, const QString& name) {
                // A null dialog ends only this call, so the remaining dialogs are still tried.
                ASSERT_NE(dialog, nullptr) << name.toStdString();
                settle();
                EXPECT_TRUE(saveDialogOverWindow(&page, dialog, folder.path(), name + suffix));
                // Rejecting answers no: the token is not sent and the switch to cloud sync is not
                // made, so the page stays in backup mode for the next dialog.
                dialog->done(QDialog::Rejected);
                settle();
            };
            QTest::mouseClick(page.findChild<QWidget*>("backup-connect-onedrive"), Qt::LeftButton);
            settle();
            over(openDialog<BackupTokenDialog>(), "dialog-backup-token");
            QTest::mouseClick(page.findChild<QWidget*>("preferences-excluded-apps"), Qt::LeftButton);
            settle();
            over(openDialog<ExclusionListDialog>(), "dialog-exclusions");
            QTest::mouseClick(page.findChild<QWidget*>("storage-option-cloud_sync"), Qt::LeftButton);
            settle();
            over(openDialog<ConfirmDialog>(), "dialog-cloud-switch");
            // The pickers are made directly, not by clicking through the page, and have the page
            // as parent, which deletes any still left when the round ends.
            auto* twelve = new TimePickerDialog(QTime(17, 30), QStringLiteral("End Time"), &page,
                                                TimePickerDialog::Clock::h12);
            over(twelve, "dialog-time-picker-12h");
            over(new TimePickerDialog(QTime(17, 30), QString(), &page), "dialog-time-picker-24h");
            // All three dates are fixed, with 4 March 2026 between the other two, so none depends
            // on the day the test runs.
            over(new DatePickerDialog(QDate(2020, 1, 1), QDate(2026, 12, 31), QDate(2026, 3, 4), &page),
                 "dialog-date-picker");
        }
    }
}

} // namespace

} // namespace preferences_view_test
