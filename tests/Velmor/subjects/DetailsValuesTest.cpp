/*
 * Checks how values are kept under identifiers, when setting one inserts, replaces or removes an
 * entry, and the exact bytes a set is stored as. The round-trip tests put a value in, write it,
 * compare the bytes, read them back and write them again, so the writer and the reader are held to
 * one layout. Copies share a body until one is written to, so values are also checked through a
 * shared copy and a merged one. Data that is cut short, of a wrong version or of a type that can't
 * be stored must fail with a given message.
 */
#include "Velmor/subjects/DetailsValues.h"

#include "ArchiveVariant.h"
#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace subjectstest;

namespace {

// Lets an exception from the writer pass through, which the tests of refused values rely on.
Bytes ValuesOf(const DetailValues& v)
{
    return Written([&](mzr::Archive& ar) { WriteDetailValues(ar, v); });
}

// The check is EXPECT_EQ because a fatal ASSERT_EQ may stand only in a function returning void,
// and this one returns the values.
DetailValues ReadValues(const Bytes& b)
{
    DetailValues v;
    EXPECT_EQ(ReadBack(b, [&](mzr::Archive& ar) { ReadDetailValues(ar, v); }), 0u);
    return v;
}

// One entry "K" holding value, as stored.
Bytes OneEntry(const Bytes& value)
{
    // Two version bytes, the count of entries in four bytes, the identifier, then the value, which
    // begins with its own type code.
    return Cat({{0x00, 0x01}, U32(1), Id("K"), value});
}

} // namespace

TEST(DetailsValuesTest, EmptyValueInsertsWhereAbsentAndRemovesWherePresent)
{
    DetailValues v;
    EXPECT_TRUE(v.GetValue("k").IsEmpty());
    EXPECT_TRUE(v.IsEmpty());

    // The same call does two things: with no entry under "k" it adds an empty one, so IsEmpty
    // turns false, and made again it removes that entry. Setting an empty value is therefore no
    // sure way to delete; the caller has to know whether the entry is there.
    v.SetValue("k", Variant());
    EXPECT_TRUE(v.HasValue("k"));
    EXPECT_FALSE(v.IsEmpty());
    v.SetValue("k", Variant());
    EXPECT_FALSE(v.HasValue("k"));

    v.SetValue("k", Variant(std::int32_t(5)));
    v.SetValue("k", Variant(std::int32_t(6)));
    EXPECT_EQ(v.GetValue("k").lVal(), 6);

    DetailValues other;
    other.SetValue("k", Variant());
    other.SetValue("n", Variant::FromString("x"));
    // Merging follows the rule of SetValue entry by entry: the empty "k" meets the stored 6 and
    // removes it, while "n" is new and is added.
    v.MergeFrom(other);
    EXPECT_FALSE(v.HasValue("k"));
    EXPECT_EQ(v.GetValue("n").bstrVal().ToUtf8(), "x");
}

TEST(DetailsValuesTest, CopiesShareTheBodyUntilOneIsWritten)
{
    DetailValues a;
    a.SetValue("1", Variant::FromString("a"));
    // The copy is made without duplicating the entries. The write to b below must first give b a
    // body of its own, or a would change to "b" too.
    DetailValues b = a;
    EXPECT_TRUE(b.SharesBodyWith(a));
    b.SetValue("1", Variant::FromString("b"));
    EXPECT_EQ(a.GetValue("1").bstrVal().ToUtf8(), "a");
    EXPECT_EQ(b.GetValue("1").bstrVal().ToUtf8(), "b");
}

TEST(DetailsValuesTest, EntriesAreWrittenInIdentifierOrder)
{
    DetailValues v;
    v.SetValue("10", Variant());
    v.SetValue("9", Variant());
    v.SetValue("A", Variant());
    // Insertion order and plain byte order would both give 10, 9, A. The expected bytes hold A, 9,
    // 10, so the writer must follow the container's own ordering of identifiers.
    EXPECT_EQ(ValuesOf(v),
              Cat({{0x00, 0x01}, U32(3), Id("A"), {0, 0}, Id("9"), {0, 0}, Id("10"), {0, 0}}));
    // Stored empty entries come back as entries.
    EXPECT_TRUE(ReadValues(ValuesOf(v)).HasValue("9"));
}

