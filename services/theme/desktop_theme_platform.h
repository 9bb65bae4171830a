#pragma once

#include <QString>

// g++ in its GNU dialect predefines `linux` as 1, which would swallow the enumerator below.
#ifdef linux
#undef linux
#endif

// The look the application draws with. `system` means the look of the operating system it runs on.
enum class DesktopThemePlatform { system, macos, windows, linux };

QString desktopThemePlatformName(DesktopThemePlatform platform);
// The value whose name equals `name` exactly (letter case counts); anything else is `system`.
DesktopThemePlatform parseDesktopThemePlatform(const QString& name);
// The look of the operating system this build runs on.
DesktopThemePlatform runningDesktopThemePlatform();
// `system` becomes the running platform's look; the others stay.
DesktopThemePlatform resolveDesktopThemePlatform(DesktopThemePlatform platform);
