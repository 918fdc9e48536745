// The images view's commands over a selection of a small job, their enabled
// states, and the cells' keys, clicks and drag data.
#include "EngineBitmaps.h"
#include "ErrorReporters.h"
#include "ContextMenuChoice.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesView.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/QtMenus.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives a CGroupImagesView over a real document on a temporary job file, and checks the outcome
// in the document, the view and the recorded events. The fixture opens a writable job and
// subscribes a recorder; a test then adds images, builds the view, selects cells and issues
// commands, keys, mouse events or a right click. Images have to be added before the view is built,
// or the cells filled again afterwards. The program's options and import flags are process-wide,
// so the fixture saves and restores them. Dialogs are answered by hooks that live only as long as
// their scope.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

using Ids = std::vector<std::string>;

// Paints a plain picture, 120x90 or 90x120, whose hue depends on n. Since 47 and 360 share no
// factor, hues repeat only after 360 numbers; 9 gives 423 % 360 = 63. The black block covers the
// top-left quarter of each side, 30x22 pixels in landscape, and the rotation tests look for it in
// another corner.
QImage Picture(int n, bool landscape)
{
    const int w = landscape ? 120 : 90, h = landscape ? 90 : 120;
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((n * 47) % 360, 160, 210));
    QPainter p(&image);
    p.fillRect(0, 0, w / 4, h / 4, Qt::black); // tells the corners apart
    return image;
}

// Counts what the view fires on the document.
class Recorder : public EventSink
{
public:
    // The two checks are independent, so an event that is both kinds would be counted in both. A
    // double click is recorded through its click base and told apart by the "dbl " prefix.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const ImageSelectionChangeEvent*>(&event))
            ++selectionChanges;
        if (const auto* click = dynamic_cast<const ImageClickEvent*>(&event))
            clicks.push_back((dynamic_cast<const ImageDblClickEvent*>(&event) ? "dbl " : "") +
                             click->m_Id);
        return 0;
    }
    int selectionChanges = 0;
    std::vector<std::string> clicks;
};

// Holds the job, the document and the view under test. Tests call AddImages, MakeView and Select
// in that order, because the view takes its cells from the document as it is built.
class ImagesViewCommandsTest : public ::testing::Test
{
protected:
    // Creates the storage first, because the document attaches to it. The flags and options are
    // copied before a test can alter them, for TearDown to put back.
    void SetUp() override
    {
        m_Path = m_Dir.file("job.hvj");
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, m_Root.put()), S_OK);
        m_Doc.AttachJob(m_Root, m_Path, false);
        m_Doc.Advise(&m_Recorder);
        m_Flags = GetImportFlags();
        m_Options = CAppOptions::Instance();
    }
    void TearDown() override
    {
        // The view goes first, while the document it points to is still attached and before the
        // options change back.
        m_View.reset();
        m_Doc.Unadvise(&m_Recorder);
        // Both calls return references to shared state, so these assignments undo whatever a test
        // changed for the tests that follow.
        GetImportFlags() = m_Flags;
        CAppOptions::Instance() = m_Options;
    }

    // Images linked to files IMG_1001.JPG ... in the job's folder (the files
    // do not exist unless a test writes them).
    Ids AddImages(int count)
    {
        // Stores each bitmap, then inserts it at position -1, which appends it, so ids[i] is also
        // the image of cell i in a job that was empty before. The numbering restarts at 1 in each
        // call, so a second call links to the same file names again.
        Ids ids;
        for (int n = 1; n <= count; ++n) {
            const auto bitmap = testsupport::BitmapOf(Picture(n, true));
            const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
            m_Doc.Images().InsertImage(-1, id, FileOf(n), true, {});
            ids.push_back(id);
        }
        return ids;
    }
    // Image n maps to 1000 + n, so FileOf(1) ends in IMG_1001.png; ids[0] is linked to that one.
    std::string FileOf(int n) { return m_Dir.file("IMG_" + std::to_string(1000 + n) + ".png"); }

    // Replaces the view by a new one, which ends references to the old view or its list. The fixed
    // grid of 4 by 3 cells makes cell positions and scrolling predictable.
    CGroupImagesView& MakeView()
    {
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        // Commands that the view passes to its handler are only recorded here. ui::ExecuteCommand
        // reaches the view itself, so the tests that use it see the document change.
        m_View->SetCommandHandler([this](UINT id) { m_Commands.push_back(id); });
        ArrangeSettings& arrange = m_View->GetArrange();
        arrange.Arrange = 1;
        arrange.IsLocked = false;
        arrange.NoAcross = 4;
        arrange.NoDown = 3;
        m_View->resize(600, 400);
        m_View->RecalcLayout();
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        return *m_View;
    }
    // Clears the old selection first, then selects the cells one by one in the given order. An
    // empty list leaves nothing selected.
    void Select(const std::vector<int>& cells)
    {
        m_View->SelectAllCells(false);
        for (int cell : cells)
            m_View->GetList().SetSelected(OwnerCellRef::Index(cell), true);
    }
    // Shows and activates the window before setting the focus, then lets pending events run so
    // that the focus can arrive. Some platforms still give none, so callers check hasFocus and
    // skip the test.
    void FocusList()
    {
        m_View->show();
        QApplication::setActiveWindow(m_View.get());
        m_View->GetList().setFocus();
        QApplication::processEvents();
    }
    // Asks the view to update a fresh command state, as a menu would, without running the command.
    bool Enabled(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_View, state);
        return state.IsEnabled();
    }
    // GetSlotRect counts from the first visible cell, so the index is shifted: with cell 4 first,
    // cell 6 lies in slot 2. The cell has to be visible for the point to hit it.
    QPoint CellCentre(int index)
    {
        const Rect r = m_View->GetList().GetSlotRect(index - m_View->GetList().GetFirstVisible());
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Reads the ids from the view's cells rather than from the document, so it shows whether the
    // view followed a change.
    Ids Shown()
    {
        Ids ids;
        for (int i = 0; i < m_View->GetList().GetCellCount(); ++i)
            ids.push_back(m_View->GetCellImageId(i));
        return ids;
    }
    // Reads the stored picture from the document as an image, so size and pixels can be compared.
    // The image has to have a bitmap, since the result is used at once.
    QImage Draft(const std::string& id)
    {
        return m_Doc.Images().ReadImageBitmap(id, false)->ToImage();
    }

    // Declared first because the members below take their paths from it; being destroyed last, the
    // folder outlives the job and the document.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_JobOptions{m_Dir.path()};
    std::string m_Path;
    ComPtr<IStorage> m_Root;
    CTheDocument m_Doc;
    Recorder m_Recorder;
    ImportFlags m_Flags;
    CAppOptions m_Options;
    // Declared after the document, which it points to, so it is also destroyed before it.
    std::unique_ptr<CGroupImagesView> m_View;
    std::vector<UINT> m_Commands;
};

