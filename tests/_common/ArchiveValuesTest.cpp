/*
 * Fixes the archive byte form of strings, GUIDs, object identifiers and chroma key operation
 * lists, and the way their readers fail. Written runs a writer on an empty memory archive and
 * returns its bytes; ReadString and ReadStringFailure run the string reader over bytes spelled out
 * by hand. Comparing with literal bytes, not by round trip alone, catches a writer and reader that
 * change together and no longer match stored data.
 */
#include "ArchiveValues.h"
#include "ObjectID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using mzr::TArchiveException;
using mzr::TArchiveMemory;

namespace {

template <class F>
Bytes Written(F write)
{
    // The bytes are copied out while the local archive still lives, so the result doesn't depend
    // on it.
    TArchiveMemory ar;
    write(ar);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

std::string ReadString(const Bytes& bytes)
{
    // The position check catches a reader that returns the right text but stops early or runs into
    // the next value.
    TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    std::string text;
    ReadArchiveString(ar, text);
    EXPECT_EQ(ar.GetPosition(), bytes.size());
    return text;
}

// The kind and text of the archive exception f throws; kind -1 when none.
template <class F>
std::pair<int, std::string> ArchiveFailure(F f)
{
    try {
        f();
    } catch (const TArchiveException& e) {
        return {e.GetKind(), e.what()};
    }
    return {-1, ""};
}

std::pair<int, std::string> ReadStringFailure(const Bytes& bytes)
{
    // Uses the overload that returns the text, while ReadString uses the one that fills a string,
    // so both are exercised.
    return ArchiveFailure([&] {
        TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
        ReadArchiveString(ar);
    });
}

} // namespace

TEST(ArchiveString, LengthPrefixes)
{
    // Up to 254 the length is one byte; from 255 it is FF and two bytes, low first; from 0xFFFE it
    // is FF FF FF and four bytes. 0xFFFE can't use the middle form: it would give FF FE FF, the
    // mark that opens a 16-bit text.
    struct Case
    {
        std::uint32_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](auto& ar) { WriteArchiveLength(ar, c.length); }), c.prefix)
            << c.length;
        // The last case checks the prefix alone, as its text would take some 305 million bytes.
        if (c.length > 0x10000)
            continue;
        const std::string text(c.length, 'x');
        Bytes stored = Written([&](auto& ar) { WriteArchiveString(ar, text); });
        // Must stop the test on a mismatch, since std::equal below reads the whole prefix length
        // from stored.
        ASSERT_EQ(stored.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), stored.begin()));
        EXPECT_EQ(ReadString(stored), text);
    }
}

TEST(ArchiveString, TextForms)
{
    // UTF-8 is written as it is and read back unchanged.
    const std::string name = "Zoë Ångström €";
    Bytes stored = Written([&](auto& ar) { WriteArchiveString(ar, name); });
    // The prefix counts bytes, not characters: 14 characters here make 19 bytes, and 20 with the
    // prefix.
    EXPECT_EQ(stored.size(), 1 + name.size());
    EXPECT_EQ(ReadString(stored), name);

    // EB 80 isn't valid UTF-8, so it reads as Windows-1252. A 16-bit text is FF FE FF, a count of
    // units in the same prefix forms, then the units low byte first: AC 20 is U+20AC. Text after a
    // zero is dropped but still consumed, as ReadString checks.
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"Windows-1252 from the Windows program", {4, 'Z', 'o', 0xEB, 0x80}, "Zoë€"},
        {"zero byte cuts the text", {5, 'a', 'b', 0, 'c', 'd'}, "ab"},
        {"16-bit form", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0xE9, 0x00}, "Aé"},
        {"16-bit form, 16-bit count", {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0xAC, 0x20}, "€"},
        {"16-bit form, 32-bit count",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x42, 0x00},
         "B"},
        {"16-bit form cut at zero", {0xFF, 0xFE, 0xFF, 0x02, 0x00, 0x00, 0x41, 0x00}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadString(c.bytes), c.text) << c.what;
}

