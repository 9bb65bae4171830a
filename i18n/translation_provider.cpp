#include "i18n/translation_provider.h"

#include "i18n/locale_settings.h"

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : QObject(parent), m_locale(settings.currentLocale()), m_translations(settings.currentTranslations()) {
    settings.registerProvider(this);
}

void TranslationProvider::update(AppLocale locale, std::shared_ptr<const Translations> translations) {
    m_locale = locale;
    m_translations = std::move(translations);
    emit translationsChanged();
}
