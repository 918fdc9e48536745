// The chroma-key tool of the images view: keys computed from green- and
// blue-screen portraits made here (their true matte is known), applied and
// stored with the job; the bar's commands over a selection; undo and redo of
// key changes; the bar's colour arithmetic.
#include "EngineBitmaps.h"
#include "GoldenImage.h"
#include "JobOptionsScope.h"
#include "ScreenPictures.h"
#include "TestSupport.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/NewImageDefaults.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/PrimatteColor.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ui/ImagePrimatteDlg.h"
#include "Velmor/images/ui/ImagesExportDlg.h"
#include "Velmor/images/ui/ImagesView.h"
#include "Velmor/render/Page.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "keyer/ChromaKeyer.h"
#include "engine/BitmapAccess.h"
#include "engine/ImageCodec.h"
#include "keyer/KeySettings.h"
#include "platform/com/SafeArray.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
using Ids = std::vector<std::string>;

// A writable job on disk plus the state outside it that the tool uses. A test adds its images
// first, then calls MakeView(), Select() and the commands, and reads the resulting keys from the
// document rather than from the view. Images are appended, so the order of adding is also the
// order of the cells that Select() counts from 0.
class ChromaKeyView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Dir.file("job.hvj");
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, m_Root.put()), S_OK);
        m_Doc.AttachJob(m_Root, m_Path, false);
        // The options and the new-image defaults are shared by the whole process. The options are
        // copied before the next line changes them, so TearDown() puts back what was there before
        // the test.
        m_Options = CAppOptions::Instance();
        CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
        m_Defaults = GetNewImageDefaults();
    }
    void TearDown() override
    {
        m_View.reset();
        CAppOptions::Instance() = m_Options;
        GetNewImageDefaults() = m_Defaults;
        // These three are globals too. A test that ended in the matte view or without an operation
        // would otherwise hand that to the next one, and ViewsOperationsAndSampleModes expects to
        // start in the view on the background.
        PrimatteView = ChromaViewOnBackground;
        PrimatteOp = keyer::OpSelectBackground;
        PrimatteSampleMode = ChromaSampleContinuous;
    }

    // Stores the picture, appends it to the job and returns its id, under which the tests look up
    // its key later.
    std::string AddImage(const QImage& picture)
    {
        const auto bitmap = testsupport::BitmapOf(picture);
        const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
        m_Doc.Images().InsertImage(-1, id, {}, false, {});
        return id;
    }
    // Small portraits, one per seed.
    Ids AddPortraits(int count)
    {
        Ids ids;
        // The seeds begin at 1 on every call, so a second call makes the first portraits again.
        // The images still get ids and keys of their own.
        for (int n = 0; n < count; ++n)
            ids.push_back(
                AddImage(screen::MakePicture({0.2f, 0.66f, 0.3f}, 120, 90, unsigned(n + 1)).rgb));
        return ids;
    }
    CGroupImagesView& MakeView()
    {
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        // Counts the beeps instead of sounding them, which is how the tests see that a command was
        // refused.
        m_View->SetBeepHandler([this] { ++m_Beeps; });
        // An unlocked 4 x 3 grid gives each image of these tests a cell. The settings are written
        // into the view's own arrangement and take effect with RecalcLayout().
        ArrangeSettings& arrange = m_View->GetArrange();
        arrange.Arrange = 1;
        arrange.IsLocked = false;
        arrange.NoAcross = 4;
        arrange.NoDown = 3;
        m_View->resize(800, 500);
        m_View->RecalcLayout();
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        return *m_View;
    }
    void Select(const std::vector<int>& cells)
    {
        // The old selection is cleared first, so an empty list selects nothing. The event goes out
        // once, after the last cell, and the bar then sees the whole selection and no stage in
        // between.
        m_View->SelectAllCells(false);
        for (int cell : cells)
            m_View->GetList().SetSelected(OwnerCellRef::Index(cell), true);
        m_Doc.FireDocumentEvent(ImageSelectionChangeEvent());
    }
    void Run(UINT id)
    {
        // True says that the view took the command, not that it changed anything: undo outside the
        // tool is taken too and only beeps. The assertion ends this helper, not the test that
        // called it.
        ASSERT_TRUE(m_View->OnCmdMsg(id, ui::CommandCode::Command, nullptr)) << id;
    }
    void RunOnBar(UINT id)
    {
        // Goes straight to the bar, which handles reset and the apply commands itself.
        ASSERT_TRUE(Bar().OnCmdMsg(id, ui::CommandCode::Command, nullptr)) << id;
    }
    bool Enabled(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_View, state);
        return state.IsEnabled();
    }
    // The bar belongs to the view, so MakeView() must have run.
    CImagePrimatteDlg& Bar() { return *m_View->GetPrimatteBar(); }
    std::vector<ChromaKey> Keys(const Ids& ids)
    {
        std::vector<ChromaKey> keys;
        for (const std::string& id : ids)
            keys.push_back(m_Doc.Images().GetImageChromaKey(id));
        return keys;
    }
    // Auto compute on the selection, as the bar's Apply does it.
    void AutoComputeSelected()
    {
        Run(ID_CHROMA_AUTO_COMPUTE);
        Bar().GetAutoCompute().ApplyButton().click();
    }

    // Saves the job and closes it with its view, so that m_Path can be
    // opened again.
    void SaveAndClose()
    {
        // The order matters. The job is saved while it is open, the view goes before the document
        // it shows is closed, and the root is released last, because its exclusive mode would keep
        // the file from being opened again. A failed save leaves only this helper, so callers
        // check HasFatalFailure().
        ASSERT_TRUE(m_Doc.SaveJob());
        m_View.reset();
        m_Doc.CloseJob();
        m_Root = ComPtr<IStorage>();
    }

    // Declared first and so destroyed last, after the document and the storage have let go of the
    // files in it.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_JobOptions{m_Dir.path()};
    std::string m_Path;
    ComPtr<IStorage> m_Root;
    CTheDocument m_Doc;
    CAppOptions m_Options;
    NewImageDefaults m_Defaults;
    std::unique_ptr<CGroupImagesView> m_View;
    int m_Beeps = 0;
};

