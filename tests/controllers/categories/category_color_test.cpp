#include "controllers/categories/category_color.h"

#include <gtest/gtest.h>

namespace {

struct ColorCase {
    std::optional<QString> text;
    QRgb argb;
};

class ParseHexColor : public testing::TestWithParam<ColorCase> {};

TEST_P(ParseHexColor, ReadsTheTextAsArgb) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(parseHexColor(c.text).rgba(), c.argb) << c.text.value_or("<absent>").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseHexColor,
    testing::Values(
        // six digits: opaque, with or without "#"
        ColorCase{QStringLiteral("#8395a7"), 0xFF8395A7}, ColorCase{QStringLiteral("8395a7"), 0xFF8395A7},
        ColorCase{QStringLiteral("#8395A7"), 0xFF8395A7},
        // eight digits keep their own alpha
        ColorCase{QStringLiteral("#808395a7"), 0x808395A7}, ColorCase{QStringLiteral("00ffffff"), 0x00FFFFFF},
        // short forms: each digit doubled; three opaque, four with alpha first
        ColorCase{QStringLiteral("#fff"), 0xFFFFFFFF}, ColorCase{QStringLiteral("f80"), 0xFFFF8800},
        ColorCase{QStringLiteral("#8fff"), 0x88FFFFFF}, ColorCase{QStringLiteral("0f80"), 0x00FF8800},
        // not hexadecimal, empty or absent: the grey
        ColorCase{QStringLiteral("#zzzzzz"), 0xFF9E9E9E}, ColorCase{QStringLiteral("red"), 0xFF9E9E9E},
        ColorCase{QStringLiteral(""), 0xFF9E9E9E}, ColorCase{QStringLiteral("#"), 0xFF9E9E9E},
        ColorCase{QStringLiteral("#12 456"), 0xFF9E9E9E}, ColorCase{std::nullopt, 0xFF9E9E9E},
        // other lengths read plainly, as before
        ColorCase{QStringLiteral("#ab"), 0x000000AB}, ColorCase{QStringLiteral("#12345"), 0x0FF12345}));

} // namespace
