#include "providers/analytics_consent_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "storage/preference_keys.h"

AnalyticsConsentNotifier::AnalyticsConsentNotifier(std::shared_ptr<PreferencesStore> store,
                                                   std::shared_ptr<AnalyticsSwitch> analytics)
    : StateNotifier<bool>(store->getBool(PreferenceKeys::analyticsEnabled).value_or(true)), m_store(std::move(store)),
      m_analytics(std::move(analytics)) {
    if (m_analytics)
        m_analytics->restoreEnabled(state());
}

QCoro::Task<void> AnalyticsConsentNotifier::setConsent(bool consent) {
    if (consent == state())
        co_return;
    auto analytics = m_analytics; // nothing of this object is used after the wait
    setState(consent);
    requireSaved(m_store->setBool(PreferenceKeys::analyticsEnabled, consent), PreferenceKeys::analyticsEnabled);
    if (analytics)
        co_await analytics->setEnabled(consent);
}
