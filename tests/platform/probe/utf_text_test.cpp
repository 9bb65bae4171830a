#include "platform/probe/utf_text.h"

#include <gtest/gtest.h>

namespace utf_text_test {

namespace {

TEST(Utf16ToUtf8, ConvertsValidTextAndGivesEmptyTextForInvalidOrAbsentInput) {
    const struct {
        const char* name;
        std::u16string input;
        std::string expected;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"Quarn", "Quarn"},
        {"two-byte", u"Grüße", "Grüße"},
        {"three-byte", u"東京", "東京"},
        {"surrogate pair", u"a\U0001F98Ab", "a🦊b"},
        {"unpaired high surrogate", std::u16string(u"ab") + char16_t(0xD83E) + u"c", ""},
        {"high surrogate at the end", std::u16string(u"ab") + char16_t(0xD83E), ""},
        {"lone low surrogate", std::u16string(u"x") + char16_t(0xDD8A), ""},
        {"U+FFFF is a character", std::u16string(1, char16_t(0xFFFF)), "\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16ToUtf8(std::u16string_view(c.input)), c.expected);
        EXPECT_EQ(Utf16ToUtf8(c.input.c_str()), c.expected);
    }
    EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(Utf8Text, ValidatesStrictlyAndTruncatesWithoutSplittingCharacters) {
    EXPECT_TRUE(IsValidUtf8("Grüße 🦊"));
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82", "\xFF"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;

    EXPECT_EQ(TruncateToUtf16Units("abcdef", 4), "abcd");
    EXPECT_EQ(TruncateToUtf16Units("ab🦊", 3), "ab"); // the pair would need units 3 and 4
    EXPECT_EQ(TruncateToUtf16Units("ab🦊", 4), "ab🦊");
    EXPECT_EQ(TruncateToUtf16Units("üü", 1), "ü"); // counted in UTF-16 units, not bytes
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "café");
}

} // namespace

} // namespace utf_text_test
