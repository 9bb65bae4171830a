/*
 * Drives a DashboardView with clicks, state changes and turns of the event loop, then reads the
 * rail, the current page and the calls its fake services recorded. shownView builds the view over
 * those services, and a section factory set on it later decides which sections get a real screen
 * and which fall back to a SectionPlaceholderPage. A test that wants no tour in the way completes
 * it before the view is built, because the view starts the tour while it comes up. Pages go by
 * deferred deletion, so tests hold them in a QPointer and call flushDeletes before asking whether
 * one is gone.
 */
#include "views/dashboard_view.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_shell_services.h"
#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"
#include "services/toast/app_toast.h"
#include "services/toast/toast_controller.h"
#include "storage/preference_keys.h"
#include "ui/theme_applier.h"
#include "views/kept_section_page.h"
#include "views/section_placeholder_page.h"
#include "views/sign_out_progress_dialog.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/sidebar_activity_rail.h"
#include "widgets/toast_overlay.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dashboard_view_test {

namespace {

using Shell = DashboardShellController;

// Runs the waiting deleteLater calls of every object in this thread and leaves other posted events
// queued. Processing events outside a running event loop does not carry such deletions out, so
// without this a discarded page would still look alive to its QPointer.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The theme is applied before show, so the first frame is already drawn with it. The amount of
// event processing follows kRebuiltDays: a value of 10 would give 24. Work added to the first
// frame may need a larger amount here, or tests will start before the view has finished coming up.
std::unique_ptr<DashboardView> shownView(RecordingShellServices& services, const AppTheme& theme) {
    auto view = std::make_unique<DashboardView>(new Shell(services.dependencies()));
    ThemeApplier::applyTo(view.get(), theme);
    view->setTheme(theme);
    view->resize(1280, 720);
    view->show();
    processEvents(2 * Shell::kRebuiltDays + 4); // the first frame's work
    return view;
}

// The index is the section's number, not its place on the rail: Calendar is 4 but stands third.
// The answer is null when no button has that name.
QAbstractButton* entry(DashboardView& view, int index) {
    return view.findChild<QAbstractButton*>(QStringLiteral("sidebar-item-%1").arg(index));
}

TEST(DashboardView, TheRailListsTheSectionsInOrderAndSwitchesPages) {
    // Declared before the view here and in the other tests: locals are destroyed in reverse order,
    // so the view goes first and the services it was built on are still there.
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    EXPECT_EQ(view->rail()->width(), SidebarActivityRail::kWidth);

    // Top to bottom: Dashboard, Reports, Calendar, Categories, Integrations, …, Preferences, Settings.
    int lastY = -1;
    // Starting from -1 lets the first entry pass at y 24, and the strict comparison fails two
    // entries at the same height. The null check is an ASSERT because the next lines use the
    // button.
    for (int index : {0, 1, 4, 2, 5, 6, 3}) {
        QAbstractButton* button = entry(*view, index);
        ASSERT_NE(button, nullptr) << index;
        EXPECT_GT(button->y(), lastY) << index;
        lastY = button->y();
    }
    EXPECT_EQ(entry(*view, 0)->y(), 24) << "the top inset";
    EXPECT_EQ(entry(*view, 4)->toolTip(), "Calendar");
    auto* indicator = view->findChild<QAbstractButton*>(DashboardView::kTrackingIndicatorKey);
    auto* avatar = view->findChild<QAbstractButton*>(SidebarActivityRail::kAvatarName);
    // The indicator and the avatar stand between Integrations (5) and Preferences (6). y() is
    // measured within the parent widget, so these comparisons count on the buttons sharing one
    // parent.
    EXPECT_LT(entry(*view, 5)->y(), indicator->y());
    EXPECT_LT(indicator->y(), avatar->y());
    EXPECT_LT(avatar->y(), entry(*view, 6)->y());

    QPointer<QWidget> dashboardPage = view->currentPage();
    EXPECT_EQ(static_cast<SectionPlaceholderPage*>(dashboardPage.data())->title(), "Dashboard");
    QTest::mouseClick(entry(*view, 4), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(dashboardPage.isNull()) << "the old page is discarded";
    EXPECT_EQ(static_cast<SectionPlaceholderPage*>(view->currentPage())->title(), "Calendar");
    EXPECT_TRUE(view->rail()->isEntrySelected(4));
    EXPECT_FALSE(view->rail()->isEntrySelected(0));
    EXPECT_EQ(services.events().last(), "screen_view_cust CalendarScreen");

    // A section asked for by the tray: a new page, no screen event.
    services.pendingNavigation->setState(AppSection::settings);
    // No event is processed between setState and this check, so the view has to change its page
    // within that call.
    EXPECT_EQ(static_cast<SectionPlaceholderPage*>(view->currentPage())->title(), "Settings");
    EXPECT_EQ(services.events().last(), "screen_view_cust CalendarScreen");

    // The factory of the real screens is asked first.
    view->setSectionFactory([](int index, bool, DesktopThemePlatform, QWidget*) -> QWidget* {
        return index == Shell::kReports ? new QLabel(QStringLiteral("reports screen")) : nullptr;
    });
    QTest::mouseClick(entry(*view, 1), Qt::LeftButton);
    // The new screen is the current page as soon as the click returns, even though it may not be
    // visible yet.
    EXPECT_EQ(qobject_cast<QLabel*>(view->currentPage())->text(), "reports screen");
}

TEST(DashboardView, ALocaleChangeRebuildsStandInPagesButKeepsRealScreens) {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    QPointer<QWidget> standIn = view->currentPage();
    view->retranslate();
    flushDeletes();
    EXPECT_TRUE(standIn.isNull());
    EXPECT_NE(qobject_cast<SectionPlaceholderPage*>(view->currentPage()), nullptr);

    view->setSectionFactory([](int, bool, DesktopThemePlatform, QWidget*) -> QWidget* { return new QLabel("screen"); });
    QPointer<QWidget> screen = view->currentPage();
    view->retranslate();
    flushDeletes();
    EXPECT_EQ(view->currentPage(), screen.data()) << "a real screen keeps its state";
}

// A page the shell keeps, recording what the shell tells it, and counting its shows when asked (what a page
// asks after a visit's first frame hangs on them).
class RecordingKeptPage : public QLabel, public KeptSectionPage {
  public:
    // Both pointers lead to variables of the test. The list is written without a check and must be
    // given, while a null counter turns the counting off. Noting "built" here makes a second
    // construction visible in the same list as the visits.
    explicit RecordingKeptPage(QStringList* calls, int* shows = nullptr)
        : QLabel(QStringLiteral("kept")), m_calls(calls), m_shows(shows) {
        *m_calls << QStringLiteral("built");
    }
    void sectionLeft() override { *m_calls << QStringLiteral("left"); }
    void sectionReentered() override { *m_calls << QStringLiteral("reentered"); }

  protected:
    // Qt sends a show event when a hidden widget becomes visible, and none when show is called on
    // a visible one. The count therefore tells a page that was hidden and shown again from one
    // that merely stayed.
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        if (m_shows)
            ++*m_shows;
    }

  private:
    QStringList* m_calls;
    int* m_shows;
};

TEST(DashboardView, AKeptSectionIsBuiltOnceAndShownAgainUntilTheLookChanges) {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    QStringList calls;
    view->setSectionFactory([&calls](int index, bool, DesktopThemePlatform, QWidget*) -> QWidget* {
        return index == Shell::kCategories ? new RecordingKeptPage(&calls) : nullptr;
    });

    QTest::mouseClick(entry(*view, Shell::kCategories), Qt::LeftButton);
    QPointer<QWidget> kept = view->currentPage();
    QTest::mouseClick(entry(*view, Shell::kReports), Qt::LeftButton);
    flushDeletes();
    ASSERT_FALSE(kept.isNull()) << "kept while another section shows";
    EXPECT_FALSE(kept->isVisible());
    QTest::mouseClick(entry(*view, Shell::kCategories), Qt::LeftButton);
    EXPECT_EQ(view->currentPage(), kept.data());
    EXPECT_TRUE(kept->isVisible());
    // One entry for each click: the first visit builds, the click on Reports leaves, the return
    // reenters. A second "built" would mean the page had not been kept.
    EXPECT_EQ(calls, (QStringList{"built", "left", "reentered"}));
    EXPECT_EQ(services.events().last(), "screen_view_cust CategoriesScreen");

    // Another look: the page shown stays until it is left, the next visit builds one for the new look.
    services.themeState->setPlatform(DesktopThemePlatform::macos);
    EXPECT_EQ(view->currentPage(), kept.data());
    QTest::mouseClick(entry(*view, Shell::kDashboard), Qt::LeftButton);
    QTest::mouseClick(entry(*view, Shell::kCategories), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(kept.isNull());
    // The old page still hears "left" after the platform change. Its successor adds "built" but no
    // "reentered", since that object was never left.
    EXPECT_EQ(calls, (QStringList{"built", "left", "reentered", "left", "built"}));
}

// Covers a return so quick that the kept page never went off screen. Unless the view hides and
// shows it again, no show event comes and whatever the page hangs on that event is skipped for the
// visit.
TEST(DashboardView, AKeptPageStillOnScreenWhenReenteredShowsAnew) {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    QStringList calls;
    int shows = 0;
    view->setSectionFactory([&](int index, bool, DesktopThemePlatform, QWidget*) -> QWidget* {
        if (index == Shell::kCategories)
            return new RecordingKeptPage(&calls, &shows);
        return index == Shell::kReports ? new QLabel(QStringLiteral("reports screen")) : nullptr;
    });
    QTest::mouseClick(entry(*view, Shell::kCategories), Qt::LeftButton);
    // The first show has to be counted before the clicks go on, or the total of 2 at the end would
    // not tell the two visits apart.
    ASSERT_TRUE(QTest::qWaitFor([&shows] { return shows == 1; }, 5000));
    // The reports screen shows on a later turn; the click back comes first.
    QTest::mouseClick(entry(*view, Shell::kReports), Qt::LeftButton);
    // No events may be processed between these two clicks: a turn of the loop could show the
    // reports screen and hide the kept page, and the case under test would be gone.
    QTest::mouseClick(entry(*view, Shell::kCategories), Qt::LeftButton);
    processEvents(5);
    EXPECT_TRUE(view->currentPage()->isVisible());
    EXPECT_EQ(calls, (QStringList{"built", "left", "reentered"}));
    EXPECT_EQ(shows, 2) << "a visit like any other";
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    // The filter sees this widget's own events, not those of its children. Qt drops it when either
    // object is destroyed.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a paint and 0 for anything else. Returning false passes the
        // event on, so counting does not stop the painting.
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// Building a screen and painting it in one turn would be a first visit's longest wait: the window answers
// between them, the page before staying on screen until the new one shows.
TEST(DashboardView, ANewScreenShowsOnALaterTurnThanItsBuildingThePageBeforeStayingUntilThen) {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    view->setSectionFactory([](int index, bool, DesktopThemePlatform, QWidget* parent) -> QWidget* {
        return index == Shell::kReports || index == Shell::kCalendar ? new QLabel(QStringLiteral("screen"), parent)
                                                                     : nullptr;
    });
    QPointer<QWidget> before = view->currentPage();
    ASSERT_TRUE(before && before->isVisible());

    QTest::mouseClick(entry(*view, Shell::kReports), Qt::LeftButton);
    QPointer<QWidget> reports = view->currentPage();
    ASSERT_TRUE(qobject_cast<QLabel*>(reports));
    EXPECT_FALSE(reports->isVisible()) << "not painted in the click that built it";
    flushDeletes();
    // Checked after the deletions have run, so the old page is really being kept and is not just
    // waiting for its deferred delete.
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->isVisible()) << "the page before stays meanwhile";
    // update only posts a request to paint. sendPostedEvents delivers it without running timers,
    // so a count of 0 means the view holds back the old page's drawing, not that the request is
    // still queued.
    PaintCount paints(before);
    before->update(); // as a change it hears would
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(paints.count, 0) << "but is not drawn again: it is going";
    EXPECT_TRUE(view->rail()->isEntrySelected(Shell::kReports));
    EXPECT_TRUE(runUntil([&] { return reports->isVisible(); }));
    // The old page may already be deleted at this point, so the pointer is tested before it is
    // asked.
    EXPECT_FALSE(before && before->isVisible());
    flushDeletes();
    EXPECT_TRUE(before.isNull()) << "then it goes";

    // A screen left before it showed goes unseen; the page on screen stays until the next one shows.
    QTest::mouseClick(entry(*view, Shell::kCalendar), Qt::LeftButton);
    QPointer<QWidget> calendar = view->currentPage();
    QTest::mouseClick(entry(*view, Shell::kSettings), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(calendar.isNull());
    EXPECT_TRUE(reports.isNull()) << "a stand-in page shows at once";
    EXPECT_TRUE(view->currentPage()->isVisible());
}

TEST(DashboardView, TrackingIndicatorAndProfileMenu) {
    RecordingShellServices services;
    services.tracking = true;
    awaitTask(services.tourCompleted->completeTour());
    auto view = shownView(services, ThemeService::buildDarkTheme(DesktopThemePlatform::windows));
    auto* indicator = view->findChild<QAbstractButton*>(DashboardView::kTrackingIndicatorKey);
    EXPECT_EQ(indicator->toolTip(), "TRACKING ACTIVE");
    services.setTracking(false);
    EXPECT_EQ(indicator->toolTip(), "TRACKING PAUSED");
    QTest::mouseClick(indicator, Qt::LeftButton);
    processEvents();
    // filter keeps the calls containing this text, so a size of 1 also rules out a click that
    // toggles twice.
    EXPECT_EQ(services.calls.filter("toggle tracking").size(), 1);

    auto* avatar = view->findChild<QAbstractButton*>(SidebarActivityRail::kAvatarName);
    EXPECT_EQ(avatar->toolTip(), "ada@example.com");
    QTest::mouseClick(avatar, Qt::LeftButton);
    // The click has to return with the menu open. A menu run in a modal loop of its own would hold
    // the test inside mouseClick.
    QMenu* menu = view->rail()->profileMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QLabel*>("sidebar-profile-user")->text(), "ada@example.com");
    EXPECT_EQ(menu->findChild<QLabel*>("sidebar-profile-account")->text(), "Free Account");
    const QDir folder(screenshotFolder(QStringLiteral("shell")));
    ASSERT_TRUE(saveWidgetScreenshot(menu, folder.filePath("profile-menu-dark.png"), menu->sizeHint()));
    QAction* signOut = menu->findChild<QAction*>(SidebarActivityRail::kSignOutValue);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->text(), "Sign Out");
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "the account line is not a choice";

    signOut->trigger();
    processEvents();
    EXPECT_TRUE(services.calls.contains("sign out"));
    // A closed dialog waiting for its deferred delete would still be found as a child, so the
    // deletions run before the search.
    flushDeletes();
    EXPECT_EQ(view->findChild<SignOutProgressDialog*>(), nullptr) << "the progress dialog was closed";
}

TEST(DashboardView, TheSignOutProgressIsADialogNamedByWhatItSays) {
    QWidget window;
    window.show();
    // The window is passed as parent, which is how findChild reaches the dialog. The handle closes
    // it before the window goes out of scope.
    auto handle = SignOutProgressDialog::open(QStringLiteral("Signing out…"), &window);
    auto* dialog = window.findChild<SignOutProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->role(), QAccessible::Dialog);
    EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("Signing out…"));
    handle->close();
}

