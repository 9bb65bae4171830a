/*
 * Loads a display mode by its stored name; a change updates the state, calls the listener and then
 * writes the name.
 */
#include "providers/menu_bar_display_mode_notifier.h"

// `m_store` is declared before `m_state`, so the store is in place when the mode is read through
// it.
MenuBarDisplayModeNotifier::MenuBarDisplayModeNotifier(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store)),
      m_state(MenuBarDisplayMode::fromName(m_store->getString(preferenceKey).value_or(QString()))
                  .value_or(MenuBarDisplayMode::currentTask)) {}

void MenuBarDisplayModeNotifier::setMode(MenuBarDisplayMode mode) {
    if (mode == m_state)
        return;
    m_state = mode;
    if (m_onChanged)
        m_onChanged(m_state);
    m_store->setString(preferenceKey, mode.name());
}
