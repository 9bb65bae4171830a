#pragma once

#include "services/tray/menu_bar_display_mode.h"
#include "services/tray/tray_menu_data.h"
#include "platform/tray/tray_menu_item.h"

#include <QString>

#include <vector>

class Translations;

// The tray's context menu and title: pure functions of one snapshot and the current texts.

// Status, tracking controls, up to five of today's open tasks, window items and quit, top to bottom.
std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuData& data, const Translations& t);
// The title the tray would show beside its icon in the given mode.
QString trayTitleFor(MenuBarDisplayMode mode, const TrayMenuData& data, const Translations& t);
// "42m" below an hour, else "2h 5m"; seconds are dropped.
QString formatHoursAndMinutes(qint64 seconds);
