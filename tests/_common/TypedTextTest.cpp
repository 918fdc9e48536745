/*
 * Checks how typed text becomes a whole number: which characters around it are trimmed, and which
 * texts are read or refused. The trimming is compared with Qt for every Unicode character, the
 * reading with a table of texts and ranges.
 */
#include "TypedText.h"

#include <QChar>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// The blanks around a number are white space as Unicode counts it, held to
// Qt's own test of white space over every character.
TEST(TypedText, BlanksAroundATextAreUnicodeWhiteSpace)
{
    for (char32_t c = 0; c < 0x110000; ++c) {
        // Surrogates are not characters and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Encodes the character as UTF-8 by hand, in one to four bytes. U+00A0, for example, gives
        // 0xC0 | 2 and 0x80 | 0x20, which is C2 A0.
        std::string character;
        if (c < 0x80) {
            character = char(c);
        } else if (c < 0x800) {
            character = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            character = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                         char(0x80 | (c & 0x3F))};
        } else {
            character = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                         char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        }
        // The character stands at both ends, so one comparison covers leading and trailing blanks.
        // The 7 keeps the two apart.
        const std::string text = character + "7" + character;
        const bool blank = QChar::isSpace(c);
        ASSERT_EQ(TrimTypedBlanks(text), blank ? "7" : text) << std::hex << std::uint32_t(c);
    }
    // Runs of different blanks go from both ends, while the blank inside the number stays; a text
    // of blanks alone becomes empty.
    EXPECT_EQ(TrimTypedBlanks(" \u00A0 1 000\u202F\r\n"), "1 000");
    EXPECT_EQ(TrimTypedBlanks("\u00A0\u2007"), "");
}

TEST(TypedText, AWholeNumberReadsWholeWithinItsRange)
{
    struct Case
    {
        const char* text;
        // Both limits belong to the range: with 0 to 100, "100" is read and "150" is not.
        std::int32_t minimum, maximum;
        // Empty means refused, which keeps a bad text apart from a typed "0". Numbers out of range
        // are refused, not cut to the nearest limit.
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"42", 0, 100, 42},
        {" 42\u00A0", 0, 100, 42},
        {"\t+42\n", 0, 100, 42},
        {"-7", -10, 10, -7},
        {"007", 0, 100, 7},
        {"100", 0, 100, 100},
        {"0", 0, 100, 0},
        {"150", 0, 100, std::nullopt},
        {"-1", 0, 100, std::nullopt},
        {"99999999999", 0, INT32_MAX, std::nullopt},
        {"99999999999999999999999999", INT32_MIN, INT32_MAX, std::nullopt},
        {"2147483647", INT32_MIN, INT32_MAX, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
        {"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
        {"12abc", 0, 100, std::nullopt},
        {"1 0", 0, 100, std::nullopt},
        {"2.5", 0, 100, std::nullopt},
        {"1,5", 0, 100, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"", 0, 100, std::nullopt},
        {" ", 0, 100, std::nullopt},
        {"-", -10, 10, std::nullopt},
        {"+-3", -10, 10, std::nullopt},
        {"\u0663", 0, 10, std::nullopt}, // an Arabic-Indic three is no typed digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeNumberOfText(c.text, c.minimum, c.maximum), c.value) << c.text;
}

} // namespace
