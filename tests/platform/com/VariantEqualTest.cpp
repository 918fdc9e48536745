/*
 * Runs VariantEqual over a table of value pairs and compares each result with the expected answer.
 * The pairs cover numbers, text, interfaces, arrays and references, and the type counts as well as
 * the value. Values that need storage, namely the referenced integer and the two COM objects, are
 * built before the table and have to outlive it. Every pair is tried in both orders, because
 * equality must not depend on which side a value stands.
 */
#include "platform/com/VariantEqual.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct ITestThing : IUnknown
{
    static constexpr IID iid = Guid("0E4C21F6-7B1A-4D55-A1B2-3C4D5E6F7081");
};
class Thing : public ComObject<ITestThing>
{
};

} // namespace

TEST(VariantEqual, AnswersForEachKindOfValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanR4 = std::numeric_limits<float>::quiet_NaN();
    const Variant array(SafeArray::Vector(VT_I4, 0, 2));
    std::int32_t number = 1;
    const Variant reference = Variant::ByRef(VT_I4, &number);
    // Two objects of one class, so only their identity can tell the interface rows apart.
    const auto first = MakeCom<Thing>();
    const auto second = MakeCom<Thing>();
    const ComPtr<IUnknown> one(first.get());
    const ComPtr<IUnknown> other(second.get());
    // Both decimals hold the integer 5. Scale 1 means one decimal place, so d1 is 5 and d2 is 0.5.
    DECIMAL d1{};
    d1.Lo64 = 5;
    DECIMAL d2 = d1;
    d2.scale = 1;
    // The bytes 61 62 make one UTF-16 unit. The third byte of odd becomes a unit of its own with
    // value 0, and the last two bytes of even also make a 0. The units are therefore equal and
    // only the byte lengths, 3 and 4, differ.
    Bstr odd = Bstr::FromBytes(reinterpret_cast<const std::uint8_t*>("ab\0"), 3);
    Bstr even = Bstr::FromBytes(reinterpret_cast<const std::uint8_t*>("ab\0\0"), 4);
    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    // A plain == would fail the NaN rows, and a bitwise compare would fail minus zero and the NaN
    // of opposite sign. Arrays and references are unequal even to their own copies.
    const Case cases[] = {
        {"empty", Variant(), Variant(), true},
        {"null", Variant::Null(), Variant::Null(), true},
        {"empty is not null", Variant(), Variant::Null(), false},
        {"same integer", Variant(7), Variant(7), true},
        {"other integer", Variant(7), Variant(8), false},
        {"same number, other type", Variant(7), Variant::FromI2(7), false},
        {"integer and real", Variant(1), Variant(1.0), false},
        {"number and its text", Variant(1), Variant("1"), false},
        {"64-bit integers", Variant::FromI8(-5), Variant::FromI8(-5), true},
        {"signed bytes", Variant::FromI1(-1), Variant::FromI1(1), false},
        {"reals", Variant(1.5), Variant(1.5), true},
        {"NaN equals NaN", Variant(nan), Variant(nan), true},
        {"NaN of either sign", Variant(nan), Variant(-nan), true},
        {"NaN is not a number", Variant(nan), Variant(0.0), false},
        {"single NaN", Variant::FromR4(nanR4), Variant::FromR4(nanR4), true},
        {"zero and minus zero", Variant(0.0), Variant(-0.0), true},
        {"dates", Variant::FromDate(45000.5), Variant::FromDate(45000.5), true},
        {"NaN date", Variant::FromDate(nan), Variant::FromDate(nan), true},
        {"amounts", Variant::FromCy(CY{5}), Variant::FromCy(CY{6}), false},
        {"booleans", Variant(true), Variant(true), true},
        {"decimals by their parts", Variant::FromDecimal(d1), Variant::FromDecimal(d2), false},
        {"same text", Variant("a"), Variant("a"), true},
        {"text by case", Variant("a"), Variant("A"), false},
        {"text of other byte length", Variant(odd), Variant(even), false},
        {"null text and empty text", Variant(Bstr()), Variant(Bstr(u"")), true},
        {"same interface", Variant::FromUnknown(one), Variant::FromUnknown(one), true},
        {"other interface", Variant::FromUnknown(one), Variant::FromUnknown(other), false},
        {"array", array, array, false},
        {"by reference", reference, reference, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariantEqual(c.a, c.b), c.equal) << c.name;
        EXPECT_EQ(VariantEqual(c.b, c.a), c.equal) << c.name << " (swapped)";
    }
}
