#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "providers/locale_source.h"
#include "services/repository/user_preferences_service.h"

#include <memory>

// The user-interface language (its language code). The state follows the locale settings' changes
// only; `setLocale` goes through them.
class LocaleStateNotifier : public StateNotifier<QString> {
public:
    LocaleStateNotifier(std::shared_ptr<LocaleSource> locales, std::shared_ptr<PreferencesStore> store,
                        std::shared_ptr<UserPreferencesService> preferences);

    // Makes the language current, stores it under "selected_language", then mirrors it to the cloud.
    QCoro::Task<void> setLocale(QString languageCode);

protected:
    void onDisposed() override { m_subscription.cancel(); }

private:
    std::shared_ptr<LocaleSource> m_locales;
    std::shared_ptr<PreferencesStore> m_store;
    std::shared_ptr<UserPreferencesService> m_preferences;
    Subscription m_subscription;
};
