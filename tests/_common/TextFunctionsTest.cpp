/*
 * Checks the text functions one at a time: trimming and slicing, taking fields off a separated
 * line, reading numbers, and converting between wide, UTF-8 and Windows-1252 text. Where a test
 * walks a table, it prints the input on failure, so a new case is one more row. Reading a number
 * depends on Qt's default locale, which the whole process shares, so the number tests set it
 * through a scoped object that puts the old one back.
 */
#include "TextFunctions.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Switches Qt's default locale for one test.
class DefaultLocale
{
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(m_Old); }

private:
    // A default-constructed QLocale is a copy of the default at that moment, and members are built
    // before the constructor body runs, so this holds the locale from before setDefault.
    QLocale m_Old;
};

} // namespace

TEST(TextFunctions, TrimAndMid)
{
    // Only the space counts as a blank here: the last space goes, but the tab before it stays and
    // ends the trimming.
    EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
    EXPECT_EQ(TrimBlanks("\tx "), "\tx");
    EXPECT_EQ(TrimBlanks("   "), "");
    // The numbers are a start and an end position, the end not included: 2 to 6 cuts out " cd ",
    // which is then trimmed. A start below zero counts as zero, an end past the text as its
    // length, and an end before the start gives an empty text.
    EXPECT_EQ(MidTrimmed("ab cd ef", 2, 6), "cd");
    EXPECT_EQ(MidTrimmed("abc", -5, 2), "ab");
    EXPECT_EQ(MidTrimmed("abc", 2, 1), "");
    EXPECT_EQ(MidTrimmed("abc", 1, 99), "bc");
}

TEST(TextFunctions, SplitField)
{
    // Inside quotes a separator is plain text and a doubled quote stands for one. A missing
    // closing quote takes the field to the end of the line, and text between the closing quote and
    // the next separator is dropped.
    struct Case
    {
        const char* line;
        char separator;
        const char* field;
        const char* rest;
    } cases[] = {
        {"", ',', "", ""},
        {"a,b,c", ',', "a", "b,c"},
        {"abc", ',', "abc", ""},
        {",x", ',', "", "x"},
        {"\"a,b\",c", ',', "a,b", "c"},
        {"\"say \"\"hi\"\"\",next", ',', "say \"hi\"", "next"},
        {"\"open ended", ',', "open ended", ""},
        {"\"to last\" quote", ',', "to last", ""},
        {"a\tb", '\t', "a", "b"},
        {"\"x|y\"|z", '|', "x|y", "z"},
    };
    for (const auto& c : cases) {
        // SplitField shortens the line it is given to what follows the separator, so each case
        // works on a copy.
        std::string line = c.line;
        EXPECT_EQ(SplitField(line, c.separator), c.field) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

TEST(TextFunctions, TextToDouble)
{
    // Pins a locale whose decimal separator is the point; otherwise the result for "1,5" would
    // depend on the machine.
    DefaultLocale english("en_US");
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"12.5", 12.5}, {"  -3", -3}, {"+4e2", 400},
        {".5", 0.5},    {"1,5", 0},  // a comma is no decimal point in the C locale
        {"1 5", 0},                  // a blank inside
        {"12a", 0},                  // a letter other than d or e
        {"-", 0},                    // a lone sign cannot be converted to its end
        {"1d5", 0},                  // allowed characters, but no number
        {"1e999", 0},                // out of range
        {"", 0},        {"3.5 ", 0}, // anything after the number
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToDouble(c.text), c.value) << c.text;
    EXPECT_EQ(TextToDouble(nullptr), 0);
    // The length of the text is limited: a 1 with 128 zeros has 129 characters and reads as 0,
    // though a double could hold the value, while 128 characters are still read.
    EXPECT_EQ(TextToDouble(("1" + std::string(128, '0')).c_str()), 0);
    EXPECT_EQ(TextToDouble(("1" + std::string(127, '0')).c_str()), 1e127);
}

TEST(TextFunctions, TextToDoubleTakesTheLocaleDecimalSeparator)
{
    // With a German locale the comma works as well as the point, but a second comma makes the
    // whole text read as 0.
    DefaultLocale german("de_DE");
    EXPECT_EQ(TextToDouble("1,5"), 1.5);
    EXPECT_EQ(TextToDouble("1.5"), 1.5);
    EXPECT_EQ(TextToDouble("1,5,5"), 0);
}

TEST(TextFunctions, Utf16BytesToWide)
{
    const char16_t little[] = {0xFEFF, u'A', u'b'};
    // 0xFFFE is the byte order mark with its bytes swapped, so the units after it are swapped
    // back: 0x4100 becomes 0x0041, "A". The mark counts in the length passed but does not appear
    // in the result.
    const char16_t swapped[] = {0xFFFE, 0x4100, 0x6200};
    const char16_t bigEndian[] = {0x4100, 0x6200};
    EXPECT_EQ(Utf16BytesToWide(little, 3), u"Ab");
    EXPECT_EQ(Utf16BytesToWide(swapped, 3), u"Ab");
    // Without a mark the units are swapped too, as the same 0x4100 and 0x6200 show.
    EXPECT_EQ(Utf16BytesToWide(bigEndian, 2), u"Ab");
    EXPECT_EQ(Utf16BytesToWide(little, 0), u"");
}

TEST(TextFunctions, WideToMultiByte)
{
    // Both outputs start with values the call has to overwrite, so a stale text or flag would
    // show.
    std::string out = "old";
    bool usedDefault = true;
    EXPECT_TRUE(WideToMultiByte(CP_ACP, 0, u"", -1, nullptr, out, &usedDefault));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(usedDefault);

    // A length of -1 means up to the terminating zero. The last character is two UTF-16 units and
    // becomes a single sequence of four UTF-8 bytes.
    EXPECT_TRUE(
        WideToMultiByte(CP_UTF8, 0, u"Gr\u00FC\u00DFe \U0001F600", -1, nullptr, out, &usedDefault));
    EXPECT_EQ(out, "Gr\xC3\xBC\xC3\x9F"
                   "e \xF0\x9F\x98\x80");
    EXPECT_FALSE(usedDefault);

    // The euro sign is 0x80 in Windows-1252 and U+00E9 is 0xE9; U+4E00 has no place there, so it
    // becomes the given "#" and sets the flag.
    EXPECT_TRUE(
        WideToMultiByte(CP_WINDOWS_1252, 0, u"\u20AC\u00E9\u4E00", 3, "#", out, &usedDefault));
    EXPECT_EQ(out, "\x80\xE9#");
    EXPECT_TRUE(usedDefault);

    EXPECT_FALSE(WideToMultiByte(437, 0, u"a", 1, nullptr, out, nullptr));
}

TEST(TextFunctions, NarrowTextForms)
{
    // Bytes that are not valid UTF-8 as a whole are read one by one as Windows-1252: C0 AF becomes
    // U+00C0 and U+00AF. The undefined 0x81 is kept as U+0081.
    struct Case
    {
        std::string bytes;
        bool utf8;
        std::string decoded;
    } cases[] = {
        {"plain", true, "plain"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true,
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"Gr\xFC\xDF"
         "e",
         false,
         "Gr\xC3\xBC\xC3\x9F"
         "e"},                                                       // Windows-1252
        {"\x80 \x9F \x81", false, "\xE2\x82\xAC \xC5\xB8 \xC2\x81"}, // euro, Y diaeresis, undefined
        {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                     // overlong form
        {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},     // surrogate
        {"\xE2\x82", false, "\xC3\xA2\xE2\x80\x9A"},                 // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_EQ(DecodeNarrowText(c.bytes), c.decoded) << c.bytes;
    }
}
