/*
 * Checks the free functions that turn a cell's typed value into its displayed text and back, and
 * those that compare values, look up choice texts and encode line breaks. Most tests walk a table
 * of named cases, and the two conversion tables run under both the C and the German locale with
 * the same expected results. Dates and amounts do follow the locale, so they are checked apart, as
 * a round trip against the shared formatting functions. The value comparison is itself under test
 * here and also serves the helper that judges parsed values.
 */
#include "Velmor/controls/GridCellValues.h"

#include "InLocale.h"
#include "LocaleFormat.h"
#include "OleDateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct ToTextCase
{
    const char* name;
    Variant value;
    std::int32_t kind;
    // Matters in the GCK_REAL rows; the rows of other kinds pass 0.
    std::int32_t decimals;
    const char* text;
};

struct ToValueCase
{
    const char* name;
    // May be null, which for an integer cell must give the same empty value as "".
    const char* text;
    std::int32_t kind;
    Variant value;
};

// Compares the type before the content, so that a wrong type is reported as such and not just as
// unequal. A failed ASSERT leaves only this helper, so the caller's loop still runs its remaining
// cases.
void ExpectSameValue(const Variant& actual, const Variant& expected, const char* name)
{
    ASSERT_EQ(actual.vt(), expected.vt()) << name;
    EXPECT_TRUE(GridVariantEqual(actual, expected)) << name;
}

} // namespace

TEST(GridCellValuesTest, ValuesBecomeTextsByKind)
{
    // The tie rows use 2.5 and 0.125, which binary floating point holds exactly, so they are true
    // ties: 0.125 with 2 decimals must give "0.13", where rounding half to even would give "0.12".
    // A real with 0 decimals still ends in its point, so 12.6 becomes "13." while the integer kind
    // gives "13".
    const ToTextCase cases[] = {
        {"integer", Variant(42), GCK_INTEGER, 0, "42"},
        {"negative integer", Variant(-7), GCK_INTEGER, 0, "-7"},
        {"real as integer rounds", Variant(12.6), GCK_INTEGER, 0, "13"},
        {"empty integer", Variant(), GCK_INTEGER, 0, ""},
        {"text as integer fails", Variant("abc"), GCK_INTEGER, 0, ""},
        {"real, 0 decimals keeps the point", Variant(12.6), GCK_REAL, 0, "13."},
        {"real rounds to the decimals", Variant(0.0123), GCK_REAL, 3, "0.012"},
        {"real pads the decimals", Variant(1234.5), GCK_REAL, 2, "1234.50"},
        {"real below one", Variant(0.5), GCK_REAL, 2, "0.50"},
        {"real with leading zeros", Variant(0.05), GCK_REAL, 2, "0.05"},
        {"real zero", Variant(0.0), GCK_REAL, 2, "0.00"},
        {"negative real", Variant(-1.5), GCK_REAL, 2, "-1.50"},
        {"tie rounds away from zero", Variant(2.5), GCK_REAL, 0, "3."},
        {"negative tie", Variant(-2.5), GCK_REAL, 0, "-3."},
        {"tie in the decimals", Variant(0.125), GCK_REAL, 2, "0.13"},
        {"integer as real", Variant(3), GCK_REAL, 1, "3.0"},
        {"empty real", Variant(), GCK_REAL, 2, ""},
        {"text as real fails", Variant("x"), GCK_REAL, 2, ""},
        {"text value", Variant("abc"), GCK_TEXTVALUE, 0, "abc"},
        {"empty text value", Variant(), GCK_TEXTVALUE, 0, ""},
        {"number as text value", Variant(5), GCK_TEXTVALUE, 0, "5"},
        {"unreadable date", Variant("no date"), GCK_DATE, 0, ""},
        {"empty date", Variant(), GCK_DATE, 0, ""},
        {"empty amount", Variant(), GCK_CURRENCY, 0, ""},
        {"plain text derives nothing", Variant(5), GCK_TEXT, 0, ""},
        {"check box derives nothing", Variant(true), GCK_CHECKBOX, 0, ""},
        {"choice derives nothing here", Variant(1), GCK_CHOICE, 0, ""},
    };
    // German writes a decimal comma, so a conversion that followed the locale would give "1234,50"
    // and fail in the second pass.
    for (const char* locale : {"C", "de_DE"}) {
        InLocale inLocale(locale);
        for (const ToTextCase& c : cases)
            EXPECT_EQ(VariantToGridText(c.value, c.kind, c.decimals), c.text)
                << c.name << " in " << locale;
    }
}

