#include "platform/probe/active_window.h"

#include <gtest/gtest.h>

namespace active_window_test {

namespace {

struct ScriptedProbe : ForegroundProbe {
    std::optional<NativeWindowId> window = 42;
    std::string title = "Inbox";
    std::uint32_t processId = 1234;
    std::string appName = "Mail";
    std::string address;
    int addressReads = 0;

    std::optional<NativeWindowId> foregroundWindow() override { return window; }
    std::string readWindowTitle(NativeWindowId) override { return title; }
    std::uint32_t readProcessId(NativeWindowId) override { return processId; }
    std::string readApplicationName(NativeWindowId, std::uint32_t) override { return appName; }
    std::string readBrowserAddress(NativeWindowId) override {
        ++addressReads;
        return address;
    }
};

TEST(BrowserWords, MatchTheFiveWordsAnywhereIgnoringAsciiCase) {
    const std::pair<const char*, bool> cases[] = {
        {"Google Chrome", true},   {"Safari", true},         {"Mozilla Firefox", true}, {"Microsoft Edge", true},
        {"Tor Browser", true},     {"Knowledge Base", true}, {"EDGE", true},           {"Opera", false},
        {"Visual Studio Code", false}, {"", false},          {"Ｃhrome", false}, // full-width letters are not ASCII
    };
    for (const auto& [name, browser] : cases)
        EXPECT_EQ(looksLikeBrowser(name), browser) << name;
}

TEST(ActiveWindow, NoForegroundWindowGivesNothing) {
    ScriptedProbe probe;
    probe.window = std::nullopt;
    EXPECT_FALSE(readActiveWindow(probe).has_value());
}

TEST(ActiveWindow, MapHoldsTextValuesAndUrlOnlyForBrowsersWithAnAddress) {
    ScriptedProbe probe;
    EXPECT_EQ(*readActiveWindow(probe),
              (ActiveWindowMap{{"appName", "Mail"}, {"bundleId", "1234"}, {"title", "Inbox"}}));
    EXPECT_EQ(probe.addressReads, 0); // not a browser: never probed

    probe.appName = "Firefox";
    probe.address = "https://example.org/";
    probe.processId = 0;
    probe.title = "";
    EXPECT_EQ(*readActiveWindow(probe), (ActiveWindowMap{{"appName", "Firefox"},
                                                         {"bundleId", "0"},
                                                         {"title", ""},
                                                         {"url", "https://example.org/"}}));
    probe.address = "";
    EXPECT_EQ(readActiveWindow(probe)->count("url"), 0u); // an empty address is left out, not sent empty
    EXPECT_EQ(probe.addressReads, 2);
}

} // namespace

} // namespace active_window_test
