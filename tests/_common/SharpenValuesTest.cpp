/*
 * Tests how sharpening settings are stored, both as a binary archive record and as profile
 * entries. Write and Read below wrap an in-memory archive so that records can be compared as
 * bytes. The two routes differ in strictness: the record's kernel is accepted unchanged, while a
 * kernel from the profile has to be 3, 5 or 7 and otherwise becomes 3.
 */
#include "SharpenValues.h"

#include "Archive.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Write(const SharpenValues& values)
{
    mzr::TArchiveMemory ar;
    WriteSharpenValues(ar, values);
    // Copied out, since the archive ends with this function.
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

SharpenValues Read(const Bytes& bytes)
{
    mzr::TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    SharpenValues values;
    ReadSharpenValues(ar, values);
    return values;
}

} // namespace

TEST(SharpenValues, RecordByteForByte)
{
    SharpenValues values;
    values.m_On = true;
    values.m_Kernel = 7;
    values.m_Strength = -2;
    // Numbers of two bytes have the low byte first, so -2 is FE FF.
    const Bytes expected = {42, 0x00, 0x01, 1, 7, 0, 0xFE, 0xFF};
    EXPECT_EQ(Write(values), expected);
    EXPECT_EQ(Read(expected), values);

    // The record's kernel is taken as it is; any non-zero byte means on.
    const SharpenValues odd = Read({42, 0x07, 0x01, 2, 4, 0, 50, 0});
    EXPECT_TRUE(odd.m_On);
    EXPECT_EQ(odd.m_Kernel, 4);
    EXPECT_EQ(odd.m_Strength, 50);
}

TEST(SharpenValues, DamagedRecords)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int kind;
        // Null where only the kind is compared.
        const char* text;
    } cases[] = {
        {"marker",
         {43, 0x00, 0x01, 1, 3, 0, 50, 0},
         7,
         "Archive Exception [BadSchema]\nSharpenValues(56)"},
        {"version",
         {42, 0x00, 0x02, 1, 3, 0, 50, 0},
         7,
         "Archive Exception [BadSchema]\nSharpenValues(59)"},
        {"empty", {}, 3, nullptr},
        {"short version", {42, 0x00}, 3, nullptr},
        {"short strength", {42, 0x00, 0x01, 1, 3, 0, 50}, 3, nullptr},
    };
    for (const auto& c : cases) {
        SharpenValues values;
        // Differs from the 50 in the records, so a partly applied read would show.
        values.m_Strength = 77;
        try {
            const std::uint8_t none = 0;
            // data() of an empty vector may be null, so a dummy byte gives a valid pointer with
            // size 0.
            mzr::TArchiveMemory ar(c.bytes.empty() ? &none : c.bytes.data(),
                                   std::uint32_t(c.bytes.size()));
            ReadSharpenValues(ar, values);
            ADD_FAILURE() << c.name;
        } catch (const mzr::TArchiveException& e) {
            EXPECT_EQ(e.GetKind(), c.kind) << c.name;
            if (c.text) {
                EXPECT_STREQ(e.what(), c.text) << c.name;
            }
        }
        EXPECT_EQ(values.m_Strength, 77) << c.name; // a failed read changes nothing
    }
}

TEST(SharpenValues, Profile)
{
    SharpenValues values;
    // Load must overwrite this with the default although the section has no entries.
    values.m_On = true;
    values.Load("Sharpen\\Untouched");
    EXPECT_EQ(values, SharpenValues()); // off, 3, 50

    struct Case
    {
        int kernel;
        int expected;
    } cases[] = {{3, 3}, {4, 3}, {5, 5}, {7, 7}, {9, 3}, {-1, 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteProfileInt("Sharpen\\Kernels", "Kernel", c.kernel));
        values.Load("Sharpen\\Kernels");
        EXPECT_EQ(values.m_Kernel, c.expected) << c.kernel;
    }

    ASSERT_TRUE(WriteProfileInt("Sharpen\\On", "On", 5));
    // Any non-zero number counts as on, as in the record.
    values.Load("Sharpen\\On");
    EXPECT_TRUE(values.m_On);

    SharpenValues saved;
    saved.m_On = true;
    saved.m_Kernel = 5;
    saved.m_Strength = -20;
    ASSERT_TRUE(saved.Save("Sharpen\\Saved"));
    // The fallback of 7 tells a missing entry from a stored 1.
    EXPECT_EQ(GetProfileInt("Sharpen\\Saved", "On", 7), 1u);
    SharpenValues loaded;
    loaded.Load("Sharpen\\Saved");
    EXPECT_EQ(loaded, saved);
}
