/*
 * Works an IntegrationsView by mouse and keyboard over an IntegrationsGraph, whose container holds
 * the connection state and which records opened addresses and toasts. A connect or disconnect
 * changes a provider in the container, and the view answers by redrawing its tiles on later turns
 * of the event loop. Steps therefore end with settle, and widgets are looked up again by object
 * name, since a redraw may replace them. Dialogs are reached as visible top-level windows or
 * through the view's open methods, and are closed before the next one is needed.
 */
#include "views/integrations_view.h"

#include "controllers/integrations/integrations_fixture.h"
#include "fakes/tab_stops.h"
#include "fakes/application_theme_guard.h"
#include "fakes/dialog_frame_checks.h"
#include "fakes/qstring_printer.h"
#include "fakes/widget_screenshot.h"
#include "providers/settings_providers.h"
#include "services/theme/theme_service.h"
#include "views/integration_dialogs.h"
#include "widgets/coach_mark_tour.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace integrations_view_test {

namespace {

using T = IntegrationTile;

// Each test gets a fresh fixture, so connections and preferences do not carry over. The graph is
// declared before the view because members are destroyed in reverse order: the view must go while
// the container it refers to still exists. The view is null until open is called.
class IntegrationsViewTest : public ::testing::Test {
  protected:
    IntegrationsGraph graph;
    std::unique_ptr<IntegrationsView> view;

