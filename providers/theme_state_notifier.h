#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "services/theme/desktop_theme_state.h"

#include <memory>

// The chosen platform style and theme mode, kept in the preferences store. A change shows at once and
// is stored afterwards; a store that cannot save leaves the choice in effect for this run only.
class ThemeStateNotifier : public StateNotifier<DesktopThemeState> {
public:
    // Starts from the stored choice ("system"/"system" when absent or unknown).
    explicit ThemeStateNotifier(std::shared_ptr<PreferencesStore> store);

    void setThemeMode(ThemeMode mode);
    void setPlatform(DesktopThemePlatform platform);

private:
    std::shared_ptr<PreferencesStore> m_store;
};
