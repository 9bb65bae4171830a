// The application scrolls every focused control into view, in every scroll area around it, wherever
// the focus comes from (the suite runs with the application's own focus handling, as the program does).
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace focus_in_view_test {

namespace {

// A column of buttons, far taller than its scroll area.
QScrollArea* scrollingColumn(QWidget* parent, int buttons, QList<QPushButton*>& made) {
    auto* area = new QScrollArea(parent);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    for (int i = 0; i < buttons; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(i));
        button->setMinimumHeight(40);
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        made << button;
    }
    area->setWidget(column);
    area->setWidgetResizable(true);
    return area;
}

bool shownIn(QWidget* widget, QScrollArea* area) {
    const QRect onViewport(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(onViewport);
}

TEST(FocusInView, AFocusedControlIsScrolledIntoViewWhereverTheFocusComesFrom) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QList<QPushButton*> buttons;
    QScrollArea* area = scrollingColumn(&window, 30, buttons);
    layout->addWidget(area);
    window.resize(300, 240);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    // Set by the program (a screen focusing a control of its own).
    buttons.last()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(shownIn(buttons.last(), area)) << area->verticalScrollBar()->value();
    // Back up by the keyboard, past the top of the view.
    buttons[1]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(buttons[1], Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), buttons[0]);
    EXPECT_TRUE(shownIn(buttons[0], area));
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

TEST(FocusInView, EveryScrollAreaAroundTheControlMovesToShowIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outer = new QScrollArea(&window);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* spacer = new QWidget;
    spacer->setFixedHeight(900);
    pageLayout->addWidget(spacer);
    QList<QPushButton*> buttons;
    QScrollArea* inner = scrollingColumn(page, 20, buttons);
    inner->setFixedHeight(150);
    pageLayout->addWidget(inner);
    outer->setWidget(page);
    outer->setWidgetResizable(true);
    layout->addWidget(outer);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    buttons.last()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(shownIn(buttons.last(), inner));
    EXPECT_TRUE(shownIn(buttons.last(), outer)) << outer->verticalScrollBar()->value();
}

} // namespace

} // namespace focus_in_view_test
