/*
 * Checks how CAppOptions loads its fields from the "Settings" section and saves them there. The
 * tests write entries by hand and call Load, or fill an object, call Save and read the section
 * back through the profile functions or a second object. They pin the defaults, the treatment of
 * bad values, which keys are written and in what order, and number text that does not depend on
 * the locale. The section is shared by the whole program run, so the fixture clears it around each
 * test.
 */
#include "Velmor/shell/AppOptions.h"

#include "InLocale.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Settings";

// Each test starts from an empty "Settings" section.
class AppOptions : public ::testing::Test
{
protected:
    // A null entry name removes the whole section, as in the Windows call of this name.
    void SetUp() override { WriteProfileString(kSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(kSection, nullptr, nullptr); }
};

// Tells whether an entry exists by reading it with fallbacks it is not expected to hold. Both
// readers are tried, so a text or a number is found whichever one can read it. The integer reader
// returns UINT, hence the cast of -7.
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
    // Slots 0 to 9 belong to ImagesCorrect0 to ImagesCorrect9, followed by Divide, Multiply,
    // Minus, Plus and Dot. The value is an action from 1 to 12, or 0 for none, which is the
    // default in slots 7, 12 and 13.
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
    // Text that is no number, a negative size and zero all fall back to the default 11; only a
    // positive number is taken.
    const Case sizes[] = {{"abc", 11.0f}, {"-2", 11.0f}, {"0", 11.0f}, {"8.5", 8.5f}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.width);
        WriteProfileString(kSection, "ViewSizeWidth", c.width);
        CAppOptions options;
        options.Load();
        EXPECT_EQ(options.m_ViewWidth, c.expected);
    }
    // Actions end at 12, so 13 and -1 are out of range and become 0, not the key's default: slot 3
    // would otherwise be 6 and slot 14 would be 7. The 12 on Plus is the highest valid action and
    // is kept.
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
    // An empty stored text means no character and does not bring back the default '^'. From a
    // longer text only the first character is used, so "%x" gives '%'.
    EXPECT_EQ(options.m_PrintSectionChar, '\0');
    EXPECT_EQ(options.m_PrintIndexChar, '%');
    // Tabs separate the rows in the stored text.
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
    // Set on purpose: Save must leave this entry out even when the field differs from its default.
    options.m_FileOnNew = true;
    options.Save();
    EXPECT_EQ(GetProfileString(kSection, "ViewSizeWidth"), "8.5");
    // Sizes are written with one decimal, so a whole number still gets ".0".
    EXPECT_EQ(GetProfileString(kSection, "ViewSizeHeight"), "11.0");
    // "No action" on a key whose default is an action is written as 0; on a
    // key whose default is no action it leaves no value, as does an empty row
    // list.
    EXPECT_EQ(GetProfileInt(kSection, "ImagesCorrect0", -1), 0u);
    EXPECT_FALSE(HasValue("ImagesCorrect7"));
    // An action equal to the key's default is written all the same.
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
    // This is why the 0 has to be written: without an entry, Load would give the key its default
    // action, 8.
    EXPECT_EQ(reloaded.m_KeyBindings[0], 0) << "no action stays no action";
}

