#include "services/theme/theme_service.h"
#include "widgets/pill_tab_bar.h"
#include "widgets/sidebar_activity_rail.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace keyboard_focus_look_test {

namespace {

QImage look(QWidget* widget) {
    return widget->grab().toImage();
}

// Shows `window` as the window the keyboard types into.
void showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
}

} // namespace

// The rail's entries are reached with Tab, show where the focus is, and Enter or Space selects one; a
// click gives no focus (no ring after a click).
TEST(SidebarActivityRail, KeyboardFocusIsDrawnAndEnterSelects) {
    SidebarActivityRail rail;
    rail.setTheme(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    rail.setItems({{0, QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
                   {1, QStringLiteral("bar_chart"), QStringLiteral("Reports")}},
                  {{3, QStringLiteral("settings"), QStringLiteral("Settings")}});
    rail.resize(SidebarActivityRail::kWidth, 500);
    showActive(&rail);
    auto* reports = rail.findChild<QAbstractButton*>(QStringLiteral("sidebar-item-1"));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->focusPolicy(), Qt::TabFocus);

    const QImage plain = look(reports);
    reports->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reports->hasFocus());
    EXPECT_NE(look(reports), plain) << "the focused entry looks different";

    QSignalSpy selected(&rail, &SidebarActivityRail::selected);
    QTest::keyClick(reports, Qt::Key_Return);
    QTest::keyClick(reports, Qt::Key_Space);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0][0].toInt(), 1);
}

TEST(PillTabBar, KeyboardFocusIsDrawnAndEnterSelects) {
    PillTabBar bar;
    bar.setObjectName(QStringLiteral("tabs"));
    bar.setTabs({QStringLiteral("Apps"), QStringLiteral("Websites")});
    bar.resize(400, 60);
    showActive(&bar);
    EXPECT_TRUE(bar.tabButton(0)->focusPolicy() & Qt::TabFocus) << "Tab reaches the selected tab";
    for (int tab : {0, 1}) {
        QWidget* button = bar.tabButton(tab);
        EXPECT_FALSE(button->focusPolicy() & Qt::ClickFocus) << "no ring after a click: " << tab;
        // The window gives its first Tab stop, the first tab, the focus when it is shown.
        button->clearFocus();
        const QImage plain = look(button);
        const QSize size = button->sizeHint();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_NE(look(button), plain) << "the focused tab looks different, selected or not: " << tab;
        EXPECT_EQ(button->sizeHint(), size) << "the ring does not change its size";
        button->clearFocus();
    }
    QSignalSpy changed(&bar, &PillTabBar::currentChanged);
    bar.tabButton(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar.tabButton(1), Qt::Key_Return);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
}

} // namespace keyboard_focus_look_test