// Keys the picture with the stored key's text, as output does.
screen::Score Judge(const screen::Picture& pic, const ChromaKey& key)
{
    // The keyer works on the image it is given, and the untouched picture is still needed as the
    // measure, so it gets a deep copy.
    QImage keyed = pic.rgb.copy(), matte;
    keyer::KeyPicture(keyer::ParseKeySettings(key.settings), keyed, matte);
    return screen::Judge(pic, keyed, matte);
}

struct Screen
{
    const char* name;
    keyer::Color color;
};

// Joins the job fixture with a parameter, so the test runs once per screen colour with a new job
// each time.
class KeyedPortrait : public ChromaKeyView, public ::testing::WithParamInterface<Screen>
{
};

TEST_P(KeyedPortrait, AutoComputeKeysTheEdgesAndTheKeyIsStoredWithItsBackground)
{
    const screen::Picture pic = screen::MakePicture(GetParam().color);
    const std::string id = AddImage(pic.rgb);
    MakeView();
    Select({0});
    AutoComputeSelected();

    const ChromaKey key = m_Doc.Images().GetImageChromaKey(id);
    // Asserted before judging, because Judge() parses the settings as the engine's text, which
    // means something only for this kind of key.
    ASSERT_EQ(key.kind, ChromaKey::EngineSettings);
    ASSERT_EQ(key.active, 1);
    const screen::Score score = Judge(pic, key);
    std::printf("%s screen: matte error %.4f, on the edge band %.4f\n", GetParam().name,
                score.matteError, score.edgeError);
    // Pixels in the edge band mix subject and screen, so they are allowed a mean error of 0.13.
    // Over the whole picture, where plain areas dominate, the limit is 0.01, so those areas must
    // come out nearly exact.
    constexpr double kEdgeBound = 0.13;
    EXPECT_LT(score.edgeError, kEdgeBound)
        << "mean absolute matte error on the edge band " << score.edgeError;
    EXPECT_LT(score.matteError, 0.01) << score.matteError;

    // A new background, then the job written and read again.
    QImage sky(pic.rgb.size(), QImage::Format_RGB888);
    sky.fill(QColor(250, 160, 40));
    const auto skyBitmap = testsupport::BitmapOf(sky);
    const std::string background = m_Doc.Images().AddBackground(skyBitmap.get(), "sky.png");
    // Which background an image has and whether it uses one are stored apart. Both are set here
    // and both are checked after reopening.
    m_Doc.Images().SetImageBackground(id, background);
    m_Doc.Images().SetImageHasBackground(id, true);
    SaveAndClose();
    // An assertion that fails inside the helper does not end the test by itself, and reopening a
    // job that was not saved and closed would only add misleading failures.
    if (HasFatalFailure())
        return;
    CTheDocument reopened;
    ASSERT_TRUE(reopened.OpenJob(m_Path, true));
    const ChromaKey stored = reopened.Images().GetImageChromaKey(id);
    EXPECT_EQ(stored, key);
    EXPECT_EQ(stored.settings, key.settings);
    EXPECT_TRUE(reopened.Images().ImageHasBackground(id));
    EXPECT_EQ(reopened.Images().GetImageBackgroundId(id), background);
}

// A page that only hands out job images, as printing asks for them.
class ImagesOnlyPage : public CPage
{
public:
    using CPage::CPage;
    // The test calls nothing but GetImage() on this page, so the size is arbitrary and the page
    // has no objects to give.
    mzrImage::FrameSize GetPageSize() override { return mzrImage::FrameSize(3, 4, 5); }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t) override { return {}; }
};