TEST(GridCellValuesTest, DatesAndAmountsFollowTheLocaleBothWays)
{
    InLocale german("de_DE");
    // Midnight, because a short date carries no time of day and any other time would be lost on
    // the way back.
    const COleDateTime day(2024, 3, 5, 0, 0, 0);
    const std::string dayText = VariantToGridText(Variant::FromDate(day.m_dt), GCK_DATE, 0);
    EXPECT_EQ(dayText, FormatShortDate(day));
    ExpectSameValue(GridTextToVariant(dayText.c_str(), GCK_DATE), Variant::FromDate(day.m_dt),
                    "date");

    // CY counts ten-thousandths, so 125000 / 10000 = 12.5.
    const CY amount{125000}; // 12.5
    const std::string amountText = VariantToGridText(Variant::FromCy(amount), GCK_CURRENCY, 0);
    EXPECT_EQ(amountText, FormatCurrency(COleCurrency(amount)));
    ExpectSameValue(GridTextToVariant(amountText.c_str(), GCK_CURRENCY), Variant::FromCy(amount),
                    "amount");
}

TEST(GridCellValuesTest, TypedTextsBecomeValuesWithAPointWhateverTheLocale)
{
    // Empty text and unreadable text differ for numbers: "" gives an empty value, "abc" gives 0.
    // Parsing stops at the first character that does not fit, so "12abc" is 12 and "1,5" is 1.0.
    // Integers outside 32 bits stop at the nearest limit instead of wrapping.
    const ToValueCase cases[] = {
        {"empty integer", "", GCK_INTEGER, Variant()},
        {"null integer", nullptr, GCK_INTEGER, Variant()},
        {"leading integer", "12abc", GCK_INTEGER, Variant(12)},
        {"blanks and sign", "  -5", GCK_INTEGER, Variant(-5)},
        {"no digits", "abc", GCK_INTEGER, Variant(0)},
        {"beyond 32 bits", "99999999999", GCK_INTEGER, Variant(INT32_MAX)},
        {"below 32 bits", "-99999999999", GCK_INTEGER, Variant(INT32_MIN)},
        {"real with a point", "1.5", GCK_REAL, Variant(1.5)},
        {"comma is no decimal point", "1,5", GCK_REAL, Variant(1.0)},
        {"no number", "abc", GCK_REAL, Variant(0.0)},
        {"empty real", "", GCK_REAL, Variant()},
        {"text value", "hello", GCK_TEXTVALUE, Variant("hello")},
        {"empty text value", "", GCK_TEXTVALUE, Variant()},
        {"unreadable date", "no date", GCK_DATE, Variant()},
        {"unreadable amount", "lots", GCK_CURRENCY, Variant()},
        {"plain text", "5", GCK_TEXT, Variant()},
        {"check box", "1", GCK_CHECKBOX, Variant()},
    };
    for (const char* locale : {"C", "de_DE"}) {
        InLocale inLocale(locale);
        for (const ToValueCase& c : cases)
            ExpectSameValue(GridTextToVariant(c.text, c.kind), c.value, c.name);
    }
}

