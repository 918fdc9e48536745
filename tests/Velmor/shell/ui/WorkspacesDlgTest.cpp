/*
 * Drives the workspace list editor and the workspace picker by calling their handlers directly and
 * reading back the grid, the buttons and the list behind them. Both dialogs work on the fixture's
 * two-entry list, and the editor writes to it on accept but not on reject. Grid row 0 holds the
 * headings, so list index i is shown in grid row i + 1. Dialogs that open in the middle of a call
 * are answered by a hook or callback that has to be in place before that call.
 */
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ui/FolderListEditor.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/shell/ui/TemplatePathsDlg.h"
#include "Velmor/shell/ui/WorkspacesDlg.h"
#include "ShellDialogDriving.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

Workspace Named(const std::string& code, const std::string& description = {})
{
    Workspace workspace;
    workspace.code = code;
    workspace.description = description;
    return workspace;
}

class WorkspacesDlgTest : public ::testing::Test
{
protected:
    // The settings store is a single shared instance, so it is cleared here to keep one test's
    // saved values out of the next. The order of the two entries matters: ABC is grid row 1 and
    // XYZ is row 2.
    void SetUp() override
    {
        registry::SettingsStore::Instance().DeleteTree("");
        m_List.Add(Named("ABC", "first"));
        m_List.Add(Named("XYZ", "second"));
    }
    CWorkspaceList m_List;
};

// Empty and case-blind duplicate codes are refused with their messages, the
// focus on the offending row; once fixed, OK replaces the list, and the
// profile gets it when the settings are saved.
TEST_F(WorkspacesDlgTest, OkRefusesBlankAndDuplicateCodesThenTakesTheRows)
{
    // These folders are what a new workspace receives as its templates, joined by a tab further
    // down. They live in shared search paths, hence the reset at the end of the test.
    GetSearchPaths().designs.m_Folders = SharedStringVector({"/d1", "/d2"});
    CWorkspacesDlg dialog(m_List, nullptr);
    CGridCtrl& grid = dialog.Grid();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetItemText(0, 1), "Code");
    EXPECT_EQ(grid.GetItemText(2, 1), "XYZ");

    dialog.OnNew();
    grid.EndEditing();
    EXPECT_EQ(grid.GetFocusCell().row, 3);
    {
        // Each accept gets a hook of its own, so the count of one message box covers that attempt
        // alone.
        ui::ModalHook hook;
        dialog.accept();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Blank code not allowed.");
    }
    // Differs from the existing "ABC" by case alone, which is enough to count as a duplicate.
    grid.SetItemText(3, 1, "abc");
    {
        ui::ModalHook hook;
        dialog.accept();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Duplicate codes not allowed.");
        EXPECT_EQ(grid.GetFocusCell().row, 3);
        EXPECT_EQ(grid.GetFocusCell().column, 1);
    }
    // The grid already has a third workspace, yet the refused accepts have left the list at two.
    EXPECT_EQ(m_List.GetWorkspaces().size(), 2u);
    grid.SetItemText(3, 1, "NEW");
    Click(dialog.Check(IDC_WS_ENABLE));
    // Moves the focused row from 3 to 2, so NEW ends up between ABC and XYZ, at list index 1.
    dialog.OnMove(-1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_List.IsEnabled());
    ASSERT_EQ(m_List.GetWorkspaces().size(), 3u);
    EXPECT_EQ(m_List.GetWorkspaces()[1].code, "NEW");
    // 7 is 4 + 2 + 1, so a new workspace starts with its three low flag bits set.
    EXPECT_EQ(m_List.GetWorkspaces()[1].flags, 7u);
    EXPECT_EQ(m_List.GetWorkspaces()[1].templates, "/d1\t/d2");

    m_List.Save();
    EXPECT_EQ(StoredDword("Workspaces", "Count"), 3u);
    // Stored sections are numbered from 1, so list index 1 is found under Workspace2.
    EXPECT_EQ(StoredString("Workspaces\\Workspace2", "Code"), "NEW");
    EXPECT_EQ(StoredDword("Workspaces", "Enabled"), 1u);
    GetSearchPaths() = SearchPaths();
}

