#pragma once

#include "platform/tray/tray_backend.h"

#include <QStringList>

#include <optional>
#include <vector>

// A tray in memory: records every call, keeps the menu and tooltip last set, and plays clicks to its
// listeners the way a desktop would.
class FakeTrayBackend final : public TrayBackend {
  public:
    bool supported = true;
    // Call names in order: "addListener", "setIcon images/tray_icon.ico", "setContextMenu", "setToolTip …",
    // "popUpContextMenu", "removeListener", "destroy".
    QStringList calls;
    std::vector<TrayMenuItem> menu;
    QString toolTip;
    bool iconShown = false;
    std::vector<TrayListener*> listeners;
    // The call whose name is this throws.
    QString failOn;

    bool isSupported() const override { return supported; }
    void addListener(TrayListener* listener) override;
    void removeListener(TrayListener* listener) override;
    void setIcon(const QString& assetPath) override;
    void setContextMenu(std::vector<TrayMenuItem> items) override;
    void setToolTip(const QString& text) override;
    void popUpContextMenu() override;
    void destroy() override;

    void pressIcon(TrayMouseButton button);
    // Clicks the entry that carries `key`, searched through the submenus too; false when there is none.
    bool click(const QString& key);
    // Clicks the first entry labelled `label`, whatever its key.
    bool clickLabel(const QString& label);
    const TrayMenuItem* find(const QString& key) const;
    int count(const QString& call) const;

  private:
    void record(const QString& call);
    void deliver(const TrayMenuItem& item);
};