// A user keys the green-screen portrait in a view of one cell with the bar's
// Auto Compute button and gives it a background with Ctrl+K: the key the cell
// shows is the one the job keeps, the export writes and printing is given.
TEST_F(ChromaKeyView, AutoComputeFromTheBarKeysWhatIsSavedExportedAndPrinted)
{
    const std::string portrait = VELMOR_SOURCE_DIR "/tests/data/images/green-screen-portrait.jpg";
    const auto photo = imagestore::LoadBitmapFile(portrait);
    ASSERT_TRUE(photo);
    const std::string id = m_Doc.Images().StoreNewImage(photo.get(), false, {}).id;
    m_Doc.Images().InsertImage(-1, id, portrait, false, {});
    QImage sky(240, 300, QImage::Format_RGB888);
    sky.fill(QColor(250, 160, 40));
    const std::string skyFile = m_Dir.file("sky.png");
    ASSERT_TRUE(sky.save(QString::fromStdString(skyFile)));
    // The sky is (250, 160, 40). The limits leave room for scaling and for JPEG loss in the
    // export, yet exclude the white fill, whose green is 255, and the green of the screen, whose
    // red is low.
    const auto isSky = [](QColor c) { return c.red() > 200 && c.green() < 190 && c.blue() < 90; };
    const auto isGreen = [](QColor c) { return c.green() > c.red() + 60; };

    MakeView();
    // Writing the arrangement alone changes nothing on screen; UpdateCellLayout() applies it.
    m_View->GetArrange().Arrange = 0;
    m_View->UpdateCellLayout();
    Select({0});
    Bar().GetButton(ID_CHROMA_AUTO_COMPUTE)->click();
    {
        // Answers the file dialog with the sky picture and leaves other questions unanswered. The
        // block ends the hook before the export below sets up its own.
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::get_if<ui::FileDialogQuestion>(&q))
                return ui::ModalAnswer{IDOK, {skyFile}};
            return std::nullopt;
        });
        Run(ID_BACKGROUND_SET); // Ctrl+K
    }
    ASSERT_TRUE(m_Doc.Images().ImageHasBackground(id));

    // The cell: the screen's corner shows the sky, the face its skin.
    const Rect cell{0, 0, 240, 300};
    QImage shown(240, 300, QImage::Format_RGB32);
    // Fills with white before each drawing, so that nothing from the first pass can be mistaken
    // for the second. The painter ends with the call, before the pixels are read.
    const auto drawCell = [&] {
        shown.fill(Qt::white);
        QPainter painter(&shown);
        return m_View->DrawKeyedCellImage(&painter, cell, id, true);
    };
    drawCell();
    // The first drawing sets the keyed picture going in the background. After the wait the second
    // one must find it ready and return true.
    m_View->WaitForThumbnails();
    ASSERT_TRUE(drawCell());
    // The picture need not fill the cell, so its place is asked for. Six pixels in from its corner
    // there is only screen, clear of the blended border.
    const Rect k = m_View->GetKeyedImageRect(id, cell);
    ASSERT_FALSE(k.IsRectEmpty());
    ASSERT_TRUE(isSky(shown.pixelColor(k.left + 6, k.top + 6)));
    // Kept for comparison, because closing the job takes the view and its document state away.
    const ChromaKey shownKey = m_Doc.Images().GetImageChromaKey(id);
    EXPECT_EQ(shownKey.active, 1);
    EXPECT_EQ(shownKey.kind, ChromaKey::EngineSettings);

    SaveAndClose();
    if (HasFatalFailure())
        return;
    CTheDocument reopened;
    ASSERT_TRUE(reopened.OpenJob(m_Path, true));
    EXPECT_EQ(reopened.Images().GetImageChromaKey(id), shownKey);

    // Images > Export: the sky where the screen was.
    const ImagesExportSettings savedExport = GetImagesExportSettings();
    // The export settings are shared by the process. They are emptied for a known start and put
    // back right after the dialog, before any assertion that could end the test early.
    GetImagesExportSettings() = {};
    const std::string folder = m_Dir.file("export");
    {
        CImagesExportDlg dialog(reopened);
        dialog.findChild<QLineEdit*>(QString::number(CImagesExportDlg::IDC_PATH))
            ->setText(QString::fromStdString(folder));
        ui::ModalHook hook;
        // Starts the export without a click. The file is read directly below, so it has to be
        // complete when this returns.
        dialog.OnStart();
    }
    GetImagesExportSettings() = savedExport;
    const auto exported = mzrImage::DecodeImage(mzrImage::ReadWholeFile(folder + "/1.jpg"));
    ASSERT_FALSE(exported.rgb.isNull());
    // Fitted into its square: the top middle was the screen.
    const QColor top = exported.rgb.pixelColor(exported.rgb.width() / 2, 6);
    EXPECT_TRUE(isSky(top)) << top.name().toStdString();
    // The face lies at row 125 of 300, and the ratio carries that over to the height of the
    // export: row 250 if it were 600 high.
    const QColor face =
        exported.rgb.pixelColor(exported.rgb.width() / 2, exported.rgb.height() * 125 / 300);
    // Sky here would mean that the key had eaten into the face, green that the screen's colour was
    // still on it.
    EXPECT_FALSE(isSky(face) || isGreen(face)) << face.name().toStdString();

    // Printing: the picture a page is given is keyed (the screen clear, the
    // face opaque) and the background is there to go under it.
    ImagesOnlyPage page(&reopened);
    const ComPtr<mzrImage::IBitmap> printed = page.GetImage(id);
    ASSERT_TRUE(printed);
    const QImage composed =
        mzrImage::ComposeImage(mzrImage::BitmapDataOf(printed.get(), mzrImage::IBitmap::iid));
    ASSERT_TRUE(composed.hasAlphaChannel());
    // Alpha runs from 0 to 255. Scaling and soft edges rule out exact ends, so nearly clear and
    // nearly opaque are enough.
    EXPECT_LT(qAlpha(composed.pixel(6, 6)), 30);
    EXPECT_GT(qAlpha(composed.pixel(composed.width() / 2, composed.height() * 125 / 300)), 225);
    EXPECT_TRUE(reopened.Images().GetImageBackgroundBitmap(id, true));
}

