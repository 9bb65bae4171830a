/*
 * Runs guided tours over a real window and checks which step is shown, where highlight and callout
 * lie, where the keyboard goes and how the tour ends. The host places labels whose object names
 * match the keys of the steps, starts a tour over them and notes each callback in a list. Tests
 * then press the tour's buttons or keys and compare that list, the controller's index and the
 * widgets' geometry. An ended tour is deleted later, not at once, so pending deletions are flushed
 * before a test looks whether its pointer has become null. Two tests go through a stored
 * completion flag instead of the callbacks.
 */
#include "widgets/coach_mark_tour.h"

#include "fakes/accessibility_heard.h"
#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "services/tour/tour_controller.h"
#include "storage/preference_keys.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace coach_mark_tour_test {

namespace {

// A window with three named controls; "missing" names none.
struct TourHost {
    QWidget window;
    // The callbacks that ran, in order: an empty list means the tour neither finished nor was
    // skipped.
    QStringList calls;
    // Places "first" and "third" only. A test that wants the middle step shown places "second" and
    // changes that step's key to it.
    TourHost() {
        window.resize(900, 600);
        place("first", QRect(40, 40, 120, 40));
        place("third", QRect(400, 300, 200, 80));
        window.show();
    }
    // The object name is what a step's key is matched with, so it must equal the key given in the
    // target.
    void place(const char* name, QRect at) {
        auto* label = new QLabel(QString::fromLatin1(name), &window);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(at);
        label->show(); // a child added after the window is shown stays hidden until shown
    }
    // The middle step's key names no control here, so as it stands the list has two steps that can
    // be shown.
    std::vector<TourTarget> targets(bool isDark = false) {
        return {buildTourTarget(TourAlign::right, "One", "First step", "one", isDark, "first"),
                buildTourTarget(TourAlign::bottom, "Two", "Nowhere", "two", isDark, "missing"),
                buildTourTarget(TourAlign::top, "Three", "Last step", "three", isDark, "third")};
    }
    // The callbacks hold this host by pointer, so it must outlive the tour. The QPointer turns
    // null once the tour is deleted, which is how tests see the overlay go.
    QPointer<CoachMarkTour> start(std::vector<TourTarget> steps) {
        QPointer<CoachMarkTour> tour = buildCoachMarkTour(
            [this] { calls << "finish"; }, [this] { calls << "skip"; }, std::move(steps), &window);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(tour->start());
        return tour;
    }
};

// Delivers the pending deleteLater events of all objects at once, without waiting for an event
// loop to do it.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Looked up anew on each call, so a click goes to the button that the callout has at that moment.
QPushButton* nextButton(CoachMarkTour* tour) {
    return tour->callout()->findChild<QPushButton*>("tour-callout-next");
}

// Returned as a plain QWidget so that it can be compared with the focus widget.
QWidget* titleOf(CoachMarkTour* tour) {
    return tour->callout()->findChild<QLabel*>("tour-callout-title");
}

// The tour ran exactly one of its callbacks and removed its overlay.
void expectEndedWith(const TourHost& host, QPointer<CoachMarkTour>& tour, const QString& callback) {
    // Compares the whole list, so a callback run twice, or the other one run as well, fails here.
    EXPECT_EQ(host.calls, QStringList{callback});
    flushDeletes();
    EXPECT_TRUE(tour.isNull());
}

TEST(CoachMarkTour, NextWalksTheTargetsAndTheLastOneFinishes) {
    TourHost host;
    host.place("second", QRect(300, 120, 100, 40));
    std::vector<TourTarget> steps = host.targets();
    // Gives the middle step a control, so that all three can be shown and the tour can count as
    // finished.
    steps[1].key = QStringLiteral("second");
    QPointer<CoachMarkTour> tour = host.start(steps);
    for (int step = 0; step < 2; ++step)
        QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    EXPECT_EQ(tour->controller()->currentIndex(), 2);
    EXPECT_TRUE(host.calls.isEmpty());
    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    expectEndedWith(host, tour, "finish");
}

TEST(CoachMarkTour, AStepWithoutItsControlIsPassedOverAndTheTourStaysUnfinished) {
    TourHost host;
    QPointer<CoachMarkTour> tour = host.start(host.targets());
    EXPECT_EQ(tour->geometry(), host.window.rect());
    // The highlight is the control with 16 pixels added on each side: 24, 24, 152 by 72.
    EXPECT_EQ(tour->highlightRect(), QRect(40 - 16, 40 - 16, 120 + 32, 40 + 32));
    EXPECT_EQ(tour->callout()->findChild<QLabel*>("tour-callout-title")->text(), "One");
    EXPECT_GE(tour->callout()->x(), tour->highlightRect().right() + 20) << "callout on the right";

    // One click goes from index 0 to 2, because index 1 has no control.
    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    EXPECT_EQ(tour->controller()->currentIndex(), 2) << "the step without a control is passed over";
    EXPECT_EQ(tour->callout()->findChild<QLabel*>("tour-callout-title")->text(), "Three");
    // The control starts at y 300 and its highlight at 284, so the callout must end at 264 or
    // higher.
    EXPECT_LE(tour->callout()->geometry().bottom(), tour->highlightRect().top() - 20) << "callout above";

    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    EXPECT_TRUE(host.calls.isEmpty()) << "neither finished nor skipped: the tour is due again";
    flushDeletes();
    EXPECT_TRUE(tour.isNull());
}

TEST(CoachMarkTour, ATourWhoseLaterControlsAreMissingIsNotCompletedByItsFirstStep) {
    TourHost host;
    auto store = std::make_shared<InMemoryPreferencesStore>();
    auto flag = std::make_shared<SectionTourNotifier>(store, PreferenceKeys::hasCompletedTourReports);
    std::vector<TourTarget> steps = host.targets();
    // Now both later steps lack a control, so the first click already ends the tour.
    steps[2].key = QStringLiteral("also-missing");
    QPointer<CoachMarkTour> tour = showTourUnlessCompleted(TourFlag::of(flag), steps, &host.window);
    ASSERT_FALSE(tour.isNull());
    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(tour.isNull()) << "no step is left to show";
    EXPECT_FALSE(flag->state());
    // Nothing may be written at all, not even false: the store has no value for the key.
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedTourReports), std::nullopt);
    EXPECT_FALSE(showTourUnlessCompleted(TourFlag::of(flag), host.targets(), &host.window) == nullptr)
        << "shown again on the next visit";
}