    // The preference is written before the view is built, as the view decides about its tour while
    // coming up. Passing false for tourDone leaves the preference as it stands; it does not clear
    // it. On a second call the new view is built before the old one is released, so tests that
    // must not have both reset the view first.
    void open(bool isDark = false, bool tourDone = true) {
        if (tourDone)
            graph.preferences->setBool("has_completed_tour_integrations", true);
        view = std::make_unique<IntegrationsView>(*graph.container, graph.hooks(), isDark);
        view->resize(1100, 800);
        view->show();
        settle();
        // Tiles are made over several turns, and their number is not known here, so isBuilding
        // decides when to stop, not a fixed count.
        while (view->isBuilding())
            QCoreApplication::processEvents();
        // The last blocks laid out.
        QCoreApplication::processEvents();
    }
    // Null when no child has both the name and the type W. Tests rely on that to check that
    // something is absent.
    template <typename W = QWidget> W* find(const QString& name) { return view->findChild<W*>(name); }
    // One turn is often not enough: an answer changes a state, the state posts a redraw, the
    // redraw lays out on yet another turn. Six turns carry such a chain through, and a test that
    // needs more calls this again.
    static void settle() {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // A failed ASSERT leaves only this function, so the test itself goes on after a missing
    // widget; the failure is still reported.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // A dialog that was closed but not yet deleted is still among the top-level widgets, hence the
    // visibility check. The first match wins, so at most one dialog of a type should be open.
    template <typename D> D* shownDialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<D*>(top); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // The tile's section card: "connected-integrations-section" or "available-integrations-section".
    QString sectionOf(const QString& tileKey) {
        // Climbs from the tile through its parents until a name ends in "-integrations-section".
        // For a missing tile the loop does not run and the answer is an empty string, which makes
        // the comparison fail instead of crashing. After connectAsana, "asana-tile" gives
        // "connected-integrations-section".
        QWidget* tile = find(tileKey);
        for (QWidget* w = tile; w; w = w->parentWidget())
            if (w->objectName().endsWith("-integrations-section"))
                return w->objectName();
        return QString();
    }
    // Goes through the provider's notifier, not the dialog, so it also works before a view is
    // opened. The wait ends when the connection has answered, and settle then lets an open view
    // redraw.
    void connectAsana() {
        EXPECT_TRUE(
            awaitTask(graph.container->read(asanaConnectionProvider.notifier())->connect("good-token")));
        settle();
    }
};

// Presses the focused control's Enter, as the keyboard does, and lets the redraws run.
void pressEnter(QWidget* control) {
    ASSERT_NE(control, nullptr);
    // A widget gets the application's focus only in the active window, so the window is activated
    // first. The control is not touched after the key press, because the redraw that follows may
    // delete it.
    QApplication::setActiveWindow(control->window());
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Return);
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

QString focusedName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// Trello's sign-in waits for the browser: its tile offers Cancel meanwhile, which gives the sign-in
// up without a complaint; the keyboard stays on the tile throughout.
TEST_F(IntegrationsViewTest, TrellosSignInCanBeGivenUpFromItsTile) {
    open();
    pressEnter(find("trello-connect"));
    EXPECT_EQ(graph.opened.size(), 1);
    QWidget* cancel = find("trello-cancel");
    ASSERT_NE(cancel, nullptr) << "nothing gives the waiting sign-in up";
    EXPECT_TRUE(cancel->isVisible());
    // Connect has left the tile by now, so the focus must have been handed to the button that took
    // its place, and must return to Connect after the cancel.
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    EXPECT_EQ(cancel->accessibleName(), QStringLiteral("Cancel Trello"));
    pressEnter(cancel);
    EXPECT_EQ(graph.trelloSignIn->cancelled, 1);
    ASSERT_NE(find("trello-connect"), nullptr) << "still spinning";
    EXPECT_EQ(find("trello-busy"), nullptr);
    // Giving up is the user's own choice, so no toast may report it as a failure.
    EXPECT_TRUE(graph.toasts.isEmpty()) << graph.toasts.join(", ").toStdString();
    EXPECT_EQ(focusedName(), QStringLiteral("trello-connect"));
}

// A Connect that redraws the list (the tile busy, then connected or not) leaves the keyboard on its tile.
TEST_F(IntegrationsViewTest, AConnectKeepsTheFocusOnItsTile) {
    for (const bool grants : {false, true}) {
        SCOPED_TRACE(grants);
        graph.apple->grantsAccess = grants;
        open();
        // Beside the page, as the rail is: the focus never passes there on its way.
        QWidget window;
        // Gives the focus a wrong place to go. When a focused button is hidden or deleted, Qt may
        // pass the focus to the next widget in the chain, and a careless redraw would land here.
        auto* beside = new QPushButton(QStringLiteral("Dashboard"), &window);
        beside->setFocusPolicy(Qt::TabFocus);
        // Moved in before the window is shown: reparenting hides a widget, and showing the window
        // then shows the page with it.
        view->setParent(&window);
        view->move(60, 0);
        window.resize(1200, 800);
        window.show();
        settle();
        QStringList passedBy;
        // Watches every change of focus, so a short stop elsewhere is caught even when the focus
        // ends up right. The lambda refers to locals of this round and has no context object to
        // end the connection, so it is disconnected by hand below.
        const QMetaObject::Connection watch =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
                // isAncestorOf is false for the view itself, hence the extra comparison. A null
                // widget, meaning no focus for the moment, is let through.
                if (now && !view->isAncestorOf(now) && now != view.get())
                    passedBy << (now->objectName().isEmpty() ? now->metaObject()->className() : now->objectName());
            });
        pressEnter(find("apple-calendar-connect"));
        settle();
        QObject::disconnect(watch);
        EXPECT_TRUE(passedBy.isEmpty()) << passedBy.join(", ").toStdString();
        QWidget* focus = QApplication::focusWidget();
        QWidget* tile = find("apple-calendar-tile");
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(focus && tile->isAncestorOf(focus)) << focusedName().toStdString();
        EXPECT_EQ(focusedName(), grants ? QStringLiteral("apple-calendar-disconnect")
                                        : QStringLiteral("apple-calendar-connect"));
        // Both rounds share one graph, so the round that connected takes its connection back.
        if (grants)
            awaitTask(graph.container->read(appleCalendarConnectionProvider.notifier())->disconnect());
        // Inside the window the view has two owners, its parent and the unique_ptr. It is taken
        // out before the window is destroyed, or both would delete it.
        view->setParent(nullptr);
        view.reset();
    }
}