// The lambda turns the name into the end of the test's name, so the names must be unique and hold
// only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Screens, KeyedPortrait,
                         ::testing::Values(Screen{"green", {0.2f, 0.66f, 0.3f}},
                                           Screen{"blue", {0.15f, 0.25f, 0.7f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChromaKeyView, TheCellShowsTheKeyedPortraitOnItsBackground)
{
    const screen::Picture pic = screen::MakePicture({0.2f, 0.66f, 0.3f});
    const std::string id = AddImage(pic.rgb);
    QImage sky(pic.rgb.size(), QImage::Format_RGB888);
    sky.fill(QColor(250, 160, 40));
    const auto skyBitmap = testsupport::BitmapOf(sky);
    m_Doc.Images().SetImageBackground(id, m_Doc.Images().AddBackground(skyBitmap.get(), "sky.png"));
    m_Doc.Images().SetImageHasBackground(id, true);
    MakeView();
    Select({0});
    AutoComputeSelected();
    Run(ID_CHROMA_SELECT_BACKGROUND); // no preview: the stored key shows
    Run(ID_CHROMA_VIEW_ON_BACKGROUND);
    Select({});

    const Rect cell{0, 0, 360, 300};
    QImage shown(360, 300, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        // The painter has its own block because it must end before the image is filled again or
        // its pixels are read.
        QPainter painter(&shown);
        // The result is ignored: this drawing only asks for the keyed picture, which is made in
        // the background. The drawing after the wait is the one that counts.
        m_View->DrawKeyedCellImage(&painter, cell, id, true);
    }
    m_View->WaitForThumbnails();
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        ASSERT_TRUE(m_View->DrawKeyedCellImage(&painter, cell, id, true));
    }
    // The screen's corner shows the sky, the face its skin.
    const Rect k = m_View->GetKeyedImageRect(id, cell);
    ASSERT_FALSE(k.IsRectEmpty());
    // The screen here is about (51, 168, 77), so a red above 200 shows that it is gone, and a
    // green below 190 that this is the sky and not the white fill.
    const QColor corner = shown.pixelColor(k.left + 6, k.top + 6);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 190);
    EXPECT_TRUE(testsupport::MatchesGolden(
        shown, VELMOR_SOURCE_DIR "/tests/data/golden/keyed-portrait-on-background.png", 6, 40));
}

TEST_F(ChromaKeyView, UndoAndRedoRestoreEveryKeyOfAStepByteForByte)
{
    const Ids ids = AddPortraits(5);
    MakeView();
    Select({0, 1, 2, 3, 4});
    // Read before the first command, as the state that the last undo has to reach.
    const std::vector<ChromaKey> fresh = Keys(ids);
    AutoComputeSelected();
    const std::vector<ChromaKey> computed = Keys(ids);
    // Replacing the spill works at once on the selection and leaves no operation active, unlike
    // auto compute, which stays on with its page.
    Run(ID_CHROMA_SPILL_DEFOCUS);
    EXPECT_EQ(PrimatteOp, keyer::OpNone);
    const std::vector<ChromaKey> defocused = Keys(ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(defocused[i].settings, computed[i].settings) << i;
        EXPECT_EQ(computed[i].kind, ChromaKey::EngineSettings);
    }

    // One step takes back the spill replacement on all five.
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
    Run(ID_EDIT_UNDO);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[i]).settings, computed[i].settings) << i;
        EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[i]), computed[i]) << i;
    }
    // The second undo takes back the auto compute of all five. With undo greyed after it, the two
    // commands have made exactly two steps.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(Keys(ids), fresh);
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    Run(ID_EDIT_REDO);
    EXPECT_EQ(Keys(ids), computed);

    // Outside the tool undo and redo are off and only beep.
    m_View->SetTool(CImagesView::ToolNone);
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
    // There is still a step to take back and one to redo, so the unchanged keys show that the tool
    // is what decides. Both commands are taken by the view and end in a beep, hence the two.
    Run(ID_EDIT_REDO);
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(m_Beeps, 2);
    EXPECT_EQ(Keys(ids), computed);
}

TEST_F(ChromaKeyView, PasteKeepsEachImagesOwnOperationLists)
{
    const Ids ids = AddPortraits(3);
    // The two keys are built to tell the parts apart: the source has a first list, the target only
    // a second one. After pasting, kind and settings must come from the source and both lists from
    // the target.
    ChromaKey a;
    a.kind = ChromaKey::EngineSettings;
    a.active = 1;
    a.settings = "";
    a.firstOperations = {{1, {1, 2, 3, 4}}};
    m_Doc.Images().SetImageChromaKey(ids[0], a);
    ChromaKey b;
    b.secondOperations = {{0, {5, 6, 7, 8}}};
    m_Doc.Images().SetImageChromaKey(ids[1], b);
    // Closes the undo step that the direct changes above belong to. Without it the undo at the end
    // could take back the target's own key along with the paste.
    m_Doc.Images().GetChromaKeyUndo().Commit();
    MakeView();

    // Outside the tool: greyed, a beep, nothing copied.
    Select({0});
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    Run(ID_EDIT_COPY);
    EXPECT_EQ(m_Beeps, 1);

    Run(ID_CHROMA_VIEW_KEYED); // selects the tool
    ASSERT_EQ(m_View->GetTool(), CImagesView::ToolChromaKey);
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    Run(ID_EDIT_COPY);
    Select({1, 2});
    Run(ID_EDIT_PASTE);
    const ChromaKey pastedB = m_Doc.Images().GetImageChromaKey(ids[1]);
    EXPECT_EQ(pastedB.kind, ChromaKey::EngineSettings);
    EXPECT_EQ(pastedB.settings, a.settings);
    EXPECT_EQ(pastedB.firstOperations, b.firstOperations);
    EXPECT_EQ(pastedB.secondOperations, b.secondOperations);
    // This image had no lists, and it must not receive the source's first list either.
    EXPECT_TRUE(m_Doc.Images().GetImageChromaKey(ids[2]).firstOperations.empty());
    // Both pasted keys go back in one step.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), b);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[2]), ChromaKey{});
}

