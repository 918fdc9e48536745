// The subjects import set-up driven as a new user drives it: the "&Setup"
// button of the import's file dialog, the layout of a spreadsheet's CSV, and
// the class list in the details mode.
#include "DialogDriving.h"
#include "GoldenImage.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/ui/ProgramHooks.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The row of a target by its name in the grid.
std::int32_t RowOf(CGridCtrl& grid, const std::string& name)
{
    // Row 0 holds the headings, so the search starts at 1. The first match wins, and -1 means that
    // no row has this name.
    for (std::int32_t row = 1; row < grid.GetRowCount(); ++row)
        if (grid.GetItemText(row, 0) == name)
            return row;
    return -1;
}

// Types a number into a cell as the user does: the cell focused, the digits,
// Enter.
void Type(CGridCtrl& grid, std::int32_t row, std::int32_t column, const std::string& text)
{
    grid.setFocus();
    grid.EnsureVisible(row, column);
    grid.SetFocusCell(row, column);
    // The first character goes to the grid and opens the editor, which takes the rest: for "40"
    // the grid gets 4 and the editor 0. A one-digit text leaves nothing for the editor but Enter.
    // The text must not be empty, as substr(1) would throw.
    QTest::keyClick(&grid, text[0]);
    QWidget* editor = grid.GetEditor();
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_NE(editor, nullptr) << "no editor on " << row << "," << column;
    QTest::keyClicks(editor, QString::fromStdString(text.substr(1)));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Fixture with an empty job in a details frame and the import settings at their defaults. The
// settings are global, so they are reset both before and after each test.
class ImportSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetDetailsImportSettings() = {};
        frame = std::make_unique<CDetailsFrame>(&doc);
        frame->resize(1000, 640);
        frame->Activate();
        ASSERT_TRUE(doc.NewJob());
    }
    void TearDown() override
    {
        frame.reset();
        doc.CloseJob();
        GetDetailsImportSettings() = {};
    }

    AppHooksScope hooks{ProgramHooks()};
    // Declared before options, which is built from its path; members are destroyed in reverse
    // order, so the folder outlasts the options.
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    std::unique_ptr<CDetailsFrame> frame;
};