TEST_F(IntegrationsViewTest, NothingConnectedShowsTheEmptyStateAndEveryTileAvailable) {
    open();
    EXPECT_EQ(find<QLabel>("section-title")->text(), "Integrations");
    EXPECT_NE(find("integrations-empty-state"), nullptr);
    EXPECT_EQ(find("connected-integrations-section"), nullptr);
    for (const char* key : {"google-calendar-tile", "apple-calendar-tile", "trello-tile", "github-tile",
                            "asana-tile", "monday-tile", "jira-tile", "linear-tile", "todoist-tile",
                            "notion-tile", "slack-tile", "gmail-tile"})
        EXPECT_EQ(sectionOf(key), "available-integrations-section") << key;
    // These two services are not offered on the page, neither as connected nor as available.
    EXPECT_EQ(find("teams-tile"), nullptr);
    EXPECT_EQ(find("outlook-calendar-tile"), nullptr);
    EXPECT_NE(find("more-integrations-placeholder"), nullptr);
    // The tiles made on later turns take their place in the Tab order, above the placeholder's.
    EXPECT_EQ(tabStopGoingBack(view.get()), QString());
}

// Typing the token into the dialog: a wrong one shows the red line and keeps the dialog with the
// text; the right one closes it and the tile moves up with its Disconnect button.
TEST_F(IntegrationsViewTest, TheTokenDialogShowsItsErrorThenConnectsAndTheTileMovesUp) {
    open();
    click(find("asana-connect"));
    auto* dialog = shownDialog<TokenConnectDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("asana-token-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    click(dialog->findChild<QPushButton*>("asana-get-token-link"));
    ASSERT_EQ(graph.opened.size(), 1);
    EXPECT_EQ(graph.opened.front(), QUrl("https://app.asana.com/0/my-apps"));
    EXPECT_TRUE(dialog->isVisible());

    QTest::keyClicks(field, "nope");
    click(dialog->findChild<QPushButton*>("asana-dialog-connect"));
    settle();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(), "Could not connect Asana. Check your token and try again.");
    // The refused text stays, so a small mistake can be corrected without typing the token again.
    EXPECT_EQ(field->text(), "nope");
    EXPECT_EQ(field->accessibleDescription(), dialog->errorLabel()->text()) << "read with its field";

    // Without this the second token would be added to the first, giving "nope good-token ".
    field->clear();
    // The spaces are typed on purpose: a pasted token can bring them along, and the connection
    // must succeed in spite of them.
    QTest::keyClicks(field, " good-token ");
    // Closing may delete the dialog at once or only hide it. The QPointer lets the check below
    // accept either, where the raw pointer could dangle.
    const QPointer<TokenConnectDialog> guard(dialog);
    click(dialog->findChild<QPushButton*>("asana-dialog-connect"));
    settle();
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(sectionOf("asana-tile"), "connected-integrations-section");
    EXPECT_NE(find("asana-disconnect"), nullptr);
    EXPECT_EQ(find("integrations-empty-state"), nullptr);

    click(find("asana-disconnect"));
    settle();
    EXPECT_NE(find("asana-connect"), nullptr);
    EXPECT_NE(find("integrations-empty-state"), nullptr);
}

// A screen reader reads each field of the connect dialogs by its label, not by nothing.
TEST_F(IntegrationsViewTest, TheConnectDialogsFieldsAreNamedByTheirLabels) {
    open();
    for (const T tile : {T::asana, T::monday, T::jira, T::linear, T::todoist, T::notion, T::slack}) {
        QDialog* dialog = view->openConnectDialog(tile);
        ASSERT_NE(dialog, nullptr);
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        // Jira asks for three values, the other services for one. A field added to a dialog has to
        // be counted here.
        EXPECT_EQ(fields.size(), tile == T::jira ? 3 : 1);
        for (QLineEdit* field : fields) {
            // Qt makes this interface on request, so the name can be read with no screen reader
            // running.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
            ASSERT_NE(face, nullptr);
            EXPECT_FALSE(field->placeholderText().isEmpty());
            EXPECT_EQ(face->text(QAccessible::Name), field->placeholderText()) << field->objectName().toStdString();
        }
        dialog->reject();
        settle();
    }
}

