#pragma once

#include <QString>

enum class Brightness { light, dark };

// Light, dark, or following the operating system's setting.
enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
// The value whose name equals `name` exactly; anything else is `system`.
ThemeMode parseThemeMode(const QString& name);
// The brightness to draw with under `mode` while the operating system is at `systemBrightness`.
Brightness effectiveBrightness(ThemeMode mode, Brightness systemBrightness);
