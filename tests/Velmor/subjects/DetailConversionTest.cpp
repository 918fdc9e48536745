/*
 * Checks the conversions between typed detail values, their display text and what a user types
 * into a cell, along with comparing values and capitalising names. Most tests run a table of cases
 * through one function and name the failing row in the message. Values travel as Variants, so a
 * case usually checks both the resulting variant type and its text. Dates and amounts depend on
 * the locale, so tests that use them set one before building their expected text.
 */
#include "Velmor/subjects/DetailConversion.h"

#include "LocaleFormat.h"
#include "Velmor/subjects/DetailsFields.h"
#include "platform/com/VariantChangeType.h"

#include <QLocale>

#include "InLocale.h"

#include <gtest/gtest.h>

namespace {

// Midnight of the given day. A DATE counts days as a double, so adding 0.5 to the result means
// noon of the same day.
DATE Day(int y, int m, int d)
{
    return COleDateTime(y, m, d, 0, 0, 0).m_dt;
}

Variant Str(const char* text)
{
    return Variant::FromString(text);
}

// Turns the exception of a failed conversion into its error code so that it can be compared; S_OK
// means nothing was thrown. The converted value is dropped.
HRESULT ConversionError(const Variant& v, std::int32_t type)
{
    try {
        ConvertToFieldType(v, type);
    } catch (const ComError& e) {
        return e.Error();
    }
    return S_OK;
}

} // namespace

// Failure takes two forms here: text that is no date gives an empty value, while text that is no
// integer throws. An empty value turns into 0 for an integer field but stays empty for a date
// field.
TEST(DetailConversionTest, ValuesTakeTheFormOfTheirFieldType)
{
    // Day comes before month in this locale, so "31/02/2024" names a 31 February and is no date.
    InLocale locale("en_GB");
    // The expected text comes from the formatter, not from a literal, so the test does not depend
    // on how the locale data writes a short date.
    const std::string shortDate = FormatShortDate(COleDateTime(Day(2024, 3, 7)));
    // An empty expected text would also match a conversion that gave nothing, so the date cases
    // would prove little.
    ASSERT_FALSE(shortDate.empty());

    struct Case
    {
        const char* name;
        Variant value;
        std::int32_t type;
        VARTYPE vt;
        std::string text; // DetailValueToText of the result
    } cases[] = {
        {"date to text", Variant::FromDate(Day(2024, 3, 7) + 0.5), dftText, VT_BSTR, shortDate},
        {"number to text", Variant::FromI4(-42), dftText, VT_BSTR, "-42"},
        {"empty to text", Variant(), dftText, VT_BSTR, ""},
        {"text to integer", Str("17"), dftInteger, VT_I4, "17"},
        {"empty to integer", Variant(), dftInteger, VT_I4, "0"},
        {"text to real", Str("2.345678"), dftReal, VT_R8, "2.35"},
        {"text to date", Str(shortDate.c_str()), dftDate, VT_DATE, shortDate},
        {"empty text to date", Str(""), dftDate, VT_EMPTY, ""},
        {"no date to date", Str("31/02/2024"), dftDate, VT_EMPTY, ""},
        {"empty to date", Variant(), dftDate, VT_EMPTY, ""},
        {"real to date", Variant::FromR8(Day(2024, 3, 7)), dftDate, VT_DATE, shortDate},
        {"integer to yes/no", Variant::FromI4(5), dftYesNo, VT_BOOL, "True"},
        {"real to currency", Variant::FromR8(1.5), dftCurrency, VT_CY, ""},
        {"anything to graphic", Str("logo"), dftGraphic, VT_EMPTY, ""},
        {"unknown type", Str("x"), 99, VT_EMPTY, ""},
    };
    for (const Case& c : cases) {
        const Variant result = ConvertToFieldType(c.value, c.type);
        EXPECT_EQ(result.vt(), c.vt) << c.name;
        // Currency is compared by its raw integer, which counts ten-thousandths: 1.5 is held as
        // 15000. The text column is not used for that row.
        if (c.vt != VT_CY)
            EXPECT_EQ(DetailValueToText(result), c.text) << c.name;
        else
            EXPECT_EQ(result.cyVal().int64, 15000) << c.name;
    }
    // Two separate errors: "abc" holds no number, while 1e12 is a number beyond the 32-bit limit
    // of 2147483647.
    EXPECT_EQ(ConversionError(Str("abc"), dftInteger), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ConversionError(Variant::FromR8(1e12), dftInteger), DISP_E_OVERFLOW);
}

