/*
 * Reads a category's colour text in stages: short forms are doubled, six-digit forms get full
 * opacity, and the result is checked and parsed as one hexadecimal number. Text that fails a stage
 * gives the fallback grey, so callers need no error handling.
 */
#include "controllers/categories/category_color.h"

#include <algorithm>

namespace {

// "rgb" → "rrggbb", "argb" → "aarrggbb".
QString expandShortForm(const QString& digits) {
    QString full;
    full.reserve(digits.size() * 2);
    for (const QChar digit : digits)
        full.append(digit).append(digit);
    return full;
}

bool allHexDigits(const QString& text) {
    // The empty test is needed because all_of is true for an empty range; a lone "#" ends up here
    // as empty text.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

} // namespace

QColor parseHexColor(const std::optional<QString>& text) {
    if (!text)
        return QColor::fromRgba(kFallbackCategoryColor);
    QString digits = *text;
    const QString bare = digits.startsWith(QLatin1Char('#')) ? digits.mid(1) : digits;
    if ((bare.size() == 3 || bare.size() == 4) && allHexDigits(bare)) {
        // Short forms: read plainly they are a tiny number, a nearly transparent colour.
        digits = expandShortForm(bare);
        if (bare.size() == 3)
            digits.prepend(QStringLiteral("ff"));
    } else {
        // Length 7 allows for the "#", which is still present: "#ff0000" becomes "ff#ff0000", then
        // "ffff0000". Removing the sign first would change what the lengths mean.
        if (digits.size() == 6 || digits.size() == 7)
            digits.prepend(QStringLiteral("ff"));
        if (const qsizetype at = digits.indexOf(QLatin1Char('#')); at >= 0)
            digits.remove(at, 1);
    }
    // Stricter than toULongLong, which would also take a "0x" prefix or surrounding spaces.
    if (!allHexDigits(digits))
        return QColor::fromRgba(kFallbackCategoryColor);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    // Reached by digits whose number does not fit in 64 bits.
    if (!ok)
        return QColor::fromRgba(kFallbackCategoryColor);
    // The low 32 bits, as ARGB.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}
