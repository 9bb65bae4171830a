#pragma once

#include "platform/prefs/preferences_store.h"
#include "services/tray/menu_bar_display_mode.h"

#include <functional>
#include <memory>

// The tray title mode the user chose in the settings, kept in the preferences store by name.
class MenuBarDisplayModeNotifier {
  public:
    using Listener = std::function<void(MenuBarDisplayMode)>;
    static inline const QString preferenceKey = QStringLiteral("menu_bar_display_mode");

    // Starts with the stored mode; `currentTask` when nothing or an unknown name is stored.
    explicit MenuBarDisplayModeNotifier(std::shared_ptr<PreferencesStore> store);

    MenuBarDisplayMode state() const { return m_state; }
    // Nothing when `mode` is already set; else tells the listener and stores the mode's name.
    void setMode(MenuBarDisplayMode mode);
    void setOnChanged(Listener listener) { m_onChanged = std::move(listener); }

  private:
    std::shared_ptr<PreferencesStore> m_store;
    MenuBarDisplayMode m_state;
    Listener m_onChanged;
};
