#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The grey a category colour falls back to when its text cannot be read.
inline constexpr QRgb kFallbackCategoryColor = 0xFF9E9E9E;

// The colour of a category's colour text, read as ARGB hexadecimal with or without a leading "#":
// six digits are opaque, eight carry their own alpha first, and the short forms of three and four
// digits stand for them with each digit doubled ("#fff" is opaque white, "#8fff" half-transparent
// white). Other lengths keep the plain reading: the digits as one number, six-character texts with
// full opacity put in front. Absent or non-hexadecimal text gives the fallback grey.
QColor parseHexColor(const std::optional<QString>& text);