TEST(ArchiveString, DamagedBytes)
{
    // The unit count is checked in bytes: three units need six, and two are there. The 16-bit mark
    // may stand only once, so a second one is refused as Generic, not as missing data.
    struct Case
    {
        const char* what;
        Bytes bytes;
        int kind;
    } cases[] = {
        {"length past the end", {5, 'a', 'b'}, TArchiveException::EndOfFile},
        {"16-bit prefix cut", {0xFF, 0x10}, TArchiveException::EndOfFile},
        // A 4 GB length over a few bytes fails without taking 4 GB.
        {"huge length",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         TArchiveException::EndOfFile},
        {"16-bit units past the end",
         {0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00},
         TArchiveException::EndOfFile},
        {"second 16-bit marker", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}, TArchiveException::Generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStringFailure(c.bytes).first, c.kind) << c.what;
}

TEST(ArchiveValues, GuidAsItLiesInMemory)
{
    // The first three fields are stored low byte first, so 916CFD00 becomes 00 FD 6C 91; the last
    // eight bytes keep their written order.
    constexpr GUID g = Guid("{916CFD00-2A0A-11D3-BD11-00608C84C060}");
    Bytes stored = Written([&](auto& ar) { WriteArchiveGuid(ar, g); });
    EXPECT_EQ(stored, (Bytes{0x00, 0xFD, 0x6C, 0x91, 0x0A, 0x2A, 0xD3, 0x11, 0xBD, 0x11, 0x00, 0x60,
                             0x8C, 0x84, 0xC0, 0x60}));
    TArchiveMemory ar(stored.data(), 16);
    EXPECT_EQ(ReadArchiveGuid(ar), g);
    TArchiveMemory cut(stored.data(), 15);
    EXPECT_EQ(ArchiveFailure([&] { ReadArchiveGuid(cut); }).first, TArchiveException::EndOfFile);
}

TEST(ArchiveValues, ObjectIDRecord)
{
    // The record starts with a version, minor byte before major, then the text with its length
    // prefix. A higher minor version is still read; another major one is refused.
    Bytes stored = Written([](auto& ar) { WriteObjectID(ar, "7QX"); });
    EXPECT_EQ(stored, (Bytes{0x00, 0x01, 3, '7', 'Q', 'X'}));
    TArchiveMemory ar(stored.data(), std::uint32_t(stored.size()));
    EXPECT_EQ(ReadObjectID(ar), "7QX");

    const Bytes minor = {0x05, 0x01, 1, 'A'};
    TArchiveMemory minorAr(minor.data(), 4);
    EXPECT_EQ(ReadObjectID(minorAr), "A");

    const Bytes major = {0x00, 0x02, 1, 'A'};
    TArchiveMemory majorAr(major.data(), 4);
    EXPECT_EQ(ArchiveFailure([&] { ReadObjectID(majorAr); }),
              std::make_pair(int(TArchiveException::BadSchema),
                             std::string("Archive Exception [BadSchema]\nObjectID(74)")));
}

TEST(ArchiveValues, ChromaKeyOperations)
{
    // Each number is written with a space before it, so the text starts with a space and an empty
    // list gives an empty text.
    const ChromaKeyOperations ops = {{0, {1, 2, 3, 4}}, {1, {-5, 6, 7, 8}}};
    const std::string text = FormatChromaKeyOperations(ops);
    EXPECT_EQ(text, " 0 1 2 3 4 1 -5 6 7 8");
    EXPECT_EQ(ParseChromaKeyOperations(text), ops);
    EXPECT_EQ(FormatChromaKeyOperations({}), "");

    // Parsing keeps the whole groups before the first bad one and reports no error. In the second
    // row the last group is well formed but comes after kind 2, so the count stays 1.
    struct Case
    {
        const char* text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {" 0 1 2 3 4 2 5 6 7 8 0 1 1 1 1", 1}, // kind 2 stops the parse
        {" 0 1 2 3 4 1 5 6", 1},               // trailing incomplete group
        {" 1 1 2 x 4", 0},                     // not a number
        {" -1 1 2 3 4", 0},                    // the kind is unsigned
        {"\t1 1 2 3 4\n0 0 0 0 0", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseChromaKeyOperations(c.text).size(), c.count) << c.text;

    // In an archive the list is just its text, stored as an archive string.
    Bytes stored = Written([&](auto& ar) { WriteChromaKeyOperations(ar, ops); });
    EXPECT_EQ(ReadString(stored), text);
}
