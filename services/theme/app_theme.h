#pragma once

#include "services/theme/color_scheme.h"
#include "services/theme/desktop_theme_platform.h"
#include "services/theme/theme_tokens.h"

// A complete theme: one look at one brightness. Screens take above all `colors.brightness` and
// `colors.primary`, then the surfaces, the divider and the text styles.
struct AppTheme {
    DesktopThemePlatform look; // resolved, never `system`
    ThemeTokens tokens;
    ColorScheme colors;

    QColor scaffoldBackground; // page background, also the app bar's
    QColor appBarTitleColor;
    QColor cardColor;
    QColor dividerColor;
    QColor textColor;
    double buttonPaddingHorizontal = 16;
    double buttonPaddingVertical = 12;
    double fieldBorderWidth = 1; // enabled and default borders, in the divider colour

    Brightness brightness() const { return colors.brightness; }
};
