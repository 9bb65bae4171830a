#include "i18n/translations.h"

#include "i18n/translation_catalog.h"

Translations::Translations(AppLocale locale)
    : TranslationSectionSet(LocaleTexts(locale)), m_meta{locale}, m_texts(locale) {}

std::optional<TranslationValue> Translations::operator[](const QString& key) const {
    const int number = TranslationCatalog::find(key);
    if (number < 0)
        return std::nullopt;
    return TranslationValue(number, m_texts.shown(number));
}

std::optional<TranslationValue> Translations::lookupOwn(const QString& key) const {
    const int number = TranslationCatalog::find(key);
    if (number < 0 || m_texts.own(number).isNull())
        return std::nullopt;
    return TranslationValue(number, m_texts.own(number));
}