// Runs a table of commands, each on a new set of five images. Most cases also check an unselected
// image, so a command that reached beyond the selection would fail.
TEST_F(ImagesViewCommandsTest, EachCommandChangesTheSelectedImagesOnly)
{
    const struct
    {
        const char* name;
        UINT id;
        // Cell indices, which match the indices into the ids that expect receives.
        std::vector<int> selection;
        // Checks the job after the command, given the images before it.
        std::function<void(CTheDocument&, const Ids& before)> expect;
    } cases[] = {
        {"quarter turn right",
         ID_ROTATE_RIGHT,
         {1},
         [&](CTheDocument& doc, const Ids& ids) {
             // The draft stands upright; the black corner went top-right.
             const QImage turned = Draft(ids[1]);
             EXPECT_EQ(turned.size(), QSize(90, 120));
             // The block was 30x22 at the top left of 120x90. A right turn moves it to x 68 to 89
             // and y 0 to 29 of 90x120, so (85, 5) falls inside it.
             EXPECT_EQ(QColor(turned.pixel(85, 5)), QColor(Qt::black));
             EXPECT_EQ(Draft(ids[0]).size(), QSize(120, 90));
             // One right turn from 0 is stored as 3, so the value does not count right turns.
             EXPECT_EQ(doc.Images().GetImageImportProcessing(ids[1]).rotation, 3);
             EXPECT_EQ(doc.Images().GetImageImportProcessing(ids[0]).rotation, 0);
         }},
        {"quarter turn left",
         ID_ROTATE_LEFT,
         {0, 2},
         [&](CTheDocument&, const Ids& ids) {
             for (int i : {0, 2}) {
                 const QImage turned = Draft(ids[std::size_t(i)]);
                 EXPECT_EQ(turned.size(), QSize(90, 120));
                 // After a left turn the block fills x 0 to 21 and y 90 to 119, at the bottom
                 // left, which holds (5, 115).
                 EXPECT_EQ(QColor(turned.pixel(5, 115)), QColor(Qt::black));
             }
             EXPECT_EQ(Draft(ids[1]).size(), QSize(120, 90));
         }},
        {"half turn",
         ID_ROTATE_180,
         {3},
         [&](CTheDocument&, const Ids& ids) {
             const QImage turned = Draft(ids[3]);
             EXPECT_EQ(turned.size(), QSize(120, 90));
             // A half turn keeps the size, so only the block can prove it: it now fills x 90 to
             // 119 and y 68 to 89, and the old corner has to be clear.
             EXPECT_EQ(QColor(turned.pixel(115, 85)), QColor(Qt::black));
             EXPECT_NE(QColor(turned.pixel(5, 5)), QColor(Qt::black));
         }},
        {"slightly right",
         ID_ROTATE_SLIGHTLY_RIGHT,
         {0, 2},
         [](CTheDocument& doc, const Ids& ids) {
             // One step is 5, negative to the right and positive to the left. Image 1 lies between
             // the two selected ones and has to stay at 0.
             EXPECT_EQ(doc.Images().GetImageRotation(ids[0]), -5);
             EXPECT_EQ(doc.Images().GetImageRotation(ids[1]), 0);
             EXPECT_EQ(doc.Images().GetImageRotation(ids[2]), -5);
         }},
        {"slightly left",
         ID_ROTATE_SLIGHTLY_LEFT,
         {4},
         [](CTheDocument& doc, const Ids& ids) {
             EXPECT_EQ(doc.Images().GetImageRotation(ids[4]), 5);
         }},
        {"off",
         ID_IMAGES_OFF,
         {1, 3},
         [](CTheDocument& doc, const Ids& ids) {
             // Checks all five images, so a missed one and a wrongly changed one both fail; the
             // index is printed with the failure.
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(doc.Images().IsImageOff(ids[std::size_t(i)]), i == 1 || i == 3) << i;
         }},
        {"tag",
         ID_TAG_IMAGES,
         {0},
         [](CTheDocument& doc, const Ids& ids) {
             EXPECT_TRUE(doc.Images().IsImageTagged(ids[0]));
             EXPECT_FALSE(doc.Images().IsImageTagged(ids[1]));
         }},
        {"mask on",
         ID_MASK_ON,
         {2},
         [](CTheDocument& doc, const Ids& ids) {
             EXPECT_TRUE(doc.Images().ImageHasMask(ids[2]));
             EXPECT_FALSE(doc.Images().ImageHasMask(ids[1]));
         }},
        {"background on",
         ID_BACKGROUND_ON,
         {0, 4},
         [](CTheDocument& doc, const Ids& ids) {
             EXPECT_TRUE(doc.Images().ImageHasBackground(ids[0]));
             EXPECT_TRUE(doc.Images().ImageHasBackground(ids[4]));
             EXPECT_FALSE(doc.Images().ImageHasBackground(ids[2]));
         }},
        {"blanks in front of cells 2 and 4",
         ID_INSERT_BLANK_IMAGES,
         {2, 4},
         [](CTheDocument& doc, const Ids& ids) {
             // The order becomes 0, 1, blank, 2, 3, blank, 4. The first blank shifts the later
             // images by one, so the second lands at 5 rather than 4, and image 4 ends at 6.
             const SharedStringVector all = doc.Images().GetImageIds();
             const Ids now(all->begin(), all->end());
             ASSERT_EQ(now.size(), 7u);
             EXPECT_TRUE(doc.Images().IsImageBlank(now[2]));
             EXPECT_TRUE(doc.Images().IsImageBlank(now[5]));
             EXPECT_EQ(now[3], ids[2]);
             EXPECT_EQ(now[6], ids[4]);
         }},
        {"blank at the end",
         ID_ADD_BLANK_IMAGE,
         {},
         [](CTheDocument& doc, const Ids&) {
             // Works without a selection: five images become six and the new one is last, at index
             // 5.
             ASSERT_EQ(doc.Images().GetImageCount(), 6);
             EXPECT_TRUE(doc.Images().IsImageBlank(doc.Images().GetImageIds().GetAt(5)));
         }},
        {"duplicate",
         ID_DUPLICATE_IMAGE,
         {1, 3},
         [&](CTheDocument& doc, const Ids& ids) {
             // The order becomes 0, 1, copy of 1, 2, 3, copy of 3, 4, which puts the copies at 2
             // and 5.
             const SharedStringVector all = doc.Images().GetImageIds();
             const Ids now(all->begin(), all->end());
             ASSERT_EQ(now.size(), 7u);
             // Each copy follows its image, has its pixels and is selected.
             EXPECT_EQ(now[1], ids[1]);
             EXPECT_EQ(now[4], ids[3]);
             EXPECT_EQ(Draft(now[2]), Draft(ids[1]));
             EXPECT_EQ(Draft(now[5]), Draft(ids[3]));
             // The selection moves from the originals to the copies, so a following command would
             // act on the copies.
             EXPECT_EQ(m_View->GetSelectedIds(), (Ids{now[2], now[5]}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty job, since the expected counts start from five images. The view
        // of the case before is still alive here and is replaced by MakeView below.
        m_Doc.ClearJob();
        m_Doc.AttachJob(m_Root, m_Path, false);
        const Ids ids = AddImages(5);
        MakeView();
        Select(c.selection);
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, c.id));
        // An ASSERT that fails inside the check leaves only that function, and the loop goes on to
        // the next case; the trace above names the one that failed.
        c.expect(m_Doc, ids);
    }
}

// Switches everything on for two images and back for one of them, so the untouched image shows
// that the opposite commands also keep to the selection.
TEST_F(ImagesViewCommandsTest, OnUntagAndOffRefreshWorkBackAndTheFileComesBack)
{
    const Ids ids = AddImages(3);
    MakeView();
    Select({0, 1});
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_IMAGES_OFF));
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_TAG_IMAGES));
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_MASK_ON));
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_BACKGROUND_ON));
    Select({1});
    for (UINT id : {ID_IMAGES_ON, ID_UNTAG_IMAGES, ID_MASK_OFF, ID_BACKGROUND_OFF})
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, id)) << id;
    EXPECT_TRUE(m_Doc.Images().IsImageOff(ids[0]) && m_Doc.Images().IsImageTagged(ids[0]) &&
                m_Doc.Images().ImageHasMask(ids[0]) && m_Doc.Images().ImageHasBackground(ids[0]));
    EXPECT_FALSE(m_Doc.Images().IsImageOff(ids[1]) || m_Doc.Images().IsImageTagged(ids[1]) ||
                 m_Doc.Images().ImageHasMask(ids[1]) || m_Doc.Images().ImageHasBackground(ids[1]));

    // Refresh reads the linked file again: a changed file gives new pixels;
    // an image whose file is missing keeps its own.
    const QImage upright = Picture(9, false);
    // FileOf(1) belongs to ids[0]. The upright picture differs from the stored one in size, so
    // 90x120 after the refresh proves that the file was read; ids[1] has no file.
    ASSERT_TRUE(upright.save(QString::fromStdString(FileOf(1))));
    const QImage before = Draft(ids[1]);
    Select({0, 1});
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_REFRESH_IMAGES));
    EXPECT_EQ(Draft(ids[0]).size(), QSize(90, 120));
    EXPECT_EQ(Draft(ids[1]), before);
}

