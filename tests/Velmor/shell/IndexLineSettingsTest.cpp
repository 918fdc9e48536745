/*
 * Checks that index line settings load with defaults, replace out-of-range choices by 0, and
 * survive a save and load through the "Index Line" profile section, which both tests share and
 * delete when done.
 */
#include "Velmor/shell/IndexLineSettings.h"

#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

TEST(IndexLineSettings, DefaultsWithoutASectionAndRangesOnLoad)
{
    // A null key deletes the whole section.
    WriteProfileString("Index Line", nullptr, nullptr);
    IndexLineSettings settings;
    settings.Load();
    EXPECT_EQ(settings.m_Height, 12);
    EXPECT_EQ(settings.m_Gap, 50);
    EXPECT_EQ(settings.m_Text, "@f @D @T @n @q @p");

    // 3 lies just past 2, which the next test loads back unchanged for both fields.
    for (int bad : {5, -1, 3}) {
        WriteProfileInt("Index Line", "Position", bad);
        WriteProfileInt("Index Line", "Align", bad);
        // Nonzero beforehand, so a 0 afterwards must come from Load.
        settings.m_Position = 1;
        settings.m_Align = 2;
        settings.Load();
        EXPECT_EQ(settings.m_Position, 0) << bad;
        EXPECT_EQ(settings.m_Align, 0) << bad;
    }
    WriteProfileString("Index Line", nullptr, nullptr);
}

TEST(IndexLineSettings, SavedValuesLoadBack)
{
    IndexLineSettings saved;
    saved.m_Height = 9;
    saved.m_Gap = 120;
    saved.m_Position = IndexLineSettings::BelowOrAbove;
    saved.m_Align = IndexLineSettings::AlignCentered;
    saved.m_Text = "@F @q";
    saved.Save();
    // A second object, so the values can only come from the profile.
    IndexLineSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_Height, 9);
    EXPECT_EQ(loaded.m_Gap, 120);
    EXPECT_EQ(loaded.m_Position, 2);
    EXPECT_EQ(loaded.m_Align, 2);
    EXPECT_EQ(loaded.m_Text, "@F @q");
    WriteProfileString("Index Line", nullptr, nullptr);
}

} // namespace
