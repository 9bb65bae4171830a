#pragma once

#include "services/theme/desktop_theme_platform.h"
#include "services/theme/theme_mode.h"

#include <optional>

// The user's two choices about the look: the platform style and the theme mode.
struct DesktopThemeState {
    DesktopThemePlatform platform = DesktopThemePlatform::system;
    ThemeMode mode = ThemeMode::system;

    struct Changes {
        std::optional<ThemeMode> mode = std::nullopt;
        std::optional<DesktopThemePlatform> platform = std::nullopt;
    };
    // A copy in which every field not given keeps its value: state.copyWith({.mode = ThemeMode::dark}).
    DesktopThemeState copyWith() const { return *this; }
    DesktopThemeState copyWith(const Changes& changes) const {
        return {changes.platform.value_or(platform), changes.mode.value_or(mode)};
    }

    friend bool operator==(const DesktopThemeState&, const DesktopThemeState&) = default;
};
