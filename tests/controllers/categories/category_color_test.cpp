#include "controllers/categories/category_color.h"

#include <gtest/gtest.h>

namespace category_color_test {

TEST(ParseHexColor, ReadsTheTextAsArgb) {
    const struct {
        std::optional<QString> text;
        QRgb argb;
    } cases[] = {
        // six digits: opaque, with or without "#"
        {QStringLiteral("#8395a7"), 0xFF8395A7},
        {QStringLiteral("8395a7"), 0xFF8395A7},
        {QStringLiteral("#8395A7"), 0xFF8395A7},
        // eight digits keep their own alpha
        {QStringLiteral("#808395a7"), 0x808395A7},
        {QStringLiteral("00ffffff"), 0x00FFFFFF},
        // short forms: each digit doubled; three opaque, four with alpha first
        {QStringLiteral("#fff"), 0xFFFFFFFF},
        {QStringLiteral("f80"), 0xFFFF8800},
        {QStringLiteral("#8fff"), 0x88FFFFFF},
        {QStringLiteral("0f80"), 0x00FF8800},
        // not hexadecimal, empty or absent: the grey
        {QStringLiteral("#zzzzzz"), 0xFF9E9E9E},
        {QStringLiteral("red"), 0xFF9E9E9E},
        {QStringLiteral(""), 0xFF9E9E9E},
        {QStringLiteral("#"), 0xFF9E9E9E},
        {QStringLiteral("#12 456"), 0xFF9E9E9E},
        {std::nullopt, 0xFF9E9E9E},
        // other lengths read plainly, as before
        {QStringLiteral("#ab"), 0x000000AB},
        {QStringLiteral("#12345"), 0x0FF12345},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHexColor(c.text).rgba(), c.argb) << c.text.value_or("<absent>").toStdString();
}

} // namespace category_color_test