TEST(CoachMarkTour, SkipEndsTheTourAtAnyStepIncludingTheLast) {
    TourHost host;
    QPointer<CoachMarkTour> tour = host.start(host.targets());
    // With the middle step passed over, a single click reaches the last step, where Skip must
    // still be there. Skipping reports "skip" even though a step was never shown.
    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    auto* skip = tour->findChild<QPushButton*>("coach-mark-skip");
    ASSERT_TRUE(skip && skip->isVisible());
    EXPECT_EQ(skip->text(), "Skip");
    QTest::mouseClick(skip, Qt::LeftButton);
    expectEndedWith(host, tour, "skip");
}

TEST(CoachMarkTour, SkipStaysClearOfAControlHighlightedInTheTopRightCorner) {
    TourHost host;
    // This control covers the corner where Skip otherwise stands, so the button has to give way.
    host.place("corner", QRect(700, 10, 190, 40));
    QPointer<CoachMarkTour> tour =
        host.start({buildTourTarget(TourAlign::bottom, "Corner", "Top right", "corner", false, "corner"),
                    buildTourTarget(TourAlign::right, "One", "First step", "one", false, "first")});
    auto* skip = tour->findChild<QPushButton*>("coach-mark-skip");
    ASSERT_NE(skip, nullptr);
    // The control's place is given in the window's coordinates and must be turned into the tour's
    // before it is compared with Skip.
    const QRect corner(tour->mapFrom(&host.window, QPoint(700, 10)), QSize(190, 40));
    EXPECT_FALSE(skip->geometry().intersects(corner)) << skip->geometry().y();
    // Giving way means going to the lower half of the tour, not just a little further down.
    EXPECT_GT(skip->geometry().top(), tour->height() / 2);
    // A step elsewhere puts it back in its corner.
    QTest::mouseClick(nextButton(tour), Qt::LeftButton);
    EXPECT_LT(skip->geometry().top(), 40);
}

