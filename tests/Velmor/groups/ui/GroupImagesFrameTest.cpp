// The images frame's import tools: the options panel floating beside the
// images, and the import windows that their commands show, raise and hide.
#include "Velmor/groups/ui/GroupImagesFrame.h"

#include "EngineBitmaps.h"
#include "GoldenImage.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "tests/Velmor/document/DocumentTestSupport.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImageCorrectDlg.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesFromHotDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeMenus.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QDockWidget>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A new job "job.hvj" in the folder.
void AttachNewJob(CTheDocument& doc, const testsupport::TempDir& dir)
{
    const std::string path = dir.file("job.hvj");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    doc.AttachJob(root, path, false);
}

// Whether the window itself becomes the active one (QWidget::isActiveWindow
// counts a tool window as active while its main window is).
bool ActiveSoon(QWidget* window)
{
    return QTest::qWaitFor([&] {
        return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
    });
}

// Each import window's command shows a window that is hidden, or brings one
// that is not the active window to the front; only the active window is
// hidden. The disk's window is made at the first command, the hot source's is
// there (hidden) from the start; both are tool windows above the main window.
TEST(GroupImagesFrame, ImportCommandsShowOrRaiseTheirWindowsAndHideOnlyTheActiveOne)
{
    GetImportFlags() = {};
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_NO_FATAL_FAILURE(AttachNewJob(doc, dir));

    auto frame = std::make_unique<CGroupImagesFrame>(&doc);
    // The panel floats from the start and leaves the central view alone.
    EXPECT_TRUE(frame->GetImportPanelBar().isFloating());
    EXPECT_EQ(frame->GetImportPanelBar().widget(), &frame->GetImportPanel());
    EXPECT_EQ(frame->GetImportPanelBar().windowTitle(), "Images Import Options Panel");
    // The frame is the main window here.
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    EXPECT_EQ(frame->GetImagesFromDiskDlg(), nullptr);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_IMPORT_FROM_DISK));
    QPointer<CImagesFromDiskDlg> disk = frame->GetImagesFromDiskDlg();
    ASSERT_NE(disk, nullptr);
    auto* hot = frame->findChild<CImagesFromHotDlg*>();
    ASSERT_NE(hot, nullptr);
    EXPECT_FALSE(hot->isVisible());

    const std::pair<UINT, QWidget*> windows[] = {{ID_IMPORT_FROM_DISK, disk.data()},
                                                 {ID_IMPORT_FROM_HOT_SOURCE, hot}};
    for (const auto& [command, window] : windows) {
        SCOPED_TRACE(command);
        // Hidden: shown, above the main window, and active.
        if (!window->isVisible())
            ASSERT_TRUE(ui::ExecuteCommand(*frame, command));
        ASSERT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(window->windowType(), Qt::Tool);
        ASSERT_TRUE(window->windowHandle());
        EXPECT_EQ(window->windowHandle()->transientParent(), frame->windowHandle());
        ASSERT_TRUE(ActiveSoon(window));
        // Active: hidden.
        ASSERT_TRUE(ui::ExecuteCommand(*frame, command));
        EXPECT_FALSE(window->isVisible());
        ASSERT_TRUE(ui::ExecuteCommand(*frame, command));
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(ActiveSoon(window));
        // Open behind the main window, which the user went back to: the
        // command brings it to the front, and does not hide it.
        frame->activateWindow();
        ASSERT_TRUE(ActiveSoon(frame.get()));
        ASSERT_TRUE(ui::ExecuteCommand(*frame, command));
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(ActiveSoon(window));
        // Its close box, as Hide, only hides: the next command shows the
        // same window again.
        window->close();
        EXPECT_FALSE(window->isVisible());
        ASSERT_TRUE(ui::ExecuteCommand(*frame, command));
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(frame->GetImagesFromDiskDlg(), disk.data());

    // The dialog goes with the frame, and the document still fires safely.
    frame.reset();
    EXPECT_TRUE(disk.isNull());
    doc.FireDocumentEvent(ImageImportGoEvent(0));
    // The layout the shown frame kept is not the next test's.
    WriteProfileString("Images Frame", nullptr, nullptr);
}

} // namespace

namespace {

// Every command that the images mode's menus, keys, cells and the images
// view's own command table offer has a handler somewhere on the mode's
// command chain (the frame with its panes and the corrections bar, then the
// document).
TEST(GroupImagesFrame, EveryCommandOfTheImagesModeHasAHandler)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_NO_FATAL_FAILURE(AttachNewJob(doc, dir));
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
    // The commands that no menu lists: from the view's cells' keys and
    // clicks, its prompts and its tool bar, and the corrections bar's
    // buttons and drop menus.
    for (UINT id : {ID_ACTIVATE_IMAGE_WINDOW,
                    ID_INSERT_BLANK_IMAGES,
                    ID_ADD_BLANK_IMAGE,
                    ID_IMAGES_OFF,
                    ID_IMAGES_ON,
                    ID_TAG_IMAGES,
                    ID_UNTAG_IMAGES,
                    ID_REMOVE_IMAGES,
                    ID_TOOL_CLONE,
                    ID_VIEW_IMAGE_TAGGED,
                    ID_DUPLICATE_IMAGE,
                    ID_ROTATE_SLIGHTLY_LEFT,
                    ID_ROTATE_SLIGHTLY_RIGHT,
                    ID_CELL_ONE,
                    ID_CELL_GRID,
                    ID_CELL_COUNT,
                    ID_CELL_LOCK,
                    IDC_RESET_COLOR,
                    IDC_RESET_CROP,
                    ID_CROP_APPLY_TO_REST,
                    ID_CROP_APPLY_TO_ALL,
                    ID_CROP_APPLY_TO_NEW,
                    ID_COLOR_APPLY_TO_REST,
                    ID_COLOR_APPLY_TO_ALL,
                    ID_COLOR_APPLY_TO_NEW})
        ids.insert(id);