// Walks through four states of job and selection and compares each command's enabled state with
// the one expected there.
TEST_F(ImagesViewCommandsTest, EnabledStatesFollowTheJobTheSelectionAndReadOnly)
{
    // Both options are set so that the edit and chroma-key commands stay greyed in every state,
    // whatever the options held before.
    CAppOptions::Instance().m_ImagesCorrectUseChromaKey = false;
    CAppOptions::Instance().m_EditImageEXE.clear();
    // These need a writable job as well as a selection, so they are expected only in the Selection
    // state.
    const std::vector<UINT> changing{ID_INSERT_BLANK_IMAGES,
                                     ID_DUPLICATE_IMAGE,
                                     ID_REFRESH_IMAGES,
                                     ID_ROTATE_RIGHT,
                                     ID_ROTATE_LEFT,
                                     ID_ROTATE_180,
                                     ID_ROTATE_SLIGHTLY_RIGHT,
                                     ID_ROTATE_SLIGHTLY_LEFT,
                                     ID_MASK_SET,
                                     ID_MASK_FROM_FIELD,
                                     ID_MASK_ON,
                                     ID_MASK_OFF,
                                     ID_BACKGROUND_SET,
                                     ID_BACKGROUND_FROM_FIELD,
                                     ID_BACKGROUND_ON,
                                     ID_BACKGROUND_OFF,
                                     ID_DELETE_IMAGES_AND_SUBJECT};
    enum State
    {
        NoJob,
        ReadOnlyJob,
        NoSelection,
        Selection,
    };
    for (State state : {NoJob, ReadOnlyJob, NoSelection, Selection}) {
        SCOPED_TRACE(state);
        m_Doc.ClearJob();
        if (state != NoJob) {
            m_Doc.AttachJob(m_Root, m_Path, false);
            AddImages(3);
            // Images can only be added to a writable job, so it is attached that way first.
            // Attaching again without ClearJob keeps the three images and makes the job read-only.
            if (state == ReadOnlyJob)
                m_Doc.AttachJob(m_Root, m_Path, true);
        }
        MakeView();
        // NoJob also asks for cell 0, though no image was added; the commands have to stay greyed
        // all the same.
        if (state != NoSelection)
            Select({0});
        for (UINT id : changing)
            EXPECT_EQ(Enabled(id), state == Selection) << id;
        // Adding at the end needs no selected cell, only a writable job.
        EXPECT_EQ(Enabled(ID_ADD_BLANK_IMAGE), state == Selection || state == NoSelection);
        // Turning off and tagging work in a read-only job too.
        for (UINT id : {ID_IMAGES_OFF, ID_TAG_IMAGES})
            EXPECT_EQ(Enabled(id), state == Selection || state == ReadOnlyJob) << id;
        // The selected image is neither off nor tagged, so the commands that would undo those
        // states have nothing to do.
        for (UINT id : {ID_IMAGES_ON, ID_UNTAG_IMAGES, ID_EDIT_IMAGE, ID_TOOL_CHROMA_KEY})
            EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_EQ(Enabled(ID_EDIT_SELECT_ALL), state != NoJob);
        for (UINT id : {ID_TOOL_NONE, ID_TOOL_CROP_SCALE, ID_TOOL_CLONE, ID_VIEW_FILENAMES,
                        ID_VIEW_IMAGE_TAGGED, ID_ACTIVATE_IMAGE_WINDOW})
            EXPECT_TRUE(Enabled(id)) << id;
        if (state == ReadOnlyJob) {
            // A command run anyway changes nothing.
            const std::string first = m_View->GetCellImageId(0);
            // These direct calls go past the enabled states, so the methods themselves have to
            // refuse a read-only job.
            m_View->SetMaskOrBackgroundFromFile(true);
            m_View->InsertBlankImages();
            m_View->DuplicateSelectedImages();
            EXPECT_EQ(m_Doc.Images().GetImageCount(), 3);
            EXPECT_TRUE(ui::ExecuteCommand(*m_View, ID_IMAGES_OFF));
            EXPECT_TRUE(m_Doc.Images().IsImageOff(first));
        }
    }
    // The tool commands check the tool in use; the chroma-key tool needs
    // its option.
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_TOOL_CROP_SCALE));
    // The helper Enabled returns only the enabled state, so the check mark needs a command state
    // of its own.
    ui::CCmdUI crop(ID_TOOL_CROP_SCALE);
    ui::UpdateCommandUI(*m_View, crop);
    EXPECT_TRUE(crop.IsChecked());
    CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
    MakeView();
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_TOOL_CHROMA_KEY));
    EXPECT_EQ(m_View->GetTool(), CImagesView::ToolChromaKey);
    // Show file names is the program's option, for every view.
    const bool tags = CAppOptions::Instance().m_ViewImageTags;
    // This command flips m_ViewImageTags; ID_VIEW_IMAGE_TAGGED flips the similarly named
    // m_ViewImageTagged.
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_VIEW_FILENAMES));
    EXPECT_EQ(CAppOptions::Instance().m_ViewImageTags, !tags);
}

