#include "widgets/focus_spot.h"

#include "fakes/section_rail.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace focus_spot_test {

// A dialog opened from a control (a tile's Connect) fails and the page under it is built anew meanwhile:
// closed, the dialog gives the keyboard back to the new control of the same name, not to the window's
// first control.
TEST(FocusSpot, APageRebuiltUnderADialogGetsTheFocusBackOnItsControl) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("Dashboard"), &window);
    column->addWidget(first);
    auto* area = new QWidget(&window);
    area->setObjectName(QStringLiteral("page"));
    column->addWidget(area);
    auto* tiles = new QVBoxLayout(area);
    const auto build = [&] {
        auto* page = new QWidget(area);
        page->setObjectName(QStringLiteral("tiles"));
        auto* layout = new QVBoxLayout(page);
        for (const char* name : {"trello-connect", "slack-connect"}) {
            auto* button = new QPushButton(QString::fromLatin1(name), page);
            button->setObjectName(QString::fromLatin1(name));
            layout->addWidget(button);
        }
        tiles->addWidget(page);
        page->show();
        return page;
    };
    QPointer<QWidget> page = build();
    window.show();
    QApplication::setActiveWindow(&window);
    page->findChild<QPushButton*>(QStringLiteral("slack-connect"))->setFocus();

    QDialog dialog(&window);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The failure changes the tiles: the page is built anew under the dialog.
    const FocusSpot spot = FocusSpot::of(area);
    EXPECT_FALSE(spot.isEmpty());
    delete page;
    QWidget* rebuilt = build();
    spot.restore(area);

    // What the window gives the keyboard back to once the dialog is gone.
    dialog.reject();
    EXPECT_EQ(window.focusWidget(), rebuilt->findChild<QPushButton*>(QStringLiteral("slack-connect")))
        << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "nothing");
}

// A screen opened with its sections' rail first: the keyboard goes to the chosen section, where the
// user is, not to the rail's first entry.
TEST(FocusSpot, TheFirstStopOfAGroupWithAChosenOneIsTheChosenOne) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QPushButton(QStringLiteral("Before"), &window)); // where the keyboard is now
    auto* screen = new QWidget(&window);
    column->addWidget(screen);
    auto* screenColumn = new QVBoxLayout(screen);
    auto* rail = new QWidget(screen);
    const QList<QPushButton*> sections = addSectionRail(rail, {"Dashboard", "Reports", "Calendar"}, 2);
    screenColumn->addWidget(rail);
    screenColumn->addWidget(new QLineEdit(screen));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(focusFirstStop(screen));
    EXPECT_EQ(QApplication::focusWidget(), sections[2]);
}

} // namespace focus_spot_test