TEST(CoachMarkTour, TheCalloutNeverCoversItsControlAndStaysInTheWindow) {
    // Controls whose asked-for side has no room in the 900 × 600 window.
    struct Case {
        const char* what;
        QRect control;
        TourAlign align;
    };
    // In the last two cases the control leaves hardly any room along one whole direction: 560 of
    // 600 pixels high leaves 20 above and below, so the callout must go beside it, and 880 of 900
    // wide sends it below.
    const Case cases[] = {
        {"below, at the bottom edge", QRect(300, 520, 200, 60), TourAlign::bottom},
        {"above, at the top edge", QRect(300, 10, 200, 40), TourAlign::top},
        {"right, at the right edge", QRect(760, 200, 130, 60), TourAlign::right},
        {"left, at the left edge", QRect(10, 200, 100, 60), TourAlign::left},
        {"below, as tall as the window", QRect(20, 20, 400, 560), TourAlign::bottom},
        {"right, as wide as the window", QRect(10, 20, 880, 150), TourAlign::right},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so no control or overlay of the case before is left in it.
        TourHost host;
        host.place("target", c.control);
        QPointer<CoachMarkTour> tour =
            host.start({buildTourTarget(c.align, "Title", "A body of a few words", "id", false, "target")});
        // The overlay fills the window, so the callout's geometry can be compared directly with
        // the window's rectangle.
        const QRect callout = tour->callout()->geometry();
        EXPECT_TRUE(host.window.rect().contains(callout)) << c.what;
        EXPECT_FALSE(callout.intersects(tour->highlightRect())) << c.what;
    }
}

// Escape ends the tour as "Skip" does, and the keyboard goes straight back where it was: a screen
// reader hears nothing of the going overlay (its "Skip") on the way.
TEST(CoachMarkTour, EscapeEndsTheTourAsSkipDoes) {
    QList<QWidget*> focused; // outlives the window, whose end still moves the focus
    TourHost host;
    auto* before = new QPushButton(QStringLiteral("Before"), &host.window);
    before->show();
    // The application reports a focus widget only for its active window, so this comes before
    // focus is set and checked.
    QApplication::setActiveWindow(&host.window);
    before->setFocus(Qt::TabFocusReason);
    QPointer<CoachMarkTour> tour = host.start(host.targets());
    QTest::mouseClick(nextButton(tour), Qt::LeftButton); // the keyboard stays with the tour between steps
    // Connected after the tour has started and moved on, so the list holds only the focus moves
    // that its end causes.
    QObject::connect(qApp, &QApplication::focusChanged, &host.window,
                     [&focused](QWidget*, QWidget* now) { focused << now; });
    // Falls back to the window itself if none of its children has the focus, so the key always has
    // a receiver.
    QWidget* keys = host.window.focusWidget() ? host.window.focusWidget() : &host.window;
    QTest::keyClick(keys, Qt::Key_Escape);
    expectEndedWith(host, tour, "skip");
    ASSERT_EQ(focused.size(), 1) << "one move of the focus, back where it was";
    EXPECT_EQ(focused.front(), before);
}