// The "use default" checks are the focus row's flag bits; each "Set" is
// enabled while its check is clear. Cancel leaves the list as it was.
TEST_F(WorkspacesDlgTest, DefaultChecksAreTheFlagBitsAndCancelKeepsTheList)
{
    CWorkspacesDlg dialog(m_List, nullptr);
    QCheckBox* templates = dialog.Check(IDC_WS_DEFAULT_TEMPLATES);
    // Right after construction, before the test selects a row, there is no workspace for the check
    // or the Remove button to act on.
    EXPECT_FALSE(templates->isEnabled());
    EXPECT_FALSE(dialog.Button(IDC_WS_REMOVE)->isEnabled());
    dialog.Grid().SetFocusCell(1, 1);
    // The test hands the selection change to the dialog itself; the states checked next are those
    // for row 1, which can move down but not up.
    dialog.OnGridNotify({nullptr, IDC_WS_GRID, GN_SELCHANGED});
    EXPECT_TRUE(templates->isChecked());
    EXPECT_FALSE(dialog.Button(IDC_WS_SET_TEMPLATES)->isEnabled());
    EXPECT_FALSE(dialog.Button(IDC_WS_UP)->isEnabled());
    EXPECT_TRUE(dialog.Button(IDC_WS_DOWN)->isEnabled());
    Click(templates);
    EXPECT_TRUE(dialog.Button(IDC_WS_SET_TEMPLATES)->isEnabled());

    // Registered first, because OnSetTemplates is the call that opens the paths dialog.
    WhenOpen<CTemplatePathsDlg>([](CTemplatePathsDlg& paths) {
        paths.List().OnNew();
        paths.List().Grid().EndEditing();
        paths.List().Grid().SetItemText(0, 1, "/mine");
        paths.accept();
    });
    dialog.OnSetTemplates();
    // By now a cleared flag, a new path and a removed row are pending, and reject has to drop all
    // three.
    dialog.OnRemove();
    dialog.reject();
    ASSERT_EQ(m_List.GetWorkspaces().size(), 2u);
    EXPECT_EQ(m_List.GetWorkspaces()[0].flags, 7u);
    EXPECT_EQ(m_List.GetWorkspaces()[0].templates, "");

    // Makes the same template edits but ends in accept, which shows that the earlier result came
    // from cancelling and not from edits that never took hold.
    CWorkspacesDlg again(m_List, nullptr);
    again.Grid().SetFocusCell(1, 1);
    again.OnGridNotify({nullptr, IDC_WS_GRID, GN_SELCHANGED});
    Click(again.Check(IDC_WS_DEFAULT_TEMPLATES));
    WhenOpen<CTemplatePathsDlg>([](CTemplatePathsDlg& paths) {
        paths.List().OnNew();
        paths.List().Grid().EndEditing();
        paths.List().Grid().SetItemText(0, 1, "/mine");
        paths.accept();
    });
    again.OnSetTemplates();
    again.accept();
    // Clearing the templates check takes 4 away from 7 and leaves the other two bits set.
    EXPECT_EQ(m_List.GetWorkspaces()[0].flags, 3u);
    EXPECT_EQ(m_List.GetWorkspaces()[0].templates, "/mine");
}

// Typing a code in any case selects its row; "No workspace" answers an empty
// code with OK.
TEST_F(WorkspacesDlgTest, SelectFindsTypedCodesAndOffersNoWorkspace)
{
    // Matches neither workspace, so the picker opens with OK disabled.
    std::string code = "unchanged";
    {
        CWorkspaceSelectDlg dialog(m_List, code, nullptr);
        EXPECT_FALSE(dialog.IsOkEnabled());
        dialog.OnCodeEdited("xyz");
        EXPECT_EQ(dialog.Grid().GetFocusCell().row, 2);
        EXPECT_TRUE(dialog.IsOkEnabled());
        // The start of a code is not a match, so OK is disabled again after having been enabled
        // for "xyz".
        dialog.OnCodeEdited("xy");
        EXPECT_FALSE(dialog.IsOkEnabled());
        dialog.OnCodeEdited("abc");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The caller receives the list's own spelling, not the "abc" that was typed.
    EXPECT_EQ(code, "ABC");
    {
        CWorkspaceSelectDlg dialog(m_List, code, nullptr);
        // Closes the dialog as accepted without a separate accept call, and replaces the "ABC"
        // passed in.
        dialog.OnNoWorkspace();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(code, "");
}

} // namespace
