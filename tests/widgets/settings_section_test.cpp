#include "widgets/settings_section.h"

#include <gtest/gtest.h>

namespace settings_section_test {

namespace {

TEST(SettingsCardLook, EachPlatformHasItsCornersBorderAndShadow) {
    struct Case {
        DesktopThemePlatform platform;
        bool dark;
        double radius;
        double border;
        bool shadow;
    };
    const Case cases[] = {
        {DesktopThemePlatform::macos, false, 10, 0.8, false},
        {DesktopThemePlatform::windows, false, 8, 0.5, true},
        {DesktopThemePlatform::windows, true, 8, 0.5, false}, // no shadow in the dark theme
        {DesktopThemePlatform::linux, false, 8, 1.0, false},
        {DesktopThemePlatform::system, false, 8, 1.0, false}, // drawn like linux
    };
    for (const Case& c : cases) {
        const SettingsCardLook look = SettingsCardLook::of(c.platform, c.dark);
        SCOPED_TRACE(desktopThemePlatformName(c.platform).toStdString() + (c.dark ? " dark" : " light"));
        EXPECT_DOUBLE_EQ(look.cornerRadius, c.radius);
        EXPECT_DOUBLE_EQ(look.borderWidth, c.border);
        EXPECT_EQ(look.shadow.has_value(), c.shadow);
    }
    const SettingsCardLook light = SettingsCardLook::of(DesktopThemePlatform::windows, false);
    EXPECT_EQ(light.background, QColor(Qt::white));
    EXPECT_EQ(light.borderColor.rgb() & 0xffffff, 0u);
    EXPECT_NEAR(light.borderColor.alphaF(), 0.06, 0.01);
    EXPECT_NEAR(light.shadow->color.alphaF(), 0.02, 0.01);
    EXPECT_EQ(light.shadow->offset, QPointF(0, 1));
    EXPECT_DOUBLE_EQ(light.shadow->blur, 4);
    const SettingsCardLook dark = SettingsCardLook::of(DesktopThemePlatform::linux, true);
    EXPECT_EQ(dark.background.rgb() & 0xffffff, 0xffffffu);
    EXPECT_NEAR(dark.background.alphaF(), 0.02, 0.01);
    EXPECT_NEAR(dark.borderColor.alphaF(), 0.06, 0.01);
}

TEST(SettingsSectionHeader, ShowsItsTitleInCapitalsWhateverTheTranslationsCase) {
    SettingsSectionHeader header(QStringLiteral("Données & stockage"), false);
    EXPECT_EQ(header.text(), QStringLiteral("DONNÉES & STOCKAGE"));
}

} // namespace

} // namespace settings_section_test