TEST_F(ImagesViewCommandsTest, RemoveNeedsTheListsFocusAndAYes)
{
    const Ids ids = AddImages(4);
    MakeView();
    Select({1, 2});
    // The list without the focus: greyed, and nothing is asked.
    {
        // The hook would answer yes and record the question, so an empty record proves that
        // nothing was asked.
        ui::ModalHook hook{IDYES};
        EXPECT_FALSE(Enabled(ID_REMOVE_IMAGES));
        EXPECT_FALSE(ui::ExecuteCommand(*m_View, ID_REMOVE_IMAGES));
        EXPECT_TRUE(hook.MessageBoxes().empty());
    }
    FocusList();
    if (!m_View->GetList().hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    ASSERT_TRUE(Enabled(ID_REMOVE_IMAGES));
    // Taken after the selecting and focusing above, so the later comparisons see only what the
    // removal fires.
    const int before = m_Recorder.selectionChanges;
    {
        ui::ModalHook hook{IDNO};
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_REMOVE_IMAGES));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Are you sure you want to delete these images?");
    }
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 4);
    EXPECT_EQ(m_Recorder.selectionChanges, before);
    ui::ModalHook yes{IDYES};
    // ID_DELETE leads to the same removal as ID_REMOVE_IMAGES while the list has the focus. Cells
    // 1 and 2 go, leaving images 0 and 3.
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_DELETE));
    EXPECT_EQ(Shown(), (Ids{ids[0], ids[3]}));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 2);
    EXPECT_GT(m_Recorder.selectionChanges, before);
}

