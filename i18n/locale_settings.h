#pragma once

#include "i18n/app_locale.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>

class DeviceLocale;
class PreferencesStore;
class TranslationProvider;

// Which locale is current, the translations built so far (each locale at most once per
// process), and whether the operating system's language is followed.
class LocaleSettings : public QObject {
    Q_OBJECT
  public:
    // Builds a locale's translations root; AppLocale::build() unless a test supplies one.
    using Builder = std::function<QCoro::Task<std::shared_ptr<const Translations>>(AppLocale)>;

    LocaleSettings(std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<DeviceLocale> deviceLocale,
                   Builder builder = {}, QObject* parent = nullptr);
    ~LocaleSettings() override;

    // The process-wide settings that t() reads; none until start-up installs one.
    static LocaleSettings* instance();
    static void setInstance(LocaleSettings* settings);

    // Start-up: the stored choice (PreferenceKeys::selectedLanguage) when there is one (and the
    // operating system is not followed), else the operating system's locale, followed from then on.
    QCoro::Task<AppLocale> applyStartupLocale();
    // A language picker's choice: makes the locale current, then stores its language code.
    // Throws when the choice cannot be saved (the locale is current by then).
    QCoro::Task<AppLocale> selectLocale(AppLocale locale);

    // Each makes a locale current and resolves to it; the first two stop following the
    // operating system, useDeviceLocale starts following it.
    QCoro::Task<AppLocale> setLocale(AppLocale locale);
    QCoro::Task<AppLocale> setLocaleRaw(QString tag);
    QCoro::Task<AppLocale> useDeviceLocale();

    // The current locale; `en` before the first selection.
    AppLocale currentLocale() const;
    // The current locale's translations, or the English ones while those are not built yet.
    std::shared_ptr<const Translations> currentTranslations() const;
    bool followsDeviceLocale() const { return m_followsDeviceLocale; }

  signals:
    // The locale stream: sent once each time the current locale changes to another value, when its
    // texts are ready (currentTranslations() gives them).
    void localeChanged(AppLocale locale);

  private:
    friend class TranslationProvider;
    void registerProvider(TranslationProvider* provider);

    QCoro::Task<AppLocale> makeCurrent(AppLocale locale, bool followDevice);
    QCoro::Task<void> ensureTranslations(AppLocale locale);
    QCoro::Task<void> followDevice(AppLocale locale);
    void updateProviders(AppLocale locale);
    void onDeviceLocalesChanged();

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<DeviceLocale> m_deviceLocale;
    Builder m_builder;
    std::array<std::shared_ptr<const Translations>, AppLocale::count> m_built;
    std::bitset<AppLocale::count> m_inBuild;
    std::optional<AppLocale> m_current; // none: the undefined start locale
    std::optional<AppLocale> m_announced; // the last locale sent on localeChanged
    bool m_followsDeviceLocale = false;
    QList<QPointer<TranslationProvider>> m_providers;
};

// The current translations root, read without subscribing to changes: t()->tray.quit().
// English when no settings are installed.
std::shared_ptr<const Translations> t();
