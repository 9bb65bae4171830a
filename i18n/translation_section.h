#pragma once

#include "i18n/locale_texts.h"

// Base of the generated section classes (translation_sections.h): each key of a section
// is one accessor that reads its text through here.
class TranslationSection {
  public:
    explicit TranslationSection(LocaleTexts texts) : m_texts(texts) {}
    TranslationSection(const TranslationSection&) = delete;
    TranslationSection& operator=(const TranslationSection&) = delete;

  protected:
    QString textAt(int key) const { return m_texts.text(key); }
    QString formatAt(int key, std::initializer_list<QString> values) const {
        return m_texts.format(key, values);
    }

  private:
    LocaleTexts m_texts;
};