// Covers the two ways to give images a mask or background: one chosen file for the whole
// selection, and a field whose value names a file for each image.
TEST_F(ImagesViewCommandsTest, MaskAndBackgroundFromAFileAndFromAField)
{
    const Ids ids = AddImages(6);
    MakeView();
    const std::string maskFile = m_Dir.file("oval.png");
    ASSERT_TRUE(Picture(20, false).save(QString::fromStdString(maskFile)));
    Select({1, 2});
    {
        // Answers only file dialogs and returns nullopt for other questions. The second hook below
        // does the same, and the message box is still recorded there.
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (!std::holds_alternative<ui::FileDialogQuestion>(q))
                return std::nullopt;
            return ui::ModalAnswer{IDOK, {maskFile}};
        });
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_MASK_SET));
        ASSERT_EQ(hook.FileDialogs().size(), 1u);
        EXPECT_EQ(hook.FileDialogs()[0].filter,
                  "Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|All Files "
                  "(*.*)|*.*||");
        // The next choice starts in the chosen file's folder.
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_MASK_SET));
        EXPECT_EQ(hook.FileDialogs()[1].initialFolder, m_Dir.path() + "/");
    }
    // The same file was chosen twice for two images, yet the library holds a single mask.
    EXPECT_EQ(m_Doc.Images().GetMasksList().GetCount(), 1);
    for (int i : {1, 2}) {
        EXPECT_TRUE(m_Doc.Images().ImageHasMask(ids[std::size_t(i)]));
        EXPECT_FALSE(m_Doc.Images().GetImageMaskId(ids[std::size_t(i)]).empty());
    }
    EXPECT_FALSE(m_Doc.Images().ImageHasMask(ids[0]));
    // A file the engine cannot read is told and changes nothing.
    const std::string junk = m_Dir.file("junk.png");
    testsupport::WriteFileBytes(junk, "not a picture");
    Select({0});
    {
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (!std::holds_alternative<ui::FileDialogQuestion>(q))
                return std::nullopt;
            return ui::ModalAnswer{IDOK, {junk}};
        });
        ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_BACKGROUND_SET));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to read file " + junk);
        EXPECT_TRUE(hook.MessageBoxes()[0].flags & MB_ICONEXCLAMATION);
    }
    EXPECT_FALSE(m_Doc.Images().ImageHasBackground(ids[0]));
    EXPECT_EQ(m_Doc.Images().GetBackgroundsList().GetCount(), 0);

    // From a field: the value names a graphic beside the job. One file for
    // several images is added once; an empty value, a missing file and a
    // network name leave their image alone.
    DefaultDetailSetup setup;
    setup.imageFields.Add({"", "Backdrop", dftText, "", "", dskNone});
    m_Doc.Subjects().SetDetailSetup(setup);
    // The document's id for the field is read back, because the values below are stored under it.
    const std::string field = m_Doc.Subjects().GetImageFields().GetAt(0).id;
    ASSERT_TRUE(Picture(30, true).save(QString::fromStdString(m_Dir.file("blue.png"))));
    // One value for each of the six images, by index: 0 and 1 share a file, 2 is empty, 3 is
    // missing, 4 is a network name and 5 lacks the extension. Adding images means adding values
    // here.
    const char* values[] = {"blue.png", "blue.png", "", "gone.png", "//server/share/blue.png",
                            "blue"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        DetailValues v;
        // An empty string is not stored at all, so image 2 has no value for the field.
        if (*values[i])
            v.SetValue(field, Variant(values[i]));
        m_Doc.Images().SetImageValues(ids[i], v);
    }
    // Needs a file system that tells upper from lower case: QFile::copy does not overwrite, so
    // where both names mean one file it returns false and the test stops here.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(m_Dir.file("blue.png")),
                            QString::fromStdString(m_Dir.file("blue.PNG"))));
    std::string caption;
    m_View->SetFieldChooser(
        [&](const DetailFieldTable& fields, const std::string& title, std::string& chosen) {
            caption = title;
            EXPECT_EQ(fields.GetCount(), 1u);
            // The field was added as "Backdrop", so this also checks that the chosen name is
            // matched without regard to case.
            chosen = "BACKDROP";
            return true;
        });
    m_View->SelectAllCells(true);
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_BACKGROUND_FROM_FIELD));
    EXPECT_EQ(caption, "Set Background From Field");
    // "blue" finds blue.PNG: a second file with the same picture, which the
    // library keeps once.
    EXPECT_EQ(m_Doc.Images().GetBackgroundsList().GetCount(), 1);
    const std::string background = m_Doc.Images().GetImageBackgroundId(ids[0]);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Images 0, 1 and 5 get the background and share one id; the other three are left without.
        const bool set = i == 0 || i == 1 || i == 5;
        EXPECT_EQ(m_Doc.Images().ImageHasBackground(ids[i]), set) << i;
        if (set)
            EXPECT_EQ(m_Doc.Images().GetImageBackgroundId(ids[i]), background) << i;
    }
    // A cancelled choice changes nothing.
    m_View->SetFieldChooser(
        [](const DetailFieldTable&, const std::string&, std::string&) { return false; });
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_MASK_FROM_FIELD));
    // Image 0 holds the value blue.png and has no mask yet, so an accepted choice would have given
    // it one.
    EXPECT_FALSE(m_Doc.Images().ImageHasMask(ids[0]));
}

