/*
 * Pins how Variant, Bstr and the functions around them behave: the type code numbers, the byte
 * length of strings, deep copies, clearing and references. The copy tests change or count one side
 * and then look at the other, which shows whether storage is shared. The lock and reference tests
 * check result codes together with the state left behind, so a refused call must also leave its
 * target usable.
 */
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

TEST(VarType, CodesArePinned)
{
    // These numbers are stored in job files.
    const std::pair<VARTYPE, unsigned> codes[] = {
        {VT_EMPTY, 0},      {VT_NULL, 1},       {VT_I2, 2},           {VT_I4, 3},
        {VT_R4, 4},         {VT_R8, 5},         {VT_CY, 6},           {VT_DATE, 7},
        {VT_BSTR, 8},       {VT_DISPATCH, 9},   {VT_ERROR, 10},       {VT_BOOL, 11},
        {VT_VARIANT, 12},   {VT_UNKNOWN, 13},   {VT_DECIMAL, 14},     {VT_I1, 16},
        {VT_UI1, 17},       {VT_UI2, 18},       {VT_UI4, 19},         {VT_I8, 20},
        {VT_UI8, 21},       {VT_INT, 22},       {VT_UINT, 23},        {VT_VOID, 24},
        {VT_HRESULT, 25},   {VT_LPSTR, 30},     {VT_LPWSTR, 31},      {VT_RECORD, 36},
        {VT_FILETIME, 64},  {VT_BLOB, 65},      {VT_CLSID, 72},       {VT_VECTOR, 0x1000},
        {VT_ARRAY, 0x2000}, {VT_BYREF, 0x4000}, {VT_TYPEMASK, 0xFFF},
    };
    for (const auto& [vt, value] : codes)
        EXPECT_EQ(vt, value);
    // True has all sixteen bits set, so a stored 1 would not compare equal to it.
    EXPECT_EQ(VARIANT_TRUE, -1);
    EXPECT_EQ(VARIANT_FALSE, 0);
}

TEST(Bstr, NullIsNotEmptyAndUtf8RoundTrips)
{
    const Bstr null;
    const Bstr empty(u"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(null.Length(), 0u);
    EXPECT_EQ(null, empty); // the platform compares texts only

    const Bstr text = Bstr::FromUtf8("Grüße €");
    EXPECT_EQ(text.Text(), u"Grüße €");
    EXPECT_EQ(text.ToUtf8(), "Grüße €");
    // Seven UTF-16 units of two bytes each; in UTF-8 the same text takes more bytes than it has
    // characters.
    EXPECT_EQ(text.ByteLength(), 14u);
    // FF cannot occur in UTF-8, so it becomes the replacement character instead of failing the
    // whole conversion.
    EXPECT_EQ(Bstr::FromUtf8("a\xFF").Text(), u"a\uFFFD");

    const std::vector<std::uint8_t> bytes = Bstr(u"ab").ToBytes();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x61, 0, 0x62, 0}));
    EXPECT_EQ(Bstr::FromBytes(bytes.data(), 4).Text(), u"ab");
    // An odd last byte is a code unit of its own, and the string keeps its
    // byte length: no byte is lost, none added.
    const Bstr odd = Bstr::FromBytes(bytes.data(), 3);
    EXPECT_EQ(odd.Text(), u"ab");
    EXPECT_EQ(odd.ByteLength(), 3u);
    EXPECT_EQ(odd.ToBytes(), (std::vector<std::uint8_t>{0x61, 0, 0x62}));
    // Zero bytes from a valid pointer give an empty string, which stays distinct from a null one.
    EXPECT_FALSE(Bstr::FromBytes(bytes.data(), 0).IsNull());
}

namespace {

struct ITestThing : IUnknown
{
    static constexpr IID iid = Guid("6F1F0E22-5A4B-4C3D-9E8F-102132435465");
};
class Thing : public ComObject<ITestThing>
{
};

} // namespace

