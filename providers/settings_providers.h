#pragma once

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/data_preferences_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/mcp_server_enabled_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "providers/section_tour_notifier.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"

// The app-wide settings and one-time flags. Each is built on first use and lives for the whole run.

// The locale settings; the entry routine overrides it with the application's own.
extern Provider<std::shared_ptr<LocaleSource>> localeSourceProvider;
extern NotifierProvider<LocaleStateNotifier> localeStateProvider;
extern NotifierProvider<TourCompletedNotifier> tourCompletedProvider;
extern NotifierProvider<SectionTourNotifier> categoriesTourCompletedProvider;
extern NotifierProvider<SectionTourNotifier> calendarTourCompletedProvider;
extern NotifierProvider<SectionTourNotifier> integrationsTourCompletedProvider;
extern NotifierProvider<SectionTourNotifier> preferencesTourCompletedProvider;
extern NotifierProvider<SectionTourNotifier> reportsTourCompletedProvider;
extern NotifierProvider<OnboardingCompletedNotifier> onboardingCompletedProvider;
extern NotifierProvider<AnalyticsConsentNotifier> analyticsConsentProvider;
extern NotifierProvider<McpServerEnabledNotifier> mcpServerEnabledProvider;
extern NotifierProvider<ThemeStateNotifier> themeStateProvider;
// The storage preference and the AI mail summary switch.
extern NotifierProvider<DataPreferencesNotifier> dataPreferencesProvider;
// The Microsoft Teams and Outlook Calendar tiles stay hidden while this is false, which it always is.
extern Provider<bool> showMicrosoftIntegrationsProvider;
