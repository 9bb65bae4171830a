/*
 * Checks that the menu bar display mode is read from the `menu_bar_display_mode` preference by
 * exact name, falls back to currentTask, and reaches the callback and the store only when it
 * changes.
 */
#include "providers/menu_bar_display_mode_notifier.h"

#include <gtest/gtest.h>

namespace menu_bar_display_mode_notifier_test {

namespace {

TEST(MenuBarDisplayModeNotifier, StartsWithTheStoredModeOrCurrentTask) {
    // The last two rows pin the fallback: "hourly" is no mode, and "NextTask" differs from
    // "nextTask" by its capital letter, so both read as currentTask.
    const std::pair<std::optional<QString>, MenuBarDisplayMode> cases[] = {
        {std::nullopt, MenuBarDisplayMode::currentTask},
        {QStringLiteral("nextTask"), MenuBarDisplayMode::nextTask},
        {QStringLiteral("dailyHours"), MenuBarDisplayMode::dailyHours},
        {QStringLiteral("hourly"), MenuBarDisplayMode::currentTask},
        {QStringLiteral("NextTask"), MenuBarDisplayMode::currentTask},
    };
    for (const auto& [stored, mode] : cases) {
        auto store = std::make_shared<InMemoryPreferencesStore>();
        // Without a stored value the key stays absent, which is a different case from an unknown
        // name.
        if (stored)
            store->setString(QStringLiteral("menu_bar_display_mode"), *stored);
        EXPECT_EQ(MenuBarDisplayModeNotifier(store).state(), mode) << stored.value_or("-").toStdString();
    }
}

TEST(MenuBarDisplayModeNotifier, SettingANewModeTellsAndStoresItsName) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    MenuBarDisplayModeNotifier notifier(store);
    std::vector<MenuBarDisplayMode> told;
    notifier.setOnChanged([&](MenuBarDisplayMode mode) { told.push_back(mode); });

    // With an empty store the notifier already stands at currentTask, so this is an equal value
    // and must leave no trace.
    notifier.setMode(MenuBarDisplayMode::currentTask);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(store->containsKey(QStringLiteral("menu_bar_display_mode")))
        << "the set mode is not stored again";

    notifier.setMode(MenuBarDisplayMode::focusPercent);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], MenuBarDisplayMode::focusPercent);
    EXPECT_EQ(store->getString(QStringLiteral("menu_bar_display_mode")), QStringLiteral("focusPercent"));
}

} // namespace

} // namespace menu_bar_display_mode_notifier_test
