// Where the keyboard goes when a tour ends.
#include "widgets/coach_mark_tour.h"

#include "fakes/section_rail.h"
#include "services/tour/tour_target.h"
#include "widgets/accessible_control.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace coach_mark_tour_focus_test {

// A tour that started while the keyboard was nowhere in the window (a screen just built) gives it,
// on Escape, to where the user is: the chosen section of the window's rail, not the rail's first one.
TEST(CoachMarkTourFocus, EscapeWithNoFocusBeforeGoesToTheChosenSection) {
    QWidget window;
    window.resize(900, 600);
    auto* rail = new QWidget(&window);
    rail->setGeometry(0, 0, 80, 600);
    const QList<QPushButton*> sections = addSectionRail(rail, {"Dashboard", "Reports", "Categories"}, 2);
    auto* target = new QLabel(QStringLiteral("Rules"), &window);
    target->setObjectName(QStringLiteral("rules"));
    target->setGeometry(200, 100, 200, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    window.setFocus(); // the window itself, none of its controls, has the keyboard

    QPointer<CoachMarkTour> tour = buildCoachMarkTour(
        [] {}, [] {}, {buildTourTarget(TourAlign::bottom, "Rules", "Your rules", "rules", false, "rules")}, &window);
    ASSERT_TRUE(tour->start());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget(), sections[2]) << QApplication::focusWidget()->metaObject()->className();
}

} // namespace coach_mark_tour_focus_test
