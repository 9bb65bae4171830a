// The rail's tracking indicator and profile avatar are refreshed whenever tracking or the account is
// read again: a screen reader hears them only when what they say changes.
#include "widgets/sidebar_activity_rail.h"

#include "fakes/accessibility_heard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace sidebar_activity_rail_test {

namespace {

TEST(SidebarActivityRail, ARefreshThatSaysTheSameIsNotHeard) {
    SidebarActivityRail rail;
    rail.setTrackingIndicatorKey(QStringLiteral("tracking-indicator"));
    rail.setTracking(false, QStringLiteral("TRACKING PAUSED"));
    rail.setProfile(QStringLiteral("AD"), QStringLiteral("ada@example.com"), QStringLiteral("Account"),
                    QStringLiteral("Sign out"));
    rail.show();
    QApplication::processEvents();

    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());
    reader.remember(&rail);
    rail.setTracking(false, QStringLiteral("TRACKING PAUSED"));
    rail.setProfile(QStringLiteral("AD"), QStringLiteral("ada@example.com"), QStringLiteral("Account"),
                    QStringLiteral("Sign out"));
    EXPECT_EQ(reader.repeated(), QStringList());
    EXPECT_TRUE(reader.of(QAccessible::NameChanged).isEmpty()) << reader.describe(QAccessible::NameChanged).toStdString();

    // What changes is heard, once.
    rail.setTracking(true, QStringLiteral("TRACKING ACTIVE"));
    auto* indicator = rail.findChild<QAbstractButton*>(QStringLiteral("tracking-indicator"));
    ASSERT_TRUE(indicator);
    const auto told = reader.of(QAccessible::NameChanged, indicator);
    ASSERT_EQ(told.size(), 1) << reader.describe(QAccessible::NameChanged).toStdString();
    EXPECT_EQ(told.front().name, QStringLiteral("TRACKING ACTIVE"));
}

// A change of look asks for the rail's entries again: the same entries stay (made anew, the keyboard's
// place on the rail would be lost).
TEST(SidebarActivityRail, TheSameEntriesAskedAgainStay) {
    SidebarActivityRail rail;
    const std::vector<SidebarRailItem> upper{{0, QStringLiteral("home"), QStringLiteral("Dashboard")},
                                             {1, QStringLiteral("chart"), QStringLiteral("Reports")}};
    const std::vector<SidebarRailItem> footer{{2, QStringLiteral("gear"), QStringLiteral("Settings")}};
    rail.setItems(upper, footer);
    rail.show();
    QApplication::processEvents();
    auto entryNamed = [&rail](const QString& name) -> QAbstractButton* {
        for (auto* button : rail.findChildren<QAbstractButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    };
    QAbstractButton* reports = entryNamed(QStringLiteral("Reports"));
    ASSERT_TRUE(reports);
    const QPointer<QAbstractButton> kept(reports);

    rail.setItems(upper, footer);
    EXPECT_TRUE(kept);

    // Other words make other entries.
    auto renamed = upper;
    renamed[1].label = QStringLiteral("Berichte");
    rail.setItems(renamed, footer);
    EXPECT_FALSE(kept);
    EXPECT_TRUE(entryNamed(QStringLiteral("Berichte")));
}

} // namespace

} // namespace sidebar_activity_rail_test