TEST(DetailsValuesTest, StoredEntriesOutOfOrderOrRepeatedReadAsSetValueWould)
{
    // "B" = 1, "A" = 2, "B" empty (removes it), "C" empty (an entry).
    const Bytes stored = Cat({{0x00, 0x01},
                              U32(4),
                              Id("B"),
                              {3, 0},
                              U32(1),
                              Id("A"),
                              {3, 0},
                              U32(2),
                              Id("B"),
                              {0, 0},
                              Id("C"),
                              {0, 0}});
    const DetailValues v = ReadValues(stored);
    EXPECT_EQ(v.GetValue("A").lVal(), 2);
    EXPECT_FALSE(v.HasValue("B"));
    EXPECT_TRUE(v.HasValue("C"));
    // Of the four stored entries two are left: A with 2 and the empty C. A reader that only
    // appended would hold four.
    EXPECT_EQ(v.GetMap().size(), 2u);
}

TEST(DetailsValuesTest, StoredFormOfEveryStorableType)
{
    SafeArray grid(VT_I2, {{2, 0}, {2, 5}}); // 2 x 2, dimension 2 starting at 5
    // Filled in memory order, where dimension 1 runs fastest: 1 and 2 belong to index 5 of
    // dimension 2, 3 and 4 to index 6. The stored elements must keep this order.
    for (std::int16_t i = 0; i < 4; ++i)
        reinterpret_cast<std::int16_t*>(grid.Data().data())[i] = std::int16_t(i + 1);
    SafeArray bytes3 = SafeArray::Vector(VT_UI1, 0, 3);
    for (std::uint8_t i = 0; i < 3; ++i)
        bytes3.Data()[i] = std::uint8_t(i + 1);

    // Each stored value is a two-byte type code, low byte first, then its data. A text has its
    // length in bytes, so "ab" gives 4, and a null text is written as length 0. An array has the
    // code with 0x2000 added, the element type, the number of dimensions, the lower bound and
    // count of each dimension, and then the elements.
    struct Case
    {
        const char* name;
        Variant value;
        Bytes stored;
    } cases[] = {
        {"empty", Variant(), {0x00, 0x00}},
        {"null", Variant::Null(), {0x01, 0x00}},
        {"i2", Variant::FromI2(-2), {0x02, 0x00, 0xFE, 0xFF}},
        {"i4", Variant::FromI4(0x01020304), {0x03, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {"r4", Variant::FromR4(1.0f), {0x04, 0x00, 0x00, 0x00, 0x80, 0x3F}},
        {"r8", Variant::FromR8(1.0), {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"cy", Variant::FromCy(CY{0x0000000100000002}), {0x06, 0x00, 2, 0, 0, 0, 1, 0, 0, 0}},
        {"date", Variant::FromDate(2.0), {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"bstr", Variant::FromString("ab"), {0x08, 0x00, 4, 0, 0, 0, 0x61, 0x00, 0x62, 0x00}},
        {"null bstr", Variant::FromBstr(Bstr()), {0x08, 0x00, 0, 0, 0, 0}},
        {"error", Variant::FromError(E_INVALIDARG), {0x0A, 0x00, 0x57, 0x00, 0x07, 0x80}},
        {"bool", Variant::FromBool(true), {0x0B, 0x00, 0xFF, 0xFF}},
        {"ui1", Variant::FromUI1(7), {0x11, 0x00, 0x07}},
        {"ui1 array",
         Variant(bytes3),
         {0x11, 0x20, 0x11, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}},
        {"2d array, dimension 1 fastest", Variant(grid),
         Cat({{0x02, 0x20, 0x02, 0x00},
              U32(2),
              U32(0),
              U32(2),
              U32(5),
              U32(2),
              {1, 0, 2, 0, 3, 0, 4, 0}})},
    };
    for (const Case& c : cases) {
        DetailValues v;
        v.SetValue("K", c.value);
        EXPECT_EQ(ValuesOf(v), OneEntry(c.stored)) << c.name;
        const Variant back = ReadValues(OneEntry(c.stored)).GetValue("K");
        // Only the type is compared here. The content is covered by the next check, which writes
        // the value that was read and expects the same bytes.
        EXPECT_EQ(back.vt(), c.value.vt()) << c.name;
        EXPECT_EQ(ValuesOf(ReadValues(OneEntry(c.stored))), OneEntry(c.stored)) << c.name;
    }
}

// A value is held compactly (a text as one byte a unit where it can be); what
// GetValue gives back, and what is written, must be what the value was.
TEST(DetailsValuesTest, EveryValueComesBackAndIsWrittenAsTheVariantItWas)
{
    // Three bytes are one UTF-16 unit and a half. A form that counts only whole units would lose
    // the last byte.
    const std::uint8_t odd[] = {0x61, 0x00, 0x62};
    // 0xD800 followed by 'a': a high surrogate without its partner, which a detour through UTF-8
    // could not keep.
    const std::uint8_t unpaired[] = {0x00, 0xD8, 0x61, 0x00};
    // With a scale of 2 the digits 12345 stand for 123.45, so the scale has to survive as well as
    // the digits.
    DECIMAL decimal{};
    decimal.Lo64 = 12345;
    decimal.scale = 2;
    struct Case
    {
        const char* name;
        Variant value;
    } cases[] = {
        {"empty", Variant()},
        {"null", Variant::Null()},
        {"i1", Variant::FromI1(-3)},
        {"ui2", Variant::FromUI2(0xFFFE)},
        {"i8", Variant::FromI8(-0x0102030405060708)},
        {"ui8", Variant::FromUI8(0xFEDCBA9876543210u)},
        {"r8", Variant::FromR8(-2.5)},
        {"cy", Variant::FromCy(CY{-7})},
        {"bool", Variant::FromBool(false)},
        {"decimal", Variant::FromDecimal(decimal)},
        {"null text", Variant::FromBstr(Bstr())},
        {"empty text", Variant::FromBstr(Bstr(std::u16string()))},
        {"ascii", Variant::FromString("Surname199999")},
        {"one unit", Variant::FromString("a")},
        {"14 units", Variant::FromString("Firstname99999")},
        {"15 units", Variant::FromString("Firstname199999")},
        {"14 latin-1 units", Variant::FromString("\xC3\xA9"
                                                 "abcdefghijkl\xC3\xBF")},
        {"zero units", Variant::FromBstr(Bstr(std::u16string(u"\0\0a\0", 4)))},
        {"latin-1", Variant::FromString("Ren\xC3\xA9"
                                        "e \xC3\x9F\xC3\xBF")},
        {"beyond latin-1", Variant::FromString("\xD0\x96\xD0\xB5 \xF0\x9F\x93\xB7 a")},
        {"odd byte length", Variant::FromBstr(Bstr::FromBytes(odd, sizeof odd))},
        {"unpaired surrogate", Variant::FromBstr(Bstr::FromBytes(unpaired, sizeof unpaired))},
        {"long", Variant::FromString(std::string(70000, 'x'))},
        {"array", Variant(SafeArray::Vector(VT_I4, 0, 2))},
    };
    for (const Case& c : cases) {
        DetailValues v;
        v.SetValue("K", c.value);
        const DetailValues copy = v; // shares the body
        DetailValues own;
        own.MergeFrom(v); // copies each value
        // The value is read from the original, from the copy sharing its body and from the merged
        // set. std::as_const gives the three pointers one type, without which the braced list
        // could not be deduced.
        for (const DetailValues* values : {&std::as_const(v), &copy, &std::as_const(own)}) {
            const Variant back = values->GetValue("K");
            // Fatal, since the accessors below are picked by the expected type and must not be
            // used on a value of another type.
            ASSERT_EQ(back.vt(), c.value.vt()) << c.name;
            if (c.value.vt() == VT_BSTR) {
                // A null text and an empty one have the same bytes and the same length, so only
                // this check tells them apart.
                EXPECT_EQ(back.bstrVal().IsNull(), c.value.bstrVal().IsNull()) << c.name;
                EXPECT_EQ(back.bstrVal().ToBytes(), c.value.bstrVal().ToBytes()) << c.name;
                EXPECT_EQ(back.bstrVal().Text(), c.value.bstrVal().Text()) << c.name;
            } else if (c.value.vt() == VT_DECIMAL) {
                // All 16 bytes of the DECIMAL are compared, which takes in scale and sign besides
                // the digits.
                EXPECT_EQ(std::memcmp(back.RawNumber(), c.value.RawNumber(), 16), 0) << c.name;
            } else if (c.value.vt() & VT_ARRAY) {
                ASSERT_NE(back.Array(), nullptr) << c.name;
                EXPECT_EQ(back.Array()->ElementCount(), 2u) << c.name;
            } else if (!c.value.IsEmpty() && !c.value.IsNull()) {
                // Compares only the bytes the type occupies, such as 1 for VT_I1 and 8 for VT_CY;
                // what lies beyond them is no part of the value. Empty and null have no number to
                // compare and are done once the type matches.
                EXPECT_EQ(std::memcmp(back.RawNumber(), c.value.RawNumber(),
                                      VarTypeElementSize(back.vt())),
                          0)
                    << c.name;
            }
        }
        // Written as WriteVariant writes the Variant, or refused alike.
        const std::string refused =
            Failure([&] { Written([&](mzr::Archive& ar) { WriteVariant(ar, c.value); }); });
        // The message is empty when WriteVariant accepts the value, so this one comparison covers
        // both outcomes: both write, or both fail with the same text.
        EXPECT_EQ(Failure([&] { ValuesOf(v); }), refused) << c.name;
        // A refused value has no stored form, so nothing is left to compare for it.
        if (!refused.empty())
            continue;
        const Bytes stored =
            OneEntry(Written([&](mzr::Archive& ar) { WriteVariant(ar, c.value); }));
        EXPECT_EQ(ValuesOf(v), stored) << c.name;
        // Read back, then written again byte for byte.
        const DetailValues read = ReadValues(stored);
        EXPECT_EQ(ValuesOf(read), stored) << c.name;
        if (c.value.vt() == VT_BSTR)
            EXPECT_EQ(read.GetValue("K").bstrVal().ToBytes(), c.value.bstrVal().ToBytes())
                << c.name;
        // A text of units below 0x100, short or long, is added as UTF-8
        // straight from where it is held; any other is refused.
        if (c.value.vt() == VT_BSTR && c.value.bstrVal().ToBytes().size() % 2 == 0) {
            const std::u16string& units = c.value.bstrVal().Text();
            // An empty range satisfies all_of, so the null and the empty text count as narrow: the
            // append succeeds and adds nothing.
            const bool narrow =
                std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
            for (const DetailValues* values : {&std::as_const(v), &read}) {
                std::string text = "<";
                EXPECT_EQ(values->FindStored("K")->AppendNarrowText(text), narrow) << c.name;
                EXPECT_EQ(text, narrow ? "<" + c.value.bstrVal().ToUtf8() : "<") << c.name;
            }
        }
    }
}

TEST(DetailsValuesTest, VariantArraysKeepTheirShapeButNotTheirElements)
{
    SafeArray array = SafeArray::Vector(VT_VARIANT, 1, 2);
    DetailValues v;
    v.SetValue("K", Variant(array));
    const Bytes stored = ValuesOf(v);
    // Type code 0x200C, element type 0x000C, one dimension, lower bound 1 and count 2, and then
    // nothing. The value that is read back has two elements again, though none was stored.
    EXPECT_EQ(stored, OneEntry(Cat({{0x0C, 0x20, 0x0C, 0x00}, U32(1), U32(1), U32(2)})));
    const Variant back = ReadValues(stored).GetValue("K");
    ASSERT_NE(back.Array(), nullptr);
    EXPECT_EQ(back.Array()->ElementCount(), 2u);
}

TEST(DetailsValuesTest, UnstorableAndDamagedValuesFail)
{
    std::int32_t target = 3;
    DetailValues v;
    // SetValue takes a value that refers to a variable; the refusal comes only when the set is
    // written.
    v.SetValue("K", Variant::ByRef(VT_I4, &target));
    EXPECT_EQ(Failure([&] { ValuesOf(v); }), "archive 7");

    auto read = [](const Bytes& b) {
        DetailValues out;
        return Failure([&] { ReadBack(b, [&](mzr::Archive& ar) { ReadDetailValues(ar, out); }); });
    };
    // The second version byte is the major one. With 2 in it the set itself is refused here, while
    // on the next line the set is good and the first entry's identifier is refused, hence the
    // other place in the message.
    EXPECT_EQ(read({0x00, 0x02, 0, 0, 0, 0}), "archive 7 DetailsValues(108)");
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1), {0x00, 0x02}})), "archive 7 ObjectID(74)");
    // Only the two bytes of the type code are given. The expected failure is 7 and not the 3 of
    // exhausted data, so the reader must refuse the type before it asks for the value's bytes.
    for (VARTYPE vt :
         std::initializer_list<VARTYPE>{VT_DISPATCH, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL,
                                        VARTYPE(15), VT_I1, VT_UI2, VARTYPE(VT_I4 | VT_BYREF)})
        EXPECT_EQ(read(OneEntry({std::uint8_t(vt), std::uint8_t(vt >> 8)})), "archive 7") << vt;
    // Lengths and counts past the data end there, before memory is taken.
    EXPECT_EQ(read(OneEntry({0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x61})), "archive 3");
    // Two dimensions of 0xFFFFFFFF elements each. Multiplied in 32 bits the counts would wrap
    // round to 1 element, and the block would seem almost complete.
    EXPECT_EQ(
        read(OneEntry(Cat(
            {{0x11, 0x20, 0x11, 0x00}, U32(2), U32(0), U32(0xFFFFFFFF), U32(0), U32(0xFFFFFFFF)}))),
        "archive 3");
    // A VT_I4 needs four bytes and has one.
    EXPECT_EQ(read(OneEntry({0x03, 0x00, 0x01})), "archive 3");
    // The one entry present is good; the reader fails when it goes on to the second of the
    // 0x7FFFFFFF announced.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(0x7FFFFFFF), Id("K"), {0, 0}})), "archive 3");
    // A count of 0x80000000 or more reads no entries.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(0x80000000)})), "");
}