// Keyboard alone: each step opens on its title, Tab goes round the title, "Next →" and "Skip" (and
// back); Enter and Space on the title move nothing, on "Next →" they move on; at the end the keyboard
// is back on the control it was on before.
TEST(CoachMarkTour, TheKeyboardLandsOnEachStepsTitleAndReturnsWhereItWasAfterTheTour) {
    TourHost host;
    host.place("second", QRect(300, 120, 100, 40));
    auto* before = new QPushButton(QStringLiteral("Before"), &host.window);
    before->show();
    QApplication::setActiveWindow(&host.window);
    // The button must have the keyboard before the tour starts, as that is the place the tour goes
    // back to.
    before->setFocus(Qt::TabFocusReason);
    std::vector<TourTarget> steps = host.targets();
    steps[1].key = QStringLiteral("second");
    QPointer<CoachMarkTour> tour = host.start(steps);
    auto* skip = tour->findChild<QPushButton*>("coach-mark-skip");
    // Names the focused widget by class and object name for a failure message, or gives an empty
    // text when nothing has the focus.
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + " " + focus->objectName() : QString();
    };
    EXPECT_EQ(QApplication::focusWidget(), titleOf(tour)) << "the tour starts on its title";
    // Each row starts where the one before ended, from the title: next, skip, title, then back
    // over skip to next. The order matters beyond this loop, because the Space pressed afterwards
    // relies on the focus having ended on the next button.
    const struct {
        Qt::Key key;
        QWidget* to;
    } round[] = {{Qt::Key_Tab, nextButton(tour)}, {Qt::Key_Tab, skip},         {Qt::Key_Tab, titleOf(tour)},
                 {Qt::Key_Backtab, skip},         {Qt::Key_Backtab, nextButton(tour)}};
    for (const auto& press : round) {
        QTest::keyClick(QApplication::focusWidget(), press.key);
        EXPECT_EQ(QApplication::focusWidget(), press.to) << focusName().toStdString();
    }

    for (int step = 1; step <= 2; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_FALSE(tour.isNull());
        EXPECT_EQ(tour->controller()->currentIndex(), step);
        EXPECT_EQ(QApplication::focusWidget(), titleOf(tour)) << "on the new title, step " << step;
        // Neither key may act from the title, or a user who presses once too often would jump over
        // a step unread.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(tour->controller()->currentIndex(), step) << "the title presses nothing";
        // Goes from the title to the next button, ready for the Space of the next round or, after
        // the last round, for the one that finishes the tour.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    expectEndedWith(host, tour, "finish");
    EXPECT_EQ(QApplication::focusWidget(), before) << "the keyboard is back where it was";
}

// Each step is a dialog known by its title and described by its text, and the keyboard goes from one
// step straight to the next one's title, a heading heard by its words: the first thing heard of each
// step, and nothing on the way is named by the old step.
TEST(CoachMarkTour, EachStepIsADialogTheKeyboardEntersByItsOwnTitle) {
    TourHost host;
    host.place("second", QRect(300, 120, 100, 40));
    QApplication::setActiveWindow(&host.window);
    std::vector<TourTarget> steps = host.targets();
    steps[1].key = QStringLiteral("second");
    // Created before the tour starts, so that the focus event of the first step is heard too.
    AccessibilityHeard reader;
    // Without a listening reader the event lists would say nothing about the tour, so the test
    // stops here.
    ASSERT_TRUE(reader.listening());
    QPointer<CoachMarkTour> tour = host.start(steps);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(tour.isNull());
        // Holds the events since the last clear, or since the reader was made for step 0. One
        // entry proves that the focus did not touch another control on its way to the title.
        const QList<AccessibilityHeard::Event> focused = reader.of(QAccessible::Focus);
        ASSERT_EQ(focused.size(), 1) << "one move of the focus, to the step's title:\n"
                                     << reader.describe(QAccessible::Focus).toStdString();
        EXPECT_EQ(focused.front().object, titleOf(tour));
        EXPECT_EQ(focused.front().role, QAccessible::Heading);
        EXPECT_EQ(focused.front().name, steps[size_t(step)].title);
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(tour->callout());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), steps[size_t(step)].title);
        EXPECT_EQ(dialog->text(QAccessible::Description), steps[size_t(step)].body);
        // Leaves the last step open: pressing on would finish the tour, and there is no further
        // title to hear.
        if (step == 2)
            break;
        nextButton(tour)->setFocus(Qt::TabFocusReason);
        // Moving the focus to the next button is itself a focus event. Clearing after it and
        // before the key press leaves just what the change of step causes.
        reader.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }
}

