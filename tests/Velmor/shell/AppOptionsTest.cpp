#include "Velmor/shell/AppOptions.h"

#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Settings";

// Each test starts from an empty "Settings" section.
class AppOptions : public ::testing::Test
{
protected:
    void SetUp() override { WriteProfileString(kSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(kSection, nullptr, nullptr); }
};

bool HasValue(const char* entry)
{
    return GetProfileString(kSection, entry, "\x01missing") != "\x01missing" ||
           GetProfileInt(kSection, entry, -7) != UINT(-7);
}

} // namespace

TEST_F(AppOptions, DefaultsOfAnEmptyProfile)
{
    CAppOptions options;
    options.Load();
    EXPECT_FALSE(options.m_UseMetricUnits);
    EXPECT_EQ(options.m_ViewWidth, 11.0f);
    EXPECT_EQ(options.m_ViewHeight, 11.0f);
    EXPECT_TRUE(options.m_ViewImageTagExt);
    EXPECT_TRUE(options.m_ViewImageTagged);
    EXPECT_TRUE(options.m_ClickImageOnOff);
    EXPECT_EQ(options.m_KeyBindings,
              (std::array<std::int32_t, 15>{8, 2, 4, 6, 1, 3, 5, 0, 10, 12, 9, 11, 0, 0, 7}));
    EXPECT_EQ(options.m_DefaultDraftSize, 2097152u);
    EXPECT_FALSE(options.m_FileOnNew);
    EXPECT_EQ(options.m_PrintSectionChar, '^');
    EXPECT_EQ(options.m_PrintIndexChar, '#');
    EXPECT_EQ(options.m_SpillSuppressColor, 0x7F7F7Fu);
    EXPECT_TRUE(options.m_MonitorTemplatePaths);
    EXPECT_TRUE(options.m_HasOrderedQueue);
    EXPECT_TRUE(options.m_HasOrderedOrderPack);
    EXPECT_FALSE(options.m_PagePopup);
    EXPECT_EQ(options.m_GroupRows.GetCount(), 0u);
}

TEST_F(AppOptions, StoredValuesOutOfRangeAreClamped)
{
    struct Case
    {
        const char* width;
        float expected;
    };
    const Case sizes[] = {{"abc", 11.0f}, {"-2", 11.0f}, {"0", 11.0f}, {"8.5", 8.5f}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.width);
        WriteProfileString(kSection, "ViewSizeWidth", c.width);
        CAppOptions options;
        options.Load();
        EXPECT_EQ(options.m_ViewWidth, c.expected);
    }
    WriteProfileInt(kSection, "ImagesCorrect3", 13);
    WriteProfileInt(kSection, "ImagesCorrectDot", -1);
    WriteProfileInt(kSection, "ImagesCorrectPlus", 12);
    WriteProfileInt(kSection, "EditImageFormat", 2);
    WriteProfileString(kSection, "PrintSectionChar", "");
    WriteProfileString(kSection, "PrintIndexChar", "%x");
    WriteProfileString(kSection, "GroupRows", "Back\tMiddle\tFront");
    CAppOptions options;
    options.Load();
    EXPECT_EQ(options.m_KeyBindings[3], 0);
    EXPECT_EQ(options.m_KeyBindings[14], 0);
    EXPECT_EQ(options.m_KeyBindings[13], 12);
    EXPECT_EQ(options.m_EditImageFormat, 0);
    EXPECT_EQ(options.m_PrintSectionChar, '\0');
    EXPECT_EQ(options.m_PrintIndexChar, '%');
    ASSERT_EQ(options.m_GroupRows.GetCount(), 3u);
    EXPECT_EQ(options.m_GroupRows.GetAt(0), "Back");
    EXPECT_EQ(options.m_GroupRows.GetAt(2), "Front");
}

TEST_F(AppOptions, SaveWritesOwnKeysOnly)
{
    CAppOptions options;
    options.m_ViewWidth = 8.5f;
    options.m_ViewHeight = 11.0f;
    options.m_KeyBindings[0] = 0;
    options.m_FileOnNew = true;
    options.Save();
    EXPECT_EQ(GetProfileString(kSection, "ViewSizeWidth"), "8.5");
    EXPECT_EQ(GetProfileString(kSection, "ViewSizeHeight"), "11.0");
    // "No action" on a key whose default is an action is written as 0; on a
    // key whose default is no action it leaves no value, as does an empty row
    // list.
    EXPECT_EQ(GetProfileInt(kSection, "ImagesCorrect0", -1), 0u);
    EXPECT_FALSE(HasValue("ImagesCorrect7"));
    EXPECT_EQ(GetProfileInt(kSection, "ImagesCorrect1", -1), 2u);
    EXPECT_FALSE(HasValue("GroupRows"));
    for (const char* never :
         {"FileOnNew", "PrintSectionChar", "PrintIndexChar", "MonitorTemplatePaths"})
        EXPECT_FALSE(HasValue(never)) << never;
    EXPECT_EQ(GetProfileInt(kSection, "DefaultDraftSize", 0), 2097152u);
    EXPECT_EQ(GetProfileInt(kSection, "HasOrderedQueue", 0), 1u);

    CAppOptions reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.m_ViewWidth, 8.5f);
    EXPECT_EQ(reloaded.m_KeyBindings[0], 0) << "no action stays no action";
}

TEST_F(AppOptions, KeyOrders)
{
    const auto load = CAppOptions::LoadKeys();
    ASSERT_EQ(load.size(), 14u + 8u + 3u + 15u + 8u);
    EXPECT_EQ(load.front(), "FilesPath");
    EXPECT_EQ(load[14], "HasOrderedQueue");
    EXPECT_EQ(load[25], "ImagesCorrect0");
    EXPECT_EQ(load[35], "ImagesCorrectDivide");
    EXPECT_EQ(load.back(), "MonitorTemplatePaths");
    const auto save = CAppOptions::SaveKeys();
    EXPECT_EQ(save.size(), load.size() - 4);
    EXPECT_EQ(save.back(), "Primatte\\SpillSuppressColor");
    EXPECT_STREQ(CAppOptions::KeyActionText(7), "+Int.");
    EXPECT_STREQ(CAppOptions::KeyActionText(13), "--");
}
