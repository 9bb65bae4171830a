#include "services/theme/theme_service.h"

AppTheme ThemeService::buildLightTheme(DesktopThemePlatform platform) { return buildTheme(platform, Brightness::light); }

AppTheme ThemeService::buildDarkTheme(DesktopThemePlatform platform) { return buildTheme(platform, Brightness::dark); }

AppTheme ThemeService::buildTheme(DesktopThemePlatform platform, Brightness brightness) {
    const DesktopThemePlatform look = resolveDesktopThemePlatform(platform);
    const ThemeTokens tokens = ThemeTokens::of(look, brightness);
    const bool dark = brightness == Brightness::dark;
    AppTheme theme{
        .look = look,
        .tokens = tokens,
        .colors = ColorScheme::fromSeed(tokens.accent, brightness, tokens.accent, tokens.surface, tokens.error),
        .scaffoldBackground = tokens.pageBackground,
        .appBarTitleColor = dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000) /* black 87 % */,
        .cardColor = tokens.surface,
        .dividerColor = tokens.divider,
        .textColor = QColor(),
    };
    theme.textColor = theme.colors.onSurface;
    return theme;
}