TEST(GridCellValuesTest, ValuesAreEqualOnlyWithTheSameTypeAndContent)
{
    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    // A difference in type alone answers false, even for the same number, and is decided before
    // the type is found incomparable: the I1 row returns false and does not throw. NaN counts as
    // equal to itself here, unlike with the == of doubles.
    const Case cases[] = {
        {"same integer", Variant(1), Variant(1), true},
        {"other integer", Variant(1), Variant(2), false},
        {"other type, same number", Variant(1), Variant::FromI2(1), false},
        {"empty", Variant(), Variant(), true},
        {"null", Variant::Null(), Variant::Null(), true},
        {"empty is not null", Variant(), Variant::Null(), false},
        {"same text", Variant("a"), Variant("a"), true},
        {"other text", Variant("a"), Variant("b"), false},
        {"reals", Variant(1.5), Variant(1.5), true},
        {"booleans", Variant(true), Variant(false), false},
        {"amounts", Variant::FromCy(CY{5}), Variant::FromCy(CY{5}), true},
        {"bytes", Variant::FromUI1(7), Variant::FromUI1(7), true},
        {"NaN equals NaN", Variant(std::nan("")), Variant(std::nan("")), true},
        {"incomparable types differ", Variant::FromI1(1), Variant(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridVariantEqual(c.a, c.b), c.equal) << c.name;

    // Must outlive the by-reference variant below, which points at it.
    Variant target(1);
    const Variant incomparable[] = {Variant::FromI1(1), Variant::FromUI2(1), Variant::FromI8(1),
                                    Variant::ByRef(&target),
                                    Variant(SafeArray::Vector(VT_I4, 0, 1))};
    // Each value is compared with itself, so the types agree and the early answer for differing
    // types cannot hide the expected error.
    for (const Variant& v : incomparable) {
        try {
            GridVariantEqual(v, v);
            ADD_FAILURE() << "type " << v.vt() << " compared";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), E_INVALIDARG);
        }
    }
}

TEST(GridCellValuesTest, ChoiceTextIsTheFirstMatchAndListsAreSharedUntilChanged)
{
    GridChoiceList choices;
    AppendChoiceItem(choices, Variant(1), "one");
    AppendChoiceItem(choices, Variant(2), "two");
    // Repeats the value 1, so that the lookup shows the earlier item wins.
    AppendChoiceItem(choices, Variant(1), "again");
    EXPECT_EQ(GetChoiceText(Variant(1), choices), "one");
    EXPECT_EQ(GetChoiceText(Variant(2), choices), "two");
    EXPECT_EQ(GetChoiceText(Variant(3), choices), "");
    // The text "1" does not match the integer 1, as the lookup does not convert between types.
    EXPECT_EQ(GetChoiceText(Variant("1"), choices), "");
    EXPECT_EQ(GetChoiceText(Variant(1), GridChoiceList()), "");

    // A copy shares its body until one side changes; appending to the copy must detach it and
    // leave the original at three items.
    GridChoiceList shared = choices;
    EXPECT_TRUE(shared.SharesBodyWith(choices));
    AppendChoiceItem(shared, Variant(4), "four");
    EXPECT_FALSE(shared.SharesBodyWith(choices));
    EXPECT_EQ(choices.GetCount(), 3u);
    EXPECT_EQ(GetChoiceText(Variant(4), shared), "four");
}

TEST(GridCellValuesTest, CarriageReturnsAreStoredAsPilcrows)
{
    // Each carriage return becomes the UTF-8 bytes C2 B6 and line feeds stay. The literal is split
    // after the first pilcrow because the hex escape would otherwise take the following b as
    // another digit.
    EXPECT_EQ(ToStoredGridText("a\rb\r\nc"), "a\xC2\xB6"
                                             "b\xC2\xB6\nc");
    EXPECT_EQ(RestoreGridLineBreaks(ToStoredGridText("a\rb\r\nc")), "a\rb\r\nc");
    EXPECT_EQ(ToStoredGridText(""), "");
}
