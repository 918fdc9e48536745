// Populating a field: the limits of a code's length, the values stored per
// subject (numbers, padded numbers, random codes of each character set), no
// value repeated, and the search that gives up; the case forms.
#include "MyException.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsPopulate.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string Text(const std::optional<Variant>& value)
{
    return value ? DetailValueToText(*value) : std::string("<kept>");
}

std::vector<Variant> Empty(std::size_t n)
{
    return std::vector<Variant>(n);
}

} // namespace

TEST(PopulateLengthLimits, FollowTheTypeModeAndSubjects)
{
    struct Case
    {
        std::int32_t type, mode, characters;
        bool mixed;
        std::size_t subjects;
        std::int32_t lower, upper;
    };
    const Case cases[] = {
        {dftText, 0, 0, false, 500, 1, 32},     {dftInteger, 0, 0, false, 500, 1, 9},
        {dftText, 1, 0, false, 500, 4, 32},     // 36^3 = 46656 < 500000
        {dftText, 1, 0, true, 500, 4, 32},      // 62^3 = 238328 < 500000
        {dftText, 1, 1, false, 500, 5, 32},     // 26^4 = 456976 < 500000
        {dftText, 1, 1, true, 500, 4, 32},      // 52^4 >= 500000
        {dftInteger, 1, 2, false, 500, 6, 9},   // 10^6 >= 500000
        {dftInteger, 1, 2, false, 1, 3, 9},     // exactly 10^3
        {dftText, 1, 2, false, 1000000, 9, 32}, // exactly 10^9
        {dftText, 1, 0, false, 0, 0, 32},       // no subjects, no lower limit
    };
    for (const Case& c : cases) {
        PopulateSettings s;
        s.mode = c.mode;
        s.characters = c.characters;
        s.mixedCase = c.mixed;
        const PopulateLengthLimits limits = GetPopulateLengthLimits(c.type, s, c.subjects);
        EXPECT_EQ(limits.lower, c.lower) << c.type << " " << c.mode << " " << c.subjects;
        EXPECT_EQ(limits.upper, c.upper) << c.type << " " << c.mode << " " << c.subjects;
    }
}

// Fifteen-bit draws whatever the C library's RAND_MAX, the same for a seed.
TEST(PopulateRandom, DrawsFifteenBitsDeterministically)
{
    PopulateRandom a(7), b(7), c(8);
    bool differs = false;
    std::int32_t highest = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t x = a.Next();
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 32767);
        highest = std::max(highest, x);
        EXPECT_EQ(x, b.Next());
        differs = differs || x != c.Next();
    }
    EXPECT_GT(highest, 30000);
    EXPECT_TRUE(differs);
}

TEST(PopulateFieldValues, SequentialNumbersSkipKeptAndUsedValues)
{
    PopulateSettings s;
    s.start = 1;
    s.length = 4;
    s.prefix = "S-";
    // Subjects 2 and 4 keep their values; "S-0002" is kept, so it is not
    // given again.
    const std::vector<Variant> current{Variant(), Variant("S-0002"), Variant(""), Variant("x"),
                                       Variant()};
    std::vector<std::optional<Variant>> values = PopulateFieldValues(current, dftText, s, 1);
    std::vector<std::string> texts;
    for (const auto& v : values)
        texts.push_back(Text(v));
    EXPECT_EQ(texts, (std::vector<std::string>{"S-0001", "<kept>", "S-0003", "<kept>", "S-0004"}));

    s.leadingZeros = false;
    s.overwrite = true;
    values = PopulateFieldValues(current, dftText, s, 1);
    EXPECT_EQ(Text(values[1]), "S-2");
    EXPECT_EQ(Text(values[4]), "S-5");

    // A prefix pasted into its box goes in as typing enters it, on one line.
    s.prefix = "S\a\t\r\n-";
    values = PopulateFieldValues(current, dftText, s, 1);
    EXPECT_EQ(Text(values[0]), "S  -1");

    // An integer field takes the counter, without prefix; kept numbers count
    // by value ("7" and 7 are one value).
    s = {};
    s.start = 6;
    values = PopulateFieldValues({Variant(), Variant("7"), Variant()}, dftInteger, s, 1);
    ASSERT_TRUE(values[0] && values[2]);
    EXPECT_EQ(values[0]->vt(), VT_I4);
    EXPECT_EQ(values[0]->lVal(), 6);
    EXPECT_FALSE(values[1]);
    EXPECT_EQ(values[2]->lVal(), 8);

    // Other types are not filled.
    values = PopulateFieldValues(Empty(2), dftDate, s, 1);
    EXPECT_FALSE(values[0] || values[1]);
}

