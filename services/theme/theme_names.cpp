#include "services/theme/desktop_theme_platform.h"
#include "services/theme/theme_mode.h"

#include <array>

namespace {

const std::array<std::pair<DesktopThemePlatform, const char*>, 4> kPlatforms{{
    {DesktopThemePlatform::system, "system"},
    {DesktopThemePlatform::macos, "macos"},
    {DesktopThemePlatform::windows, "windows"},
    {DesktopThemePlatform::linux, "linux"},
}};

const std::array<std::pair<ThemeMode, const char*>, 3> kModes{{
    {ThemeMode::system, "system"},
    {ThemeMode::light, "light"},
    {ThemeMode::dark, "dark"},
}};

template <class E, std::size_t N>
QString nameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value)
            return QString::fromLatin1(name);
    return QString::fromLatin1(table[0].second);
}

template <class E, std::size_t N>
E valueOf(const std::array<std::pair<E, const char*>, N>& table, const QString& name) {
    for (const auto& [v, n] : table)
        if (name == QLatin1String(n))
            return v;
    return table[0].first;
}

} // namespace

QString desktopThemePlatformName(DesktopThemePlatform platform) { return nameOf(kPlatforms, platform); }
DesktopThemePlatform parseDesktopThemePlatform(const QString& name) { return valueOf(kPlatforms, name); }

DesktopThemePlatform runningDesktopThemePlatform() {
#if defined(Q_OS_WIN)
    return DesktopThemePlatform::windows;
#elif defined(Q_OS_MACOS)
    return DesktopThemePlatform::macos;
#else
    return DesktopThemePlatform::linux;
#endif
}

DesktopThemePlatform resolveDesktopThemePlatform(DesktopThemePlatform platform) {
    return platform == DesktopThemePlatform::system ? runningDesktopThemePlatform() : platform;
}

QString themeModeName(ThemeMode mode) { return nameOf(kModes, mode); }
ThemeMode parseThemeMode(const QString& name) { return valueOf(kModes, name); }

Brightness effectiveBrightness(ThemeMode mode, Brightness systemBrightness) {
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return systemBrightness;
}
