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
#include "Velmor/images/ImagesResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "platform/ui/MenuResource.h"

#include <QDockWidget>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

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

namespace {

// Every command that the images mode's menus, keys, cells and the images
// view's own command table offer has a handler somewhere on the mode's
// command chain (the frame with its panes, then the document), except the
// commands of the parts still to come, which must have none yet.
TEST(GroupImagesFrame, EveryCommandOfTheImagesModeHasAHandler)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    const std::string path = dir.file("job.hvj");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    doc.AttachJob(root, path, false);
    auto frame = std::make_unique<CGroupImagesFrame>(&doc);

    std::set<UINT> ids;
    const std::optional<ui::Menu> menu = ui::LoadMenu(IDR_MODE_IMAGES);
    ASSERT_TRUE(menu.has_value());
    // The File menu is the document's and the main window's, in every mode.
    for (std::size_t i = 1; i < menu->size(); ++i)
        for (UINT id : ui::MenuCommandIds({(*menu)[i]}))
            ids.insert(id);
    if (const std::optional<ui::Menu> chroma = ui::LoadMenu(IDR_CHROMA_KEY))
        for (UINT id : ui::MenuCommandIds(*chroma))
            ids.insert(id);
    std::set<UINT> shared;
    for (const ui::Accelerator& key : JobModeAccelerators({}))
        shared.insert(key.id);
    const std::optional<ui::AcceleratorTable> keys = ui::LoadAccelerators(IDR_MODE_IMAGES);
    ASSERT_TRUE(keys.has_value());
    for (const ui::Accelerator& key : *keys)
        if (!shared.contains(key.id))
            ids.insert(key.id);
    // The view's commands that no menu lists: from its cells' keys and
    // clicks, its prompts and its tool bar.
    for (UINT id : {ID_ACTIVATE_IMAGE_WINDOW, ID_INSERT_BLANK_IMAGES, ID_ADD_BLANK_IMAGE,
                    ID_IMAGES_OFF, ID_IMAGES_ON, ID_TAG_IMAGES, ID_UNTAG_IMAGES, ID_REMOVE_IMAGES,
                    ID_DELETE_IMAGES_AND_SUBJECT, ID_TOOL_CLONE, ID_VIEW_IMAGE_TAGGED,
                    ID_DUPLICATE_IMAGE, ID_ROTATE_SLIGHTLY_LEFT, ID_ROTATE_SLIGHTLY_RIGHT,
                    UINT(33012), UINT(33013), UINT(33014), UINT(33015)})
        ids.insert(id);

    // Still to come: the image tools' cell-arrangement buttons and the
    // corrections bar's apply-to-rest keys. The export and hot-source
    // commands already answer (the export's hook says it is not built, the
    // hot source is greyed) and are checked like the others.
    std::set<UINT> toCome;
    for (UINT id : {33012u, 33013u, 33014u, 33015u, ID_CROP_APPLY_TO_REST, ID_COLOR_APPLY_TO_REST})
        toCome.insert(id);

    const auto handled = [&](UINT id) {
        return frame->OnCmdMsg(id, ui::CommandCode::Query, nullptr) ||
               doc.OnCmdMsg(id, ui::CommandCode::Query, nullptr);
    };
    for (UINT id : ids)
        EXPECT_EQ(handled(id), !toCome.contains(id)) << "command " << id;
    for (UINT id : {ID_EXPORT_IMAGES, ID_IMPORT_FROM_HOT_SOURCE, ID_MAKE_PRIMARY_IMAGE})
        EXPECT_TRUE(ids.contains(id)) << id;
}

} // namespace