TEST_F(AppOptions, SaveWritesItsKeysInOrderAndLoadReadsEveryOneBack)
{
    // The values are chosen to be told apart from the defaults where those are known, such as
    // false for m_HasOrderedQueue, so a field that Load skipped would not match by chance.
    CAppOptions saved;
    saved.m_FilesPath = "/jobs";
    saved.m_UseMetricUnits = true;
    saved.m_ViewWidth = 8.5f;
    // One decimal, so the size survives being written as text.
    saved.m_ViewHeight = 12.5f;
    saved.m_EditImageEXE = "/usr/bin/editor";
    saved.m_EditImageFormat = 1;
    saved.m_ViewImageTags = true;
    saved.m_ViewImageTagExt = false;
    saved.m_ViewImageTagged = false;
    saved.m_ClickImageOnOff = false;
    saved.m_SolidARLines = true;
    saved.m_GroupRows = SharedStringVector(std::vector<std::string>{"Back", "Front"});
    saved.m_DefaultDraftSize = 4096;
    saved.m_ResizeDraftOnly = true;
    saved.m_HasOrderedQueue = false;
    saved.m_HasOrderedQueueAny = false;
    saved.m_HasOrderedOrder = true;
    saved.m_HasOrderedOrderPack = false;
    saved.m_HasOrderedOrderPackIgnore = "skip";
    saved.m_HasOrderedOrderComposite = true;
    saved.m_HasOrderedOrderGroup = true;
    saved.m_PagePopup = true;
    saved.m_ImagesCorrectSpins = true;
    saved.m_ImagesCorrectDirectionKeys = true;
    saved.m_ImagesCorrectUseKbd = true;
    // Every binding an action other than its default.
    for (std::size_t i = 0; i < CAppOptions::kKeyCount; ++i)
        saved.m_KeyBindings[i] = CAppOptions::kDefaultKeyBindings[i] % 12 + 1;
    saved.m_ImagesCorrectUseDevice = true;
    saved.m_ImagesCorrectUseChromaKey = true;
    saved.m_FilterTemplates = true;
    saved.m_SpillSuppressColor = 0x123456;
    saved.Save();

    std::vector<std::string> written;
    // SetUp emptied the section, so the names listed here come from this Save, in the order it
    // wrote them.
    ASSERT_EQ(registry::SettingsStore::Instance().EnumValues(kSection, written), ERROR_SUCCESS);
    std::string order;
    for (const std::string& name : written)
        order += (order.empty() ? "" : " ") + name;
    // Changing the order of writes in Save, or adding a key, has to be matched here.
    EXPECT_EQ(order, "FilesPath UseMetricUnits ViewSizeWidth ViewSizeHeight EditImageEXE "
                     "EditImageFormat ViewImageTags ViewImageTagExt ViewImageTagged "
                     "ClickImageOnOff SolidARLines GroupRows DefaultDraftSize ResizeDraftOnly "
                     "HasOrderedQueue HasOrderedQueueAny HasOrderedOrder HasOrderedOrderPack "
                     "HasOrderedOrderPackIgnore HasOrderedOrderComposite HasOrderedOrderGroup "
                     "PagePopup ImagesCorrectSpins ImagesCorrectDirectionKeys ImagesCorrectUseKbd "
                     "ImagesCorrect0 ImagesCorrect1 ImagesCorrect2 ImagesCorrect3 ImagesCorrect4 "
                     "ImagesCorrect5 ImagesCorrect6 ImagesCorrect7 ImagesCorrect8 ImagesCorrect9 "
                     "ImagesCorrectDivide ImagesCorrectMultiply ImagesCorrectMinus "
                     "ImagesCorrectPlus ImagesCorrectDot ImagesCorrectUseDevice "
                     "ImagesCorrectUseChromaKey FilterTemplates Primatte\\SpillSuppressColor");

    // The keys the program reads but never writes.
    WriteProfileInt(kSection, "FileOnNew", 1);
    // These are written after Save and differ from the defaults '^', '#' and true, so the checks
    // at the end show that Load read them. Only the '$' of "$x" is kept.
    WriteProfileString(kSection, "PrintSectionChar", "$x");
    WriteProfileString(kSection, "PrintIndexChar", "@");
    WriteProfileInt(kSection, "MonitorTemplatePaths", 0);

    CAppOptions loaded;
    loaded.Load();
    EXPECT_EQ(loaded.m_FilesPath, saved.m_FilesPath);
    EXPECT_EQ(loaded.m_UseMetricUnits, saved.m_UseMetricUnits);
    EXPECT_EQ(loaded.m_ViewWidth, saved.m_ViewWidth);
    EXPECT_EQ(loaded.m_ViewHeight, saved.m_ViewHeight);
    EXPECT_EQ(loaded.m_EditImageEXE, saved.m_EditImageEXE);
    EXPECT_EQ(loaded.m_EditImageFormat, saved.m_EditImageFormat);
    EXPECT_EQ(loaded.m_ViewImageTags, saved.m_ViewImageTags);
    EXPECT_EQ(loaded.m_ViewImageTagExt, saved.m_ViewImageTagExt);
    EXPECT_EQ(loaded.m_ViewImageTagged, saved.m_ViewImageTagged);
    EXPECT_EQ(loaded.m_ClickImageOnOff, saved.m_ClickImageOnOff);
    EXPECT_EQ(loaded.m_SolidARLines, saved.m_SolidARLines);
    // The row list is checked by its count and last element instead of as a whole.
    ASSERT_EQ(loaded.m_GroupRows.GetCount(), 2u);
    EXPECT_EQ(loaded.m_GroupRows.GetAt(1), "Front");
    EXPECT_EQ(loaded.m_DefaultDraftSize, saved.m_DefaultDraftSize);
    EXPECT_EQ(loaded.m_ResizeDraftOnly, saved.m_ResizeDraftOnly);
    EXPECT_EQ(loaded.m_HasOrderedQueue, saved.m_HasOrderedQueue);
    EXPECT_EQ(loaded.m_HasOrderedQueueAny, saved.m_HasOrderedQueueAny);
    EXPECT_EQ(loaded.m_HasOrderedOrder, saved.m_HasOrderedOrder);
    EXPECT_EQ(loaded.m_HasOrderedOrderPack, saved.m_HasOrderedOrderPack);
    EXPECT_EQ(loaded.m_HasOrderedOrderPackIgnore, saved.m_HasOrderedOrderPackIgnore);
    EXPECT_EQ(loaded.m_HasOrderedOrderComposite, saved.m_HasOrderedOrderComposite);
    EXPECT_EQ(loaded.m_HasOrderedOrderGroup, saved.m_HasOrderedOrderGroup);
    EXPECT_EQ(loaded.m_PagePopup, saved.m_PagePopup);
    EXPECT_EQ(loaded.m_ImagesCorrectSpins, saved.m_ImagesCorrectSpins);
    EXPECT_EQ(loaded.m_ImagesCorrectDirectionKeys, saved.m_ImagesCorrectDirectionKeys);
    EXPECT_EQ(loaded.m_ImagesCorrectUseKbd, saved.m_ImagesCorrectUseKbd);
    EXPECT_EQ(loaded.m_KeyBindings, saved.m_KeyBindings);
    EXPECT_EQ(loaded.m_ImagesCorrectUseDevice, saved.m_ImagesCorrectUseDevice);
    EXPECT_EQ(loaded.m_ImagesCorrectUseChromaKey, saved.m_ImagesCorrectUseChromaKey);
    EXPECT_EQ(loaded.m_FilterTemplates, saved.m_FilterTemplates);
    EXPECT_EQ(loaded.m_SpillSuppressColor, saved.m_SpillSuppressColor);
    EXPECT_TRUE(loaded.m_FileOnNew);
    EXPECT_EQ(loaded.m_PrintSectionChar, '$');
    EXPECT_EQ(loaded.m_PrintIndexChar, '@');
    EXPECT_FALSE(loaded.m_MonitorTemplatePaths);
}

