#include "i18n/app_locale_utils.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Deprecated language subtags and their current forms (IANA language subtag registry).
const QHash<QString, QString>& deprecatedLanguages() {
    static const QHash<QString, QString> table = {{QStringLiteral("iw"), QStringLiteral("he")},
                                                  {QStringLiteral("in"), QStringLiteral("id")},
                                                  {QStringLiteral("ji"), QStringLiteral("yi")},
                                                  {QStringLiteral("jw"), QStringLiteral("jv")},
                                                  {QStringLiteral("mo"), QStringLiteral("ro")}};
    return table;
}

} // namespace

const AppLocaleUtils& AppLocaleUtils::instance() {
    static const AppLocaleUtils utils;
    return utils;
}

QList<QLocale> AppLocaleUtils::supportedLocales() const {
    QList<QLocale> result;
    for (AppLocale locale : locales())
        result << QLocale(locale.languageCode());
    return result;
}

AppLocale AppLocaleUtils::parseLocaleRaw(const QString& tag) const {
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]{2,3})(?:[-_]([A-Za-z]{4}))?(?:[-_]([A-Z]{2}|[0-9]{3}))?$"));
    const auto match = pattern.match(tag);
    if (!match.hasMatch())
        return baseLocale();
    return matchParts(match.captured(1));
}

AppLocale AppLocaleUtils::matchDeviceLocale(const QString& language, const QString& script,
                                            const QString& country) const {
    // Script and region only choose between locales of one language, and each of the ten
    // languages has a single locale without either, so they never change the result.
    Q_UNUSED(script);
    Q_UNUSED(country);
    return matchParts(deprecatedLanguages().value(language, language));
}

AppLocale AppLocaleUtils::matchParts(const QString& language) const {
    // Every supported locale carries a language only, so the language alone decides:
    // an exact language match, else the base locale.
    return AppLocale::fromLanguageCode(language).value_or(baseLocale());
}