// Reals are shown with two decimals, padded or rounded as needed: 1234 gives "1234.00" and
// 2.345678 gives "2.35". A value with no text form gives the same empty text as an empty value.
TEST(DetailConversionTest, TextOfValues)
{
    struct Case
    {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant::FromI4(-42), "-42"},
        {Variant::FromR8(3.14159), "3.14"},
        {Variant::FromR8(0.5), "0.50"},
        {Variant::FromR8(-2.5), "-2.50"},
        {Variant::FromR8(1234), "1234.00"},
        {Variant::FromR8(2.345678), "2.35"},
        {Variant::FromR8(-0.5), "-0.50"},
        {Variant::FromBool(false), "False"},
        {Variant::FromString("as is"), "as is"},
        {Variant::FromUnknown(nullptr), ""}, // no text form
    };
    // Reals keep their point whatever the locale's decimal separator.
    for (const char* name : {"C", "de_DE", "fr_FR"}) {
        InLocale locale(name);
        for (const Case& c : cases)
            EXPECT_EQ(DetailValueToText(c.value), c.text) << name << " " << c.text;
    }
}

// A text value, alone or in a text field, reads as the general conversion
// to text reads it.
TEST(DetailConversionTest, TextValuesReadAsTheirConversion)
{
    // The samples include outer and double spaces, letters outside ASCII, and text that looks like
    // a number or a date; each must come through unchanged.
    for (const char* text :
         {"", " ", "Smith", "  Ann  Lee ", "O'Brien-2", "Émond Zoë",
          "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xe5\xb1\xb1\xe7\x94\xb0", "12.50", "1/2/2020"}) {
        const Variant value = Variant::FromString(text);
        Variant converted;
        ASSERT_TRUE(SUCCEEDED(VariantChangeType(converted, value, 0, VT_BSTR))) << text;
        const std::string want = converted.bstrVal().ToUtf8();
        // Ties the general conversion to the input as well, so the checks below cannot pass merely
        // because both sides changed the text in the same way.
        EXPECT_EQ(want, text);
        EXPECT_EQ(DetailValueToText(value), want) << text;
        EXPECT_EQ(DetailValueAsFieldText(value, dftText), want) << text;
    }
}

// What a field stores for text typed into its cell: numbers read whole with a
// point whatever the locale, dates and amounts in the locale's form, control
// characters left out; what typing could not enter gives nothing.
TEST(DetailConversionTest, TypedTextTakesTheValueTypingWouldEnter)
{
    for (const char* name : {"en_GB", "de_DE"}) {
        SCOPED_TRACE(name);
        InLocale locale(name);
        const std::string shortDate = FormatShortDate(COleDateTime(Day(2024, 3, 7)));
        // 25000 ten-thousandths is an amount of 2.50, written the way the current locale writes
        // money.
        const std::string amount = FormatCurrency(COleCurrency(CY{25000}));
        struct Case
        {
            // In text a tab becomes a space and a carriage return stays, while the line feed, the
            // bell and the two-byte control character C2 85 are dropped. If nothing is left, as
            // with "\a\x7F", the input is refused.
            std::string text;
            std::int32_t type;
            // Being refused differs from being empty: "" in an integer cell gives a value of type
            // VT_EMPTY, but a single space gives no value at all. The date row points into
            // shortDate, which outlives the table.
            const char* value; // DetailValueToText of the result, or "refused"
            // Refused rows leave this out, since they have no value whose type could be checked.
            VARTYPE vt = VT_EMPTY;
        } cases[] = {
            {"Ann\a Lee", dftText, "Ann Lee", VT_BSTR},
            {"a\tb\r\nc\xC2\x85", dftText, "a b\rc", VT_BSTR},
            {"\a\x7F", dftText, "refused"},
            {"", dftInteger, "", VT_EMPTY},
            {" 12 ", dftInteger, "12", VT_I4},
            {"+12", dftInteger, "12", VT_I4},
            {"1\a2", dftInteger, "12", VT_I4},
            {"12abc", dftInteger, "refused"},
            {"1-2", dftInteger, "refused"},
            {"1.5", dftInteger, "refused"},
            {" ", dftInteger, "refused"},
            {"1.5", dftReal, "1.50", VT_R8},
            {".5", dftReal, "0.50", VT_R8},
            {"1,5", dftReal, "refused"},
            {"1e3", dftReal, "refused"},
            {shortDate, dftDate, shortDate.c_str(), VT_DATE},
            {"someday", dftDate, "refused"},
            {amount, dftCurrency, "", VT_CY},
            {"lots", dftCurrency, "refused"},
            {"logo", dftGraphic, "refused"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const std::optional<Variant> value = TypedDetailValue(c.text, c.type);
            // Wrapping the pointer in a string compares the characters; comparing the two pointers
            // would not.
            if (std::string(c.value) == "refused") {
                EXPECT_FALSE(value.has_value());
                continue;
            }
            // Ends the test here if there is no value, because the lines below dereference it.
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->vt(), c.vt);
            if (c.vt == VT_CY)
                EXPECT_EQ(value->cyVal().int64, 25000);
            else
                EXPECT_EQ(DetailValueToText(*value), c.value);
        }
    }
}

