#include "i18n/translation_catalog.h"

int TranslationCatalog::find(QStringView flatKey) {
    // A plain scan: the look-up by flat key is rare and the table is small.
    for (int key = 0; key < keyCount; ++key) {
        if (keys[key].flatKey == flatKey)
            return key;
    }
    return -1;
}
