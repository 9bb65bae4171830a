#pragma once

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/mirrored_notifier.h"
#include "services/shell/startup_at_login_notifier.h"
#include "services/shell/startup_service.h"

using StartupAtLoginState = MirroredNotifier<StartupAtLoginNotifier, bool>;

// Start at login over the desktop's own mechanism; tests override it with a fake library.
extern Provider<std::shared_ptr<StartupService>> startupServiceProvider;
// The stored choice, brought in line with the system once at build; `inner()` is what the settings use.
extern NotifierProvider<StartupAtLoginState> startupAtLoginProvider;
