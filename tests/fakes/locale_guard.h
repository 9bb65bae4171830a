#pragma once

#include "fakes/await_task.h"
#include "i18n/locale_settings.h"
#include "platform/prefs/preferences_store.h"

#include <memory>

// Makes `locale` the language that t() reads for the guard's lifetime; English again afterwards.
class LocaleGuard {
  public:
    explicit LocaleGuard(AppLocale locale)
        : m_settings(std::make_shared<InMemoryPreferencesStore>(), nullptr) {
        LocaleSettings::setInstance(&m_settings);
        awaitTask(m_settings.setLocale(locale));
    }
    ~LocaleGuard() { LocaleSettings::setInstance(nullptr); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

  private:
    LocaleSettings m_settings;
};