TEST(DetailsValuesTest, DetailsDataStoresFieldsThenValuesAndMergesIntoACopy)
{
    DetailsData d;
    DetailField f;
    f.id = "F";
    f.name = "Name";
    d.fields.Add(f);
    d.values.SetValue("F", Variant::FromString("x"));

    const Bytes stored = Written([&](mzr::Archive& ar) { WriteDetailsData(ar, d); });
    // Two version bytes, then the field table and the values, each in the form it has when stored
    // alone. The order matters, as nothing in the data marks where the table ends and the values
    // begin.
    EXPECT_EQ(stored, Cat({{0x00, 0x01},
                           Written([&](mzr::Archive& ar) { WriteDetailFieldTable(ar, d.fields); }),
                           ValuesOf(d.values)}));
    DetailsData back;
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadDetailsData(ar, back); }), 0u);
    EXPECT_TRUE(back.fields.IsEqual(d.fields));
    EXPECT_EQ(ValuesOf(back.values), ValuesOf(d.values));

    // Changes only the major version of the outer record, so the failure has to come from there
    // and not from the table or the values.
    Bytes badVersion = stored;
    badVersion[1] = 0x02;
    EXPECT_EQ(Failure([&] {
                  ReadBack(badVersion, [&](mzr::Archive& ar) { ReadDetailsData(ar, back); });
              }),
              "archive 7 Details(57)");

    // Merging into an empty object must give the same content as the source, fields and values
    // alike.
    DetailsData merged;
    merged.MergeFrom(d);
    EXPECT_TRUE(merged.fields.IsEqual(d.fields));
    EXPECT_EQ(ValuesOf(merged.values), ValuesOf(d.values));
}
