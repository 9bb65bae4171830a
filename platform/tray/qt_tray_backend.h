#pragma once

#include "platform/tray/tray_backend.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <memory>
#include <vector>

class QMenu;

// The tray of the desktop's notification area through QSystemTrayIcon, with one QMenu as its context menu.
// The desktop opens that menu itself on a right click; a left click opens it through `popUpContextMenu`.
class QtTrayBackend final : public QObject, public TrayBackend {
    Q_OBJECT
  public:
    // How long the desktop's tray host may take to answer a ping before the tray is left out.
    static constexpr std::chrono::milliseconds kTrayHostBound{500};

    explicit QtTrayBackend(QObject* parent = nullptr);
    ~QtTrayBackend() override;

    bool isSupported() const override;
    void addListener(TrayListener* listener) override;
    void removeListener(TrayListener* listener) override;
    void setIcon(const QString& assetPath) override;
    void setContextMenu(std::vector<TrayMenuItem> menu) override;
    void setToolTip(const QString& toolTip) override;
    void popUpContextMenu() override;
    void destroy() override;

    // The context menu as last set, for screenshots.
    QMenu* menu() const { return m_menu.get(); }

  private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void fill(QMenu* menu, const std::vector<TrayMenuItem>& items);
    // Delivered on the next turn of the event loop: a listener may rebuild the menu or remove the icon,
    // which must not happen inside the signal of the action being triggered.
    void post(std::function<void(TrayListener&)> event);

    std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_icon;
    QString m_toolTip;
    std::vector<TrayListener*> m_listeners;
    // Set while a right click is reported: the desktop has opened the menu for it already.
    bool m_desktopOpensMenu = false;
};
