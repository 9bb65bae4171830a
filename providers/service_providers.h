#pragma once

#include "platform/cloud/cloud_auth_client.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "platform/providers/stream_provider.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/telemetry/analytics_switch.h"
#include "services/repository/app_repository.h"
#include "services/feedback/feedback_service.h"
#include "services/repository/supabase_service.h"
#include "services/repository/user_preferences_service.h"

#include <optional>

// The id of the user of the cloud account's current session; none while signed out or before the
// cloud client exists. The current-user getter that services are built with.
std::optional<QString> currentCloudUserId();

// The opened preferences store; the entry routine overrides it, reading it otherwise is a programming error.
extern Provider<std::shared_ptr<PreferencesStore>> sharedPreferencesProvider;
// The process-wide repository; invalidated after each account reset, which rebuilds everything that
// depends on it.
extern Provider<std::shared_ptr<AppRepository>> appRepositoryProvider;
extern Provider<std::shared_ptr<SupabaseService>> supabaseServiceProvider;
// The cloud account's authentication states, the latest first.
extern StreamProvider<AuthState> authStateProvider;
// The process-wide refresh counter; never disposed during a run.
extern NotifierProvider<DashboardRefreshNotifier> dashboardRefreshProvider;
extern Provider<std::shared_ptr<FeedbackService>> feedbackServiceProvider;
// The cloud side of the user's preferences row: the cloud account (signed out until the repository
// has set up the cloud client). A null value is treated as signed out.
extern Provider<std::shared_ptr<UserPreferencesRemote>> userPreferencesRemoteProvider;
extern Provider<std::shared_ptr<UserPreferencesService>> userPreferencesServiceProvider;
// The switch of usage analytics.
extern Provider<std::shared_ptr<AnalyticsSwitch>> analyticsSwitchProvider;