TEST(PopulateFieldValues, RandomCodesUseTheirCharacters)
{
    struct Case
    {
        std::int32_t characters;
        bool mixed;
        std::string allowed;
    };
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const Case cases[] = {
        {0, false, "123456789ABCDEFGHIJKLMNPQRSTUVWXYZ"},
        {0, true, "23456789ABCDEFGHIJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"},
        {1, false, upper},
        {1, true, upper + lower},
        {2, false, "0123456789"},
    };
    for (const Case& c : cases) {
        PopulateSettings s;
        s.mode = PopulateSettings::Random;
        s.characters = c.characters;
        s.mixedCase = c.mixed;
        s.length = 6;
        s.prefix = "P";
        const auto values = PopulateFieldValues(Empty(300), dftText, s, 42);
        std::set<char> seen;
        std::set<std::string> distinct;
        for (const auto& value : values) {
            const std::string text = Text(value);
            ASSERT_EQ(text.size(), 7u);
            ASSERT_EQ(text[0], 'P');
            if (c.characters == 2)
                EXPECT_NE(text[1], '0') << text;
            seen.insert(text.begin() + 1, text.end());
            distinct.insert(text);
        }
        EXPECT_EQ(distinct.size(), 300u);
        for (char ch : seen)
            EXPECT_NE(c.allowed.find(ch), std::string::npos) << ch << " in set " << c.characters;
        // Every allowed character turns up in 1800 draws.
        EXPECT_EQ(seen.size(), c.allowed.size()) << c.characters << c.mixed;
        // The same seed gives the same codes.
        EXPECT_EQ(Text(PopulateFieldValues(Empty(300), dftText, s, 42)[17]), Text(values[17]));
    }

    // An integer field reads the digits as a number of the length.
    PopulateSettings s;
    s.mode = PopulateSettings::Random;
    s.characters = PopulateSettings::Digits;
    s.length = 9;
    for (const auto& value : PopulateFieldValues(Empty(50), dftInteger, s, 3)) {
        ASSERT_TRUE(value);
        EXPECT_EQ(value->vt(), VT_I4);
        EXPECT_GE(value->lVal(), 100000000);
    }
}

// When the codes run out the search stops with the system's message instead
// of drawing for ever, and nothing is stored.
TEST(PopulateFieldValues, NoUnusedValueStopsWithAMessage)
{
    PopulateSettings s;
    s.mode = PopulateSettings::Random;
    s.characters = PopulateSettings::Digits;
    s.length = 1; // nine codes
    EXPECT_EQ(PopulateFieldValues(Empty(9), dftInteger, s, 5).size(), 9u);
    try {
        PopulateFieldValues(Empty(10), dftInteger, s, 5);
        FAIL() << "no error";
    } catch (const CMyException& e) {
        EXPECT_STREQ(e.what(), "No unused value could be found for every subject. Choose a "
                               "longer length or more characters.");
    }
    // Sequential numbers that would pass the largest integer stop the same way.
    PopulateSettings seq;
    seq.start = INT32_MAX;
    EXPECT_THROW(PopulateFieldValues(Empty(2), dftInteger, seq, 0), CMyException);
}

TEST(ChangeDetailCase, FormsOfAValue)
{
    struct Case
    {
        const char* text;
        std::int32_t form;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"mcdonald o'NEIL", 0, "MCDONALD O'NEIL"},
        {"Dvořák", 0, "DVOŘÁK"},
        {"ÉCLAIR Smith", 1, "éclair smith"},
        {"mcdonald o'NEIL", 2, "McDonald O'Neil"},
        {"abc", 3, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeDetailCase(Variant(c.text), c.form), c.expected) << c.text << c.form;
    // No value gives an empty text; a number its digits.
    EXPECT_EQ(ChangeDetailCase(Variant(), 0), std::string());
    EXPECT_EQ(ChangeDetailCase(Variant(std::int32_t(12)), 1), std::string("12"));
}
