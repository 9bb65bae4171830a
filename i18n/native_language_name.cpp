#include "i18n/native_language_name.h"

#include <array>

QString nativeLanguageName(AppLocale locale) {
    static const std::array<const char16_t*, AppLocale::count> names = {
        u"English", u"Deutsch", u"Español",   u"Français", u"Italiano",
        u"日本語",  u"한국어",  u"Português", u"Русский",  u"中文"};
    return QString::fromUtf16(names[locale.index()]);
}
