#include "i18n/locale_texts.h"

#include "i18n/translation_catalog.h"

LocaleTexts::LocaleTexts(AppLocale locale)
    : m_locale(locale), m_texts(TranslationCatalog::texts[locale.index()]) {}

QStringView LocaleTexts::own(int key) const {
    return m_texts[key];
}

QStringView LocaleTexts::shown(int key) const {
    const QStringView text = m_texts[key];
    return text.isNull() ? TranslationCatalog::texts[AppLocale::en][key] : text;
}

QString LocaleTexts::text(int key) const {
    const QStringView text = shown(key);
    return QString::fromRawData(text.data(), text.size());
}

QString LocaleTexts::format(int key, std::initializer_list<QString> values) const {
    return insert(shown(key), key, values.begin());
}

QString LocaleTexts::insert(QStringView text, int key, const QString* values) {
    const CatalogKey& info = TranslationCatalog::keys[key];
    QString result;
    result.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0)
            break;
        result += text.mid(i, open - i);
        const QStringView rest = text.sliced(open + 1);
        bool inserted = false;
        for (int p = 0; p < info.parameterCount && !inserted; ++p) {
            const QStringView name = info.parameters[p];
            if (rest.startsWith(name) && rest.sliced(name.size()).startsWith(u'}')) {
                result += values[p];
                i = open + name.size() + 2;
                inserted = true;
            }
        }
        if (!inserted) {
            result += u'{';
            i = open + 1;
        }
    }
    result += text.mid(i);
    return result;
}
