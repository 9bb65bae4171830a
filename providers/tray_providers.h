#pragma once

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "platform/tray/tray_backend.h"
#include "providers/menu_bar_display_mode_notifier.h"
#include "providers/mirrored_notifier.h"
#include "providers/pending_navigation_notifier.h"
#include "services/shell/window_control_service.h"
#include "services/tray/tray_service.h"

using MenuBarDisplayModeState = MirroredNotifier<MenuBarDisplayModeNotifier, MenuBarDisplayMode>;
using PendingNavigationState = MirroredNotifier<PendingNavigationNotifier, std::optional<AppSection>>;

// The desktop's tray; the application overrides it with its own (the core has no widgets).
extern Provider<std::shared_ptr<TrayBackend>> trayBackendProvider;
extern Provider<std::shared_ptr<TrayService>> trayServiceProvider;
extern Provider<std::shared_ptr<WindowControlService>> windowControlServiceProvider;
// The tray title mode; `inner()` is the settings screen's notifier.
extern NotifierProvider<MenuBarDisplayModeState> menuBarDisplayModeProvider;
// The section the main window is asked to show; the dashboard shell reads and resets it.
extern NotifierProvider<PendingNavigationState> pendingNavigationProvider;
