#pragma once

#include "services/theme/app_theme.h"

// Turns a platform style and a brightness into the theme every screen draws with.
class ThemeService {
public:
    static AppTheme buildLightTheme(DesktopThemePlatform platform);
    static AppTheme buildDarkTheme(DesktopThemePlatform platform);
    static AppTheme buildTheme(DesktopThemePlatform platform, Brightness brightness);
};
