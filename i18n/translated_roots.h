#pragma once

#include "i18n/translations.h"

// The root of a translated locale: its own texts, and the English text for every key that
// its pack does not carry. Built only through AppLocale::build or AppLocale::buildSync,
// once the locale's pack is loaded.
template <AppLocale::Value Locale> class TranslatedRoot final : public Translations {
    static_assert(Locale != AppLocale::en, "English is the base root, Translations");

  public:
    TranslatedRoot() : Translations(Locale) {}

    // The English root's record, kept beside the pack's own (meta()).
    const TranslationsMeta& baseMeta() const { return m_baseMeta; }

  private:
    TranslationsMeta m_baseMeta{AppLocale::en};
};

using TranslationsDe = TranslatedRoot<AppLocale::de>;
using TranslationsEs = TranslatedRoot<AppLocale::es>;
using TranslationsFr = TranslatedRoot<AppLocale::fr>;
using TranslationsIt = TranslatedRoot<AppLocale::it>;
using TranslationsJa = TranslatedRoot<AppLocale::ja>;
using TranslationsKo = TranslatedRoot<AppLocale::ko>;
using TranslationsPt = TranslatedRoot<AppLocale::pt>;
using TranslationsRu = TranslatedRoot<AppLocale::ru>;
using TranslationsZh = TranslatedRoot<AppLocale::zh>;