TEST_F(ChromaKeyView, ViewsOperationsAndSampleModes)
{
    AddPortraits(1);
    MakeView();
    ASSERT_EQ(m_View->GetTool(), CImagesView::ToolNone);
    Run(ID_CHROMA_VIEW_ON_BACKGROUND); // the view shown already: only the tool
    EXPECT_EQ(m_View->GetTool(), CImagesView::ToolChromaKey);
    // Qt calls no child visible while its window is not shown, so the bar can be checked here only
    // if the view itself is on screen.
    EXPECT_TRUE(Bar().isVisible() || !m_View->isVisible());
    EXPECT_EQ(PrimatteView, ChromaViewOnBackground);
    Run(ID_CHROMA_VIEW_MATTE);
    EXPECT_EQ(PrimatteView, ChromaViewMatte);
    // Going from the view on the background to the matte notes the former under the latter, as the
    // view a right click can return to.
    EXPECT_EQ(m_View->GetRightClickViews()[ChromaViewMatte], ChromaViewOnBackground);
    EXPECT_TRUE(Bar().GetButton(ID_CHROMA_VIEW_MATTE)->isChecked());

    // The operation's page; choosing it again leaves the page as it is.
    Run(ID_CHROMA_AUTO_COMPUTE);
    EXPECT_EQ(Bar().GetActivePage(), 1);
    // A value typed into the page shows whether choosing the same operation again sets the page up
    // anew: the 20 must survive. The pages are 0 for none, 1 for auto compute, 2 for fine tune and
    // 3 for the spill colour.
    Bar().GetAutoCompute().FgEdit().setValue(20);
    Run(ID_CHROMA_AUTO_COMPUTE);
    EXPECT_EQ(Bar().GetAutoCompute().FgEdit().value(), 20);
    Run(ID_CHROMA_FINE_TUNE);
    EXPECT_EQ(Bar().GetActivePage(), 2);
    // A COLORREF keeps red in its lowest byte, so 0x00FFFF is red and green together, which is
    // yellow with hue 60.
    CAppOptions::Instance().m_SpillSuppressColor = 0x00FFFF;
    Run(ID_CHROMA_SPILL_PICK_COLOR);
    EXPECT_EQ(Bar().GetActivePage(), 3);
    EXPECT_EQ(Bar().GetSpillColor().GetColor(), COLORREF(0x00FFFF));
    EXPECT_EQ(Bar().GetSpillColor().GetHue(), 60);
    // Using the last colour acts at once instead of opening its page, so the operation ends and
    // the bar goes back to page 0.
    Run(ID_CHROMA_SPILL_LAST_COLOR);
    EXPECT_EQ(PrimatteOp, keyer::OpNone);
    EXPECT_EQ(Bar().GetActivePage(), 0);

    // The modes exclude one another and are global. Continuous, the starting mode, comes last so
    // that the test sees it being set again.
    const struct
    {
        UINT id;
        ChromaSampleMode mode;
    } modes[] = {{ID_CHROMA_SAMPLE_CLICK, ChromaSampleClick},
                 {ID_CHROMA_SAMPLE_MARQUEE, ChromaSampleMarquee},
                 {ID_CHROMA_SAMPLE_CONTINUOUS, ChromaSampleContinuous}};
    for (const auto& m : modes) {
        Run(m.id);
        EXPECT_EQ(PrimatteSampleMode, m.mode);
        ui::CCmdUI state(m.id);
        ui::UpdateCommandUI(*m_View, state);
        EXPECT_TRUE(state.IsChecked());
    }
}

TEST_F(ChromaKeyView, SpillModesOfTheSelectionShowInTheSpillMenu)
{
    const Ids ids = AddPortraits(2);
    MakeView();
    Select({0, 1});
    AutoComputeSelected();
    Run(ID_CHROMA_SPILL_DEFOCUS);
    // The same cells are selected again for the sake of the event, on which the bar reads the
    // spill modes of the selection.
    Select({0, 1});
    EXPECT_EQ(Bar().GetSpillMode(), keyer::SpillDefocus);
    Select({1});
    // Applies to the second image alone, so the two now hold different modes.
    Run(ID_CHROMA_SPILL_COMPLEMENT);
    Select({0, 1});
    EXPECT_EQ(Bar().GetSpillMode(), -1); // they disagree
    Select({1});
    EXPECT_EQ(Bar().GetSpillMode(), keyer::SpillComplement);
    for (QAction* action : Bar().GetSpillMenu().actions())
        if (action->data().toUInt() == ID_CHROMA_SPILL_COMPLEMENT)
            EXPECT_TRUE(action->isChecked());
}