// An empty value comes before a filled one and equals another empty one. A result of 0 does not
// prove equality, since a failed conversion and an unknown type also give 0.
TEST(DetailConversionTest, ComparisonsByType)
{
    InLocale locale("en_GB");
    const Variant none;
    struct Case
    {
        const char* name;
        Variant a, b;
        std::int32_t type;
        // The two results can differ for text. By bytes "adams" follows "Baker", as 'a' is 97 and
        // 'B' is 66, but sorting ignores case and puts it first. Integers compare as numbers, so
        // "9" comes before "10". Yes comes before no because a true VARIANT_BOOL is -1 and false
        // is 0.
        int compare, forSort;
    } cases[] = {
        {"empty first", none, Variant::FromI4(0), dftInteger, -1, -1},
        {"empty last", Str("a"), none, dftText, 1, 1},
        {"both empty", none, none, dftDate, 0, 0},
        {"text by bytes", Str("Adams"), Str("adams"), dftText, -1, 0},
        {"text without case for sorting", Str("adams"), Str("Baker"), dftText, 1, -1},
        {"graphic names by bytes", Str("b"), Str("a"), dftGraphic, 1, 1},
        {"integers as numbers", Str("9"), Str("10"), dftInteger, -1, -1},
        {"reals", Variant::FromR8(2.5), Str("2.25"), dftReal, 1, 1},
        {"dates", Str("01/02/2020"), Variant::FromDate(Day(2020, 2, 2)), dftDate, -1, -1},
        {"invalid date counts as day 0", Str("nonsense"), Variant::FromDate(-1), dftDate, 1, 1},
        {"currency", Variant::FromCy(CY{-1}), Variant::FromCy(CY{1}), dftCurrency, -1, -1},
        {"yes before no", Variant::FromBool(true), Variant::FromBool(false), dftYesNo, -1, -1},
        {"failed conversion", Str("abc"), Str("1"), dftInteger, 0, 0},
        {"unknown type", Str("a"), Str("b"), 42, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDetailValues(c.a, c.b, c.type), c.compare) << c.name;
        const int forSort = CompareDetailValuesForSort(c.a, c.b, c.type);
        // Reduces the sort result to -1, 0 or 1, because its sign is what matters here; the plain
        // comparison above must return exactly those numbers.
        EXPECT_EQ((forSort > 0) - (forSort < 0), c.forSort) << c.name;
    }
}

// A letter after a space, hyphen or apostrophe becomes upper case and the others lower case. The
// letter after a leading "Mc" is raised too, but not the one after "Mac". Repeated spaces stay.
TEST(DetailConversionTest, CapitaliseName)
{
    // Input first, expected result second. In "ÉLISE" the accented letter is kept as it is and the
    // L after it is treated as the start of a word, giving "ÉLise".
    const char* cases[][2] = {
        {"mcdonald smith", "McDonald Smith"},
        {"o'NEIL", "O'Neil"},
        {"VAN DER BERG", "Van Der Berg"},
        {"mc", "Mc"},
        {"MACDONALD", "Macdonald"},
        {"anne-marie  ÉLISE", "Anne-Marie  ÉLise"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapitaliseName(c[0]), c[1]) << c[0];
}
