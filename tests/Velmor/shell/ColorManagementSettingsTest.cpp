/*
 * Checks how the colour management settings are loaded from and saved to their profile section,
 * and how their numbers convert between the stored and the loaded form. The fixture clears the
 * section before and after each of its tests, because the profile outlives a settings object. The
 * conversion test needs no fixture, as it calls only static functions.
 */
#include "Velmor/shell/ColorManagementSettings.h"

#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Color Management";

class ColorManagementSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { WriteProfileString(kSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(kSection, nullptr, nullptr); }
};

bool HasValue(const char* entry)
{
    // An entry may be held as text or as a number, so it is read both ways with defaults that no
    // test here stores. It counts as absent only when both defaults come back.
    return GetProfileString(kSection, entry, "\x01missing") != "\x01missing" ||
           GetProfileInt(kSection, entry, -7) != UINT(-7);
}

using S = ColorManagementSettings;

TEST_F(ColorManagementSettingsTest, FirstStartGivesTheDefaults)
{
    S s;
    s.Load();
    EXPECT_FALSE(s.m_Enabled);
    EXPECT_FALSE(s.m_SoftProofing);
    EXPECT_EQ(s.m_Intent, 0);
    EXPECT_EQ(s.m_BitmapSpace, 1);
    EXPECT_EQ(s.m_BitmapSpaceIccFile, "");
}

TEST_F(ColorManagementSettingsTest, StoredFormsLoad)
{
    // Stored intents 1 and 2 load swapped, and 7 or -1 fall back to 0. Stored space 0 defers to
    // std, where 9 is kept but 0 and 10 become 1; spaces 1 and -1 load as -2 and -1 whatever std
    // holds, and 5 becomes 1.
    const struct
    {
        int intent, space, std;
        int loadedIntent, loadedSpace;
    } cases[] = {
        {1, 0, 0, 2, 1}, {2, 0, 1, 1, 1},  {3, 0, 10, 3, 1}, {0, 0, 2, 0, 2},
        {7, 0, 9, 0, 9}, {-1, 5, 3, 0, 1}, {1, 1, 4, 2, -2}, {1, -1, 4, 2, -1},
    };
    for (const auto& c : cases) {
        WriteProfileInt(kSection, "Intent", c.intent);
        WriteProfileInt(kSection, "BitmapSpace", c.space);
        WriteProfileInt(kSection, "BitmapSpaceStd", c.std);
        S s;
        s.Load();
        EXPECT_EQ(s.m_Intent, c.loadedIntent) << c.intent;
        EXPECT_EQ(s.m_BitmapSpace, c.loadedSpace) << c.space << "," << c.std;
    }
}

TEST_F(ColorManagementSettingsTest, SaveRoundTripsAndDropsRetiredValues)
{
    // Written first, so that their absence later shows that Save removed them.
    for (const char* retired : {"BitmapSpaceStdCustom", "BitmapSpaceIccLink", "BitmapSpaceIcmBlob"})
        WriteProfileString(kSection, retired, "old");
    S s;
    // Every value differs from its default, so one that is not stored or not read back shows up.
    s.m_Enabled = true;
    s.m_SoftProofing = true;
    s.m_Intent = 2;
    s.m_BitmapSpace = -2;
    s.m_BitmapSpaceIccFile = "Press/Coated.icc";
    s.Save();
    EXPECT_EQ(GetProfileInt(kSection, "Intent", -7), 1u);
    EXPECT_EQ(GetProfileInt(kSection, "BitmapSpace", -7), 1u);
    EXPECT_EQ(GetProfileInt(kSection, "BitmapSpaceStd", -7), 0u);
    for (const char* retired : {"BitmapSpaceStdCustom", "BitmapSpaceIccLink", "BitmapSpaceIcmBlob"})
        EXPECT_FALSE(HasValue(retired)) << retired;
    S back;
    back.Load();
    EXPECT_TRUE(back.m_Enabled);
    EXPECT_TRUE(back.m_SoftProofing);
    EXPECT_EQ(back.m_Intent, 2);
    EXPECT_EQ(back.m_BitmapSpace, -2);
    EXPECT_EQ(back.m_BitmapSpaceIccFile, "Press/Coated.icc");
}

TEST(ColorManagementSettingsConversions, IntentAndSpaceTables)
{
    const int intents[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, -1}, {-1, -1}};
    for (const auto& i : intents) {
        EXPECT_EQ(S::IntentToStored(i[0]), i[1]) << i[0];
        // Intent 4 and -1 have no stored form and give -1, so there is nothing to convert back.
        if (i[1] >= 0) {
            EXPECT_EQ(S::IntentFromStored(i[1]), i[0]);
        }
    }
    const int spaces[][3] = {{1, 0, 1}, {9, 0, 9}, {-2, 1, 0}, {-1, -1, 0}, {0, 0, 0}, {10, 0, 0}};
    for (const auto& c : spaces) {
        // No expected result is 7, so an output left unwritten is noticed. Spaces 0 and 10 give
        // the pair 0, 0, which Load reads as space 1.
        std::int32_t space = 7, std = 7;
        S::BitmapSpaceToStored(c[0], space, std);
        EXPECT_EQ(space, c[1]) << c[0];
        EXPECT_EQ(std, c[2]) << c[0];
    }
}

} // namespace