TEST_F(ChromaKeyView, TheBarGivesTheCurrentKeyToOtherImages)
{
    Ids ids = AddPortraits(2);
    m_Doc.Images().InsertImage(-1, {}, {}, false, {}); // a blank
    // The blank was inserted without an id, so its id is looked up by position. From here ids[n]
    // matches cell n, with the blank at 2 and the last portrait at 3.
    ids.push_back(m_Doc.Images().GetImageIds().GetAt(2));
    ids.push_back(AddPortraits(1)[0]);
    ASSERT_TRUE(m_Doc.Images().IsImageBlank(ids[2]));
    MakeView();
    Select({0});
    AutoComputeSelected();
    const ChromaKey key = m_Doc.Images().GetImageChromaKey(ids[0]);
    ASSERT_EQ(Bar().GetSelection(), 1);

    // Next: the second image gets the key and becomes the selection.
    RunOnBar(ID_CHROMA_APPLY_NEXT);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), key);
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[1]});
    EXPECT_EQ(Bar().GetImageId(), ids[1]);

    // All: every image but the blank, in one undo step.
    RunOnBar(ID_CHROMA_APPLY_ALL);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[3]), key);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[2]), ChromaKey{});
    // Takes back what Apply All gave the last image. The second image keeps its key, since that
    // came from the earlier step of Apply Next.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[3]), ChromaKey{});
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), key);

    // Next from the last image: nothing changes, the selection stays.
    Select({3});
    m_Doc.Images().SetImageChromaKey(ids[3], ChromaKey{});
    RunOnBar(ID_CHROMA_APPLY_NEXT);
    EXPECT_EQ(m_View->GetSelectedIds(), Ids{ids[3]});

    // New images: only from one image.
    Select({0, 1});
    RunOnBar(ID_CHROMA_APPLY_NEW);
    EXPECT_EQ(GetNewImageDefaults().chromaKey, ChromaKey{});
    Select({0});
    RunOnBar(ID_CHROMA_APPLY_NEW);
    EXPECT_EQ(GetNewImageDefaults().chromaKey, key);
}

TEST_F(ChromaKeyView, ResetAsksOnlyForSeveralImages)
{
    const Ids ids = AddPortraits(2);
    MakeView();
    Select({0, 1});
    AutoComputeSelected();
    const std::vector<ChromaKey> keyed = Keys(ids);
    {
        // The hook answers the question with No and keeps it for the checks. The count is asserted
        // before the first entry is read.
        ui::ModalHook answers{IDNO};
        RunOnBar(IDC_CHROMA_RESET);
        ASSERT_EQ(answers.MessageBoxes().size(), 1u);
        EXPECT_EQ(answers.MessageBoxes()[0].text,
                  "Are you sure you want to reset the chroma key for the selected images?");
        EXPECT_EQ(Keys(ids), keyed);
    }
    {
        ui::ModalHook answers{IDYES};
        RunOnBar(IDC_CHROMA_RESET);
        EXPECT_EQ(Keys(ids), std::vector<ChromaKey>(2));
    }
    // One undo brings both keys back, so the reset of several images is a single step.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(Keys(ids), keyed);
    Select({1});
    // This hook has no answer prepared, and its empty list of message boxes shows that resetting
    // one image does not ask.
    ui::ModalHook answers;
    RunOnBar(IDC_CHROMA_RESET);
    EXPECT_TRUE(answers.MessageBoxes().empty());
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), ChromaKey{});
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[0]), keyed[0]);
}

TEST_F(ChromaKeyView, FineTuneBakesEachMoveAndResetGoesBackToTheImagesKey)
{
    const Ids ids = AddPortraits(1);
    MakeView();
    Select({0});
    AutoComputeSelected();
    const std::string start = m_Doc.Images().GetImageChromaKey(ids[0]).settings;
    Run(ID_CHROMA_FINE_TUNE);
    CImagePrimatteDlg::FineTune& page = Bar().GetFineTune();
    // The page starts from the settings of the selected image, and this is the state that Reset
    // returns to.
    EXPECT_EQ(page.GetStartSettings(), start);
    EXPECT_FALSE(page.Slider(1).isEnabled()); // no colour sampled yet

    // A sample of the screen's colour.
    const COLORREF screen = 0x4DA833;
    // Stands for a click in the picture. The sliders stay greyed until a sample says which colour
    // they are to change.
    m_View->FirePrimatteEvent(PrimatteSendSample(Variant::FromI4(std::int32_t(screen))));
    EXPECT_EQ(page.GetSampleColor(), std::int32_t(screen));
    ASSERT_TRUE(page.Slider(1).isEnabled());
    ASSERT_TRUE(page.GetSwatch().valid);

    page.Slider(1).setValue(8000); // a finished move
    // A finished move is worked into the page's settings and the slider springs back to 0, so the
    // next move adds to the last one instead of replacing it.
    EXPECT_EQ(page.Slider(1).value(), 0);
    EXPECT_TRUE(page.IsModified());
    EXPECT_NE(page.GetWorking(), start);
    EXPECT_TRUE(page.GetSwatch().valid);
    EXPECT_TRUE(page.ApplyButton().isEnabled());

    page.OnReset();
    EXPECT_EQ(page.GetWorking(), start);
    EXPECT_FALSE(page.IsModified());

    page.Slider(1).setValue(-8000);
    // Taken before Apply, so that the key in the job can be compared with exactly what the page
    // had worked out.
    const std::string tuned = page.GetWorking();
    page.OnApply();
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[0]).settings, tuned);
}