// The first field has the keyboard as the dialog opens; Enter connects; the red line of a refused site
// appears without moving Connect from under the pointer or changing the dialog's size.
TEST_F(IntegrationsViewTest, TheTokenDialogTakesTheTypingAndKeepsConnectUnderThePointer) {
    open();
    click(find("jira-connect"));
    auto* dialog = shownDialog<TokenConnectDialog>();
    ASSERT_NE(dialog, nullptr);
    expectFixedDialogFrame(dialog);
    // Asks the dialog for its own focus widget, not the application, so the check holds even if
    // the window was not activated.
    ASSERT_EQ(dialog->focusWidget(), dialog->field(0));
    // A plain-http site is refused on the spot: the red line needs no answer from the network.
    QTest::keyClicks(dialog->focusWidget(), "http://example.atlassian.net");
    EXPECT_EQ(dialog->field(0)->text(), "http://example.atlassian.net");

    auto* connect = dialog->findChild<QPushButton*>("jira-dialog-connect");
    // Kept in screen coordinates before Enter is pressed. If the red line pushed the button down
    // or made the dialog grow, mapping the same point back would find something else under it.
    const QPoint pointer = connect->mapToGlobal(connect->rect().center());
    const QSize size = dialog->size();
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_EQ(dialog->size(), size);
    EXPECT_EQ(dialog->childAt(dialog->mapFromGlobal(pointer)), connect);
    dialog->reject();
}

// A redraw of the tiles while a dialog is open leaves the dialog as it is.
TEST_F(IntegrationsViewTest, ADialogSurvivesTheRedrawOfItsTile) {
    open();
    // The same pointer is used before and after the redraw, so the dialog must be neither closed
    // nor rebuilt when another service connects and the tiles move.
    QDialog* dialog = view->openConnectDialog(T::linear);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("linear-token-field"), "typed");
    connectAsana();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("linear-token-field")->text(), "typed");
    dialog->reject();
}

// The user reads the failure's message, not the exception's class and kind: here the sign-in is
// recorded but its key and token are not in the credential store.
TEST_F(IntegrationsViewTest, TheBoardDialogShowsTheFailuresMessageOnly) {
    EXPECT_TRUE(awaitTask(graph.container->read(trelloConnectionProvider.notifier())->connect("good-token")));
    open();
    QDialog* dialog = view->openSyncTargetDialog(T::trello);
    ASSERT_NE(dialog, nullptr);
    // The failure arrives on a later turn that cannot be told in advance. The loop gives it up to
    // 20 rounds of six turns, 120 in all, and stops as soon as the label is there.
    for (int i = 0; i < 20 && !dialog->findChild<QLabel*>("sync-target-error"); ++i)
        settle();
    auto* error = dialog->findChild<QLabel*>("sync-target-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Error: Trello is not connected"));
    dialog->reject();
}

TEST_F(IntegrationsViewTest, TheDeviceCodeDialogAnswersTheTokenOrNone) {
    open();
    // The polling gives a token: the dialog closes with it.
    PendingAuthorization pending;
    pending.address = QUrl("https://github.com/login/device");
    pending.userCode = QStringLiteral("WDJB-MJHT");
    // The test holds this result and sets it by hand, so it decides when the polling ends.
    pending.token = std::make_shared<AsyncResult<std::optional<QString>>>();
    int cancels = 0;
    pending.cancel = [&cancels] { ++cancels; };
    // The task stays open as long as the dialog waits. It is awaited only after the token is set
    // or Cancel is clicked, since awaiting it here would leave nobody to answer.
    auto asking = GithubDeviceCodeDialog::ask(pending, graph.hooks(), view.get());
    settle();
    auto* dialog = shownDialog<GithubDeviceCodeDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("github-device-code")->text(), "WDJB-MJHT");
    click(dialog->findChild<QPushButton*>("github-open-device-page"));
    EXPECT_EQ(graph.opened.back(), QUrl("https://github.com/login/device"));
    pending.token->setValue(std::optional<QString>(QStringLiteral("gho_token")));
    EXPECT_EQ(awaitTask(std::move(asking)).value_or(QString()), "gho_token");
    // A token that arrives ends the polling by itself; cancel is for the user giving up.
    EXPECT_EQ(cancels, 0);

    // Cancel: the polling is stopped and there is no token.
    pending.token = std::make_shared<AsyncResult<std::optional<QString>>>();
    // The request is used again with a new result, as the first one already holds its token. The
    // cancel function still counts in the same variable, so 1 below is the total of both dialogs.
    auto cancelled = GithubDeviceCodeDialog::ask(pending, graph.hooks(), view.get());
    settle();
    dialog = shownDialog<GithubDeviceCodeDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QPushButton*>("github-device-cancel"));
    EXPECT_FALSE(awaitTask(std::move(cancelled)));
    EXPECT_EQ(cancels, 1);
}