TEST_F(AppOptions, ViewSizesAreWrittenAndReadWithAPointInEveryLocale)
{
    // German and French write a decimal comma. Under them, locale-dependent formatting would store
    // "8,5", and such reading would stop at the point and turn 12.75 into 12.
    for (const char* locale : {"C", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        InLocale in(locale);
        CAppOptions saved;
        saved.m_ViewWidth = 8.5f;
        saved.m_ViewHeight = 0.25f;
        saved.Save();
        EXPECT_EQ(GetProfileString(kSection, "ViewSizeWidth"), "8.5");
        // One decimal, rounded as the C library rounds: 0.25 is exact, so to even.
        EXPECT_EQ(GetProfileString(kSection, "ViewSizeHeight"), "0.2");

        // Load accepts a leading blank and keeps both decimals, although Save writes only one.
        WriteProfileString(kSection, "ViewSizeHeight", " 12.75");
        CAppOptions loaded;
        loaded.Load();
        EXPECT_EQ(loaded.m_ViewWidth, 8.5f);
        EXPECT_EQ(loaded.m_ViewHeight, 12.75f);
    }
}

// GoogleTest does not allow TEST and TEST_F in one suite, so this check, which needs no settings,
// has a suite name of its own. Actions run from 1 to 12; 0 and numbers outside that range, here 13
// and -1, share the text "--", so a caller may pass an unchecked value.
TEST(AppOptionsTexts, KeyActionTexts)
{
    EXPECT_STREQ(CAppOptions::KeyActionText(0), "--");
    EXPECT_STREQ(CAppOptions::KeyActionText(7), "+Int.");
    EXPECT_STREQ(CAppOptions::KeyActionText(12), "-Sat.");
    EXPECT_STREQ(CAppOptions::KeyActionText(13), "--");
    EXPECT_STREQ(CAppOptions::KeyActionText(-1), "--");
}
