#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "services/telemetry/analytics_switch.h"

#include <memory>

// The user's consent to usage analytics (on unless switched off).
class AnalyticsConsentNotifier : public StateNotifier<bool> {
public:
    // Hands the stored consent to `analytics` (when there is one).
    AnalyticsConsentNotifier(std::shared_ptr<PreferencesStore> store, std::shared_ptr<AnalyticsSwitch> analytics);

    // The same value again changes, writes and sends nothing.
    QCoro::Task<void> setConsent(bool consent);

private:
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<AnalyticsSwitch> m_analytics;
};
