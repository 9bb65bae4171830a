#pragma once

#include "platform/tray/tray_menu_item.h"

#include <QString>

#include <vector>

enum class TrayMouseButton { left, right };

// Told of clicks on the tray icon and on the entries of its menu, on the application's event loop.
class TrayListener {
  public:
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown(TrayMouseButton button) = 0;
    virtual void onTrayIconMouseUp(TrayMouseButton button) = 0;
    // `item` is the clicked entry of the menu that is set.
    virtual void onTrayMenuItemClick(const TrayMenuItem& item) = 0;
};

// The desktop's notification-area icon: an icon with a tooltip and one context menu. Failures are thrown.
class TrayBackend {
  public:
    virtual ~TrayBackend() = default;

    // False where the desktop has no notification area; the program then runs without a tray.
    virtual bool isSupported() const = 0;
    virtual void addListener(TrayListener* listener) = 0;
    virtual void removeListener(TrayListener* listener) = 0;
    // Shows the icon, from an asset path of the application such as "images/tray_icon.ico".
    virtual void setIcon(const QString& assetPath) = 0;
    virtual void setContextMenu(std::vector<TrayMenuItem> menu) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    // Opens the context menu at the icon; does nothing when the desktop already opens it for this click.
    virtual void popUpContextMenu() = 0;
    // Removes the icon; a second call does nothing.
    virtual void destroy() = 0;
};
