// The modes as the program registers them: the details mode's graphic cells
// open the images' graphic dialog, which the subjects' windows cannot name.
#include "Velmor/ui/RegisterModes.h"

#include "DialogDriving.h"
#include "OtherDetailsDriving.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/images/ui/GraphicDlg.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/OtherDetailsView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the frame through the mode registry instead of constructing it directly, so that the link
// between a graphic cell and the dialog is the one made by RegisterModes.
TEST(RegisterModes, TheDetailsModesGraphicCellsOpenTheGraphicDialog)
{
    // Must come before MakeModeFrame, which looks the mode up by its id.
    RegisterModes();
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    // The unique_ptr owns the frame; the CDetailsFrame pointer below is a second view of the same
    // object and must not be used after made.reset().
    std::unique_ptr<CChildFrame> made(MakeModeFrame(ID_MODE_DETAILS, &doc));
    auto* frame = dynamic_cast<CDetailsFrame*>(made.get());
    ASSERT_TRUE(frame);
    frame->resize(1000, 640);
    frame->Activate();
    ASSERT_TRUE(doc.NewJob());
    DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
    setup.fileFields.Add({"L", "Logo", dftGraphic, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);

    COtherDetailsView& other = frame->GetOtherDetailsView();
    const std::int32_t row = testsupport::FocusFileDetailValue(other, "Logo");
    ASSERT_GT(row, 0);
    CGridCtrl& grid = other.GetGrid();
    // A cancelled dialog leaves the value empty, just as if none had opened, so the flag is what
    // proves that it did.
    bool opened = false;
    WhenOpen<CGraphicDlg>([&opened](CGraphicDlg& dialog) {
        opened = true;
        dialog.reject();
    });
    grid.EditCell(row, 2, GVK_LBUTTON);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(doc.Subjects().GetFileValues().GetValue("L").IsEmpty());
    // The frame works on doc, so it is destroyed before the job is closed.
    made.reset();
    doc.CloseJob();
}

} // namespace