TEST(CoachMarkTour, OnlyTheHighlightedControlMovesOn) {
    TourHost host;
    QPointer<CoachMarkTour> tour = host.start(host.targets());
    // The highlight covers x 24 to 175 and y 24 to 95, so this point lies well outside it, and the
    // next one at 60, 50 lies on the control.
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(700, 80)); // the darkened area
    EXPECT_EQ(tour->controller()->currentIndex(), 0);
    QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(60, 50)); // the highlight
    EXPECT_EQ(tour->controller()->currentIndex(), 2);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(CoachMarkTour, NothingIsShownWhenNoTargetIsOnScreen) {
    TourHost host;
    // Built directly, because the host's own start expects the tour to begin, and here it must
    // refuse. A refused tour runs neither callback, so it does not count as seen.
    auto* tour =
        buildCoachMarkTour([&] { host.calls << "finish"; }, [&] { host.calls << "skip"; },
                           {buildTourTarget(TourAlign::top, "T", "B", "id", false, "missing")}, &host.window);
    EXPECT_FALSE(tour->start());
    EXPECT_FALSE(tour->isVisible());
    EXPECT_TRUE(host.calls.isEmpty());
    // The tour never ran to an end that would remove it, so the test deletes it itself.
    delete tour;
}

TEST(CoachMarkTour, TheCalloutFollowsTheDarkFlag) {
    for (bool isDark : {false, true}) {
        TourCallout callout("Title", "Body", isDark, {});
        // The width is set first so that adjustSize works out the height for that width.
        callout.setFixedWidth(TourCallout::kMaxWidth);
        callout.adjustSize();
        const QImage shot = callout.grab().toImage();
        // Eight pixels from the left edge at half height there is card colour and no text.
        EXPECT_EQ(shot.pixelColor(8, shot.height() / 2).rgb(), TourCallout::cardColor(isDark).rgb());
        // The light title is black with an alpha of 0xDD, so the comparison covers the alpha as
        // well.
        EXPECT_EQ(TourCallout::titleColor(isDark), isDark ? QColor(Qt::white) : QColor(0, 0, 0, 0xDD));
    }
}

TEST(CoachMarkTour, ASkippedSectionTourNeverShowsAgain) {
    TourHost host;
    auto store = std::make_shared<InMemoryPreferencesStore>();
    auto flag = std::make_shared<SectionTourNotifier>(store, PreferenceKeys::hasCompletedTourReports);
    QPointer<CoachMarkTour> tour = showTourUnlessCompleted(TourFlag::of(flag), host.targets(), &host.window);
    ASSERT_FALSE(tour.isNull());
    // Skipping counts as completed: it sets the flag and stores true, unlike the tour that ran out
    // of controls.
    QTest::mouseClick(tour->findChild<QPushButton*>("coach-mark-skip"), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(flag->state());
    EXPECT_EQ(store->getBool(PreferenceKeys::hasCompletedTourReports), true);

    // A new notifier over the same store knows only what was stored, as after a restart. It must
    // find the tour completed, so that no overlay is built and null comes back.
    auto nextRun = std::make_shared<SectionTourNotifier>(store, PreferenceKeys::hasCompletedTourReports);
    EXPECT_EQ(showTourUnlessCompleted(TourFlag::of(nextRun), host.targets(), &host.window), nullptr);
}

} // namespace

} // namespace coach_mark_tour_test
