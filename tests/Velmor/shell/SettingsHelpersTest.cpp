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

} // namespace