// A studio imports a spreadsheet's class list: the settings map nothing at
// first; through "&Setup" the user says the columns, and the pupils with their
// accented names land in their classes.
TEST_F(ImportSetup, ClassListFromSpreadsheetThroughSetup)
{
    const std::string csv = VELMOR_TEST_DATA "/subjects/pupils30.csv";
    std::vector<std::string> buttons, notes;
    // Answers the import's file dialog in place of the user and passes on every other question by
    // returning nullopt. While the file question is open it runs the set-up dialog, then picks the
    // CSV.
    ui::ModalHook hook([&](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
        const auto* files = std::get_if<ui::FileDialogQuestion>(&question);
        if (!files)
            return std::nullopt;
        // Collected in a list, so that the comparison with a single entry below also shows that
        // the file dialog was asked once.
        buttons.push_back(files->extraButton);
        notes.push_back(files->extraText);
        // Set before onExtraButton is called, because that call opens the set-up dialog and the
        // handler is what closes it again.
        WhenOpen<CItemsDetailsImportSetupDlg>([](CItemsDetailsImportSetupDlg& dialog) {
            Click(Control<QRadioButton>(dialog, 2002));
            Click(Control<QRadioButton>(dialog, 2005));
            QLineEdit* delimiter = Control<QLineEdit>(dialog, 2003);
            EXPECT_TRUE(delimiter->isEnabled());
            // Without clearing, the comma would be added to the delimiter already in the box.
            delimiter->clear();
            QTest::keyClicks(delimiter, ",");
            Click(Control<QCheckBox>(dialog, 2006));
            CGridCtrl& grid = dialog.GetGrid();
            // With a delimited file the start position column is hidden and the field number
            // column is used; the next test checks the opposite case.
            EXPECT_EQ(grid.GetColumnWidth(1), 0);
            // The heading "Field#" is shown whole.
            EXPECT_GE(grid.GetColumnWidth(3), grid.GetCellExtent(0, 3).cx);
            // Field numbers count from 1 in the order of the file's columns, so 4 for the folder
            // is stored as {0, 0, 4}, with both character positions left at 0.
            Type(grid, RowOf(grid, "Lastname"), 3, "1");
            Type(grid, RowOf(grid, "Firstname"), 3, "2");
            Type(grid, RowOf(grid, "ID"), 3, "3");
            Type(grid, RowOf(grid, "Folder"), 3, "4");
            Control<QComboBox>(dialog, 3150)->setCurrentText("ID");
            dialog.accept();
        });
        files->onExtraButton();
        // The file is named after the set-up has been accepted, so the import already works with
        // the new mapping.
        return ui::ModalAnswer{IDOK, {csv}};
    });
    AskAndImportTextFile(doc);

    ASSERT_EQ(buttons, std::vector<std::string>{"&Setup"});
    EXPECT_EQ(notes, std::vector<std::string>{"Press Setup to edit text import parameters"});
    const DetailsImportSettings& s = GetDetailsImportSettings();
    EXPECT_EQ(s.fileType, 1);
    EXPECT_EQ(s.Delimiter(), ",");
    EXPECT_TRUE(s.skipFirstLine);
    EXPECT_EQ(s.fieldFolder, (ColumnRef{0, 0, 4}));
    // Stored from the row "Firstname" and looked up in capitals: the search by name must ignore
    // case.
    EXPECT_EQ(s.fieldMapItem.FindByName("FIRSTNAME"), (ColumnRef{0, 0, 2}));
    EXPECT_EQ(s.itemUniqueField, "ID");
    // Choosing ID as the unique field also gives fieldItem the column of ID, which is 3.
    EXPECT_EQ(s.fieldItem, (ColumnRef{0, 0, 3}));

    ASSERT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 30u);
    const SharedStringVector folders = doc.Subjects().GetAllFolders();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < folders.GetCount(); ++i)
        names.push_back(doc.Subjects().GetFolderName(folders.GetAt(i)));
    // Sorted because the order in which the folders come is not under test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Class 1 – Éclair", "Class 2 – Forêt",
                                               "Class 3 – Mañana"}));
    // Looks a pupil up by the ID column, the field chosen as unique, and then checks that the
    // accented letters came through the import.
    const SharedStringVector found = doc.Subjects().FindSubjectsByUniqueValue("2004");
    ASSERT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(doc.Subjects().GetSubjectFirstName(found.GetAt(0)), "Søren");
    EXPECT_EQ(doc.Subjects().GetSubjectLastName(found.GetAt(0)), "Dvořák");

    // The picture compared below needs fixed sizes: the frame is resized and its layout applied
    // first, then both splitters get set pane sizes, which RecalcLayout puts into effect.
    frame->resize(900, 560);
    frame->layout()->activate();
    frame->GetOuterSplitter().SetColumnInfo(0, 300, 80);
    frame->GetInnerSplitter().SetRowInfo(0, 330, 80);
    frame->GetOuterSplitter().RecalcLayout();
    frame->GetInnerSplitter().RecalcLayout();
    QTreeWidget& tree = frame->GetFoldersView().GetTree();
    QTreeWidgetItem* all = frame->GetFoldersView().GetAllItem();
    tree.scrollToItem(all);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(all).center());
    QApplication::processEvents();
    // 30 subjects and the heading row.
    EXPECT_EQ(frame->GetDataView().GetPage().GetGrid().GetRowCount(), 31);
    EXPECT_TRUE(testsupport::MatchesGolden(
        frame->grab().toImage(), VELMOR_TEST_DATA "/subjects/import_setup_30.png", 8, 400));
}

