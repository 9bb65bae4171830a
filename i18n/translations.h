#pragma once

#include "i18n/app_locale.h"
#include "i18n/translation_sections.h" // generated
#include "i18n/translation_value.h"

#include <optional>

// The metadata of a translations root.
struct TranslationsMeta {
    AppLocale locale;
};

// A translations root: fifteen sections of keyed texts, read as t()->tray.open_app().
// This class is the English root and the base of the nine translated roots
// (translated_roots.h), whose missing keys show the English text.
class Translations : public TranslationSectionSet {
  public:
    Translations() : Translations(AppLocale::en) {}
    virtual ~Translations() = default;
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    const TranslationsMeta& meta() const { return m_meta; }

    // Look-up by flat key ("tray.quit"), compared exactly: the locale's own value first,
    // then the English one; nothing for a key that English lacks as well.
    std::optional<TranslationValue> operator[](const QString& key) const;
    // Only the locale's own texts, without the English fallback.
    std::optional<TranslationValue> lookupOwn(const QString& key) const;

  protected:
    explicit Translations(AppLocale locale);

  private:
    TranslationsMeta m_meta;
    LocaleTexts m_texts;
};
