/*
 * Passes language reads and changes on to a settings object that may be absent, and republishes
 * its signal as language codes.
 */
#include "providers/locale_settings_source.h"

#include "i18n/locale_settings.h"

LocaleSettingsSource::LocaleSettingsSource(LocaleSettings* settings) : m_settings(settings) {
    // Without settings nothing is connected, so `changes()` stays silent.
    if (settings)
        m_connection = QObject::connect(settings, &LocaleSettings::localeChanged, settings,
                                        [changes = m_changes](AppLocale locale) mutable {
                                            changes.add(locale.languageCode());
                                        });
}

QString LocaleSettingsSource::currentLanguageCode() const {
    // The pointer also becomes null when the settings are destroyed.
    return m_settings ? m_settings->currentLocale().languageCode() : QStringLiteral("en");
}

QCoro::Task<void> LocaleSettingsSource::setCurrentLanguage(QString languageCode) {
    QPointer<LocaleSettings> settings = m_settings;
    if (!settings)
        co_return;
    co_await settings->setLocaleRaw(languageCode);
}