// Sends keys straight to the list and looks at the commands recorded by the handler, not at
// changes in the document.
TEST_F(ImagesViewCommandsTest, CellKeysRunTheirCommandsWhenTheyCanAct)
{
    AddImages(4);
    MakeView();
    COwnerCellCtl& list = m_View->GetList();
    Select({1});
    QTest::keyClick(&list, Qt::Key_Insert);
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::keyClick(&list, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&list, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    // Compares the whole record, so the order and the absence of extra commands count too.
    EXPECT_EQ(m_Commands, (std::vector<UINT>{ID_INSERT_BLANK_IMAGES, ID_REMOVE_IMAGES,
                                             ID_ROTATE_SLIGHTLY_LEFT, ID_ROTATE_SLIGHTLY_RIGHT}));
    // Ctrl with an arrow leaves the selection where it is.
    const Ids selected = m_View->GetSelectedIds();
    QTest::keyClick(&list, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(m_View->GetSelectedIds(), selected);
    // Nothing selected, or a read-only job: Insert and Delete do nothing.
    m_Commands.clear();
    m_View->SelectAllCells(false);
    QTest::keyClick(&list, Qt::Key_Insert);
    QTest::keyClick(&list, Qt::Key_Delete);
    Select({0});
    // Cell 0 is selected by now, so only the read-only job can hold the keys back.
    m_Doc.AttachJob(m_Root, m_Path, true);
    QTest::keyClick(&list, Qt::Key_Insert);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_TRUE(m_Commands.empty());
}

// Follows the selection through press, release, double click and Alt click, then checks how the
// tool in use affects the wheel.
TEST_F(ImagesViewCommandsTest, AClickOnASelectedImageSelectsItAloneAtTheRelease)
{
    const Ids ids = AddImages(5);
    MakeView();
    m_View->show();
    COwnerCellCtl& list = m_View->GetList();
    Select({1, 3});
    QTest::mousePress(&list, Qt::LeftButton, {}, CellCentre(3));
    // At the press the selection stays, so that a drag would carry both.
    EXPECT_EQ(m_View->GetSelectedIds(), (Ids{ids[1], ids[3]}));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, CellCentre(3));
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[3]});
    EXPECT_EQ(m_Recorder.clicks, Ids{ids[3]});

    // A press on an unselected cell selects at once; Ctrl+double click
    // selects the image alone before the double-click event.
    QTest::mousePress(&list, Qt::LeftButton, {}, CellCentre(0));
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[0]});
    QTest::mouseRelease(&list, Qt::LeftButton, {}, CellCentre(0));
    // Cell 4 is outside this selection, so finding it alone afterwards shows that the others were
    // dropped.
    Select({1, 2});
    QTest::mouseDClick(&list, Qt::LeftButton, Qt::ControlModifier, CellCentre(4));
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[4]});
    EXPECT_EQ(m_Recorder.clicks.back(), "dbl " + ids[4]);

    // Alt with the chroma-key option on picks the chroma-key tool and
    // leaves the selection.
    CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
    MakeView();
    m_View->show();
    // MakeView destroyed the old view, so the earlier reference to its list must not be used any
    // more; a new one is taken here.
    COwnerCellCtl& keyed = m_View->GetList();
    Select({1});
    QTest::mouseClick(&keyed, Qt::LeftButton, Qt::AltModifier, CellCentre(2));
    EXPECT_EQ(m_View->GetTool(), CImagesView::ToolChromaKey);
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[1]});
    m_View->SetTool(CImagesView::ToolNone);

    // With the clone tool the wheel does nothing; with no tool it scrolls.
    AddImages(20);
    // The new images reach the cells only when they are filled again. There are now 25 for a grid
    // of 12, so the list has room to scroll.
    m_View->FillCells();
    // Sends one wheel notch downwards, an angle of -120, and returns how far the first visible
    // cell moved. It fetches the list from the current view at each call.
    const auto turn = [&] {
        COwnerCellCtl& list = m_View->GetList();
        const int first = list.GetFirstVisible();
        QWheelEvent wheel(CellCentre(first), list.mapToGlobal(CellCentre(first)), {},
                          QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&list, &wheel);
        return list.GetFirstVisible() - first;
    };
    m_View->SetTool(CImagesView::ToolClone);
    EXPECT_EQ(turn(), 0);
    m_View->SetTool(CImagesView::ToolNone);
    EXPECT_GT(turn(), 0);
}

