#pragma once

// Sizes generated from the text files (keys, sections, locales).
#include "i18n/translation_catalog_size.h"

#include <QStringView>

// One key of the texts, as the generator lays it out.
struct CatalogKey {
    QStringView flatKey;      // "section.key"
    quint8 section;           // index into TranslationCatalog::sectionNames
    quint8 parameterCount;    // 0 for a plain text
    quint8 integerParameters; // bit i: parameter i is an integer count
    const QStringView* parameters;

    bool isParameterized() const { return parameterCount != 0; }
};

// The compiled-in texts: every key in lookup order (sections in order, keys in their
// section's order) and one text table per locale, indexed like the keys. In a translated
// locale's table a null view marks a key the locale does not carry.
namespace TranslationCatalog {

extern const CatalogKey* const keys;
extern const QStringView* const sectionNames;
extern const QStringView* const texts[localeCount];

// The key number of a flat key, compared exactly; -1 when no key equals it.
int find(QStringView flatKey);

} // namespace TranslationCatalog
