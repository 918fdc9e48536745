// A graphic cell of the subjects grid and of the other-details view opens
// the real graphic dialog: the graphic chosen there is stored in the job
// under a new name that becomes the value; emptied, it is removed.
#include "ClassListImport.h"
#include "DialogDriving.h"
#include "OtherDetailsDriving.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/images/ui/FileGraphicOpenDlg.h"
#include "Velmor/images/ui/GraphicDlg.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/OtherDetailsView.h"
#include "platform/ui/MessageBox.h"

#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture with a class list imported into a new job, a details frame over it, and two graphic
// fields added: "G" on the subjects and "L" on the file. The last step of SetUp clicks the folder
// tree's all item, so the subjects grid has rows when a test begins.
class GraphicCells : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The graphics settings are shared by the whole process, so a copy is kept here and
        // TearDown writes it back after the two changes below.
        m_Graphics = GetGraphicsSettings();
        GetGraphicsSettings().reference = true;
        GetGraphicsSettings().keepPath = true;
        QImage picture(30, 20, QImage::Format_RGB888);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(File())));

        testsupport::UseClassListImportSettings();
        frame = std::make_unique<CDetailsFrame>(&doc, EditJobGraphic);
        frame->resize(1000, 640);
        frame->Activate();
        ASSERT_TRUE(doc.NewJob());
        ASSERT_TRUE(ImportTextFile(doc, VELMOR_TEST_DATA "/subjects/class30.txt"));
        // This is a copy: the job sees the two added fields when ApplyDetailSetup is called, not
        // before.
        DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
        setup.subjectFields.Add({"G", "Badge", dftGraphic, "", "", dskNone});
        setup.fileFields.Add({"L", "Logo", dftGraphic, "", "", dskNone});
        doc.Subjects().ApplyDetailSetup(setup);
        QTreeWidget& tree = frame->GetFoldersView().GetTree();
        QTreeWidgetItem* all = frame->GetFoldersView().GetAllItem();
        // visualItemRect gives viewport coordinates, so the item is scrolled into view first and
        // the click goes to the viewport instead of the tree.
        tree.scrollToItem(all);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(all).center());
    }
    void TearDown() override
    {
        // The frame was given a pointer to doc, so it goes before the job is closed. gtest runs
        // TearDown even when an ASSERT stopped SetUp early, and resetting an empty frame is then
        // harmless.
        frame.reset();
        doc.CloseJob();
        GetDetailsImportSettings() = {};
        GetGraphicsSettings() = m_Graphics;
    }

    std::string File() const { return m_Dir.file("badge.png"); }

    // In the graphic dialog: the file chosen, then OK.
    void ChooseFileThenOk()
    {
        // Nothing opens yet: the handler waits for the dialog that a later EditCell brings up, so
        // call this before EditCell. The inner handler is likewise set before the click that opens
        // the file dialog, because that click does not return until the file dialog is closed.
        WhenOpen<CGraphicDlg>([this](CGraphicDlg& dialog) {
            WhenOpen<CFileGraphicOpenDlg>(
                [this](CFileGraphicOpenDlg& files) { ChooseFile(files, File()); });
            Click(Control<QPushButton>(dialog, CGraphicDlg::IDC_SELECT_FILE));
            Click(Control<QPushButton>(dialog, IDOK));
        });
    }

    std::string Value(const Variant& value)
    {
        // Anything but a string gives "", so a test that finds the name empty has met either no
        // value or one of another type.
        return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : std::string();
    }

    testsupport::TempDir m_Dir;
    LibrarySettings m_Graphics;
    CTheDocument doc;
    std::unique_ptr<CDetailsFrame> frame;
};

TEST_F(GraphicCells, GridCellStoresTheChosenGraphicAndEmptyRemovesIt)
{
    CDetailsDataItemsPage& page = frame->GetDataView().GetPage();
    CGridCtrl& grid = page.GetGrid();
    // The column is looked up by the field's id "G", not by its name "Badge".
    const std::int32_t column = page.FindFieldColumn("G");
    ASSERT_GT(column, 0);
    // The subject's id is taken from the row, so that the value can be read from the document and
    // not just from the grid's text.
    const std::string subject = page.GetRowSubject(1);
    grid.EnsureVisible(1, column);
    grid.SetFocusCell(1, column);

    ChooseFileThenOk();
    grid.EditCell(1, column, GVK_LBUTTON);
    const std::string name = Value(doc.Subjects().GetSubjectValue(subject, "G"));
    ASSERT_FALSE(name.empty());
    const GraphicValue stored = doc.Images().GetGraphic(name, false);
    EXPECT_EQ(stored.image.GetKind(), GraphicImage::KindBitmap);
    ASSERT_TRUE(stored.image.GetBitmap());
    // 30 is the width of the picture drawn in SetUp, which ties the stored bitmap to that file.
    EXPECT_EQ(stored.image.GetBitmap()->GetWidth(), 30);
    EXPECT_EQ(doc.Images().GetGraphicPath(name), File());
    // The cell shows a shortened path, while the value behind it is the graphic's name in the job.
    EXPECT_EQ(grid.GetItemText(1, column), "...\\badge.png");

    // Cancel changes nothing.
    WhenOpen<CGraphicDlg>([](CGraphicDlg& dialog) {
        // Empty is pressed before the dialog is rejected, so the checks below show that emptying
        // takes effect with OK and not at the press.
        Click(Control<QPushButton>(dialog, CGraphicDlg::IDC_EMPTY));
        dialog.reject();
    });
    grid.EditCell(1, column, GVK_LBUTTON);
    EXPECT_EQ(Value(doc.Subjects().GetSubjectValue(subject, "G")), name);
    // The image is read again as well as the name, since a value could keep its name while the
    // graphic behind it was gone.
    const GraphicValue kept = doc.Images().GetGraphic(name, false);
    EXPECT_EQ(kept.image.GetKind(), GraphicImage::KindBitmap);
    ASSERT_TRUE(kept.image.GetBitmap());
    EXPECT_EQ(kept.image.GetBitmap()->GetWidth(), 30);
    EXPECT_EQ(doc.Images().GetGraphicPath(name), File());

    // Emptied: the graphic leaves the job and the value is cleared.
    WhenOpen<CGraphicDlg>([](CGraphicDlg& dialog) {
        Click(Control<QPushButton>(dialog, CGraphicDlg::IDC_EMPTY));
        Click(Control<QPushButton>(dialog, IDOK));
    });
    grid.EditCell(1, column, GVK_LBUTTON);
    EXPECT_TRUE(doc.Subjects().GetSubjectValue(subject, "G").IsEmpty());
    // The old name is still held in the test, so it can be asked for after the value was cleared.
    EXPECT_TRUE(doc.Images().GetGraphicPath(name).empty());
    EXPECT_EQ(grid.GetItemText(1, column), "");
}

TEST_F(GraphicCells, OtherDetailsCellStoresTheChosenGraphic)
{
    COtherDetailsView& other = frame->GetOtherDetailsView();
    const std::int32_t row = testsupport::FocusFileDetailValue(other, "Logo");
    ASSERT_GT(row, 0);
    CGridCtrl& grid = other.GetGrid();
    ChooseFileThenOk();
    // Column 2 holds the values in this grid; the same cell's text is checked at the end.
    grid.EditCell(row, 2, GVK_LBUTTON);
    const std::string name = Value(doc.Subjects().GetFileValues().GetValue("L"));
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(doc.Images().GetGraphic(name, false).image.GetKind(), GraphicImage::KindBitmap);
    EXPECT_EQ(grid.GetItemText(row, 2), "...\\badge.png");
}

} // namespace