// Auto compute keys the selection at once and with each change of its
// factors (one undo step each); the spill colour previews until applied.
TEST_F(ChromaKeyView, AutoComputeKeysAtOnceAndTheSpillColourPreviewsUntilApplied)
{
    const Ids ids = AddPortraits(2);
    MakeView();
    Select({0});
    Run(ID_CHROMA_AUTO_COMPUTE);
    const std::string plain = m_Doc.Images().GetImageChromaKey(ids[0]).settings;
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[0]).active, 1);
    // Since auto compute stores its key at once, the preview and the stored key are the same text.
    EXPECT_EQ(m_View->GetPreviewSettings(ids[0]), plain);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), ChromaKey{}) << "not selected";
    Bar().GetAutoCompute().BgEdit().setValue(40);
    const std::string harder = m_Doc.Images().GetImageChromaKey(ids[0]).settings;
    EXPECT_NE(harder, plain);
    Bar().GetAutoCompute().ApplyButton().click(); // the same key: no new step
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[0]).settings, harder);
    Run(ID_EDIT_UNDO);
    // One undo is enough to get from the harder key to the plain one. Had the click on Apply made
    // a step of its own, this would still be the harder key.
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[0]).settings, plain);
    Run(ID_EDIT_REDO);
    // Auto compute chosen again keys what is selected now.
    Select({1});
    // Selecting an image while auto compute is on does not key it; the operation has to be chosen
    // again.
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(ids[1]), ChromaKey{});
    Bar().GetButton(ID_CHROMA_AUTO_COMPUTE)->click();
    EXPECT_FALSE(m_Doc.Images().GetImageChromaKey(ids[1]).settings.empty());
    Select({0});

    // The spill colour's preview starts from the image's own key.
    Run(ID_CHROMA_SPILL_PICK_COLOR);
    const std::string before = m_View->GetPreviewSettings(ids[0]);
    m_View->FirePrimatteEvent(PrimatteSpillSuppressColorValues(0x3060F0, false));
    const std::string solid = m_View->GetPreviewSettings(ids[0]);
    EXPECT_NE(solid, before);
    // The preview carries the new spill colour, while its background part is still that of the
    // harder key. So it was built on the image's own key and not on an empty one.
    EXPECT_EQ(keyer::ParseKeySettings(solid).spillColor, 0x3060F0);
    EXPECT_EQ(keyer::ParseKeySettings(solid).background,
              keyer::ParseKeySettings(harder).background);
    // Now the page's own colour is set and applied. That stores a key in the solid spill mode and
    // also keeps the colour in the options as the last one used.
    Bar().GetSpillColor().SetColor(0x3060F0);
    Bar().GetSpillColor().OnApply();
    EXPECT_EQ(keyer::ParseKeySettings(m_Doc.Images().GetImageChromaKey(ids[0]).settings).spillMode,
              keyer::SpillSolid);
    EXPECT_EQ(CAppOptions::Instance().m_SpillSuppressColor, Bar().GetSpillColor().GetColor());
}