// Cancel keeps the settings; the shown-and-hidden rules follow the choices;
// a cleared row removes the field's column and bad numbers read as 0; a
// delimiter nobody touched keeps its stored byte.
TEST_F(ImportSetup, ChoicesShowRowsAndOkStoresOnlyWhatTheyEdit)
{
    // A reference to the global settings, so that what the dialogs store or leave alone can be
    // read through s.
    DetailsImportSettings& s = GetDetailsImportSettings();
    s.fileType = 0;
    // With file type 0 a column is a range of character positions, here 1 to 20, and the field
    // number stays 0.
    s.fieldMapItem.Set("Lastname", {1, 20, 0});
    s.fieldMapItem.Set("ID", {21, 25, 0});
    s.importChromakey = true;
    s.fieldChromakey = {30, 31, 0};
    // Written in small letters on purpose: the combo box must still select "ID".
    s.itemUniqueField = "id";
    s.fieldDelimiter = char(0x95); // a bullet in Windows-1252
    {
        CItemsDetailsImportSetupDlg dialog(doc);
        dialog.show();
        EXPECT_EQ(Control<QComboBox>(dialog, 3150)->currentText(), "ID");
        EXPECT_EQ(Control<QComboBox>(dialog, 3150)->itemText(0), "[none] - don't search");
        CGridCtrl& grid = dialog.GetGrid();
        EXPECT_GT(grid.GetColumnWidth(1), 0);
        EXPECT_EQ(grid.GetColumnWidth(3), 0);
        EXPECT_FALSE(Control<QRadioButton>(dialog, 2004)->isEnabled());
        // The rows from 2 up to the first field row start hidden; height 0 is how the grid hides a
        // row. The two clicks below bring some of them back.
        for (std::int32_t row = 2; row < CItemsDetailsImportSetupDlg::kFirstFieldRow; ++row)
            EXPECT_EQ(grid.GetRowHeight(row), 0) << row;
        EXPECT_FALSE(Control<QCheckBox>(dialog, 3515)->isEnabled());
        Click(Control<QCheckBox>(dialog, 3149));
        Click(Control<QRadioButton>(dialog, 3158));
        EXPECT_TRUE(Control<QCheckBox>(dialog, 3515)->isEnabled());
        EXPECT_GT(grid.GetRowHeight(2), 0);
        EXPECT_EQ(grid.GetRowHeight(3), 0);
        EXPECT_GT(grid.GetRowHeight(12), 0); // chroma-key: its flag has no box
        EXPECT_EQ(grid.GetRowHeight(6), 0);
        dialog.reject();
    }
    // The dialog was rejected, so its clicks must not have reached the settings.
    EXPECT_FALSE(s.itemMatchImage);
    EXPECT_EQ(s.formGroup, 0);

    // A second dialog over the same settings, this time accepted, with edits to some rows and none
    // to the others.
    CItemsDetailsImportSetupDlg dialog(doc);
    dialog.show();
    CGridCtrl& grid = dialog.GetGrid();
    const std::int32_t last = RowOf(grid, "Lastname");
    // Both positions are cleared, which must remove the mapping of Lastname altogether and not
    // store a column of zeros.
    grid.SetItemText(last, 1, "");
    grid.SetItemText(last, 2, "");
    // Just the end position is spoilt. "x9" must read as 0 and not as 9, while the start stays 21,
    // giving {21, 0, 0}.
    grid.SetItemText(RowOf(grid, "ID"), 2, "x9");
    Type(grid, dialog.GetLabelRow(), 1, "40");
    // Entry 0 is the "[none]" choice, which must clear the unique field's name and its column
    // together.
    Control<QComboBox>(dialog, 3150)->setCurrentIndex(0);
    dialog.accept();
    EXPECT_FALSE(s.fieldMapItem.FindByName("LASTNAME").IsSet());
    EXPECT_EQ(s.fieldMapItem.FindByName("ID"), (ColumnRef{21, 0, 0}));
    EXPECT_EQ(s.fieldLabel, (ColumnRef{40, 0, 0}));
    EXPECT_EQ(s.fieldChromakey, (ColumnRef{30, 31, 0}));
    EXPECT_TRUE(s.importChromakey);
    EXPECT_EQ(s.itemUniqueField, "");
    EXPECT_EQ(s.fieldItem, ColumnRef{});
    EXPECT_EQ(s.fieldDelimiter, char(0x95));
}

// The details mode shown for the first time at its full size, and a class
// list imported with File > Import text: the subjects page fills the data
// pane at once, as it does after any later resize.
TEST_F(ImportSetup, DataPageIsLaidOutWithoutAResize)
{
    // The mapping is written straight into the settings, so this test imports without opening the
    // set-up dialog.
    DetailsImportSettings& s = GetDetailsImportSettings();
    s.fieldMapItem.Set("Lastname", {0, 0, 1});
    s.fieldMapItem.Set("Firstname", {0, 0, 2});
    s.fieldMapItem.Set("ID", {0, 0, 3});
    s.fieldFolder = {0, 0, 4};
    // Shown before the import, with no resize in between, so that the page has to get its size
    // without help from a resize event.
    frame->show();
    QApplication::processEvents();
    QTreeWidget& tree = frame->GetFoldersView().GetTree();
    QTreeWidgetItem* all = frame->GetFoldersView().GetAllItem();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(all).center());
    ui::ModalHook hook([](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
        if (!std::get_if<ui::FileDialogQuestion>(&question))
            return std::nullopt;
        return ui::ModalAnswer{IDOK, {VELMOR_TEST_DATA "/subjects/class30.txt"}};
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_TEXT_FILE));
    QApplication::processEvents();

    CDetailsDataView& view = frame->GetDataView();
    CDetailsDataItemsPage& page = view.GetPage();
    EXPECT_EQ(page.GetGrid().GetRowCount(), 31);
    const QRect shown = page.geometry();
    EXPECT_GT(shown.width(), view.width() * 9 / 10);
    EXPECT_GT(shown.height(), view.height() * 8 / 10);
    const QSize size = frame->size();
    // Resizing to the same size would do nothing, so the frame grows by one pixel and returns. The
    // geometry after this forced layout must equal the one recorded before it.
    frame->resize(size + QSize(1, 1));
    QApplication::processEvents();
    frame->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(page.geometry(), shown);
    // The grid must cover the whole page.
    EXPECT_EQ(page.GetGrid().geometry(), page.rect());
}

} // namespace
