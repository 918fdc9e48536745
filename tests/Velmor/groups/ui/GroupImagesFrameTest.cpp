// The images frame's import tools: the options panel floating beside the
// images, and the Images From Disk dialog its command makes, shows and hides.
#include "Velmor/groups/ui/GroupImagesFrame.h"

#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"

#include <QDockWidget>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

TEST(GroupImagesFrame, ImportFromDiskMakesTheDialogOnceThenTogglesIt)
{
    GetImportFlags() = {};
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    const std::string path = dir.file("job.hvj");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    doc.AttachJob(root, path, false);

    auto frame = std::make_unique<CGroupImagesFrame>(&doc);
    // The panel floats from the start and leaves the central view alone.
    EXPECT_TRUE(frame->GetImportPanelBar().isFloating());
    EXPECT_EQ(frame->GetImportPanelBar().widget(), &frame->GetImportPanel());
    EXPECT_EQ(frame->GetImportPanelBar().windowTitle(), "Images Import Options Panel");

    EXPECT_EQ(frame->GetImagesFromDiskDlg(), nullptr);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_FROM_DISK));
    QPointer<CImagesFromDiskDlg> dlg = frame->GetImagesFromDiskDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_FROM_DISK));
    EXPECT_EQ(frame->GetImagesFromDiskDlg(), dlg.data());
    EXPECT_FALSE(dlg->isVisible());
    // Hide only hides: the next command shows the same dialog again.
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_FROM_DISK));
    EXPECT_TRUE(dlg->isVisible());
    dlg->close(); // its close box, as Hide, only hides
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_FROM_DISK));
    EXPECT_EQ(frame->GetImagesFromDiskDlg(), dlg.data());
    EXPECT_TRUE(dlg->isVisible());

    // The dialog goes with the frame, and the document still fires safely.
    frame.reset();
    EXPECT_TRUE(dlg.isNull());
    doc.FireDocumentEvent(ImageImportGoEvent(0));
}

} // namespace
