#pragma once

#include "controllers/tray_controller.h"
#include "platform/providers/provider.h"

// The one tray controller: its menu follows tracking, the refresh counter and the title mode.
extern Provider<std::shared_ptr<TrayController>> trayControllerProvider;
