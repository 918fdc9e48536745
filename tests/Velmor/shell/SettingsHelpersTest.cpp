#include "Velmor/shell/SettingsHelpers.h"

#include "SharpenValues.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from an empty profile and leaves one.
class SettingsHelpers : public ::testing::Test
{
protected:
    void SetUp() override { registry::SettingsStore::Instance().DeleteTree(""); }
    void TearDown() override { registry::SettingsStore::Instance().DeleteTree(""); }
};

TEST_F(SettingsHelpers, ProfileNamesAndSharpenSections)
{
    EXPECT_STREQ(GetSettingsSection(), "Settings");
    EXPECT_EQ(MakeProfileSubsection("Print", "BmpDump"), "Print\\BmpDump");

    WriteProfileInt("Sharpen\\Example", "On", 1);
    WriteProfileInt("Sharpen\\Example", "Kernel", 5);
    WriteProfileInt("Sharpen\\Example", "Strength", 80);
    SharpenValues values;
    LoadSharpenSettings("Example", values);
    EXPECT_EQ(values, (SharpenValues{true, 5, 80}));

    SaveSharpenSettings("Other", SharpenValues{true, 7, 20});
    EXPECT_EQ(GetProfileInt("Sharpen\\Other", "Kernel", 0), 7u);
    EXPECT_EQ(GetProfileInt("Sharpen\\Other", "Strength", 0), 20u);
}

// A module's section reads what it wrote; a value that is missing or stored
// as another type reads as the fallback, and a flag is any number but 0.
TEST_F(SettingsHelpers, ProfileSectionReadsItsValuesOrTheFallback)
{
    const ProfileSection section{"Module"};
    EXPECT_STREQ(section.Name(), "Module");
    EXPECT_TRUE(section.WriteInt("Number", -7));
    EXPECT_TRUE(section.WriteBool("Flag", true));
    EXPECT_TRUE(section.WriteText("Text", "a\\b"));
    EXPECT_EQ(GetProfileInt("Module", "Flag", 5), 1u);
    EXPECT_EQ(section.ReadInt("Number", 3), -7);
    EXPECT_TRUE(section.ReadBool("Flag", false));
    EXPECT_EQ(section.ReadText("Text", "none"), "a\\b");
    section.WriteBool("Flag", false);
    EXPECT_FALSE(section.ReadBool("Flag", true));

    WriteProfileInt("Module", "Two", 2);
    WriteProfileString("Module", "Word", "12");
    WriteProfileInt("Module", "Count", 12);
    EXPECT_TRUE(section.ReadBool("Two", false));
    // Missing, or of the other type: the fallback.
    EXPECT_EQ(section.ReadInt("Missing", 9), 9);
    EXPECT_TRUE(section.ReadBool("Missing", true));
    EXPECT_FALSE(section.ReadBool("Word", false));
    EXPECT_EQ(section.ReadInt("Word", 4), 4);
    EXPECT_EQ(section.ReadText("Count", "kept"), "kept");
    EXPECT_EQ(section.ReadText("Missing", ""), "");
}

} // namespace
