// The designer settings in the settings file: defaults of a fresh profile,
// the stored codes of the unit lists, and the one-decimal numbers.
#include "Velmor/designer/DesignerSettings.h"

#include "InLocale.h"
#include "Velmor/designer/DesignerGeometry.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Designer Settings";

// Every test starts and ends with the section removed and the held settings back at their
// defaults. The profile and the object behind GetDesignerSettings outlive a single test, so
// without both halves one test's values would show up in the next.
class DesignerSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteProfileString(kSection, nullptr, nullptr);
        GetDesignerSettings() = DesignerSettings();
    }
    void TearDown() override
    {
        WriteProfileString(kSection, nullptr, nullptr);
        GetDesignerSettings() = DesignerSettings();
    }
};

TEST_F(DesignerSettingsFile, FreshProfileGivesTheDefaults)
{
    LoadDesignerSettings();
    const DesignerSettings& s = GetDesignerSettings();
    EXPECT_TRUE(s.showRulers);
    EXPECT_TRUE(s.showCutMarks);
    EXPECT_FALSE(s.showGrid);
    EXPECT_TRUE(s.snapToGrid);
    EXPECT_TRUE(s.gridAbstractAuto);
    EXPECT_TRUE(s.gridAbsoluteAuto);
    EXPECT_EQ(s.gridAbstractUnits, 0); // "Units"
    EXPECT_EQ(s.gridAbsoluteUnits, 0); // "Inche(s)"
    EXPECT_FLOAT_EQ(s.gridAbstractSpacing, 1.0f);
    EXPECT_EQ(s.gridAbstractSubdivisions, 2);
    EXPECT_EQ(s.gridAbsoluteSubdivisions, 4);
    EXPECT_DOUBLE_EQ(s.nudgeAbstractX, 0.1);
    EXPECT_DOUBLE_EQ(s.nudgeAbsoluteY, 0.1);
    EXPECT_EQ(s.nudgeAbsoluteUnits, 0);

    // Saved as stored codes and one-decimal texts.
    SaveDesignerSettings();
    // The unit lists are held as indexes from 0 but stored as codes from 1, so held 0 is written
    // as 1. The fallback of -1 would show a key that the save left out.
    EXPECT_EQ(GetProfileInt(kSection, "GridAbstractUnits", -1), 1u);
    EXPECT_EQ(GetProfileInt(kSection, "GridAbsoluteUnits", -1), 1u);
    EXPECT_EQ(GetProfileString(kSection, "NudgeAbsoluteX", ""), "0.1");
    EXPECT_EQ(GetProfileString(kSection, "GridAbstractSpacing", ""), "1.0");
}

TEST_F(DesignerSettingsFile, StoredValuesAreReadAndWrittenBackInTheirForms)
{
    // 5 is no code of the absolute list, so it loads as 0, the first entry. The two codes beside
    // it, 2 and 7, both load as 1. Any nonzero flag counts as true, and text that is no number
    // loads as 0, not as the default spacing of 1.0.
    WriteProfileInt(kSection, "GridAbsoluteUnits", 5);
    WriteProfileInt(kSection, "GridAbstractUnits", 2);
    WriteProfileInt(kSection, "NudgeAbsoluteUnits", 7);
    WriteProfileInt(kSection, "ShowGrid", 3);
    WriteProfileString(kSection, "GridAbstractSpacing", "wide");
    WriteProfileString(kSection, "NudgeAbsoluteX", "0.04");
    WriteProfileString(kSection, "GridAbsoluteSpacing", "2.37");
    LoadDesignerSettings();
    const DesignerSettings& s = GetDesignerSettings();
    EXPECT_EQ(s.gridAbsoluteUnits, 0);
    EXPECT_EQ(s.gridAbstractUnits, 1);
    EXPECT_EQ(s.nudgeAbsoluteUnits, 1);
    EXPECT_TRUE(s.showGrid);
    EXPECT_FLOAT_EQ(s.gridAbstractSpacing, 0.0f);

    SaveDesignerSettings();
    // A save writes the held values, not the text that was read: 5 comes back as 1, the flag 3 as
    // 1, and 2.37 as 2.4. A nudge of 0.04 rounds to 0.0, so the next load would find no nudge at
    // all.
    EXPECT_EQ(GetProfileInt(kSection, "GridAbsoluteUnits", -1), 1u);
    EXPECT_EQ(GetProfileInt(kSection, "GridAbstractUnits", -1), 2u);
    EXPECT_EQ(GetProfileInt(kSection, "ShowGrid", -1), 1u);
    EXPECT_EQ(GetProfileString(kSection, "NudgeAbsoluteX", ""), "0.0");
    EXPECT_EQ(GetProfileString(kSection, "GridAbsoluteSpacing", ""), "2.4");
}

// The stored numbers and the tool bar's texts have a point in any locale:
// a user whose locale writes a decimal comma reads and writes the same file.
TEST_F(DesignerSettingsFile, NumbersKeepTheirPointInALocaleWithADecimalComma)
{
    // A parser that followed this locale would stop at the point and read 2 from "2.37", and a
    // locale-bound formatter would write "2,4".
    InLocale german("de_DE");
    WriteProfileString(kSection, "GridAbsoluteSpacing", "2.37");
    LoadDesignerSettings();
    EXPECT_FLOAT_EQ(GetDesignerSettings().gridAbsoluteSpacing, 2.37f);
    SaveDesignerSettings();
    EXPECT_EQ(GetProfileString(kSection, "GridAbsoluteSpacing", ""), "2.4");
    EXPECT_EQ(FormatLength(3, 1.234), "1.23");
    EXPECT_EQ(FormatNudge(0.25), "0.25");
}

TEST(DesignerSettingsCodes, UnitListsMapBetweenStoredAndHeld)
{
    // Unknown codes fall back differently: the abstract list takes everything but 1 as 1, while
    // the absolute list maps 1 to 3 onto 0 to 2 and the rest onto 0.
    const struct
    {
        std::int32_t stored, abstractHeld, absoluteHeld;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 2}, {9, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GridAbstractUnitsFromStored(c.stored), c.abstractHeld) << c.stored;
        EXPECT_EQ(GridAbsoluteUnitsFromStored(c.stored), c.absoluteHeld) << c.stored;
    }
    EXPECT_EQ(GridAbstractUnitsToStored(0), 1);
    EXPECT_EQ(GridAbstractUnitsToStored(1), 2);
    // A held index outside its list is stored as 0, which the table above reads back as 1 for the
    // abstract list and as 0 for the absolute one.
    EXPECT_EQ(GridAbstractUnitsToStored(4), 0);
    EXPECT_EQ(GridAbsoluteUnitsToStored(2), 3);
    EXPECT_EQ(GridAbsoluteUnitsToStored(-1), 0);
}

} // namespace
