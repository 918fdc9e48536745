/*
 * Fixes the archive record of a list of aspect ratios with its trim and guide settings, the choice
 * of a ratio for an image, and loading and saving through the profile. The writer uses major
 * version 1 for entries alone, 2 when the trim differs from its default and 3 when the guides do,
 * each version adding its part after the earlier ones. The reader checks the outer version, resets
 * the target and then fills it, so a later failure leaves what was read up to there. The profile
 * holds the same bytes that Write gives.
 */
#include "AspectRatios.h"

#include "Archive.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Write(const AspectRatios& ratios)
{
    mzr::TArchiveMemory ar;
    WriteAspectRatios(ar, ratios);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

// Doesn't check that all bytes were used, because a record of a later minor version may have more
// at its end.
void Read(const Bytes& bytes, AspectRatios& ratios)
{
    mzr::TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    ReadAspectRatios(ar, ratios);
}

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

void AppendInt32(Bytes& bytes, std::int32_t value)
{
    // Low byte first; the cast to unsigned comes before the shift so that negative values give
    // their two's complement bytes.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
}

// The record of one entry: version, identifier record, description, sides, colour, on.
void AppendEntry(Bytes& bytes, const std::string& id, const std::string& text, int w, int h,
                 std::int32_t color, bool on)
{
    // Two version pairs follow each other, the entry's and that of its identifier record, each
    // minor byte first. Lengths are single bytes, so texts here must stay below 255 bytes.
    Append(bytes, {0x00, 0x01, 0x00, 0x01, std::uint8_t(id.size())});
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.push_back(std::uint8_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    AppendInt32(bytes, w);
    AppendInt32(bytes, h);
    AppendInt32(bytes, color);
    bytes.push_back(on ? 1 : 0);
}

Bytes Shortened(Bytes bytes)
{
    bytes.pop_back();
    return bytes;
}

AspectRatios Defaults()
{
    // A new AspectRatios has no entries, so the default ones must be put in by hand.
    AspectRatios ratios;
    ratios.m_Entries.MakeUnique() = AspectRatios::DefaultEntries();
    return ratios;
}

bool Same(const AspectRatios& a, const AspectRatios& b)
{
    // A field added to AspectRatios must be added here as well, or the round trips no longer check
    // it.
    return *a.m_Entries == *b.m_Entries && a.m_Trim == b.m_Trim && a.m_GuideFlag == b.m_GuideFlag &&
           a.m_GuideReals == b.m_GuideReals && a.m_GuideInts == b.m_GuideInts;
}

} // namespace

TEST(AspectRatios, RecordAtEachVersion)
{
    Bytes entries;
    AppendEntry(entries, "", "4:5", 4, 5, 0x0000FF, true);
    AppendEntry(entries, "", "5:7", 5, 7, 0x00FFFF, true);
    AppendEntry(entries, "", "2:3", 2, 3, 0x40FF00, true);

    AspectRatios defaults = Defaults();
    Bytes v1 = {0x00, 0x01, 3, 0, 0, 0};
    v1.insert(v1.end(), entries.begin(), entries.end());
    EXPECT_EQ(Write(defaults), v1);

    AspectRatios trimmed = Defaults();
    trimmed.m_Trim.m_Width = 4; // still off: any change of the trim counts
    // Version 2 is version 1 with its major byte raised and the trim put after the entries:
    // version, on, width, height.
    Bytes v2 = v1;
    v2[1] = 0x02;
    Append(v2, {0x00, 0x01, 0});
    AppendInt32(v2, 4);
    AppendInt32(v2, 1);
    EXPECT_EQ(Write(trimmed), v2);

    // Only the guides and an entry change, yet the record also holds the default trim, since
    // version 3 includes all of version 2.
    AspectRatios guided = Defaults();
    guided.m_GuideInts[1] = 4;
    guided.m_Entries.MakeUnique()[1].m_ID = "17";
    guided.m_Entries.MakeUnique()[1].m_On = false;
    Bytes v3 = {0x00, 0x03, 3, 0, 0, 0};
    AppendEntry(v3, "", "4:5", 4, 5, 0x0000FF, true);
    AppendEntry(v3, "17", "5:7", 5, 7, 0x00FFFF, false);
    AppendEntry(v3, "", "2:3", 2, 3, 0x40FF00, true);
    Append(v3, {0x00, 0x01, 0});
    AppendInt32(v3, 1);
    AppendInt32(v3, 1);
    // The guide record has its version, the flag, the reals 0.5, 0.08 and 0.82 as 32-bit floats
    // (0.5 is 00 00 00 3F), then the two integers.
    Append(v3,
           {0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x3F, 0x0A, 0xD7, 0xA3, 0x3D, 0x85, 0xEB, 0x51, 0x3F});
    AppendInt32(v3, 2);
    AppendInt32(v3, 4);
    EXPECT_EQ(Write(guided), v3);

    for (const AspectRatios* original : {&defaults, &trimmed, &guided}) {
        AspectRatios read;
        read.m_Trim.m_On = true; // reset by the reader
        read.m_GuideFlag = true;
        Read(Write(*original), read);
        EXPECT_TRUE(Same(read, *original));
        // Writing the result again must also arrive at the same version.
        EXPECT_EQ(Write(read), Write(*original));
    }
}

TEST(AspectRatios, ReaderVersions)
{
    Bytes minor = {0x05, 0x01, 1, 0, 0, 0};
    AppendEntry(minor, "", "1:1", 1, 1, 0, true);
    Append(minor, {0x00, 0x05}); // trailing bytes of a later minor version stay unread
    AspectRatios read;
    // A version 1 record has no trim, so only the reset can turn this off again.
    read.m_Trim.m_On = true;
    Read(minor, read);
    EXPECT_EQ(read.m_Entries.GetCount(), 1u);
    EXPECT_EQ(read.m_Trim, AspectTrim());

    Bytes entries;
    AppendEntry(entries, "", "x", 1, 2, 3, true);
    // Builds a full version 3 record in which each nested major version can be set alone, so a row
    // can break one part and leave the rest valid.
    auto record = [&](std::uint8_t major, std::uint8_t entryMajor, std::uint8_t trimMajor,
                      std::uint8_t guideMajor) {
        Bytes b = {0x00, major, 1, 0, 0, 0};
        Bytes e = entries;
        // Byte 1 is the entry's own major version; that of the identifier record is byte 3.
        e[1] = entryMajor;
        b.insert(b.end(), e.begin(), e.end());
        Append(b, {0x00, trimMajor, 1, 1, 0, 0, 0, 1, 0, 0, 0});
        Append(b,
               {0x00, guideMajor, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        return b;
    };
    // A count of 99 means the old list was left alone, as the outer version is refused before the
    // reset. A bad entry leaves 0, a bad trim or guide the one entry already read. The huge count
    // announces 0xFFFFFFFF entries but has none, so it fails on the first and leaves 0.
    struct Case
    {
        const char* name;
        Bytes bytes;
        int kind;
        const char* text;
        std::size_t entriesRead;
    } cases[] = {
        {"outer major 4", record(4, 1, 1, 1), 7, "Archive Exception [BadSchema]\nAspectRatios(196)",
         99},
        {"outer major 0", record(0, 1, 1, 1), 7, "Archive Exception [BadSchema]\nAspectRatios(196)",
         99},
        {"entry", record(3, 2, 1, 1), 7, "Archive Exception [BadSchema]\nAspectRatios(55)", 0},
        {"trim", record(3, 1, 2, 1), 7, "Archive Exception [BadSchema]\nAspectRatios(179)", 1},
        {"guide", record(3, 1, 1, 2), 7, "Archive Exception [BadSchema]\nAspectRatios(196)", 1},
        {"short", Shortened(record(3, 1, 1, 1)), 3, nullptr, 1},
        {"huge count", {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 3, nullptr, 0},
    };
    for (const auto& c : cases) {
        AspectRatios ratios = Defaults();
        // 99 is a size none of the records can produce, so an untouched list can be told from a
        // reset one.
        ratios.m_Entries.MakeUnique().resize(99);
        try {
            Read(c.bytes, ratios);
            ADD_FAILURE() << c.name;
        } catch (const mzr::TArchiveException& e) {
            EXPECT_EQ(e.GetKind(), c.kind) << c.name;
            if (c.text) {
                EXPECT_STREQ(e.what(), c.text) << c.name;
            }
        }
        // Reset first, then filled as far as the record went.
        EXPECT_EQ(ratios.m_Entries.GetCount(), c.entriesRead) << c.name;
    }
    AspectRatios ok;
    // The same record with no part changed reads through, so the failures above come from the
    // altered byte and not from its layout.
    Read(record(3, 1, 1, 1), ok);
    EXPECT_TRUE(ok.m_Trim.m_On);
    EXPECT_EQ(ok.m_GuideInts[1], 1);
}

TEST(AspectRatios, ChooseRatio)
{
    // Where an entry can be used, the longest shape is expected, not the nearest: a square image
    // gets 2:3 although 4:5 is closer to it.
    AspectRatios ratios = Defaults();
    EXPECT_EQ(ratios.ChooseRatio(100, 150, true), (Size{2, 3}));
    EXPECT_EQ(ratios.ChooseRatio(150, 100, true), (Size{3, 2}));
    EXPECT_EQ(ratios.ChooseRatio(100, 100, false), (Size{2, 3})); // square counts as portrait

    auto& entries = ratios.m_Entries.MakeUnique();
    // With true only entries that are on take part, so 5:7 is next; with false the switch is
    // ignored.
    entries[2].m_On = false;
    EXPECT_EQ(ratios.ChooseRatio(100, 150, true), (Size{5, 7}));
    EXPECT_EQ(ratios.ChooseRatio(100, 150, false), (Size{2, 3}));

    for (auto& entry : entries)
        entry.m_On = false;
    // With no entry left, a portrait image gets its own size back and a landscape one 1:1.
    EXPECT_EQ(ratios.ChooseRatio(100, 150, true), (Size{100, 150}));
    EXPECT_EQ(ratios.ChooseRatio(150, 100, true), (Size{1, 1}));

    // Ties keep the first; a landscape image needs a ratio above 1:1; sides
    // turn to the image; a zero side gives no ratio.
    entries = {{"a", 6, 4, 0}, {"b", 3, 2, 0}, {"sq", 5, 5, 0}, {"z", 0, 4, 0}};
    // 6:4 and 3:2 are the same ratio, so the first wins, with its sides swapped but not reduced.
    EXPECT_EQ(ratios.ChooseRatio(10, 20, false), (Size{4, 6}));
    EXPECT_EQ(ratios.ChooseRatio(20, 10, false), (Size{6, 4}));
    // 5:5 isn't above 1:1, so the landscape image falls back to {1, 1}; the portrait one takes the
    // entry, and gets {5, 5}.
    entries = {{"sq", 5, 5, 0}};
    EXPECT_EQ(ratios.ChooseRatio(20, 10, false), (Size{1, 1}));
    EXPECT_EQ(ratios.ChooseRatio(10, 20, false), (Size{5, 5}));
}

TEST(AspectRatios, Defaults)
{
    const auto entries = AspectRatios::DefaultEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], AspectRatioEntry("4:5", 4, 5, 0x0000FF));
    EXPECT_EQ(entries[1], AspectRatioEntry("5:7", 5, 7, 0x00FFFF));
    EXPECT_EQ(entries[2], AspectRatioEntry("2:3", 2, 3, 0x40FF00));
    EXPECT_TRUE(entries[2].m_On && entries[2].m_ID.IsEmpty());

    // The list starts empty while the guides already have their defaults; the default entries come
    // in when the profile is loaded.
    AspectRatios fresh;
    EXPECT_EQ(fresh.m_Entries.GetCount(), 0u);
    EXPECT_EQ(fresh.m_GuideReals, (std::array<float, 3>{0.5f, 0.08f, 0.82f}));
    EXPECT_EQ(fresh.m_GuideInts, (std::array<std::int32_t, 2>{2, 3}));
    EXPECT_EQ(AspectRatioEntry(), AspectRatioEntry("", 1, 1, 0));
}

TEST(AspectRatios, Profile)
{
    // Null removes the value, so the first load finds nothing; that counts as success and gives
    // the default entries.
    ASSERT_TRUE(WriteProfileString("General", "AspectRatios", nullptr));
    AspectRatios loaded;
    EXPECT_TRUE(loaded.LoadFromProfile());
    EXPECT_EQ(*loaded.m_Entries, AspectRatios::DefaultEntries());

    AspectRatios saved = Defaults();
    saved.m_Entries.MakeUnique().push_back({"1:1", 1, 1, 0x123456});
    // Trim on makes this a version 2 record, so the round trip covers more than the entries.
    saved.m_Trim.m_On = true;
    ASSERT_TRUE(saved.SaveToProfile());
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetProfileBinary("General", "AspectRatios", stored));
    EXPECT_EQ(stored, Write(saved));

    AspectRatios again;
    EXPECT_TRUE(again.LoadFromProfile());
    EXPECT_TRUE(Same(again, saved));

    // A damaged value reads as far as it goes and reports false.
    const BYTE damaged[] = {0x00, 0x02, 2, 0, 0, 0};
    ASSERT_TRUE(WriteProfileBinary("General", "AspectRatios", damaged, sizeof damaged));
    AspectRatios broken;
    EXPECT_FALSE(broken.LoadFromProfile());
    EXPECT_EQ(broken.m_Entries.GetCount(), 0u);
    // Removes the damaged value so that later tests don't load it.
    ASSERT_TRUE(WriteProfileString("General", "AspectRatios", nullptr));
}
