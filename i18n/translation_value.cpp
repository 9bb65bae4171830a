#include "i18n/translation_value.h"

#include "i18n/locale_texts.h"
#include "i18n/translation_catalog.h"

#include <array>
#include <stdexcept>

bool TranslationValue::isBuilder() const {
    return TranslationCatalog::keys[m_key].isParameterized();
}

QStringList TranslationValue::parameters() const {
    const CatalogKey& info = TranslationCatalog::keys[m_key];
    QStringList names;
    for (int p = 0; p < info.parameterCount; ++p)
        names << info.parameters[p].toString();
    return names;
}

QString TranslationValue::text() const {
    if (isBuilder())
        throw std::logic_error(TranslationCatalog::keys[m_key].flatKey.toString().toStdString() +
                               " takes parameters");
    return QString::fromRawData(m_text.data(), m_text.size());
}

QString TranslationValue::operator()(const QVariantHash& arguments) const {
    const CatalogKey& info = TranslationCatalog::keys[m_key];
    std::array<QString, 8> values;
    if (info.parameterCount > values.size())
        throw std::logic_error("too many parameters");
    for (int p = 0; p < info.parameterCount; ++p) {
        const auto found = arguments.constFind(info.parameters[p].toString());
        if (found == arguments.constEnd())
            throw std::invalid_argument(info.flatKey.toString().toStdString() + " needs the parameter " +
                                        info.parameters[p].toString().toStdString());
        values[p] = found->toString();
    }
    return LocaleTexts::insert(m_text, m_key, values.data());
}