// Cells are selected as 2, 0, 1, so data in cell order would fail the check on the ids.
TEST_F(ImagesViewCommandsTest, DragDataListsTheImagesInTheOrderTheyWereSelected)
{
    const Ids ids = AddImages(3);
    MakeView();
    m_View->SelectAllCells(false);
    for (int cell : {2, 0, 1})
        m_View->GetList().SetSelected(OwnerCellRef::Index(cell), true);
    const std::unique_ptr<QMimeData> data = m_View->MakeDragData();
    ASSERT_NE(data, nullptr);
    const QByteArray bytes = data->data(kClipboardImageIds);
    // Word 0x0100, an empty source, the count 3, then each id.
    ASSERT_GE(bytes.size(), 7);
    // The word takes two bytes with the low one first, 00 01; one zero byte stands for the empty
    // source, and the count takes four, 03 00 00 00. The length 7 is given because the bytes
    // contain zeros.
    EXPECT_EQ(bytes.left(7), QByteArray("\x00\x01\x00\x03\x00\x00\x00", 7));
    const ItemIdTransfer read = ReadItemIdTransfer(bytes.constData(), std::size_t(bytes.size()));
    EXPECT_EQ(read.source, "");
    EXPECT_EQ(read.ids, (Ids{ids[2], ids[0], ids[1]}));
    m_View->SelectAllCells(false);
    // With nothing selected there is no drag data at all, so callers have to expect null.
    EXPECT_EQ(m_View->MakeDragData(), nullptr);
}

} // namespace

