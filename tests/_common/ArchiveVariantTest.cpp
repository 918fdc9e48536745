/*
 * Fixes the archive byte form of a Variant: a type word, then the value, or for an array the
 * element type, the dimension count, the bounds and, for some element types, the raw elements.
 * Stored and Read turn a value into bytes and back, and tests compare the result with hand-written
 * bytes and often store it again to show that nothing was lost. The other tests cover types that
 * can't be stored, damaged input and the memory budget for reading; a failed read is expected to
 * leave the target empty.
 */
#include "ArchiveVariant.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using mzr::TArchiveException;
using mzr::TArchiveMemory;

namespace {

Bytes Stored(const Variant& v)
{
    TArchiveMemory ar;
    WriteVariant(ar, v);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

// Archive exceptions pass straight through, so this suits only bytes that should read whole;
// damaged input goes through FailureKind.
Variant Read(const Bytes& bytes)
{
    TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    Variant v;
    ReadVariant(ar, v);
    EXPECT_EQ(ar.GetPosition(), bytes.size());
    return v;
}

// The kind of archive exception f throws, -1 when none.
template <class F>
int FailureKind(F f)
{
    // Only archive exceptions become a kind. Another one, such as std::bad_alloc from an oversized
    // length, escapes and fails the test, which the cases with huge sizes depend on.
    try {
        f();
    } catch (const TArchiveException& e) {
        return e.GetKind();
    }
    return -1;
}

// Joins parts so that an expected record can be laid out one field group to a line.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(ArchiveVariant, StorableTypesByteForByte)
{
    // Numbers lie low byte first: 1.5f is 0x3FC00000, stored as 00 00 C0 3F. The BSTR length
    // counts bytes, 4 for two 16-bit units, with no terminator stored. BOOL true is the 16-bit
    // value -1, hence FF FF.
    struct Case
    {
        const char* what;
        Variant value;
        Bytes bytes;
    } cases[] = {
        {"empty", Variant(), {0x00, 0x00}},
        {"null", Variant::Null(), {0x01, 0x00}},
        {"I2", Variant::FromI2(-2), {0x02, 0x00, 0xFE, 0xFF}},
        {"I4", Variant::FromI4(0x12345678), {0x03, 0x00, 0x78, 0x56, 0x34, 0x12}},
        {"R4", Variant::FromR4(1.5f), {0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F}},
        {"R8", Variant::FromR8(-2.0), {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"CY low half first",
         Variant::FromCy(CY{0x0000000100000002}),
         {0x06, 0x00, 0x02, 0, 0, 0, 0x01, 0, 0, 0}},
        {"DATE", Variant::FromDate(2.5), {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
        {"BSTR", Variant::FromString("Aé"), {0x08, 0x00, 4, 0, 0, 0, 0x41, 0x00, 0xE9, 0x00}},
        {"ERROR", Variant::FromError(E_FAIL), {0x0A, 0x00, 0x05, 0x40, 0x00, 0x80}},
        {"BOOL", Variant::FromBool(true), {0x0B, 0x00, 0xFF, 0xFF}},
        {"UI1", Variant::FromUI1(200), {0x11, 0x00, 0xC8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stored(c.value), c.bytes) << c.what;
        // The value read is compared by its type and by the bytes it stores again, so one loop
        // serves types with different accessors.
        const Variant back = Read(c.bytes);
        EXPECT_EQ(back.vt(), c.value.vt()) << c.what;
        EXPECT_EQ(Stored(back), c.bytes) << c.what;
    }
}

TEST(ArchiveVariant, EmptyAndNullStringsReadBackNull)
{
    // Both have a length of zero in the archive, so the difference between null and empty is lost
    // there and the reader settles on null.
    for (const Variant& v : {Variant::FromBstr(Bstr()), Variant::FromString("")}) {
        const Bytes bytes = Stored(v);
        EXPECT_EQ(bytes, (Bytes{0x08, 0x00, 0, 0, 0, 0}));
        const Variant back = Read(bytes);
        EXPECT_EQ(back.vt(), VT_BSTR);
        EXPECT_TRUE(back.bstrVal().IsNull());
    }
}

// Other writers may store a string of an odd byte count: it reads back and
// is written again with that count.
TEST(ArchiveVariant, StringOfOddByteLengthKeepsItsLength)
{
    // Three bytes make one whole unit and half of another; the lone 0x42 counts as the low half of
    // "B". Rounding to whole units would store a length of 2 or 4 instead.
    const Bytes bytes = {0x08, 0x00, 3, 0, 0, 0, 0x41, 0x00, 0x42};
    const Variant back = Read(bytes);
    EXPECT_EQ(back.bstrVal().ToUtf8(), "AB");
    EXPECT_EQ(Stored(back), bytes);
}

// Texts are written a block at a time: lengths about a block's, odd or even,
// are written as their code units' little-endian bytes, whole.
TEST(ArchiveVariant, LongStringsAreWrittenWhole)
{
    for (const std::size_t bytes : {511u, 512u, 513u, 1025u, 4000u}) {
        // The length field has four bytes, but two are enough here: 4000 is 0x0FA0, stored as A0
        // 0F 00 00.
        Bytes stored = {0x08, 0x00, std::uint8_t(bytes), std::uint8_t(bytes >> 8), 0, 0};
        // Even positions hold low bytes from 0x10 to 0x4E, odd ones the high byte 0x04, giving
        // units 0x0410 to 0x044E. The halves always differ, so a unit swapped or split wrongly at
        // a block edge shows up.
        for (std::size_t i = 0; i < bytes; ++i)
            stored.push_back(i % 2 ? std::uint8_t(0x04) : std::uint8_t(0x10 + i % 64));
        const Variant back = Read(stored);
        EXPECT_EQ(back.bstrVal().ByteLength(), bytes);
        EXPECT_EQ(Stored(back), stored) << bytes;
    }
}

TEST(ArchiveVariant, NonStorableTypesThrowBadSchemaAfterTheTypeWord)
{
    std::int32_t target = 5;
    // None of these types has a form as a single value, although arrays of some of them, such as
    // VT_UI2, do keep their elements.
    struct Case
    {
        const char* what;
        Variant value;
    } cases[] = {
        {"dispatch", Variant::FromDispatch(nullptr)},
        {"unknown", Variant::FromUnknown(nullptr)},
        {"I4 by reference", Variant::ByRef(VT_I4, &target)},
        {"I1", Variant::FromI1(1)},
        {"UI2", Variant::FromUI2(1)},
        {"UI4", Variant::FromUI4(1)},
        {"I8", Variant::FromI8(1)},
        {"INT", Variant::FromInt(1)},
    };
    for (const auto& c : cases) {
        TArchiveMemory ar;
        EXPECT_EQ(FailureKind([&] { WriteVariant(ar, c.value); }), TArchiveException::BadSchema)
            << c.what;
        // The writer puts the type word out before it refuses the type, so two bytes stay in the
        // archive after the exception.
        ASSERT_EQ(ar.GetSize(), 2u) << c.what;
        EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(ar.GetData()), c.value.vt());

        // A reader meeting the same type word fails the same way.
        Bytes bytes = {ar.GetData()[0], ar.GetData()[1], 0, 0, 0, 0, 0, 0, 0, 0};
        // Eight zero bytes follow the type word, so the read can't fail merely for lack of data.
        TArchiveMemory in(bytes.data(), std::uint32_t(bytes.size()));
        // Starts with a value, so that being empty afterwards proves the reader cleared it.
        Variant v = Variant::FromI4(3);
        EXPECT_EQ(FailureKind([&] { ReadVariant(in, v); }), TArchiveException::BadSchema) << c.what;
        EXPECT_TRUE(v.IsEmpty());
    }
}

TEST(ArchiveVariant, ArraysOfNumbersKeepTheirElements)
{
    // The constructor takes each dimension as count, then lower bound, while the archive stores
    // the lower bound first: {3, 1} becomes 1, 3.
    SafeArray array(VT_I4, {{2, 0}, {3, 1}});
    // Fills the 2 * 3 elements with 0 to 5 in storage order; the archive copies that order as it
    // is.
    for (std::int32_t i = 0; i < 6; ++i)
        std::memcpy(array.Data().data() + 4 * i, &i, 4);
    const Bytes expected = Cat({
        {0x03, 0x20},                         // VT_ARRAY | VT_I4
        {0x03, 0x00, 0x02, 0x00, 0x00, 0x00}, // element type, two dimensions
        {0, 0, 0, 0, 2, 0, 0, 0},             // dimension 1: lower 0, 2 elements
        {1, 0, 0, 0, 3, 0, 0, 0},             // dimension 2: lower 1, 3 elements
        {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0},
    });
    EXPECT_EQ(Stored(Variant::FromArray(array)), expected);

    // By reference, the referenced array is stored; it reads back owned.
    Bytes byRef = Stored(Variant::ByRef(&array));
    // 0x60 is the high byte of VT_ARRAY | VT_BYREF. With the reference bit removed, the record
    // must equal that of the owned array.
    EXPECT_EQ(byRef[1], 0x60);
    byRef[1] = 0x20;
    EXPECT_EQ(byRef, expected);

    const Variant back = Read(expected);
    EXPECT_EQ(back.vt(), VT_ARRAY | VT_I4);
    ASSERT_NE(back.parray(), nullptr);
    EXPECT_EQ(back.parray()->Bounds(), array.Bounds());
    EXPECT_TRUE(std::equal(back.parray()->Data().begin(), back.parray()->Data().end(),
                           array.Data().begin()));

    for (VARTYPE vt :
         {VT_I2, VT_R4, VT_R8, VT_CY, VT_DATE, VT_ERROR, VT_BOOL, VT_I1, VT_UI1, VT_UI2, VT_UI4}) {
        // Vector takes the lower bound before the count, the reverse of the bounds lists above.
        SafeArray a = SafeArray::Vector(vt, -1, 3);
        // Plain patterns are enough, as elements are stored as raw bytes. No byte is zero and none
        // repeats within an array, so a lost or moved one is noticed.
        for (std::size_t i = 0; i < a.Data().size(); ++i)
            a.Data()[i] = std::uint8_t(i * 7 + 1);
        const Bytes bytes = Stored(Variant::FromArray(a));
        // Type word, element type, dimension count and one pair of bounds make 16 bytes; three
        // VT_R8 elements add 24, for 40 in all.
        EXPECT_EQ(bytes.size(), 2 + 2 + 4 + 8 + a.Data().size()) << vt;
        EXPECT_EQ(Stored(Read(bytes)), bytes) << vt;
    }
}

// Arrays of every other element type keep only their bounds; they read back
// with their elements as new ones are made (zero, null or empty) and are
// written again to the same bytes.
TEST(ArchiveVariant, ArraysOfOtherTypesKeepOnlyTheirBounds)
{
    SafeArray strings = SafeArray::Vector(VT_BSTR, 0, 2);
    strings.BstrAt(0) = Bstr(u"lost");
    const Bytes bytes = Stored(Variant::FromArray(strings));
    EXPECT_EQ(bytes, (Bytes{0x08, 0x20, 0x08, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));

    // VT_I8, VT_UI8, VT_INT and VT_UINT belong here although they are numbers: their elements are
    // dropped as well.
    for (VARTYPE vt : {VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH, VT_DECIMAL, VT_I8, VT_UI8,
                       VT_INT, VT_UINT}) {
        SCOPED_TRACE(vt);
        SafeArray array(vt, {{2, -1}, {3, 4}});
        // Strings and variants are set through their own accessors; for the other types, whatever
        // raw bytes the array has become 0xA5. Defaults after reading then show that the contents
        // weren't stored.
        if (vt == VT_BSTR)
            array.BstrAt(1) = Bstr(u"lost");
        else if (vt == VT_VARIANT)
            array.VariantAt(1) = Variant::FromI4(7);
        else
            std::fill(array.Data().begin(), array.Data().end(), std::uint8_t(0xA5));
        const Bytes stored = Stored(Variant::FromArray(array));
        // Always 24 bytes: the six elements add nothing, whatever their type.
        EXPECT_EQ(stored.size(), 2u + 2 + 4 + 2 * 8);

        const Variant back = Read(stored);
        EXPECT_EQ(back.vt(), VT_ARRAY | vt);
        ASSERT_NE(back.parray(), nullptr);
        const SafeArray& read = *back.parray();
        EXPECT_EQ(read.Bounds(), array.Bounds());
        EXPECT_EQ(read.ElementCount(), 6u);
        for (std::size_t i = 0; i < read.ElementCount(); ++i) {
            if (vt == VT_BSTR) {
                EXPECT_TRUE(read.BstrAt(i).IsNull());
            } else if (vt == VT_VARIANT) {
                EXPECT_TRUE(read.VariantAt(i).IsEmpty());
            } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
                EXPECT_FALSE(read.UnknownAt(i));
            }
        }
        EXPECT_TRUE(std::all_of(read.Data().begin(), read.Data().end(),
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(Stored(back), stored);
    }
}

TEST(ArchiveVariant, DamagedArraysThrowAndLeaveTheValueEmpty)
{
    // Three dimensions of 65536 give 2^48 elements, a product that would wrap to 0 in 32 bits and
    // pass for an empty array. The same holds for 2^32 strings in two dimensions, but a
    // bounds-only record has no element bytes to run short of, so it fails as Unknown and not as
    // EndOfFile.
    struct Case
    {
        const char* what;
        Bytes bytes;
        int kind;
    } cases[] = {
        {"no dimensions", {0x03, 0x20, 0x03, 0x00, 0, 0, 0, 0}, TArchiveException::Unknown},
        {"elements past the end",
         {0x03, 0x20, 0x03, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0},
         TArchiveException::EndOfFile},
        // 2^48 elements announced over a few bytes: fails without taking memory.
        {"dimensions overflow",
         {0x03, 0x20, 0x03, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
          0,    0,    0,    0,    1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 4},
         TArchiveException::EndOfFile},
        {"bounds-only array too large",
         {0x08, 0x20, 0x08, 0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         TArchiveException::Unknown},
        {"element type arrays cannot hold",
         {0x55, 0x20, 0x55, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
         TArchiveException::Unknown},
        {"bounds cut", {0x03, 0x20, 0x03, 0x00, 1, 0, 0, 0, 0, 0}, TArchiveException::EndOfFile},
        {"string past the end",
         {0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x00},
         TArchiveException::EndOfFile},
        {"number cut", {0x05, 0x00, 1, 2, 3}, TArchiveException::EndOfFile},
    };
    for (const auto& c : cases) {
        TArchiveMemory ar(c.bytes.data(), std::uint32_t(c.bytes.size()));
        // The old text must be gone after the failure, so a caller never takes it for the value
        // read.
        Variant v = Variant::FromString("old");
        EXPECT_EQ(FailureKind([&] { ReadVariant(ar, v); }), c.kind) << c.what;
        EXPECT_TRUE(v.IsEmpty()) << c.what;
    }
}

// Readers charge what they are about to allocate to the budget of their
// archive, which the archives over the parts of one input share: past its
// limit the data is refused with kind 1 before the memory is taken.
TEST(ArchiveVariant, ReadsChargeTheBudgetOfTheirInput)
{
    constexpr std::uint64_t kElements = 1000;
    // 1000 is 0x03E8, stored as E8 03. An array of variants keeps only its bounds, so these 16
    // bytes ask for 1000 variants and the size of the input can't limit the memory; the budget has
    // to.
    const Bytes array = {0x0C, 0x20, 0x0C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0};
    Bytes text = {0x08, 0x00, 100, 0, 0, 0};
    text.resize(text.size() + 100, 0x41);
    // The exact sum of both charges: a limit equal to it is enough, and one less refuses the
    // second read.
    const std::uint64_t both = kElements * sizeof(Variant) + 100;
    // In the last row the text still fits after the array was refused, so a refused charge must
    // not use up the budget.
    struct Case
    {
        const char* what;
        std::uint64_t limit;
        int arrayKind;
        int textKind;
    } cases[] = {
        {"both fit", both, -1, -1},
        {"the text does not fit after the array", both - 1, -1, TArchiveException::Generic},
        {"the array alone does not fit", kElements * sizeof(Variant) - 1,
         TArchiveException::Generic, -1},
    };
    for (const auto& c : cases) {
        // Declared before the archives, which are given its address, so that it outlives them.
        mzr::ReadBudget budget(c.limit);
        TArchiveMemory first(array.data(), std::uint32_t(array.size()));
        TArchiveMemory second(text.data(), std::uint32_t(text.size()));
        first.SetReadBudget(&budget);
        second.SetReadBudget(&budget);
        Variant v;
        EXPECT_EQ(FailureKind([&] { ReadVariant(first, v); }), c.arrayKind) << c.what;
        EXPECT_EQ(FailureKind([&] { ReadVariant(second, v); }), c.textKind) << c.what;
    }

    // Without a budget nothing is counted.
    EXPECT_EQ(Read(array).parray()->ElementCount(), kElements);
}

TEST(ArchiveVariant, CopyVariant)
{
    Variant target = Variant::FromI4(1);
    // The copy replaces type and value together: the target held an I4 and now holds a string.
    CopyVariant(target, Variant::FromString("x"));
    EXPECT_EQ(target.bstrVal().ToUtf8(), "x");
    EXPECT_FALSE(IsVariantEmpty(target));
    ClearVariant(target);
    EXPECT_TRUE(IsVariantEmpty(target));
}
