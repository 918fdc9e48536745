/*
 * Checks the table of texts by id and the formatter that fills inserts into them. Texts are looked
 * up after being registered, either through a function that reports a clash or through
 * registration objects whose clashes are collected in a list. The table is shared by the tests in
 * the process, so they use high ids of their own and compare the clash list with its earlier
 * length.
 */
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

TEST(StringTable, FoundationTextsAndRegistration)
{
    EXPECT_EQ(LoadString(IDS_UNEXPECTED_ERROR), "An unexpected error occurred");
    EXPECT_EQ(LoadString(573),
              "Cannot open file as it was created in a more recent version of the application.");
    EXPECT_EQ(LoadString(101), "Clasmont");
    EXPECT_EQ(LoadString(1346), "Error");
    // An unknown id gives an empty text and no error.
    EXPECT_EQ(LoadString(999999), "");

    const StringTableEntry mine[] = {{900001, "Mine"}, {IDS_ERROR, "Error"}};
    EXPECT_TRUE(RegisterStrings(mine)) << "the same text again is no clash";
    EXPECT_EQ(LoadString(900001), "Mine");
    const StringTableEntry clash[] = {{900001, "Other"}};
    EXPECT_FALSE(RegisterStrings(clash));
    // The refused registration left the first text in place.
    EXPECT_EQ(LoadString(900001), "Mine");
}

// Two registrations of one id clash even with one text; one that gives an
// id another text clashes and keeps the first.
TEST(StringTable, ClashesOfRegistrationsAreKept)
{
    // Clashes recorded earlier stay in the list, so only the growth from here on is checked.
    const auto before = StringTableClashes().size();
    const StringTableRegistration first{{900101, "Same"}, {900102, "First"}};
    EXPECT_EQ(StringTableClashes().size(), before);
    // The same text still counts as a clash here, because two registration objects define the id.
    // RegisterStrings above accepts a repeat.
    const StringTableRegistration second{{900101, "Same"}};
    const StringTableRegistration third{{900102, "Second"}};
    const auto clashes = StringTableClashes();
    // One clash for the repeated text and one for the differing text, in the order in which they
    // were registered.
    ASSERT_EQ(clashes.size(), before + 2);
    EXPECT_EQ(clashes[before],
              "string table: id 900101 (\"Same\") is defined by two registrations");
    EXPECT_EQ(clashes[before + 1], "string table: id 900102 is \"First\"; \"Second\" is not taken");
    EXPECT_EQ(LoadString(900102), "First");
}

TEST(FormatString, Inserts)
{
    // An insert without a type prints its argument as it is, and one with a malformed type or a
    // missing argument stays in the text. Widths and precisions count characters, not bytes: .2s
    // keeps two letters of a name whose first letter takes two bytes in UTF-8. Without a size
    // prefix -1 prints as the 32-bit 4294967295, with I64 as the 64-bit value. 0xD800 is half a
    // surrogate pair and becomes U+FFFD. In the braces only the number 1 picks the first wording,
    // so 0, -1 and the text "1" pick the second.
    struct Case
    {
        const char* format;
        // Numbers and texts can be mixed, and the argument's own kind wins over the insert's: 12
        // prints under s and a text prints under d.
        std::vector<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"File %1!d! of %2!d!", {3, 10}, "File 3 of 10"},
        {"Unable to read file %1!s!", {"C:\\Jobs\\a.hvj"}, "Unable to read file C:\\Jobs\\a.hvj"},
        {"Printing to %1", {"Cutter"}, "Printing to Cutter"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"100%% done%.", {}, "100% done."},
        {"a%nb%tc%rd% e%!", {}, "a\nb\tc\rd e!"},
        {"kept%0dropped", {}, "kept"},
        {"Row %1!d!", {-42}, "Row -42"},
        {"%1!5d!|%1!-5d!|%1!05d!|%1!+d!", {42}, "   42|42   |00042|+42"},
        {"%1!x! %1!X! %1!#x! %1!o!", {255}, "ff FF 0xff 377"},
        {"%1!u! %1!x!", {-1}, "4294967295 ffffffff"},
        {"%1!I64u!", {-1}, "18446744073709551615"},
        {"%1!ld! %1!lu!", {7}, "7 7"},
        {"%1!.3d!", {5}, "005"},
        {"[%1!6s!][%1!-6s!][%1!.2s!]", {"Åsa"}, "[   Åsa][Åsa   ][Ås]"},
        {"%1!c!%2!c!", {65, 0x263A}, "A\xE2\x98\xBA"},
        {"%1!c!", {0xD800}, "\xEF\xBF\xBD"},
        {"%1!s! and %2!d!", {12, "text"}, "12 and text"},
        {"%1 %3", {"only one"}, "only one %3"},
        {"%1!d", {5}, "5!d"},
        {"%1!*d!", {5}, "%1!*d!"},
        {"%1!n!", {5}, "%1!n!"},
        {"%1!99999d!", {5}, "%1!99999d!"},
        {"%10 %1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "10 1"},
        {"%q stays, so does a last %", {}, "%q stays, so does a last %"},
        {"%s and %d are no inserts", {"x"}, "%s and %d are no inserts"},
        // The words that agree with a count.
        {"%1!d! %1{picture waits|pictures wait}", {1}, "1 picture waits"},
        {"%1!d! %1{picture waits|pictures wait}", {0}, "0 pictures wait"},
        {"%2!d! %2{line was|lines were}; %1{|s}", {2, 1}, "1 line was; s"},
        {"%1{one|other}", {-1}, "other"},
        {"%1{one|other}", {"1"}, "other"},
        {"%2{one|other} %1", {1}, "%2{one|other} 1"},
        {"%1{no bar} %1{|}", {1}, "1{no bar} "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatString(c.format, c.args), c.expected) << c.format;

    // The format can also be named by its string id, which is looked up in the table first.
    EXPECT_EQ(FormatString(IDS_FILE_IN_USE, {}), "Cannot open file as it is in use.");
}