TEST_F(IntegrationsViewTest, TheTourShowsOnTheFirstVisitUntilDone) {
    open(false, false);
    settle();
    ASSERT_NE(view->activeTour(), nullptr);
    view.reset();
    graph.preferences->setBool("has_completed_tour_integrations", true);
    // The provider was already read for the first view. Invalidating it makes the second view get
    // the saved preference and not the earlier answer.
    graph.container->invalidate(integrationsTourCompletedProvider);
    open(false, false);
    EXPECT_EQ(view->activeTour(), nullptr);
}

TEST_F(IntegrationsViewTest, ScreenshotsOfTheScreenAndEachDialogLightAndDark) {
    const QDir folder(screenshotFolder(QStringLiteral("integrations")));
    // Both connections are made once, before the loop, so the light and the dark pictures show the
    // same connected tiles.
    connectAsana();
    EXPECT_TRUE(awaitTask(graph.container->read(trelloConnectionProvider.notifier())->connect("good-token")));
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? ThemeService::buildDarkTheme(DesktopThemePlatform::windows)
                                    : ThemeService::buildLightTheme(DesktopThemePlatform::windows);
        // Lasts for one round. The view is reset at the end of the round, while this theme is
        // still applied.
        ApplicationThemeGuard applied(theme);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        open(dark);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), folder.filePath("integrations-" + suffix + ".png"),
                                         QSize(1100, 1500)));
        ASSERT_TRUE(saveAtWindowSizes(view.get(), folder.path(), "integrations-" + suffix));
        // Takes the two pictures and closes the dialog, so dialogs never overlap. An ASSERT in
        // here leaves only the lambda, and the next dialog is still tried.
        const auto shoot = [&](QDialog* dialog, const QString& name) {
            ASSERT_NE(dialog, nullptr) << name.toStdString();
            settle();
            EXPECT_TRUE(saveWidgetScreenshot(dialog, folder.filePath(name + "-" + suffix + ".png")));
            EXPECT_TRUE(saveDialogOverWindow(view.get(), dialog, folder.path(), name + "-" + suffix));
            dialog->done(QDialog::Rejected);
            settle();
        };
        auto* token = static_cast<TokenConnectDialog*>(view->openConnectDialog(T::notion));
        // Submitted through the controller and awaited, so the refusal is already in the dialog
        // when its picture is taken.
        awaitTask(token->controller()->submit({"bad"}));
        shoot(token, "dialog-token-error");
        shoot(view->openConnectDialog(T::jira), "dialog-jira");
        shoot(view->openAccountsDialog(T::gmail), "dialog-gmail-accounts");
        shoot(view->openAccountsDialog(T::googleCalendar), "dialog-google-accounts");
        shoot(view->openSyncTargetDialog(T::trello), "dialog-trello-board");
        PendingAuthorization pending;
        pending.userCode = QStringLiteral("WDJB-MJHT");
        // Made directly and not through ask, because no answer is awaited here and the picture
        // needs only the code.
        shoot(new GithubDeviceCodeDialog(pending, graph.hooks(), view.get()), "dialog-github-device");
        view.reset();
    }
}

} // namespace

} // namespace integrations_view_test
