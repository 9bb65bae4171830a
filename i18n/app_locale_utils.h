#pragma once

#include "i18n/app_locale.h"

#include <QList>
#include <QLocale>
#include <QString>

// The base locale, the supported locales, and the matching of language tags and of the
// operating system's locale to one of them.
class AppLocaleUtils {
  public:
    static const AppLocaleUtils& instance();

    AppLocale baseLocale() const { return AppLocale::en; }
    // The ten locales in their fixed order.
    const QList<AppLocale>& locales() const { return AppLocale::values(); }
    // One toolkit locale per value, by language code alone.
    QList<QLocale> supportedLocales() const;

    // A stored language text: the whole text must be a tag (language of two or three
    // lower-case letters, then optionally "-"/"_" and a four-letter script, then optionally
    // "-"/"_" and a region of two upper-case letters or three digits). Anything else, and a
    // language outside the ten, gives the base locale.
    AppLocale parseLocaleRaw(const QString& tag) const;
    // The operating system's locale by its parts; a deprecated language subtag is read as
    // its current form first.
    AppLocale matchDeviceLocale(const QString& language, const QString& script, const QString& country) const;

  private:
    AppLocale matchParts(const QString& language) const;
};
