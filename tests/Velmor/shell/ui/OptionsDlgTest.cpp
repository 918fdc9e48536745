/*
 * Opens the options sheet, works its controls as a user would and checks what reaches the
 * application options, the search paths, the change event and the settings file. The sheet runs
 * modally, so a test hands its steps over as an action that is queued before the dialog starts and
 * that closes it with accept() or reject(). Results are read afterwards from process-wide objects,
 * which the fixture puts back to their defaults before and after a test. The unit conversion and
 * the folder list editor are tested without the sheet.
 */
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ui/FolderListEditor.h"
#include "Velmor/shell/ui/OptionsDlg.h"
#include "Velmor/shell/ui/OptionsPages.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/controls/GridCtrl.h"
#include "ShellDialogDriving.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Counts the OptionsChange events among whatever the application sends: the cast gives null for
// another event type, which leaves the count alone.
class OptionsChangeCounter : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const OptionsChange*>(&event))
            ++count;
        return 0;
    }
    int count = 0;
};

class OptionsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry::SettingsStore::Instance().DeleteTree("");
        // Assigning a default object resets the values but keeps the instance itself, so
        // references to it stay valid.
        CAppOptions::Instance() = CAppOptions();
        GetSearchPaths() = SearchPaths();
        m_App.Advise(&m_Changes);
    }
    void TearDown() override
    {
        // Options and paths outlive the test; without this, later tests in the same process could
        // start from its values.
        CAppOptions::Instance() = CAppOptions();
        GetSearchPaths() = SearchPaths();
    }

    // Runs the sheet with action on it once it is open.
    bool Run(std::function<void(COptionsDlg&)> action, int page = 0)
    {
        // The action has to be queued first, because the call below returns once the sheet has
        // closed: true after OK, false after Cancel.
        WhenOpen<COptionsDlg>(std::move(action));
        return RunOptionsDialog(nullptr, page);
    }

    CVelmorEXE m_App;
    OptionsChangeCounter m_Changes;
};

TEST(OptionsUnits, MillimetresRoundTripThroughHundredthsOfAnInch)
{
    // At 25.4 mm to the inch, 11.0 gives 279.4 and shows 279, while 8.5 gives 215.9 and shows 216:
    // the nearest whole millimetre, not the one below.
    const struct
    {
        float inches;
        int shown;
    } shown[] = {{11.0f, 279}, {8.5f, 216}, {0.5f, 13}, {1.0f, 25}};
    for (const auto& c : shown)
        EXPECT_EQ(InchesToShownMillimetres(c.inches), c.shown) << c.inches;
    // 216 / 25.4 = 8.504 and 279 / 25.4 = 10.984, kept to two decimals. 10.98 inches are 278.9 mm,
    // which shows as 279 again, so the number survives the trip.
    EXPECT_FLOAT_EQ(MillimetresToInches(216), 8.50f);
    EXPECT_FLOAT_EQ(MillimetresToInches(279), 10.98f);
    EXPECT_EQ(InchesToShownMillimetres(MillimetresToInches(279)), 279);
}