// The tour is not completed beforehand, so the view starts it. The second half plays a restart: a
// new notifier and a new view over the same preference store, where the skip was saved.
TEST(DashboardView, TheDashboardTourStartsAtTheTrackingIndicatorAndOnceSkippedStaysAway) {
    RecordingShellServices services;
    auto view = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    CoachMarkTour* tour = view->activeTour();
    ASSERT_NE(tour, nullptr);
    auto* indicator = view->findChild<QWidget*>(DashboardView::kTrackingIndicatorKey);
    // geometry is measured in the indicator's parent and the highlight in the tour, so the centres
    // agree only while both areas start at the same point.
    EXPECT_EQ(tour->highlightRect().center(), indicator->geometry().center());
    EXPECT_EQ(tour->callout()->findChild<QLabel*>("tour-callout-title")->text(), "Your tracking lives here");
    QTest::mouseClick(tour->findChild<QPushButton*>("coach-mark-skip"), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(services.store->getBool(PreferenceKeys::hasCompletedTour), true);

    // The first view is destroyed before the notifier it was built with is replaced.
    view.reset();
    services.tourCompleted = services.newTourNotifier();
    auto nextRun = shownView(services, ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    EXPECT_EQ(nextRun->activeTour(), nullptr);
}

TEST(DashboardView, ScreenshotsInLightAndDark) {
    const QDir folder(screenshotFolder(QStringLiteral("shell")));
    for (const AppTheme& theme : {ThemeService::buildLightTheme(DesktopThemePlatform::windows),
                                  ThemeService::buildDarkTheme(DesktopThemePlatform::windows)}) {
        const QString name =
            theme.brightness() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        RecordingShellServices services;
        services.tracking = true;
        // The tour is left uncompleted on purpose: the first picture shows it, and skipping it
        // clears the view for the second.
        auto view = shownView(services, theme);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), folder.filePath("shell-tour-" + name + ".png")));
        QTest::mouseClick(view->activeTour()->findChild<QPushButton*>("coach-mark-skip"), Qt::LeftButton);
        flushDeletes();

        ToastController toasts(services.clock);
        // Declared after the view and the toasts, the overlay is destroyed before both, so neither
        // goes away while it still refers to them.
        ToastOverlay overlay(&toasts, view.get());
        AppToast::success(toasts, QStringLiteral("Rule saved. Matching sessions were reclassified."));
        QTest::mouseClick(entry(*view, Shell::kCalendar), Qt::LeftButton);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), folder.filePath("shell-" + name + ".png")));
    }
}

} // namespace

} // namespace dashboard_view_test