TEST(Variant, CopiesAreDeep)
{
    SafeArray strings = SafeArray::Vector(VT_BSTR, 0, 2);
    strings.BstrAt(1) = Bstr(u"x");
    Variant a = Variant::FromArray(strings);
    Variant b = a;
    // If the copy shared its array with a, this write would change the text read through a as
    // well.
    b.parray()->BstrAt(1) = Bstr(u"y");
    EXPECT_EQ(a.parray()->BstrAt(1).Text(), u"x");
    EXPECT_EQ(a.vt(), VT_ARRAY | VT_BSTR);

    auto thing = MakeCom<Thing>();
    Variant u = Variant::FromUnknown(ComPtr<IUnknown>(thing.get()));
    Variant u2;
    ASSERT_EQ(VariantCopy(u2, u), S_OK);
    // An interface is the exception to deep copying: both variants point at the same object and
    // each holds a reference.
    EXPECT_EQ(u2.punkVal().get(), u.punkVal().get());
    EXPECT_EQ(thing->AddRef(), 4u); // ours, two variants, this call
    // Takes back the reference that the count check added; otherwise the object would outlive its
    // last holder.
    thing->Release();

    // CY counts ten-thousandths, so the raw value -15000 stands for -1.5.
    const Variant n = Variant::FromCy(CY::FromRaw(-15000));
    EXPECT_EQ(Variant(n).cyVal().int64, -15000);
    EXPECT_EQ(Variant::FromBool(true).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(Variant::FromString("é").bstrVal().Text(), u"é");
    std::int32_t raw = -2;
    EXPECT_EQ(Variant::FromRawNumber(VT_I4, &raw).lVal(), -2);
    EXPECT_EQ(Variant("text").vt(), VT_BSTR); // not the bool constructor
    // The parts after the first are all non-zero, so the round trip through RawNumber cannot lose
    // one unnoticed.
    const DECIMAL dec{0, 2, DECIMAL_NEG, 1, 5};
    const Variant d = Variant::FromDecimal(dec);
    EXPECT_EQ(Variant::FromRawNumber(VT_DECIMAL, d.RawNumber()).decVal(), dec);
}

TEST(Variant, ClearRefusesLockedArray)
{
    Variant v = Variant::FromArray(SafeArray::Vector(VT_I4, 0, 3));
    ASSERT_EQ(v.parray()->Lock(), S_OK);
    // The refused clear must leave the type and the array in place, since the holder of the lock
    // may still be using the elements.
    EXPECT_EQ(VariantClear(v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt(), VT_ARRAY | VT_I4);
    Variant other;
    // Copying into v would have to release its array first, so a locked destination is refused
    // even when the source is empty.
    EXPECT_EQ(VariantCopy(v, other), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(v.parray()->Unlock(), S_OK);
    EXPECT_EQ(VariantClear(v), S_OK);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(Variant, ByReferenceCopiesPointerAndCopyIndTheValue)
{
    Variant target = Variant::FromString("abc");
    const Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(ref.vt(), VT_VARIANT | VT_BYREF);
    Variant copy = ref;
    // Copying a reference copies the address; the text itself is not duplicated.
    EXPECT_EQ(copy.pvarVal(), &target);
    Variant ind;
    // VariantCopyInd follows the pointer and stores a value of its own, so the result has no
    // VT_BYREF flag.
    ASSERT_EQ(VariantCopyInd(ind, ref), S_OK);
    EXPECT_EQ(ind.vt(), VT_BSTR);
    EXPECT_EQ(ind.bstrVal().Text(), u"abc");

    SafeArray array = SafeArray::Vector(VT_UI1, 1, 2);
    const Variant aref = Variant::ByRef(&array);
    EXPECT_EQ(aref.vt(), VT_ARRAY | VT_UI1 | VT_BYREF);
    // parray() answers only for an array held by value, while Array() also reaches one held by
    // reference.
    EXPECT_EQ(aref.parray(), nullptr);
    EXPECT_EQ(aref.Array(), &array);
    ASSERT_EQ(VariantCopyInd(ind, aref), S_OK);
    EXPECT_EQ(ind.vt(), VT_ARRAY | VT_UI1);
    EXPECT_NE(ind.Array(), &array);

    std::int16_t number = 7;
    ASSERT_EQ(VariantCopyInd(ind, Variant::ByRef(VT_I2, &number)), S_OK);
    EXPECT_EQ(ind.vt(), VT_I2);
    EXPECT_EQ(ind.iVal(), 7);

    // copy is itself a reference, so this makes two levels of indirection. VariantCopyInd follows
    // one and refuses the second.
    const Variant refToRef = Variant::ByRef(&copy);
    EXPECT_EQ(VariantCopyInd(ind, refToRef), E_INVALIDARG);
}
