// The host's own units, linked from its library: DPI arithmetic, theme decision, plug-in order,
// command line, identity.
#include "host/application_identity.h"
#include "host/command_line.h"
#include "host/dpi_scaling.h"
#include "host/plugin_registration.h"
#include "host/system_theme.h"

#include "quarn_version.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace host_units_test {

namespace {

// Sizes are written for 96 DPI and multiplied by dpi/96, so at 120 the origin 10 becomes 12.5 and
// is expected as 12, while the minimum height 700 becomes 875 exactly.
TEST(DpiScaling, MainWindowRectAndMinimumTrackSizeFollowTheMonitorDpi) {
    const struct {
        unsigned dpi;
        PixelRect window;
        PixelSize minimum;
    } cases[] = {
        {96, {10, 10, 1280, 720}, {960, 700}},
        {120, {12, 12, 1600, 900}, {1200, 875}},
        {144, {15, 15, 1920, 1080}, {1440, 1050}},
        {168, {17, 17, 2240, 1260}, {1680, 1225}}, // 1.75: 17.5 truncated toward zero
    };
    for (const auto& c : cases) {
        // Adds the DPI to a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(ScaleToDpi(kMainWindowOrigin, kMainWindowSize, c.dpi), c.window);
        EXPECT_EQ(MinimumTrackSize(c.dpi), c.minimum);
    }
}

TEST(SystemTheme, DarkTitleBarExactlyWhenAppsUseLightThemeIsZero) {
    const std::pair<std::optional<std::uint32_t>, std::optional<bool>> cases[] = {
        {std::nullopt, std::nullopt}, // unreadable: change nothing
        {0u, true},
        {1u, false},
        {2u, false},
        {0xFFFFFFFFu, false},
    };
    // Comparing whole optionals keeps "no decision" apart from "light": an empty result does not
    // equal false.
    for (const auto& [value, dark] : cases)
        EXPECT_EQ(DarkTitleBarForLightThemeValue(value), dark);
}

// Stands in for the real registry: it notes each name asked for, in order, and owns the registrars
// it hands out.
struct RecordingRegistry : PluginRegistry {
    QStringList lookups;
    // Held by pointer so that registrars already handed out keep their address when the vector
    // grows; they live as long as the registry.
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
    PluginRegistrar* registrarForPlugin(const QString& name) override {
        lookups << name;
        registrars.push_back(std::make_unique<PluginRegistrar>(PluginRegistrar{name, nullptr}));
        return registrars.back().get();
    }
};

TEST(PluginRegistration, LooksUpEveryPluginOnceInTheFixedOrder) {
    RecordingRegistry first;
    RegisterNativePlugins(first);
    EXPECT_EQ(first.lookups, (QStringList{"deep_links", "in_app_update", "file_selection", "local_time_zone",
                                          "permissions", "crash_reporting", "sharing", "sqlite_library",
                                          "system_tray", "url_launcher"}));
    // A second, empty registry shows that registering again in the same process repeats the full
    // list in the same order.
    RecordingRegistry second;
    RegisterNativePlugins(second);
    EXPECT_EQ(second.lookups, first.lookups);
    EXPECT_EQ(NativePluginNames(), first.lookups);
}

TEST(CommandLine, ArgumentsAfterTheProgramNameInOrderWithInvalidTextEmptied) {
    char program[] = "/opt/quarn/quarn";
    char flag[] = "--flag";
    char words[] = "two words";
    // The byte 0xFF never occurs in valid UTF-8.
    char invalid[] = "bad\xFF";
    char* argv[] = {program, flag, words, invalid, nullptr};
    // The invalid argument leaves an empty string in its place, so the positions of the others do
    // not shift.
    EXPECT_EQ(CommandLineArgumentsUtf8(4, argv), (std::vector<std::string>{"--flag", "two words", ""}));
    // The same array with a count of 1 shows that the count sets the end, not the null pointer.
    EXPECT_TRUE(CommandLineArgumentsUtf8(1, argv).empty());
}

TEST(ApplicationIdentity, TheProgramCarriesTheProjectsVersion) {
    // These values are global to the process, so they are kept here and put back below for other
    // tests.
    const QString name = QCoreApplication::applicationName(), version = QCoreApplication::applicationVersion(),
                  organisation = QCoreApplication::organizationName();
    SetApplicationIdentity();
    // EXPECT rather than ASSERT: a mismatch does not return early, so the restoring calls still
    // run.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quarn"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("io.quarn"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(QUARN_APP_VERSION));
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    QCoreApplication::setOrganizationName(organisation);
}

} // namespace

} // namespace host_units_test
