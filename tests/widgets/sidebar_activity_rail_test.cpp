// The rail's tracking indicator and profile avatar are refreshed whenever tracking or the account is
// read again: a screen reader hears them only when what they say changes.
#include "widgets/sidebar_activity_rail.h"

#include "fakes/accessibility_heard.h"

#include <QAbstractButton>
#include <QApplication>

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

} // namespace

} // namespace sidebar_activity_rail_test
