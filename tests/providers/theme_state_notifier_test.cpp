/*
 * Checks how the theme notifier turns two stored names, platform and mode, into one state and
 * writes each choice back by name. A choice is shown to listeners whether or not the store can
 * save it; a failed save ends as a logged warning.
 */
#include "storage/preference_keys.h"
#include "providers/theme_state_notifier.h"

#include "fakes/failing_preferences_store.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

namespace theme_state_notifier_test {

namespace {

TEST(ThemeStateNotifier, LoadsTheStoredChoiceAndTreatsUnknownNamesAsSystem) {
    // Names match by exact letter case, so "Windows" and "DARK" fall back to system just as the
    // unknown "sepia" does.
    const std::vector<std::tuple<QString, QString, DesktopThemeState>> cases = {
        {"macos", "dark", {DesktopThemePlatform::macos, ThemeMode::dark}},
        {"linux", "light", {DesktopThemePlatform::linux, ThemeMode::light}},
        {"Windows", "DARK", {DesktopThemePlatform::system, ThemeMode::system}},
        {"", "sepia", {DesktopThemePlatform::system, ThemeMode::system}},
    };
    for (const auto& [platform, mode, expected] : cases) {
        auto store = std::make_shared<InMemoryPreferencesStore>();
        store->setString(PreferenceKeys::desktopThemePlatform, platform);
        store->setString(PreferenceKeys::desktopThemeMode, mode);
        EXPECT_EQ(ThemeStateNotifier(store).state(), expected) << platform.toStdString() << "/" << mode.toStdString();
    }
    // With neither key stored the state is the default one.
    EXPECT_EQ(ThemeStateNotifier(std::make_shared<InMemoryPreferencesStore>()).state(), DesktopThemeState{});
}

TEST(ThemeStateNotifier, AChoiceShowsAtOnceAndIsStoredByName) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    ThemeStateNotifier notifier(store);
    std::vector<DesktopThemeState> heard;
    auto subscription = notifier.addListener([&](const DesktopThemeState& s) { heard.push_back(s); });
    notifier.setPlatform(DesktopThemePlatform::macos);
    notifier.setThemeMode(ThemeMode::dark);
    // Each setter changes one half and keeps the other: the first state still has the system mode,
    // the second keeps macos. The listener is not called with the state it starts from.
    EXPECT_EQ(heard, (std::vector<DesktopThemeState>{{DesktopThemePlatform::macos, ThemeMode::system},
                                                     {DesktopThemePlatform::macos, ThemeMode::dark}}));
    EXPECT_EQ(store->getString(PreferenceKeys::desktopThemePlatform), "macos");
    EXPECT_EQ(store->getString(PreferenceKeys::desktopThemeMode), "dark");
}

TEST(ThemeStateNotifier, AFailedSaveIsAWarningAndTheChoiceStaysForTheRun) {
    LogCapture log;
    // Neither setter throws over this store, so callers need no handling of their own.
    ThemeStateNotifier notifier(std::make_shared<FailingPreferencesStore>());
    notifier.setThemeMode(ThemeMode::light);
    notifier.setPlatform(DesktopThemePlatform::linux);
    EXPECT_EQ(notifier.state(), (DesktopThemeState{DesktopThemePlatform::linux, ThemeMode::light}));
    // One warning for each failed save, in the order of the calls: the mode was set before the
    // platform.
    EXPECT_EQ(log.at(AppLogger::Level::warning), (QStringList{"[ThemeStateNotifier] Error saving theme mode setting",
                                                              "[ThemeStateNotifier] Error saving platform theme setting"}));
}

} // namespace

} // namespace theme_state_notifier_test