// The whole sheet: every page is there in order; the General page's size in
// millimetres reaches the options and, at exit, the settings file.
TEST_F(OptionsDlgTest, GeneralPageStoresTheSizeAndEditorOnOk)
{
    const bool ok = Run([](COptionsDlg& sheet) {
        ASSERT_EQ(sheet.Tabs().count(), 5);
        EXPECT_EQ(sheet.Tabs().tabText(0), "General");
        EXPECT_EQ(sheet.Tabs().tabText(4), "Image Correct");
        // Switching to metric converts what the field already shows: the default width of 11.0
        // inches becomes 279.
        Click(Control<QRadioButton>(sheet, IDC_OPT_METRIC));
        EXPECT_EQ(Control<QLineEdit>(sheet, IDC_OPT_VIEW_WIDTH)->text(), "279");
        Control<QLineEdit>(sheet, IDC_OPT_VIEW_WIDTH)->setText("216");
        Control<QLineEdit>(sheet, IDC_OPT_VIEW_HEIGHT)->setText("279");
        Control<QLineEdit>(sheet, IDC_OPT_EDITOR)->setText("/usr/bin/gimp");
        Click(Control<QRadioButton>(sheet, IDC_OPT_RESIZE));
        sheet.accept();
    });
    ASSERT_TRUE(ok);
    const CAppOptions& options = CAppOptions::Instance();
    EXPECT_TRUE(options.m_UseMetricUnits);
    // The fields held 216 and 279 mm; the options keep inches even when metric units are chosen.
    EXPECT_FLOAT_EQ(options.m_ViewWidth, 8.5f);
    EXPECT_FLOAT_EQ(options.m_ViewHeight, 10.98f);
    EXPECT_EQ(options.m_EditImageEXE, "/usr/bin/gimp");
    EXPECT_TRUE(options.m_ResizeDraftOnly);
    // One event covers the whole OK, though several options changed.
    EXPECT_EQ(m_Changes.count, 1);

    options.Save();
    // These reads go through a fresh store, so the values must have reached the file. Sizes are
    // written with one decimal, which turns 10.98 into 11.0.
    EXPECT_EQ(StoredString("Settings", "ViewSizeWidth"), "8.5");
    EXPECT_EQ(StoredString("Settings", "ViewSizeHeight"), "11.0");
    EXPECT_EQ(StoredDword("Settings", "UseMetricUnits"), 1u);
    EXPECT_EQ(StoredString("Settings", "EditImageEXE"), "/usr/bin/gimp");
}

// A size that is not above 0 keeps the sheet open with the focus on the bad
// field; Cancel then changes nothing and fires nothing.
TEST_F(OptionsDlgTest, ZeroWidthKeepsTheSheetOpenAndCancelChangesNothing)
{
    const bool ok = Run([](COptionsDlg& sheet) {
        auto* width = Control<QLineEdit>(sheet, IDC_OPT_VIEW_WIDTH);
        width->setText("0");
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.focusWidget(), width);
        // Typed after the refused OK, to show that Cancel drops this field too.
        Control<QLineEdit>(sheet, IDC_OPT_EDITOR)->setText("changed");
        sheet.reject();
    });
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(CAppOptions::Instance().m_ViewWidth, 11.0f);
    EXPECT_EQ(CAppOptions::Instance().m_EditImageEXE, "");
    EXPECT_EQ(m_Changes.count, 0);
}

// Switching the +/- buttons asks for a restart once; the keypad bindings are
// the combo indexes, greyed while the keypad is off.
TEST_F(OptionsDlgTest, ImageCorrectPageBindingsAndTheRestartMessage)
{
    // Has to exist before the sheet runs, since it records the message boxes that come up
    // meanwhile.
    ui::ModalHook hook;
    const bool ok = Run(
        [](COptionsDlg& sheet) {
            // Page 5 opens a sheet with a single tab, where page 0 gave five.
            ASSERT_EQ(sheet.Tabs().count(), 1);
            auto* keypad = Control<QCheckBox>(sheet, IDC_OPT_USE_KEYPAD);
            auto* key3 = Control<QComboBox>(sheet, kKeyComboIds[3]);
            EXPECT_FALSE(key3->isEnabled());
            // Key 3 starts at index 6 of 13 entries, so the 12 chosen below is the last valid
            // index.
            EXPECT_EQ(key3->currentIndex(), 6);
            EXPECT_EQ(key3->count(), 13);
            keypad->setChecked(true);
            EXPECT_TRUE(key3->isEnabled());
            key3->setCurrentIndex(12);
            Control<QCheckBox>(sheet, IDC_OPT_SPINS)->setChecked(true);
            Control<QCheckBox>(sheet, IDC_OPT_USE_CHROMA_KEY)->setChecked(true);
            sheet.accept();
        },
        5);
    ASSERT_TRUE(ok);
    const CAppOptions& options = CAppOptions::Instance();
    EXPECT_TRUE(options.m_ImagesCorrectUseKbd);
    EXPECT_EQ(options.m_KeyBindings[3], 12);
    EXPECT_TRUE(options.m_ImagesCorrectSpins);
    EXPECT_TRUE(options.m_ImagesCorrectUseChromaKey);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "You must restart the application for this to take effect.");
    EXPECT_EQ(m_Changes.count, 1);
    options.Save();
    // The combo index is stored unchanged, under a name that ends in the key's number.
    EXPECT_EQ(StoredDword("Settings", "ImagesCorrect3"), 12u);
    EXPECT_EQ(StoredDword("Settings", "ImagesCorrectSpins"), 1u);
}

