#pragma once

#include "services/theme/theme_mode.h"

#include <QCoroTask>
#include <QString>

// The operating system's light or dark setting.
namespace SystemBrightness {

// Windows: the current user's "AppsUseLightTheme"; Linux: the desktop's colour-scheme setting.
// Light whenever it cannot be told.
QCoro::Task<Brightness> read();
// The answer of `gsettings get org.gnome.desktop.interface color-scheme` ("'prefer-dark'" …).
Brightness fromColorSchemeSetting(const QString& value);

} // namespace SystemBrightness
