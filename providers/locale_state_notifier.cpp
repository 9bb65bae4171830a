#include "providers/locale_state_notifier.h"

#include "platform/prefs/preferences_write_error.h"
#include "storage/preference_keys.h"

LocaleStateNotifier::LocaleStateNotifier(std::shared_ptr<LocaleSource> locales, std::shared_ptr<PreferencesStore> store,
                                         std::shared_ptr<UserPreferencesService> preferences)
    : StateNotifier<QString>(locales->currentLanguageCode()), m_locales(std::move(locales)), m_store(std::move(store)),
      m_preferences(std::move(preferences)) {
    // The subscription belongs to this object, so the callback never outlives it.
    m_subscription = m_locales->changes().listen([this](const QString& languageCode) { setState(languageCode); });
}

QCoro::Task<void> LocaleStateNotifier::setLocale(QString languageCode) {
    // Everything the steps after the first wait need, so they finish even if the notifier is gone.
    auto locales = m_locales;
    auto store = m_store;
    auto preferences = m_preferences;
    co_await locales->setCurrentLanguage(languageCode);
    requireSaved(store->setString(PreferenceKeys::selectedLanguage, languageCode), PreferenceKeys::selectedLanguage);
    co_await preferences->syncPreferences(languageCode);
}
