#include "providers/calendar_layout_notifier.h"

#include <gtest/gtest.h>

namespace calendar_layout_notifier_test {

TEST(CalendarLayoutNotifier, ReadsClampsAndStoresTheWidths) {
    auto preferences = std::make_shared<InMemoryPreferencesStore>();
    CalendarLayoutNotifier fresh(preferences);
    EXPECT_EQ(fresh.state(), (CalendarLayoutState{280, 300}));

    preferences->setDouble(CalendarLayoutNotifier::kLeftWidthKey, 900);
    preferences->setDouble(CalendarLayoutNotifier::kRightWidthKey, 10);
    CalendarLayoutNotifier notifier(preferences);
    EXPECT_EQ(notifier.state(), (CalendarLayoutState{480, 240}));

    int changes = 0;
    auto subscription = notifier.addListener([&](const CalendarLayoutState&) { ++changes; });
    notifier.setLeftWidth(100); // clamps to 220
    notifier.setLeftWidth(220); // equal: nothing
    notifier.setRightWidth(333.5);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(notifier.state(), (CalendarLayoutState{220, 333.5}));
    EXPECT_EQ(preferences->getDouble(CalendarLayoutNotifier::kLeftWidthKey), 220.0);
    EXPECT_EQ(preferences->getDouble(CalendarLayoutNotifier::kRightWidthKey), 333.5);
}

} // namespace calendar_layout_notifier_test