namespace {

TEST_F(ImagesViewCommandsTest, AFailureOnOneImageStopsTheCommandAndIsReportedOnce)
{
    // A blank image has no picture to turn: the command stops there, the
    // image before it keeps its turn and the one after is left alone.
    const Ids ids = AddImages(2);
    // Position 1 puts the blank between the two images, so the command meets ids[0], the blank and
    // ids[1] in that order.
    m_Doc.Images().InsertImage(1, {}, {}, false, {});
    MakeView();
    m_View->SelectAllCells(true);
    ui::ModalHook hook{IDOK};
    // False tells that the command failed; the error itself is shown in one message box, which the
    // hook answers. The turn already made on ids[0] is not taken back.
    EXPECT_FALSE(ExecuteCommandReportingErrors(*m_View, ID_ROTATE_RIGHT));
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(Draft(ids[0]).size(), QSize(90, 120));
    EXPECT_EQ(Draft(ids[1]).size(), QSize(120, 90));
}

} // namespace

namespace {

// A right click over a cell of the view, as the user gives it.
void RightClickCell(CImagesView& view, QPoint at)
{
    QWidget& list = view.GetList();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.mapToGlobal(at));
    QApplication::sendEvent(&list, &event);
}

} // namespace

// The view's context menu holds its commands, those that no menu of the
// mode lists among them, and each runs on the images it is given.
TEST_F(ImagesViewCommandsTest, TheContextMenuReachesTheViewsCommands)
{
    AddImages(3);
    CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
    MakeView();
    // The remove command is enabled only while the list has the focus, and the menu below is
    // expected to offer it enabled.
    FocusList();
    if (!m_View->GetList().hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    Select({1});
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());
    // The choice is set before the click because the chooser is asked while the event is being
    // handled. The click is on cell 1 each time.
    const auto run = [&](UINT id) {
        choice.choose = id;
        RightClickCell(*m_View, CellCentre(1));
    };

    // The duplicate makes four images and the blank added below makes five; the later counts build
    // on this.
    run(ID_DUPLICATE_IMAGE);
    ASSERT_EQ(choice.shown, 1);
    for (const UINT id : {ID_ADD_BLANK_IMAGE, ID_DUPLICATE_IMAGE, ID_VIEW_IMAGE_TAGGED,
                          ID_TOOL_CLONE, ID_INSERT_BLANK_IMAGES, ID_REMOVE_IMAGES, ID_TAG_IMAGES,
                          ID_IMAGES_OFF, ID_EDIT_SELECT_ALL})
        EXPECT_TRUE(choice.Enabled(id)) << id;
    // No image is linked to a subject: nothing offers to delete one with it.
    EXPECT_FALSE(choice.offered.contains(ID_DELETE_IMAGES_AND_SUBJECT));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 4);
    run(ID_ADD_BLANK_IMAGE);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 5);
    const bool tagged = CAppOptions::Instance().m_ViewImageTagged;
    run(ID_VIEW_IMAGE_TAGGED);
    EXPECT_NE(CAppOptions::Instance().m_ViewImageTagged, tagged);
    // The duplicate followed cell 1 and the blank went to the end, so cell 1 still shows its first
    // image. It is selected again below, so that only this one is removed.
    const std::string victim = m_View->GetCellImageId(1);
    {
        ui::ModalHook yes{IDYES};
        Select({1});
        run(ID_REMOVE_IMAGES);
        EXPECT_EQ(yes.MessageBoxes().size(), 1u);
    }
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 4);
    EXPECT_FALSE(m_Doc.Images().ImageExists(victim));
    run(ID_TOOL_CLONE);
    EXPECT_EQ(m_View->GetTool(), CImagesView::ToolClone);

    // With the chroma-key tool the right click picks the view shown instead.
    m_View->SetTool(CImagesView::ToolChromaKey);
    ASSERT_EQ(m_View->GetTool(), CImagesView::ToolChromaKey);
    // A menu would raise this count, so an equal number afterwards means that none was shown and
    // ID_TOOL_NONE was never picked.
    const int before = choice.shown;
    run(ID_TOOL_NONE);
    EXPECT_EQ(choice.shown, before);
}