    const auto handled = [&](UINT id) {
        return frame->OnCmdMsg(id, ui::CommandCode::Query, nullptr) ||
               doc.OnCmdMsg(id, ui::CommandCode::Query, nullptr);
    };
    for (UINT id : ids)
        EXPECT_TRUE(handled(id)) << "command " << id;
    for (UINT id : {ID_EXPORT_IMAGES, ID_IMPORT_FROM_HOT_SOURCE, ID_MAKE_PRIMARY_IMAGE,
                    ID_FOCUS_SIZE, ID_FOCUS_SATURATION, ID_FOCUS_BLUE_YELLOW})
        EXPECT_TRUE(ids.contains(id)) << id;
}

} // namespace

namespace {

// The images mode with the corrections bar docked at the left: one image of
// four selected and made brighter and redder through the bar, its cell
// repainted from its corrected draft.
TEST(GroupImagesFrame, CorrectionsBarWithACorrectedCellMatchesItsGoldenPicture)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_NO_FATAL_FAILURE(AttachNewJob(doc, dir));
    std::vector<std::string> ids;
    for (int n = 0; n < 4; ++n) {
        QImage picture(120, 90, QImage::Format_RGB888);
        const QColor shade = QColor::fromHsv(n * 80, 90, 170);
        picture.fill(shade);
        QPainter p(&picture);
        p.setPen(QPen(shade.darker(160), 10));
        p.drawLine(0, 0, 120, 90);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 230, 210));
        p.drawEllipse(QPoint(60, 30), 18, 18);
        p.end();
        const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(picture);
        ids.push_back(doc.Images().StoreNewImage(bitmap.get(), false, {}).id);
        doc.Images().InsertImage(-1, ids.back(), dir.file("IMG_" + std::to_string(n) + ".JPG"),
                                 true, {});
    }

    auto frame = std::make_unique<CGroupImagesFrame>(&doc);
    CGroupImagesView& view = frame->GetImagesView();
    ArrangeSettings& arrange = view.GetArrange();
    arrange = ArrangeSettings{};
    frame->resize(900, 560);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->OnActivateMode();
    view.OnFileOpen();
    frame->OnShowAllSubjects();
    view.RecalcLayout();
    view.SelectImage(ids[1]);

    CImageCorrectDlg& bar = frame->GetImageCorrectDlg();
    ASSERT_TRUE(frame->GetCorrectionsBar().isVisible());
    ASSERT_EQ(bar.GetMode(), CImageCorrectDlg::ModeOneImage);
    bar.GetEdit(CImageCorrectDlg::Intensity).setText("30");
    bar.GetEdit(CImageCorrectDlg::RedCyan).setText("-25");
    EXPECT_EQ(doc.Images().GetImageColorCorrection(ids[1]),
              (ColorCorrectionValues{-25, 0, 0, 30, 0, 0}));

    view.GetList().RedrawNow();
    view.WaitForThumbnails();
    for (const std::string& id : ids)
        ASSERT_TRUE(view.HasThumbnail(id));
    const QImage picture = frame->grab().toImage();
    EXPECT_TRUE(testsupport::MatchesGolden(
        picture, VELMOR_TEST_DATA "/images/images-mode-corrections-bar.png", 24, 1500));
}

} // namespace

namespace {

// A background of the job whose picture cannot be read: the images mode tells
// the user once while the job is open, by name, after the drawing that found
// it; the job opened again tells again.
TEST(GroupImagesFrame, AnUnreadableBackgroundIsToldOncePerOpenJob)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_NO_FATAL_FAILURE(AttachNewJob(doc, dir));
    QImage picture(40, 40, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    const std::string id =
        doc.Images().AddBackground(testsupport::BitmapOf(picture).get(), "studio blue.png");
    DamageLibraryItem(doc, doc.Images().OpenBackgroundsStorage().get(), id);
    auto frame = std::make_unique<CGroupImagesFrame>(&doc);
    ui::ModalHook told;
    EXPECT_FALSE(doc.Images().GetBackgroundBitmap(id));
    EXPECT_TRUE(told.MessageBoxes().empty()); // not inside the drawing
    QCoreApplication::processEvents();
    doc.Images().GetBackgroundCache(false).Clear();
    EXPECT_FALSE(doc.Images().GetBackgroundBitmap(id));
    QCoreApplication::processEvents();
    ASSERT_EQ(told.MessageBoxes().size(), 1u);
    const std::string text = told.MessageBoxes()[0].text;
    EXPECT_EQ(text.rfind("Cannot open bitmap image file studio blue.png", 0), 0u) << text;
    EXPECT_NE(text.find("The background stays in the job"), std::string::npos) << text;

    doc.FireDocumentEvent(FileCloseEvent());
    doc.FireDocumentEvent(FileOpenEvent());
    doc.Images().GetBackgroundCache(false).Clear();
    EXPECT_FALSE(doc.Images().GetBackgroundBitmap(id));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.MessageBoxes().size(), 2u);
}

} // namespace