// The Paths page writes its three lists straight into the search paths,
// empty rows kept; the Group Rows page edits the sheet's copy.
TEST_F(OptionsDlgTest, PathsAndGroupRowsPagesWriteTheirLists)
{
    GetSearchPaths().images.m_Folders = SharedStringVector({"/a", "/b"});
    CAppOptions::Instance().m_GroupRows = SharedStringVector({"Back", "Front"});
    const bool ok = Run([](COptionsDlg& sheet) {
        sheet.ShowPage("Paths");
        auto& paths = dynamic_cast<COptionsPathsPpg&>(*sheet.Page("Paths"));
        EXPECT_EQ(paths.TabControl().tabText(0), "Image Files");
        EXPECT_EQ(paths.TabControl().tabText(1), "Graphic Files");
        EXPECT_EQ(paths.TabControl().tabText(2), "Template Files");
        // The hint has text on the first tab and is empty on the other two.
        for (int tab = 0; tab < 3; ++tab)
            EXPECT_EQ(Control<QLabel>(*paths.TabControl().widget(tab), IDC_OPT_PATHS_HINT)
                          ->text()
                          .isEmpty(),
                      tab != 0);
        CFolderListEditor& images = paths.Child(0);
        // Moving row 0 down turns /a, /b into /b, /a; New then adds the empty row that is expected
        // at the end of the stored list.
        images.Grid().SetFocusCell(0, 1);
        images.OnDown();
        images.OnNew();
        paths.Child(2).OnNew();
        // Editing is ended before the text is set directly, so that an open cell editor cannot
        // write over it.
        paths.Child(2).Grid().EndEditing();
        paths.Child(2).Grid().SetItemText(0, 1, "/designs");

        sheet.ShowPage("Group Rows");
        auto& rows = dynamic_cast<COptionsGroupRowsPpg&>(*sheet.Page("Group Rows"));
        EXPECT_EQ(rows.List().Texts(), (std::vector<std::string>{"Back", "Front"}));
        // This list comes without Browse, and asking for the missing button gives null.
        EXPECT_EQ(rows.List().Button(IDC_OPT_PATHS_BROWSE), nullptr);
        rows.List().Grid().SetFocusCell(0, 1);
        rows.List().OnRemove();
        sheet.accept();
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*GetSearchPaths().images.m_Folders, (std::vector<std::string>{"/b", "/a", ""}));
    // The Template Files tab is backed by the designs list.
    EXPECT_EQ(*GetSearchPaths().designs.m_Folders, (std::vector<std::string>{"/designs"}));
    EXPECT_EQ(*CAppOptions::Instance().m_GroupRows, (std::vector<std::string>{"Front"}));
}

// The list editor's buttons follow the focus row; removing the last row
// greys everything but New.
TEST(FolderListEditor, ButtonsFollowTheFocusRow)
{
    // The numbers serve as button ids. As the checks below show, 2 is New, 4 moves up, 5 moves
    // down, and 3 and 6 need a focus row.
    CFolderListEditor list({1, 2, 3, 4, 5, 6}, nullptr);
    list.SetTexts({"/one", "/two"});
    const auto enabled = [&list](int id) { return list.Button(id)->isEnabled(); };
    EXPECT_FALSE(enabled(3));
    list.Grid().SetFocusCell(0, 1);
    // The focus was set on the grid directly, so the buttons are refreshed by hand; OnDown and
    // OnRemove below need no such call.
    list.UpdateButtons();
    EXPECT_TRUE(enabled(3) && enabled(6) && enabled(5));
    EXPECT_FALSE(enabled(4));
    // The focus goes along with the moved row, which is now the last: up becomes possible and down
    // does not.
    list.OnDown();
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{"/two", "/one"}));
    EXPECT_EQ(list.FocusRow(), 1);
    EXPECT_TRUE(enabled(4));
    EXPECT_FALSE(enabled(5));
    list.OnRemove();
    list.Grid().SetFocusCell(0, 1);
    list.OnRemove();
    EXPECT_TRUE(list.Texts().empty());
    EXPECT_FALSE(enabled(3) || enabled(4) || enabled(5) || enabled(6));
    EXPECT_TRUE(enabled(2));
}

} // namespace
