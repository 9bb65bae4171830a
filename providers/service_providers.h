#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/analytics_switch.h"
#include "services/user_preferences_service.h"

// The opened preferences store; the entry routine overrides it, reading it otherwise is a programming error.
extern Provider<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider;
// The process-wide refresh counter; never disposed during a run.
extern NotifierProvider<DashboardRefreshNotifier> dashboardRefreshProvider;
// The cloud side of the user's preferences row: the cloud account (signed out until the repository
// has set up the cloud client). A null value is treated as signed out.
extern Provider<std::shared_ptr<UserPreferencesRemote>> userPreferencesRemoteProvider;
extern Provider<std::shared_ptr<UserPreferencesService>> userPreferencesServiceProvider;
// The switch of usage analytics; null while the application has no analytics.
extern Provider<std::shared_ptr<AnalyticsSwitch>> analyticsSwitchProvider;