TEST(PrimatteColor, HsvConversions)
{
    // Red is the lowest byte of a COLORREF, so 0x0000FF is red. Each row is checked in both
    // directions. Cyan by the usual formula for blue is 240 + 60 * (0 - 1) = 180. Grey and black
    // have no hue and must report 0.
    const struct
    {
        COLORREF rgb;
        std::int32_t hue;
        float saturation, value;
    } cases[] = {
        {0x0000FF, 0, 1, 1},   // red
        {0x00FF00, 120, 1, 1}, // green
        {0xFF0000, 240, 1, 1}, // blue
        {0x808080, 0, 0, 128 / 255.0f},
        {0xFFFF00, 180, 1, 1}, // cyan: green and blue tie, blue counts
        {0x000000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const HsvColor hsv = RgbToHsv(c.rgb);
        EXPECT_EQ(hsv.hue, c.hue) << std::hex << c.rgb;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.rgb;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.rgb;
        EXPECT_EQ(HsvToRgb(c.hue, c.saturation, c.value), c.rgb) << std::hex << c.rgb;
    }
    // A hue a little outside the circle is brought back by one turn: -20 becomes 340 and 380
    // becomes 20. After one turn -1000 is still outside, at -640, and gives black.
    EXPECT_EQ(HsvToRgb(-20, 1, 1), HsvToRgb(340, 1, 1));
    EXPECT_EQ(HsvToRgb(380, 1, 1), HsvToRgb(20, 1, 1));
    EXPECT_EQ(HsvToRgb(-1000, 1, 1), COLORREF(0));
}

// In the sample of four pixels the low bytes add up to 16 + 17 + 255 + 0 = 288, and a quarter of
// that is 72, or 0x48. The high bytes add up to 4 and give 1. Averaging whole numbers instead
// would let one byte carry into the next.
TEST(PrimatteColor, SampleColours)
{
    // Builds an array variant with one dimension for each extent, counted from 0. Pixels are
    // copied as four bytes each, so their number must match the extents; with no pixels nothing is
    // copied, which the 16-bit and the empty arrays need.
    const auto array = [](VARTYPE vt, std::vector<ULONG> extents, std::vector<std::uint32_t> px) {
        std::vector<SAFEARRAYBOUND> bounds;
        for (ULONG e : extents)
            bounds.push_back(SAFEARRAYBOUND{e, 0});
        SafeArray a(vt, bounds);
        if (!px.empty())
            std::memcpy(a.Data().data(), px.data(), px.size() * 4);
        return Variant::FromArray(std::move(a));
    };
    EXPECT_EQ(SampleColor(Variant::FromI4(0x123456)), 0x123456);
    EXPECT_EQ(SampleColor(Variant::FromUI4(0x00ABCDEF)), 0xABCDEF);
    // Each byte averaged on its own, with integer division.
    EXPECT_EQ(SampleColor(array(VT_I4, {2, 2}, {0x000010, 0x000011, 0x0100FF, 0x030000})),
              0x010048);
    EXPECT_EQ(SampleColor(array(VT_UI4, {1, 2}, {0x102030, 0x304050})), 0x203040);
    EXPECT_EQ(SampleColor(array(VT_I4, {4}, {1, 2, 3, 4})), -1); // one dimension
    // Elements of 16 bits cannot hold a colour. The answer for this and the other unusable samples
    // is -1, which no 24-bit colour can equal.
    EXPECT_EQ(SampleColor(array(VT_I2, {2, 2}, {})), -1);
    EXPECT_EQ(SampleColor(array(VT_I4, {0, 2}, {})), -1); // no pixels
    EXPECT_EQ(SampleColor(Variant()), -1);
}

// The bar in its two rows: each button a picture named by its tool tip, all
// of them and the page of the operation inside a view as wide as a window
// 1280 pixels wide leaves the images view.
TEST_F(ChromaKeyView, EveryButtonOfTheBarShowsWholeWithItsName)
{
    AddPortraits(1);
    MakeView();
    constexpr int kViewWidth = 820; // 832 at 1280 x 1024
    m_View->resize(kViewWidth, 600);
    // The view is really shown here, because isVisible() is false for every child of a hidden
    // window.
    m_View->show();
    const UINT ids[] = {
        ID_CHROMA_VIEW_UNKEYED,       ID_CHROMA_VIEW_MATTE,       ID_CHROMA_VIEW_KEYED,
        ID_CHROMA_VIEW_ON_BACKGROUND, ID_CHROMA_AUTO_COMPUTE,     ID_CHROMA_SELECT_BACKGROUND,
        ID_CHROMA_CLEAN_BACKGROUND,   ID_CHROMA_CLEAN_FOREGROUND, ID_CHROMA_PROTECT_AREA,
        ID_CHROMA_GARBAGE_AREA,       ID_CHROMA_SPILL_SPONGE,     ID_CHROMA_MATTE_SPONGE,
        ID_CHROMA_MAKE_TRANSPARENT,   ID_CHROMA_RESTORE_DETAIL,   ID_CHROMA_FINE_TUNE,
        ID_CHROMA_SPILL_REPLACE,      ID_CHROMA_SPILL_MINUS,      ID_CHROMA_SPILL_PLUS,
        ID_CHROMA_MATTE_MINUS,        ID_CHROMA_MATTE_PLUS,       ID_CHROMA_DETAIL_MINUS,
        ID_CHROMA_DETAIL_PLUS,        IDC_CHROMA_RESET,           IDC_CHROMA_APPLY_MENU};
    // Buttons and pages have different parents, so their rectangles are brought into the view's
    // coordinates before they are compared.
    const auto inView = [&](const QWidget& w) {
        return QRect(w.mapTo(m_View.get(), QPoint(0, 0)), w.size());
    };
    const struct
    {
        UINT op;
        QWidget* page;
    } pages[] = {{ID_CHROMA_AUTO_COMPUTE, &Bar().GetAutoCompute()},
                 {ID_CHROMA_FINE_TUNE, &Bar().GetFineTune()},
                 {ID_CHROMA_SPILL_PICK_COLOR, &Bar().GetSpillColor()}};
    for (const auto& p : pages) {
        Run(p.op);
        // Changing the page lays out the bar again through posted events. Without handling them
        // the checks would measure the old places.
        QApplication::processEvents();
        std::set<int> rows;
        std::vector<QRect> taken;
        for (const UINT id : ids) {
            QAbstractButton* button = Bar().GetButton(id);
            ASSERT_TRUE(button) << id;
            EXPECT_TRUE(button->isVisible()) << id;
            EXPECT_FALSE(button->icon().isNull()) << id;
            EXPECT_GE(button->text().size(), 4) << id << " " << button->text().toStdString();
            EXPECT_EQ(button->toolTip(), button->text()) << id;
            const QRect r = inView(*button);
            EXPECT_TRUE(m_View->rect().contains(r)) << id;
            EXPECT_GE(r.width(), 20) << id;
            // Each button is compared with those before it, which covers every pair once.
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(r)) << id;
            taken.push_back(r);
            rows.insert(r.top());
        }
        // Collecting the top edges counts the rows. Exactly two means that the buttons of a row
        // line up to the pixel.
        EXPECT_EQ(rows.size(), 2u) << p.op;
        EXPECT_TRUE(p.page->isVisible()) << p.op;
        EXPECT_TRUE(m_View->rect().contains(inView(*p.page))) << p.op;
        // A label narrower than its size hint would cut off its text.
        for (const QLabel* label : p.page->findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->sizeHint().width())
                << p.op << " " << label->text().toStdString();
        for (const QAbstractButton* button : p.page->findChildren<QAbstractButton*>())
            EXPECT_TRUE(m_View->rect().contains(inView(*button))) << p.op;
        // The page of the operation shares the bar with the buttons and must not cover one of
        // them.
        for (const QRect& button : taken)
            EXPECT_FALSE(button.intersects(inView(*p.page))) << p.op;
    }
}

TEST_F(ChromaKeyView, HueSliderEndsWrapAround)
{
    AddPortraits(1);
    MakeView();
    CImagePrimatteDlg::SpillSuppressColor& page = Bar().GetSpillColor();
    page.resize(400, 30);
    page.Hue().resize(120, 16);
    // Both positions lie far beyond the ends of a slider 120 pixels wide and are held at them. The
    // ends reach 20 degrees past the circle: the left one is -20, which wraps to 340, and the
    // right one 380, which wraps to 20.
    page.Hue().ApplyPosition(-50);
    page.GetColor();
    EXPECT_EQ(page.GetHue(), 340);
    page.Hue().ApplyPosition(10000);
    page.GetColor();
    EXPECT_EQ(page.GetHue(), 20);
}

} // namespace
