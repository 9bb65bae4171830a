#pragma once

#include <QString>

// The shell's settings and one-time flags in the preferences store. A key is absent until first
// written; the default in brackets is what an absent key means. "mirrored" names the column of the
// cloud row "user_preferences" that follows it.
namespace PreferenceKeys {

inline const QString selectedLanguage = QStringLiteral("selected_language"); // [device locale], mirrored: language_code
inline const QString hasCompletedTour = QStringLiteral("has_completed_tour"); // [false], mirrored: tutorial_completed
inline const QString hasCompletedTourCategories = QStringLiteral("has_completed_tour_categories");     // [false]
inline const QString hasCompletedTourCalendar = QStringLiteral("has_completed_tour_calendar");         // [false]
inline const QString hasCompletedTourIntegrations = QStringLiteral("has_completed_tour_integrations"); // [false]
inline const QString hasCompletedTourPreferences = QStringLiteral("has_completed_tour_preferences");   // [false]
inline const QString hasCompletedTourReports = QStringLiteral("has_completed_tour_reports");           // [false]
inline const QString hasCompletedOnboarding = QStringLiteral("has_completed_onboarding"); // [false], mirrored: onboarding_completed
inline const QString analyticsEnabled = QStringLiteral("analytics_enabled");   // [true]
inline const QString mcpServerEnabled = QStringLiteral("mcp_server_enabled"); // [AppConfig: true]
inline const QString desktopThemePlatform = QStringLiteral("desktop_theme_platform"); // ["system"]
inline const QString desktopThemeMode = QStringLiteral("desktop_theme_mode");         // ["system"]

} // namespace PreferenceKeys
