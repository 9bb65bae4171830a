/*
 * Pins the theme layer from stored names to finished themes. Names are parsed into a platform look
 * and a mode, "system" is resolved through the running platform and the brightness of the
 * operating system, and a look with a brightness selects a set of tokens. The last test builds the
 * light and dark theme of each look and compares them with those tokens, then measures the
 * contrast of the text colours. The tests share no state and can run in any order.
 */
#include "services/theme/desktop_theme_state.h"
#include "services/theme/system_brightness.h"
#include "services/theme/theme_service.h"

#include <gtest/gtest.h>

namespace theme_service_test {

namespace {

TEST(ThemeNames, ParseExactNamesAndFallBackToSystem) {
    // Matching is case-sensitive, and a name that is unknown, empty or differs in case falls back
    // to system.
    const std::vector<std::pair<QString, DesktopThemePlatform>> platforms = {
        {"system", DesktopThemePlatform::system}, {"macos", DesktopThemePlatform::macos},
        {"windows", DesktopThemePlatform::windows}, {"linux", DesktopThemePlatform::linux},
        {"Windows", DesktopThemePlatform::system}, {"MACOS", DesktopThemePlatform::system},
        {"ubuntu", DesktopThemePlatform::system},  {"", DesktopThemePlatform::system}};
    for (const auto& [name, platform] : platforms) {
        EXPECT_EQ(parseDesktopThemePlatform(name), platform) << name.toStdString();
        // The way back from value to name is checked just for looks other than system, because
        // "ubuntu" parses to system and could not return as "ubuntu".
        if (parseDesktopThemePlatform(name) != DesktopThemePlatform::system) {
            EXPECT_EQ(desktopThemePlatformName(platform), name);
        }
    }
    const std::vector<std::pair<QString, ThemeMode>> modes = {
        {"system", ThemeMode::system}, {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
        {"Dark", ThemeMode::system},   {"night", ThemeMode::system}};
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(parseThemeMode(name), mode) << name.toStdString();
    EXPECT_EQ(themeModeName(ThemeMode::dark), "dark");
}

TEST(ThemeNames, SystemFollowsTheRunningPlatformAndTheOperatingSystemsBrightness) {
#if defined(Q_OS_WIN)
    // Which branch is compiled depends on the build platform; on one that is neither Windows nor
    // Linux this check is left out.
    EXPECT_EQ(resolveDesktopThemePlatform(DesktopThemePlatform::system), DesktopThemePlatform::windows);
#elif defined(Q_OS_LINUX)
    EXPECT_EQ(resolveDesktopThemePlatform(DesktopThemePlatform::system), DesktopThemePlatform::linux);
#endif
    EXPECT_EQ(resolveDesktopThemePlatform(DesktopThemePlatform::macos), DesktopThemePlatform::macos);
    // The operating system's brightness counts in system mode alone; an explicit light or dark
    // wins over it.
    EXPECT_EQ(effectiveBrightness(ThemeMode::system, Brightness::dark), Brightness::dark);
    EXPECT_EQ(effectiveBrightness(ThemeMode::system, Brightness::light), Brightness::light);
    EXPECT_EQ(effectiveBrightness(ThemeMode::light, Brightness::dark), Brightness::light);
    EXPECT_EQ(effectiveBrightness(ThemeMode::dark, Brightness::light), Brightness::dark);

    // The inputs keep the quotes and the line break with which gsettings prints a string, so the
    // parser must cope with both. Everything but prefer-dark, empty text included, means light.
    for (const auto& [setting, brightness] : std::vector<std::pair<QString, Brightness>>{
             {"'prefer-dark'\n", Brightness::dark}, {"'prefer-light'\n", Brightness::light},
             {"'default'\n", Brightness::light}, {"", Brightness::light}})
        EXPECT_EQ(SystemBrightness::fromColorSchemeSetting(setting), brightness) << setting.toStdString();
}

TEST(DesktopThemeState, CopyWithKeepsWhatIsNotGiven) {
    const DesktopThemeState state{DesktopThemePlatform::linux, ThemeMode::dark};
    EXPECT_EQ(state.copyWith(), state);
    // A field left out of the braces counts as not given, so the platform stays linux while the
    // mode changes.
    EXPECT_EQ(state.copyWith({.mode = ThemeMode::light}), (DesktopThemeState{DesktopThemePlatform::linux, ThemeMode::light}));
    EXPECT_EQ(state.copyWith({.platform = DesktopThemePlatform::macos}),
              (DesktopThemeState{DesktopThemePlatform::macos, ThemeMode::dark}));
}

// One expected line of the table below. The rows are filled by position, so a field added or moved
// here shifts the values in every row. Colours are compared as #rrggbb without alpha, which is why
// the alpha values have fields of their own.
struct TokenRow {
    DesktopThemePlatform look;
    Brightness brightness;
    const char* page;
    const char* surface;
    int dividerAlpha;
    const char* accent;
    const char* error;
    QString font;
    double titleSize;
    int titleWeight;
    bool titleCentered;
    double cardRadius, cardBorder, dialogRadius;
    int buttonWeight;
    int fieldFillAlpha;
    double fieldPaddingVertical, fieldFocusedWidth;
};

TEST(ThemeTokens, EveryLookAndBrightnessHasItsTokens) {
    using P = DesktopThemePlatform;
    using B = Brightness;
    // From the font on, the first row reads: title size 14, weight 400, not centred; card radius 8
    // with a 0.5 border; dialog radius 8; button weight 400; field fill alpha 255; vertical
    // padding 10; focused border 2.
    const std::vector<TokenRow> rows = {
        {P::windows, B::light, "#f3f3f3", "#ffffff", 15, "#0078d4", "#e81123", "Segoe UI", 14, 400, false, 8, 0.5, 8, 400, 255, 10, 2},
        {P::windows, B::dark, "#202020", "#2d2d2d", 15, "#0078d4", "#e81123", "Segoe UI", 14, 400, false, 8, 0.5, 8, 400, 5, 10, 2},
        {P::macos, B::light, "#f5f5f7", "#ffffff", 20, "#007aff", "#ff453a", "", 15, 600, true, 10, 0.8, 12, 500, 5, 12, 1.5},
        {P::macos, B::dark, "#1e1e1e", "#262626", 20, "#007aff", "#ff453a", "", 15, 600, true, 10, 0.8, 12, 500, 8, 12, 1.5},
        {P::linux, B::light, "#f6f6f6", "#ffffff", 18, "#e95420", "#df382c", "Ubuntu", 15, 700, false, 8, 1, 6, 700, 3, 12, 1.5},
        {P::linux, B::dark, "#2d2d2d", "#353535", 18, "#e95420", "#df382c", "Ubuntu", 15, 700, false, 8, 1, 6, 700, 3, 12, 1.5},
    };
    for (const auto& r : rows) {
        const ThemeTokens t = ThemeTokens::of(r.look, r.brightness);
        // Added to each failure, since the checks are the same for all rows.
        const std::string where = desktopThemePlatformName(r.look).toStdString() +
                                  (r.brightness == B::dark ? " dark" : " light");
        EXPECT_EQ(t.pageBackground.name(), r.page) << where;
        EXPECT_EQ(t.surface.name(), r.surface) << where;
        EXPECT_EQ(t.divider.alpha(), r.dividerAlpha) << where;
        // rgb() puts an opaque alpha in the top byte, and the mask drops it. The divider is white
        // on dark and black on light; its faintness comes from the alpha alone, 15 of 255 being
        // about 6 percent.
        EXPECT_EQ(t.divider.rgb() & 0xFFFFFF, r.brightness == B::dark ? 0xFFFFFFu : 0u) << where;
        EXPECT_EQ(t.accent.name(), r.accent) << where;
        EXPECT_EQ(t.error.name(), r.error) << where;
        EXPECT_EQ(t.fontFamily, r.font) << where;
        EXPECT_EQ(t.appBarTitle.size, r.titleSize) << where;
        EXPECT_EQ(t.appBarTitle.weight, r.titleWeight) << where;
        EXPECT_EQ(t.appBarTitleCentered, r.titleCentered) << where;
        EXPECT_EQ(t.card.radius, r.cardRadius) << where;
        // Compared exactly, so the token must hold a double: 0.8 stored as a float would not equal
        // 0.8 here.
        EXPECT_EQ(t.card.borderWidth, r.cardBorder) << where;
        EXPECT_EQ(t.dialog.radius, r.dialogRadius) << where;
        EXPECT_EQ(t.buttonText.weight, r.buttonWeight) << where;
        EXPECT_EQ(t.textFieldFill.alpha(), r.fieldFillAlpha) << where;
        EXPECT_EQ(t.textFieldPaddingVertical, r.fieldPaddingVertical) << where;
        EXPECT_EQ(t.textFieldFocusedBorderWidth, r.fieldFocusedWidth) << where;
    }
    // Outlined buttons: Windows draws neutral text, the others accent; only Linux has an accent border.
    EXPECT_EQ(ThemeTokens::of(P::windows, B::light).outlinedButtonText, QColor::fromRgba(0xDD000000));
    EXPECT_EQ(ThemeTokens::of(P::windows, B::dark).outlinedButtonText, QColor(Qt::white));
    EXPECT_EQ(ThemeTokens::of(P::macos, B::dark).outlinedButtonText.name(), "#007aff");
    EXPECT_EQ(ThemeTokens::of(P::linux, B::light).outlinedButtonBorder.name(), "#e95420");
    // The macOS border is the divider colour, so the two have to change together.
    EXPECT_EQ(ThemeTokens::of(P::macos, B::light).outlinedButtonBorder, ThemeTokens::of(P::macos, B::light).divider);
}

// Relative luminance as WCAG defines it: each channel is made linear, then weighted, green the
// most. Black gives 0 and white 1. Alpha is not read, so a translucent colour counts as opaque.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The lighter colour always goes on top, so the order of the arguments does not matter. White and
// black give 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeService, LightAndDarkThemesCarryTheTokensAndAReadableScheme) {
    for (auto look : {DesktopThemePlatform::windows, DesktopThemePlatform::macos, DesktopThemePlatform::linux}) {
        // Both themes go through the same checks; the brightness each one reports selects the
        // tokens it is compared with.
        for (const AppTheme& theme : {ThemeService::buildLightTheme(look), ThemeService::buildDarkTheme(look)}) {
            const bool dark = theme.brightness() == Brightness::dark;
            const ThemeTokens tokens = ThemeTokens::of(look, theme.brightness());
            EXPECT_EQ(theme.look, look);
            EXPECT_EQ(theme.colors.primary, tokens.accent);
            EXPECT_EQ(theme.colors.surface, tokens.surface);
            EXPECT_EQ(theme.colors.error, tokens.error);
            EXPECT_EQ(theme.scaffoldBackground, tokens.pageBackground);
            EXPECT_EQ(theme.cardColor, tokens.surface);
            EXPECT_EQ(theme.dividerColor, tokens.divider);
            // The value is in AARRGGBB order: black at alpha 0xDD, 221 of 255, or about 87
            // percent.
            EXPECT_EQ(theme.appBarTitleColor, dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000));
            // WCAG asks for 7 to 1 at its strictest level for normal text and 4.5 to 1 at the
            // middle one. Body text on a card is held to the first, the text on the primary
            // container to the second.
            EXPECT_GT(contrast(theme.textColor, theme.cardColor), 7.0);
            EXPECT_GT(contrast(theme.colors.onPrimaryContainer, theme.colors.primaryContainer), 4.5);
            // In a light theme the container is lighter than its text, in a dark one darker.
            // Contrast alone would not notice the two being swapped.
            EXPECT_EQ(luminance(theme.colors.primaryContainer) > luminance(theme.colors.onPrimaryContainer), !dark);
        }
    }
    // "system" is the running platform's look.
    EXPECT_EQ(ThemeService::buildLightTheme(DesktopThemePlatform::system).look,
              resolveDesktopThemePlatform(DesktopThemePlatform::system));
}

} // namespace

} // namespace theme_service_test
