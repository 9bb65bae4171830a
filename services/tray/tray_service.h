#pragma once

#include "platform/tray/tray_backend.h"
#include "services/tray/tray_menu_data.h"

#include <functional>
#include <memory>

#include <QString>

class Translations;

// The thin adapter between the tray controller and the desktop's tray: sets the icon, replaces menu and
// tooltip, opens the menu on a click of the icon, and turns a clicked entry into one of seven actions.
class TrayService final : public TrayListener {
  public:
    static inline const QString iconAsset = QStringLiteral("images/tray_icon.ico");

    explicit TrayService(std::shared_ptr<TrayBackend> backend);
    ~TrayService() override;
    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;

    bool isSupported() const { return m_backend->isSupported(); }
    // Starts listening and shows the icon.
    void init();
    // New context menu and tooltip.
    void update(const TrayMenuData& data, const Translations& t);
    // The desktops served here show no title beside the tray icon: it is only kept.
    void updateTitle(const QString& title) { m_title = title; }
    const QString& title() const { return m_title; }
    // Stops listening and removes the icon.
    void dispose();

    // Set by the tray controller; a callback left unset is skipped. They are started, never awaited.
    std::function<void()> onToggleTracking;
    std::function<void()> onCompleteCurrentTask;
    std::function<void(const QString& taskId)> onCompleteTaskById;
    std::function<void()> onCreateTask;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenApp;
    std::function<void()> onQuit;

    // Both buttons open the same menu; the window opens only through the menu.
    void onTrayIconMouseDown(TrayMouseButton button) override;
    void onTrayIconMouseUp(TrayMouseButton button) override {}
    void onTrayMenuItemClick(const TrayMenuItem& item) override;

  private:
    // The tooltip, with the reason when tracking cannot save.
    void showToolTip();

    std::shared_ptr<TrayBackend> m_backend;
    bool m_listening = false;
    QString m_title;
    QString m_toolTip;
    int m_healthListener = 0;
};
