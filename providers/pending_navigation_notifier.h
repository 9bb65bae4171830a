#pragma once

#include "providers/app_section.h"

#include <functional>
#include <optional>
#include <utility>

// The section the main window is asked to show, none at first. The tray and the settings screen set it;
// the dashboard shell shows the section and sets it back to none.
class PendingNavigationNotifier {
  public:
    using Listener = std::function<void(const std::optional<AppSection>&)>;

    const std::optional<AppSection>& state() const { return m_state; }
    // Tells the listener when the value changes.
    void setState(std::optional<AppSection> section) {
        if (section == m_state)
            return;
        m_state = section;
        if (m_onChanged)
            m_onChanged(m_state);
    }
    void setOnChanged(Listener listener) { m_onChanged = std::move(listener); }

  private:
    std::optional<AppSection> m_state;
    Listener m_onChanged;
};
