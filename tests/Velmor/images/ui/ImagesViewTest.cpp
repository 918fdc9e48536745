/*
 * These tests drive the image grid view on a real document whose job file lives in a temporary
 * directory. The fixture opens the job, AddImage stores generated pictures in it, and MakeView
 * builds a laid-out, active view of them. A test then clicks, fires document events or calls the
 * view directly, and checks the result through image ids, cell uids, recorded events or painted
 * pixels. Thumbnails load in the background, so painting tests draw once to ask for a picture,
 * call WaitForThumbnails, and draw again. Import flags, application options, profile entries and
 * the chroma-key view are shared beyond a single view, so what one test sets there can reach
 * another unless it is put back.
 */
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImagesView.h"

#include "ColourManagedDrawing.h"
#include "EngineBitmaps.h"
#include "GoldenImage.h"
#include "JobOptionsScope.h"
#include "MyException.h"
#include "Placement.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ModalQuestion.h"
#include "TestSupport.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/shell/AppEvents.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// STGM_SHARE_EXCLUSIVE bars a second open of the job file while its root storage is held, so the
// tests look at the job through the document and not by reopening the file.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

using Ids = std::vector<std::string>;

// Copies the shared vector of an answered event into a plain one, so that EXPECT_EQ can compare it
// element by element, order included, with a braced list of ids.
Ids ToIds(const SharedStringVector& ids)
{
    return Ids(ids->begin(), ids->end());
}

// A picture that tells the images apart: a shade of its own with a darker
// diagonal band and a light disc, landscape or portrait.
QImage Picture(int n, bool landscape)
{
    const int w = landscape ? 120 : 90, h = landscape ? 90 : 120;
    QImage image(w, h, QImage::Format_RGB888);
    // Hue steps by 37, which shares no factor with 360, so hues repeat only after 360 pictures.
    // Saturation stays within 120 to 219. For n = 10 the hue is 370 % 360 = 10 and the saturation
    // 120 + 130 % 100 = 150.
    const QColor shade = QColor::fromHsv((n * 37) % 360, 120 + (n * 13) % 100, 200);
    image.fill(shade);
    QPainter p(&image);
    p.setPen(QPen(shade.darker(170), 12));
    p.drawLine(0, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 240, 220));
    // The disc sits a third of the way down, not in the middle, so a picture drawn upside down
    // looks different. In landscape its centre is (60, 30) and its radius 20.
    p.drawEllipse(QPoint(w / 2, h / 3), w / 6, w / 6);
    return image;
}

// Records what the view fires on the document.
class Recorder : public EventSink
{
public:
    // Sorts events by their dynamic type and leaves the others alone. It takes nothing from the
    // event but copies, so the event may die as soon as the call returns.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const ImageSelectionChangeEvent*>(&event))
            ++selectionChanges;
        if (const auto* step = dynamic_cast<const ImageDoColorCorrectEvent*>(&event))
            steps.emplace_back(step->m_What, step->m_Step);
        return 0;
    }
    int selectionChanges = 0;
    // One pair for each colour step in firing order: first what is corrected, then the signed
    // step.
    std::vector<std::pair<int, int>> steps;
};

// Holds one document and at most one view for each test. Images are usually added first and the
// view made afterwards; images added later reach the view through the document's events.
class ImagesViewTest : public ::testing::Test
{
protected:
    // The recorder is attached last, so events from opening the job and setting the ratios never
    // enter its counts. A failed ASSERT here makes the framework skip the test body, though
    // TearDown still runs.
    void SetUp() override
    {
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
        AspectRatios ratios = m_Doc.GetAspectRatios();
        ratios.m_Entries = AspectRatioList(AspectRatios::DefaultEntries());
        m_Doc.SetAspectRatios(ratios);
        m_Doc.Advise(&m_Recorder);
        // A copy of flags that outlive the fixture. A test may change them through the reference
        // GetImportFlags returns, and TearDown writes this copy back.
        m_Flags = GetImportFlags();
    }
    void TearDown() override
    {
        // The view was built with a pointer to the document, so it goes while the document is
        // still whole. The recorder is detached next, before it is destroyed as a member.
        m_View.reset();
        m_Doc.Unadvise(&m_Recorder);
        GetImportFlags() = m_Flags;
    }

    // Stores the picture first, because InsertImage needs the id StoreNewImage gives. The file
    // name is IMG_ and 1000 + n, so picture 5 is IMG_1005.JPG. With images added from 1 upwards,
    // picture n also gets image number n, which the barcode test relies on.
    std::string AddImage(int n, bool landscape = true)
    {
        const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(Picture(n, landscape));
        const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
        m_Doc.Images().InsertImage(-1, id, m_Dir.file("IMG_" + std::to_string(1000 + n) + ".JPG"),
                                   true, {});
        return id;
    }
    // Returns the ids in the order of adding, so ids[0] is picture 1. Pictures 3, 6, 9 and so on
    // are portrait, the rest landscape, which puts both shapes in a grid of three or more.
    Ids AddImages(int count)
    {
        Ids ids;
        for (int i = 1; i <= count; ++i)
            ids.push_back(AddImage(i, i % 3 != 0));
        return ids;
    }

    // A view of every image in a grid of across x down cells.
    CGroupImagesView& MakeView(int across, int down, QSize size = {600, 400})
    {
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        // Beeps are counted and command ids collected, so a test can tell a refused input from an
        // accepted one and see which command a key led to.
        m_View->SetBeepHandler([this] { ++m_Beeps; });
        m_View->SetCommandHandler([this](UINT id) { m_Commands.push_back(id); });
        // This is a reference to the view's own settings. They are filled in before RecalcLayout,
        // which takes the grid from them.
        ArrangeSettings& arrange = m_View->GetArrange();
        arrange.Arrange = 1;
        arrange.IsLocked = false;
        arrange.NoAcross = across;
        arrange.NoDown = down;
        m_View->resize(size);
        m_View->RecalcLayout(); // a hidden widget hears of its size only when shown
        // Activation comes before SetMode because an inactive view only notes that a refill is
        // due. The mode is set before OnFileOpen so that a set is already chosen when the job is
        // opened.
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        // The reference lasts until TearDown or the next MakeView, which replaces the view.
        return *m_View;
    }

    // Slots are counted from the first visible cell, so with cell 4 scrolled to the top, cell 5 is
    // in slot 1. The cell must be on view for the point to be of use; the result is in the list's
    // coordinates.
    QPoint CellCentre(int index)
    {
        COwnerCellCtl& list = m_View->GetList();
        const Rect r = list.GetSlotRect(index - list.GetFirstVisible());
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Sends the press and release to the list, not to the view around it, since CellCentre answers
    // in the list's coordinates. Tests that click show the view and wait for its window first.
    void Click(int index, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(&m_View->GetList(), Qt::LeftButton, modifiers, CellCentre(index));
    }
    std::string IdAt(int index) { return m_View->GetCellImageId(index); }
    // The first cell as painted once its thumbnail is at hand.
    QImage PaintFirstCell()
    {
        // Cell 0 is painted at slot 0, so this expects a list that has not been scrolled.
        const Rect cell = m_View->GetList().GetSlotRect(0);
        QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
        QPainter painter(&target);
        // DrawCell works in the list's coordinates. Moving the origin puts the cell's top-left
        // corner on pixel (0, 0) of the target, whatever slot rectangle the cell has.
        painter.translate(-cell.left, -cell.top);
        // The result is ignored on purpose: a cell without its thumbnail declines and asks for it.
        // The second call paints over the first and has to succeed.
        m_View->DrawCell(&painter, 0, cell, OCP_FIRST);
        m_View->WaitForThumbnails();
        EXPECT_TRUE(m_View->DrawCell(&painter, 0, cell, OCP_FIRST));
        return target;
    }

    // The view's cells and its map agree: every cell's image maps to that
    // cell's uid, and the map has no other images.
    void ExpectCellsMatchMap()
    {
        // Equal counts make the loop enough. Once each cell's image is found under its own uid, a
        // further entry in the map would make the map larger than the list. The ASSERT leaves only
        // this helper; the calling test goes on.
        COwnerCellCtl& list = m_View->GetList();
        ASSERT_EQ(std::size_t(list.GetCellCount()), m_View->GetCellUids().size());
        for (int i = 0; i < list.GetCellCount(); ++i)
            EXPECT_EQ(m_View->GetImageCellUid(IdAt(i)), list.GetCellUid(OwnerCellRef::Index(i)));
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlasts the
    // document that has a job file open in it. The view is declared after the document for the
    // same reason.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    Recorder m_Recorder;
    ImportFlags m_Flags;
    std::unique_ptr<CGroupImagesView> m_View;
    int m_Beeps = 0;
    std::vector<UINT> m_Commands;
};

TEST_F(ImagesViewTest, CellMetricsFollowTheBaseUnits)
{
    const ImageCellMetrics m = ImageCellMetrics::FromBaseUnits(6, 13);
    EXPECT_EQ(m.cellMargin, 5);       // 13 x 3.5 / 8 = 5.69
    EXPECT_EQ(m.captionHeight, 19);   // 13 x 12 / 8 = 19.5
    EXPECT_EQ(m.numberBoxHeight, 12); // 13 x 7.8 / 8 = 12.68
    const Rect cell{10, 20, 110, 140};
    // The margin of 5 is taken off the left, top and right. The bottom gives way to the caption:
    // 140 - 19 = 121. The caption starts one pixel below that, at 122, and keeps one pixel clear
    // of the cell's other edges.
    EXPECT_EQ(m.GetThumbRect(cell), (Rect{15, 25, 105, 121}));
    EXPECT_EQ(m.GetCaptionRect(cell), (Rect{11, 122, 109, 139}));
    EXPECT_EQ(CImagesView::FormatCellNumber(7), "  7  ");
}

TEST_F(ImagesViewTest, CellsAreLaidOutForTheWindowSize)
{
    AddImages(20);
    CGroupImagesView& view = MakeView(4, 3);
    COwnerCellCtl& list = view.GetList();
    EXPECT_EQ(list.GetAcross(), 4);
    EXPECT_EQ(list.GetDown(), 3);
    // The cells share the list's width up to its scroll bar, the tool bar
    // keeps the bottom and the focus corner sits near the bottom-right corner.
    EXPECT_EQ(list.width(), 600);
    EXPECT_LT(list.height(), 400);
    // The 11 pixel square starts 16 pixels in from the right and the bottom, which leaves 5 pixels
    // free on both sides.
    EXPECT_EQ(view.GetCorner().geometry(), QRect(600 - 16, 400 - 16, 11, 11));
    // Slot 11 is the last of 4 x 3, in the bottom-right position. A width that does not divide by
    // 4 spreads its remainder over the columns, so widths may differ by one pixel, yet the last
    // column still ends exactly at the edge.
    const Rect first = list.GetSlotRect(0), last = list.GetSlotRect(11);
    EXPECT_EQ(first.left, 0);
    EXPECT_LE(std::abs(first.Width() - last.Width()), 1);
    EXPECT_EQ(last.right, list.contentsRect().width());

    // A locked cell size makes the counts follow the size; the clone tool
    // shows one cell; one cell when the grid is off.
    ArrangeSettings& arrange = view.GetArrange();
    arrange.IsLocked = true;
    arrange.LockedX = 150;
    arrange.LockedY = 100;
    // Writing to the settings changes nothing on screen until the layout is asked for. SetTool
    // below needs no such call, as it lays the cells out itself.
    view.UpdateCellLayout();
    // Only whole cells count: a width of 599 would give 3 cells of 150, and 600 would give 4.
    EXPECT_EQ(list.GetAcross(), list.contentsRect().width() / 150);
    EXPECT_EQ(list.GetDown(), list.contentsRect().height() / 100);
    // The tool's single cell wins over the locked size, which is still in force here.
    view.SetTool(CImagesView::ToolClone);
    EXPECT_EQ(list.GetAcross() * list.GetDown(), 1);
    view.SetTool(CImagesView::ToolNone);
    arrange.IsLocked = false;
    arrange.Arrange = 0;
    view.UpdateCellLayout();
    EXPECT_EQ(list.GetAcross() * list.GetDown(), 1);
}

TEST_F(ImagesViewTest, ALayoutWhileSmallKeepsTheChosenGrid)
{
    AddImages(20);
    CGroupImagesView& view = MakeView(4, 3);
    // Laid out before its window has its size, or shrunk for a while, the
    // view keeps the grid the user chose (and stores) for when it grows.
    view.resize(40, 50);
    view.RecalcLayout();
    view.resize(600, 400);
    view.RecalcLayout();
    EXPECT_EQ(view.GetList().GetAcross(), 4);
    EXPECT_EQ(view.GetList().GetDown(), 3);
    // The stored counts are checked as well as the list's. A layout that wrote the counts of the
    // shrunken window back into the settings would look right only until the window grew.
    EXPECT_EQ(view.GetArrange().NoAcross, 4);
    EXPECT_EQ(view.GetArrange().NoDown, 3);
}

TEST_F(ImagesViewTest, TheWheelAndTheScrollBarScrollByRows)
{
    AddImages(20);
    CGroupImagesView& view = MakeView(4, 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    COwnerCellCtl& list = view.GetList();
    const QPoint at = CellCentre(0);
    // A delta of -120 is one notch of a usual wheel, turned towards the user. One notch moves one
    // row, which is 4 cells here, so the first visible cell goes from 0 to 4. With 20 images in
    // rows of 4 there are five rows and two on view, so there is room to scroll.
    QWheelEvent wheel(at, list.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &wheel);
    EXPECT_EQ(list.GetFirstVisible(), 4);

    const auto* bar = list.findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_LE(list.GetSlotRect(3).right, bar->x()); // the cells leave the bar its room
    // triggerAction goes through the bar's own signals as a click in its trough would, so this
    // also checks that the list follows its bar.
    const_cast<QScrollBar*>(bar)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(list.GetFirstVisible(), 4);
}

TEST_F(ImagesViewTest, ArrangeSettingsHoldTheirCountsInRange)
{
    ArrangeSettings arrange;
    arrange.NoAcross = 40;
    arrange.NoDown = 0;
    // 40 across is cut to the limit of 6 and 0 down is raised to 1.
    EXPECT_EQ(arrange.GetCellCounts(500, 500, 6, 5), (Size{6, 1}));
    // GetCellCounts changes the object it is called on, so a count out of range is mended for
    // later layouts too, not just in the returned size.
    EXPECT_EQ(arrange.NoAcross, 6); // kept corrected
    // With the grid off the answer is one cell, whatever counts are stored.
    arrange.Arrange = 0;
    EXPECT_EQ(arrange.GetCellCounts(500, 500, 6, 5), (Size{1, 1}));

    // A stored lock without a size is dropped.
    arrange.IsLocked = true;
    // The lock is saved as on, but with a width of 0. Loading turns the lock off and raises the
    // width to 1, so a locked layout, which divides the list's width by this value, never gets a
    // zero from the profile.
    arrange.LockedX = 0;
    arrange.Save("Test\\Arrange", "Cell");
    ArrangeSettings loaded;
    loaded.Load("Test\\Arrange", "Cell");
    EXPECT_EQ(loaded.Arrange, 0);
    EXPECT_FALSE(loaded.IsLocked);
    EXPECT_EQ(loaded.LockedX, 1);
    EXPECT_EQ(loaded.LockedY, 1);
}

TEST_F(ImagesViewTest, ClicksSelectOneShiftExtendsCtrlToggles)
{
    AddImages(12);
    CGroupImagesView& view = MakeView(4, 3);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The plain click also sets the anchor, so Shift on 4 selects 1 to 4. Ctrl on 2 takes it out
    // and Ctrl on 9 adds it, leaving 1, 3, 4 and 9. The last plain click drops them all for cell
    // 6.
    Click(1);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(1)}));
    const int changes = m_Recorder.selectionChanges;
    EXPECT_GT(changes, 0);
    Click(4, Qt::ShiftModifier);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(1), IdAt(2), IdAt(3), IdAt(4)}));
    Click(2, Qt::ControlModifier);
    Click(9, Qt::ControlModifier);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(1), IdAt(3), IdAt(4), IdAt(9)}));
    Click(6);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(6)}));
    EXPECT_GT(m_Recorder.selectionChanges, changes);
}

TEST_F(ImagesViewTest, RequestsAreAnsweredInSelectionAndViewOrder)
{
    AddImages(12);
    CGroupImagesView& view = MakeView(4, 3);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The document passes the request to its listeners, and the view writes its answer into the
    // event. m_Answered becomes 1 even when nothing is selected, so a caller can tell an empty
    // selection from no view at all.
    ImageSelectionRequestEvent none;
    m_Doc.FireDocumentEvent(none);
    EXPECT_EQ(none.m_Answered, 1);
    EXPECT_EQ(none.m_Kind, ImageSelectionRequestEvent::KindNone);

    Click(5);
    ImageSelectionRequestEvent one;
    m_Doc.FireDocumentEvent(one);
    EXPECT_EQ(one.m_Kind, ImageSelectionRequestEvent::KindOne);
    EXPECT_EQ(one.m_Id, IdAt(5));

    Click(2, Qt::ControlModifier);
    Click(9, Qt::ControlModifier);
    ImageSelectionRequestEvent several;
    m_Doc.FireDocumentEvent(several);
    EXPECT_EQ(several.m_Answered, 1);
    EXPECT_EQ(several.m_Kind, ImageSelectionRequestEvent::KindSeveral);
    // Here the ids come in the order of the clicks: 5, 2, 9. The set request below gives the same
    // selection in cell order: 2, 5, 9.
    EXPECT_EQ(ToIds(several.m_Ids), (Ids{IdAt(5), IdAt(2), IdAt(9)}));

    struct Case
    {
        int scope;
        Ids ids;
    };
    Ids all, fromSecond;
    for (int i = 0; i < 12; ++i) {
        all.push_back(IdAt(i));
        if (i >= 2)
            fromSecond.push_back(IdAt(i));
    }
    // With 2, 5 and 9 selected, scope 0 is every cell, 1 runs from the first selected cell to the
    // end, 2 is the selection, and 3 is the one cell after the first selected. First means lowest
    // in the view, so 3 answers cell 3 and not cell 6, though 5 was clicked first. An unknown
    // scope such as 7 is answered with no ids.
    const Case cases[] = {
        {0, all}, {1, fromSecond}, {2, {IdAt(2), IdAt(5), IdAt(9)}}, {3, {IdAt(3)}}, {7, {}},
    };
    for (const Case& c : cases) {
        ImageSetRequestEvent request(c.scope);
        m_Doc.FireDocumentEvent(request);
        EXPECT_EQ(request.m_Answered, 1) << c.scope;
        EXPECT_EQ(ToIds(request.m_Ids), c.ids) << c.scope;
    }

    // After the last cell nothing follows; nothing selected: no ids for 1 and 3.
    Click(11);
    ImageSetRequestEvent after(3);
    m_Doc.FireDocumentEvent(after);
    EXPECT_EQ(after.m_Answered, 1);
    EXPECT_EQ(after.m_Ids.GetCount(), 0u);
    // Passing false clears the selection. Scopes 1 and 3 start from a selected cell, so without
    // one they have nothing to return.
    view.SelectAllCells(false);
    for (int scope : {1, 3}) {
        ImageSetRequestEvent request(scope);
        m_Doc.FireDocumentEvent(request);
        EXPECT_EQ(request.m_Answered, 1);
        EXPECT_EQ(request.m_Ids.GetCount(), 0u);
    }
}

TEST_F(ImagesViewTest, FillCellsKeepsSurvivingCellsAndDefersWhileInactive)
{
    const Ids ids = AddImages(8);
    CGroupImagesView& view = MakeView(4, 2);
    ExpectCellsMatchMap();
    // The uid is kept to show below that a refill leaves the cell of a surviving image in place. A
    // cell made anew would get another uid and lose its selection.
    const std::uint32_t uid3 = view.GetImageCellUid(ids[3]);
    view.GetList().SelectOnly(OwnerCellRef::Uid(uid3), false);

    // Removing images from the job drops their cells only.
    m_Doc.Images().RemoveImage(ids[0]);
    m_Doc.Images().RemoveImage(ids[5]);
    ExpectCellsMatchMap();
    EXPECT_EQ(view.GetList().GetCellCount(), 6);
    view.FillCells();
    EXPECT_EQ(view.GetImageCellUid(ids[3]), uid3);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{ids[3]}));
    EXPECT_FALSE(view.HasImageCell(ids[0]));

    // While inactive, a refill waits and then happens once.
    view.SetActive(false);
    // The mode already asks for no images, yet the six cells stay until the view is active again.
    // Only the pending flag shows that list and mode differ in the meantime.
    view.SetMode(CGroupImagesView::ModeNone);
    EXPECT_TRUE(view.IsRefillPending());
    EXPECT_EQ(view.GetList().GetCellCount(), 6);
    view.SetActive(true);
    EXPECT_FALSE(view.IsRefillPending());
    EXPECT_EQ(view.GetList().GetCellCount(), 0);
    ExpectCellsMatchMap();
    view.SetMode(CGroupImagesView::ModeAll);
    ExpectCellsMatchMap();

    // Cells stay in number order, and the order never calls two images equal.
    for (int i = 1; i < view.GetList().GetCellCount(); ++i)
        EXPECT_LT(m_Doc.Images().GetImageNumber(IdAt(i - 1)),
                  m_Doc.Images().GetImageNumber(IdAt(i)));
    // An image compared with itself gives -1, not 0, so code that uses this order must not wait
    // for 0 to recognise the same image. It has to compare ids.
    EXPECT_EQ(view.CompareImageOrder(ids[3], ids[3]), -1);
    EXPECT_EQ(view.CompareImageOrder(ids[4], ids[3]), 1);

    // Closing the job empties the view; the next job opened shows nothing
    // until a set is chosen, then its images.
    m_Doc.FireDocumentEvent(FileCloseEvent());
    EXPECT_EQ(view.GetList().GetCellCount(), 0);
    EXPECT_TRUE(view.GetCellUids().empty());
    EXPECT_FALSE(view.GetList().isEnabled());
    m_Doc.FireDocumentEvent(FileOpenEvent());
    EXPECT_EQ(view.GetList().GetCellCount(), 0);
    view.SetMode(CGroupImagesView::ModeAll);
    EXPECT_EQ(view.GetList().GetCellCount(), 6);
    EXPECT_TRUE(view.GetList().isEnabled());
    ExpectCellsMatchMap();
}

// A view whose order fails for one image, as a job read that fails would.
class FailingOrderView : public CGroupImagesView
{
public:
    using CGroupImagesView::CGroupImagesView;
    // The id whose order key throws. Clearing it lets the same image through on a later try.
    std::string m_Failing;
    // The view asks for this key while it places a new cell, so throwing here breaks off
    // AddImageCell halfway.
    std::int64_t GetImageOrderKey(const std::string& id) override
    {
        if (id == m_Failing)
            throw std::runtime_error("the order could not be read");
        return CGroupImagesView::GetImageOrderKey(id);
    }
};

TEST_F(ImagesViewTest, ACellThatCannotBeMadeLeavesNoEntry)
{
    const Ids ids = AddImages(3);
    // This view lives on the stack and is filled one cell at a time, without MakeView. It is gone
    // before TearDown runs and before the document is destroyed.
    FailingOrderView view(&m_Doc);
    view.SetActive(true);
    view.AddImageCell(ids[0]);
    view.AddImageCell(ids[1]);
    view.m_Failing = ids[2];
    {
        // The hook takes the message box that would otherwise wait for a user, and lets the test
        // count it.
        ui::ModalHook hook;
        // AddImageCell reports failure by returning 0 and does not pass the exception on, so 0 can
        // never be a real cell's uid. Both the list and the map must then be as they were before
        // the call.
        EXPECT_EQ(view.AddImageCell(ids[2]), 0u);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u) << "the failure is told";
    }
    EXPECT_FALSE(view.HasImageCell(ids[2]));
    EXPECT_EQ(view.GetList().GetCellCount(), 2);
    EXPECT_EQ(view.GetCellUids().size(), 2u);
    // Once the order can be read, the image gets its cell.
    view.m_Failing.clear();
    EXPECT_NE(view.AddImageCell(ids[2]), 0u);
    EXPECT_EQ(view.GetList().GetCellCount(), 3);
}

TEST_F(ImagesViewTest, ImagesAddedDuringAPressWaitForTheRelease)
{
    AddImages(3);
    CGroupImagesView& view = MakeView(4, 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // With follow set, a newly added image becomes the selection.
    GetImportFlags().follow = 1;

    // The button stays down while two images are added. The view only notes their ids, in the
    // order they came, and the list keeps its 3 cells.
    QTest::mousePress(&view.GetList(), Qt::LeftButton, {}, CellCentre(0));
    const std::string a = AddImage(4);
    const std::string b = AddImage(5);
    EXPECT_EQ(view.GetList().GetCellCount(), 3);
    EXPECT_EQ(view.GetPendingAdds(), (Ids{a, b}));
    QTest::mouseRelease(&view.GetList(), Qt::LeftButton, {}, CellCentre(0));
    EXPECT_EQ(view.GetList().GetCellCount(), 5);
    EXPECT_TRUE(view.GetPendingAdds().empty());
    // Both waiting images get cells on release, but only the last one ends up selected, just as if
    // they had been added and followed one after the other.
    EXPECT_EQ(view.GetSelectedIds(), (Ids{b}));
    ExpectCellsMatchMap();

    // Without the press an image with follow is selected at once.
    const std::string c = AddImage(6);
    EXPECT_EQ(view.GetSelectedIds(), (Ids{c}));
}

TEST_F(ImagesViewTest, SwitchesAndBarcodesSelectImages)
{
    AddImages(14);
    CGroupImagesView& view = MakeView(4, 4);

    // FIN is followed by an image number and FIT by a file name. Case does not matter in either
    // the switch or the name, and the name is given without its extension: img_1003 finds
    // IMG_1003.JPG, which is number 3.
    view.OnCmdLineParam("fin12");
    EXPECT_EQ(view.GetSelectedIds(), (Ids{m_Doc.Images().GetImageIdByNumber(12)}));
    view.OnCmdLineParam("FITimg_1003");
    EXPECT_EQ(view.GetSelectedIds(), (Ids{m_Doc.Images().GetImageIdByNumber(3)}));
    // Each of these leaves the earlier selection as it is: too short, an unknown letter, no
    // number, a number beyond the 14 images, and a number with text after it.
    for (const char* ignored : {"FI", "FX1", "fin", "FIN99", "FIN12abc"}) {
        view.OnCmdLineParam(ignored);
        EXPECT_EQ(view.GetSelectedIds(), (Ids{m_Doc.Images().GetImageIdByNumber(3)})) << ignored;
    }

    struct Case
    {
        const char* text;
        int number; // selected; 0: nothing found (a beep)
    };
    // The first character picks the search. A slash takes a file name or a number, F and T take a
    // name, and N takes a number. So F7 looks for a file called 7 and finds none, though image 7
    // exists. Spaces around a number are dropped, the no-break space included, but a space inside
    // it is not. The eleven-digit number exceeds 32 bits and must not wrap round to an image that
    // exists.
    const Case cases[] = {
        {"/IMG_1005", 5},
        {"/7", 7},
        {"FIMG_1009", 9},
        {"tIMG_1010", 10},
        {"N11", 11},
        {"F7", 0},
        {"N99", 0},
        {"X1", 0},
        {"", 0},
        // An image number is read whole, or no image is chosen.
        {"N12abc", 0},
        {"/12abc", 0},
        {"N 11\u00A0", 11},
        {"N1 1", 0},
        {"N99999999999", 0},
    };
    for (const Case& c : cases) {
        // The counter runs on from case to case, so each one is measured against its own start. A
        // hit must stay silent and a miss must beep exactly once.
        const int beeps = m_Beeps;
        view.OnBarcodeImage(c.text);
        if (c.number) {
            EXPECT_EQ(view.GetSelectedIds(), (Ids{m_Doc.Images().GetImageIdByNumber(c.number)}))
                << c.text;
            EXPECT_EQ(m_Beeps, beeps) << c.text;
        } else {
            EXPECT_EQ(m_Beeps, beeps + 1) << c.text;
        }
    }
}

TEST_F(ImagesViewTest, ShortcutKeysNeedTheDeviceOptionAndNoCtrl)
{
    AddImages(6);
    CGroupImagesView& view = MakeView(3, 2);
    CAppOptions::Instance().m_ImagesCorrectUseDevice = false;
    EXPECT_FALSE(view.HandleShortcutKey(Qt::Key_R, {}));

    CAppOptions::Instance().m_ImagesCorrectUseDevice = true;
    EXPECT_FALSE(view.HandleShortcutKey(Qt::Key_R, Qt::ControlModifier));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_R, {}));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_Comma, Qt::ShiftModifier));
    // Only the two accepted keys left a step. R steps value 1 up and Shift with comma steps value
    // 5 down; the two refused presses of R before them fired nothing.
    EXPECT_EQ(m_Recorder.steps, (std::vector<std::pair<int, int>>{{1, +1}, {5, -1}}));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_A, Qt::ShiftModifier));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_W, {}));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_Semicolon, {}));
    EXPECT_EQ(m_Commands, (std::vector<UINT>{35272, 35253, 33008}));
    EXPECT_TRUE(view.HandleShortcutKey(Qt::Key_S, {})); // taken, nothing done
    EXPECT_FALSE(view.HandleShortcutKey(Qt::Key_Z, {}));
    // The keypad's slash and point are keys of their own, not the table's.
    EXPECT_FALSE(view.HandleShortcutKey(Qt::Key_Slash, Qt::KeypadModifier));
    EXPECT_FALSE(view.HandleShortcutKey(Qt::Key_Period, Qt::KeypadModifier));

    // Backslash and slash walk the cells; the bracket toggles the crop tool.
    view.HandleShortcutKey(Qt::Key_Backslash, {});
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(0)}));
    view.HandleShortcutKey(Qt::Key_Backslash, {});
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(1)}));
    view.HandleShortcutKey(Qt::Key_Slash, {});
    EXPECT_EQ(view.GetSelectedIds(), (Ids{IdAt(0)}));
    view.HandleShortcutKey(Qt::Key_BracketRight, {});
    EXPECT_EQ(view.GetTool(), CImagesView::ToolCropScale);
    view.HandleShortcutKey(Qt::Key_BracketRight, {});
    EXPECT_EQ(view.GetTool(), CImagesView::ToolNone);
    // The chroma-key tool needs its option.
    view.SetTool(CImagesView::ToolChromaKey);
    EXPECT_EQ(view.GetTool(), CImagesView::ToolNone);
}

TEST_F(ImagesViewTest, PaintingDrawsOnlyThumbnailsAtHand)
{
    const Ids ids = AddImages(2);
    // The blank image is inserted without an id, so its id is read back from its cell.
    m_Doc.Images().InsertImage(-1, "", "", false, {});
    CGroupImagesView& view = MakeView(3, 1);
    const std::string blankId = IdAt(2);
    ASSERT_TRUE(m_Doc.Images().IsImageBlank(blankId));
    const Rect cell = view.GetList().GetSlotRect(0);
    QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
    QPainter painter(&target);

    // Nothing loaded: every pass declines and asks for the picture.
    EXPECT_FALSE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
    EXPECT_FALSE(view.DrawCell(&painter, 0, cell, OCP_IDLE));
    view.WaitForThumbnails();
    EXPECT_TRUE(view.HasThumbnail(ids[0]));
    EXPECT_TRUE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
    // A blank image never draws a thumbnail; an empty slot is always drawn.
    for (int pass : {OCP_COMPLETE, OCP_FIRST, OCP_IDLE})
        EXPECT_FALSE(view.DrawCell(&painter, 2, cell, pass)) << pass;
    // Index -1 stands for a slot without an image. It is drawn last, so both pixels checked below
    // belong to it: a darker edge and a lighter inside.
    EXPECT_TRUE(view.DrawCell(&painter, -1, cell, OCP_FIRST));
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), qRgb(0xC4, 0xC4, 0xC4));
    EXPECT_EQ(target.pixel(cell.Width() / 2, cell.Height() / 2), qRgb(0xE0, 0xE0, 0xE0));
}

// With its option on, a tagged image's cell shows the tagged mark in the
// top-right corner of its picture, and nowhere else differs; with the option
// off a tagged cell looks like an untagged one.
TEST_F(ImagesViewTest, TaggedImagesShowTheirMarkWhileTheOptionIsOn)
{
    const Ids ids = AddImages(1);
    CGroupImagesView& view = MakeView(2, 1);
    // The picture is one flat colour, so a difference between two paintings can come only from the
    // mark and not from the picture.
    view.SetThumbnailReader([](const std::string&) {
        QImage image(120, 90, QImage::Format_RGB888);
        image.fill(QColor(30, 160, 30));
        return testsupport::BitmapOf(image);
    });
    const Rect cell = view.GetList().GetSlotRect(0);
    const auto paint = [&](bool tagged, bool option) {
        m_Doc.Images().SetImageTagged(ids[0], tagged);
        CAppOptions::Instance().m_ViewImageTagged = option;
        return PaintFirstCell();
    };
    // The untagged cell with the option on is the reference. All four combinations are painted,
    // and only tagged with the option on may differ from it.
    const QImage plain = paint(false, true);
    EXPECT_EQ(paint(true, false), plain);
    EXPECT_EQ(paint(false, false), plain);
    const QImage marked = paint(true, true);

    // The pixels that differ lie in the thumbnail's top-right quarter, and
    // the mark's colour is among them.
    const Rect thumb = view.GetMetrics().GetThumbRect(cell);
    // The thumbnail's rectangle is in the list's coordinates and the painted image starts at the
    // cell's corner, so the cell's left and top are taken off.
    const QRect corner(QPoint((thumb.left + thumb.right) / 2 - cell.left, thumb.top - cell.top),
                       QPoint(thumb.right - cell.left, (thumb.top + thumb.bottom) / 2 - cell.top));
    int differing = 0, outside = 0, markColoured = 0;
    const COLORREF c = CImagesView::kTaggedMarkColor;
    // A COLORREF keeps red in its low byte and blue in its third, while qRgb takes red, green,
    // blue. 0x0000FF is therefore red.
    const QRgb mark = qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (marked.pixel(x, y) == plain.pixel(x, y))
                continue;
            ++differing;
            outside += !corner.contains(x, y);
            markColoured += marked.pixel(x, y) == mark;
        }
    EXPECT_GT(differing, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(markColoured, 5);
}

TEST_F(ImagesViewTest, AnUnreadablePictureLeavesItsCellEmptyWithoutAskingAgain)
{
    const Ids ids = AddImages(1);
    CGroupImagesView& view = MakeView(2, 1);
    int reads = 0;
    view.SetThumbnailReader([&](const std::string&) -> ComPtr<mzrImage::IBitmap> {
        ++reads;
        // The reader fails on every call, so the number of calls tells whether the view remembered
        // the failure.
        throw CMyException(E_FAIL, "E_FAIL", "DocumentImages", 1038);
    });
    const Rect cell = view.GetList().GetSlotRect(0);
    QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
    view.WaitForThumbnails();
    // This draw would start a second read if the failure had not been noted. Nothing pending and a
    // count still at 1 show that it did not.
    EXPECT_FALSE(view.DrawCell(&painter, 0, cell, OCP_COMPLETE));
    EXPECT_FALSE(view.GetThumbnailLoader().IsPending(ids[0]));
    EXPECT_EQ(reads, 1);
    // A change of the image tries again.
    m_Doc.Images().SetImageColorCorrection(ids[0], {0, 0, 0, 10, 0, 0});
    view.DrawCell(&painter, 0, cell, OCP_FIRST);
    view.WaitForThumbnails();
    EXPECT_EQ(reads, 2);
}

TEST_F(ImagesViewTest, AChangeWhileTheThumbnailLoadsShowsTheChangedPicture)
{
    const Ids ids = AddImages(1);
    CGroupImagesView& view = MakeView(2, 1);
    // The first read waits until the image has changed; it reads red, the
    // reads after it blue.
    std::mutex mutex;
    // One condition variable serves both directions: the reader announces that it has started, and
    // the test announces that the image has changed. The flags are read and written under the
    // mutex, and both waits test them, so a notification sent before the other side waits is not
    // lost.
    std::condition_variable changed;
    bool reading = false, go = false;
    // Atomic because the reader counts on a loading thread while the test reads the value on its
    // own.
    std::atomic<int> reads = 0;
    view.SetThumbnailReader([&](const std::string&) {
        const int n = ++reads;
        if (n == 1) {
            std::unique_lock lock(mutex);
            reading = true;
            changed.notify_all();
            changed.wait(lock, [&] { return go; });
        }
        QImage image(120, 90, QImage::Format_RGB888);
        image.fill(n == 1 ? Qt::red : Qt::blue);
        return testsupport::BitmapOf(image);
    });
    const Rect cell = view.GetList().GetSlotRect(0);
    QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
    {
        std::unique_lock lock(mutex);
        // Waiting here makes sure the first read has really begun. Otherwise the change could come
        // before it, and a single read would already give the new picture.
        changed.wait(lock, [&] { return reading; });
    }
    m_Doc.Images().SetImageColorCorrection(ids[0], {0, 0, 0, 10, 0, 0});
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    changed.notify_all();
    view.WaitForThumbnails();
    // Two reads mean the change asked for a fresh one although the first was still running, and
    // WaitForThumbnails waited for both.
    EXPECT_EQ(reads.load(), 2);
    ASSERT_TRUE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
    painter.end();
    const Rect thumb = view.GetMetrics().GetThumbRect(cell);
    const QRgb middle =
        target.pixel((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    // The late red result must not replace the blue one. The channels are compared instead of the
    // exact colour, because the image now has a colour correction.
    EXPECT_GT(qBlue(middle), qRed(middle));
}

// With colour management on a cell shows its picture whatever the job's
// space and the print target: a job without a space on a target without a
// profile, soft proofing; and when the transform fails (the printer's
// profile is gone) the picture is shown as it is and the failure told once.
TEST_F(ImagesViewTest, ColourManagedCellsShowTheirPicture)
{
    testsupport::ColourManagementScope colour;
    AddImages(1);
    CGroupImagesView& view = MakeView(2, 1);
    view.SetThumbnailReader([](const std::string&) {
        QImage image(120, 90, QImage::Format_RGB888);
        image.fill(Qt::red);
        return testsupport::BitmapOf(image);
    });
    const Rect cell = view.GetList().GetSlotRect(0);
    QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
    const Rect thumb = view.GetMetrics().GetThumbRect(cell);
    const struct
    {
        const char* name;
        std::int32_t code;
        bool softProofing;
        std::string profile;
        std::size_t reports;
    } cases[] = {
        {"job without a space", -1, false, "", 0},
        {"sRGB job, soft proofing", 1, true, "", 0},
        {"the printer's profile is gone", -1, false, m_Dir.file("gone.icc"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(colour.Use(m_Doc, c.code, c.softProofing, c.profile));
        // A new hook for each case starts its count at zero. It spans both paintings, so a failure
        // told at each paint would count more than once.
        ui::ModalHook hook;
        for (int paint = 0; paint < 2; ++paint) {
            QPainter painter(&target);
            // The first draw may decline while the thumbnail loads, so only the one after the wait
            // is asserted.
            view.DrawCell(&painter, 0, cell, OCP_COMPLETE);
            view.WaitForThumbnails();
            ASSERT_TRUE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
        }
        testsupport::ExpectPureRed(
            target.pixel((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2));
        // Lets queued events run before the boxes are counted, so that a report still waiting in
        // the queue is not missed.
        QCoreApplication::processEvents();
        EXPECT_EQ(hook.MessageBoxes().size(), c.reports);
    }
}

TEST_F(ImagesViewTest, CellColoursComeFromTheSettings)
{
    const std::string section = CImagesView::GetListStateSection();
    // The entries are written before the view is made, so it finds them when it takes its colours.
    // Values are in COLORREF order: 0x112233 has red 0x33, green 0x22 and blue 0x11.
    WriteProfileInt(section.c_str(), "ColorVoid", 0x112233);
    WriteProfileInt(section.c_str(), "ColorBackground", 0x445566);
    AddImages(1);
    CGroupImagesView& view = MakeView(2, 1);
    // No entry was written for this colour, so it shows the default.
    EXPECT_EQ(view.GetColors().selected, 0x909090u);
    const Rect cell = view.GetList().GetSlotRect(0);
    QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
    QPainter painter(&target);
    view.DrawCell(&painter, -1, cell, OCP_FIRST);
    EXPECT_EQ(target.pixel(cell.Width() / 2, cell.Height() / 2), qRgb(0x33, 0x22, 0x11));
    view.DrawCell(&painter, 0, cell, OCP_FIRST);
    EXPECT_EQ(target.pixel(1, 1), qRgb(0x66, 0x55, 0x44));
    // A null value deletes the entry. Without this, later views would use these colours, and the
    // test that expects the usual grey of an empty slot would fail.
    WriteProfileString(section.c_str(), "ColorVoid", nullptr);
    WriteProfileString(section.c_str(), "ColorBackground", nullptr);
}

// Needs no fixture: the calculation is static and works on rectangles alone.
TEST(ImagesViewCoverMarks, SidesTheTurnedImageDoesNotReach)
{
    const Rect r{100, 100, 220, 190};
    struct Case
    {
        Rect image;
        std::int32_t rotation;
        std::uint32_t sides;
    };
    // The frame is 120 x 90. A case moved 30 to the right leaves the left side open. For the
    // turned cases, read the rotation as tenths of a degree: moved by 4, the image's centre is 64
    // from the left edge. At 10 degrees a corner reaches 60 x cos + 45 x sin, about 66.9, past the
    // edge; at 0.5 degrees only about 60.4. One corner across the line is enough for a side to
    // count as reached.
    const Case cases[] = {
        {r, 0, 0},
        {{90, 90, 230, 200}, 0, 0},
        {{130, 100, 250, 190}, 0, CImagesView::CoverLeft},
        {{80, 100, 200, 190}, 0, CImagesView::CoverRight},
        {{100, 110, 220, 200}, 0, CImagesView::CoverTop},
        {{100, 90, 220, 180}, 0, CImagesView::CoverBottom},
        {{110, 110, 210, 180},
         0,
         CImagesView::CoverLeft | CImagesView::CoverTop | CImagesView::CoverRight |
             CImagesView::CoverBottom},
        // Turned either way, a corner of the moved image comes back over the
        // left edge; a smaller move stays uncovered.
        {{104, 100, 224, 190}, 100, 0},
        {{104, 100, 224, 190}, -100, 0},
        {{104, 100, 224, 190}, 5, CImagesView::CoverLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImagesView::GetCoverMarkSides(r, c.image, c.rotation), c.sides)
            << c.image.left << "," << c.image.top << " " << c.rotation;
}

TEST_F(ImagesViewTest, CropToolMarksTheSideTheImageLeavesUncovered)
{
    const Ids ids = AddImages(1);
    AspectRatios ratios = m_Doc.GetAspectRatios();
    // The entry's colour is red in COLORREF order, and the mark is expected in that colour.
    ratios.m_Entries = AspectRatioList(std::vector<AspectRatioEntry>{{"4:3", 4, 3, 0x0000FF}});
    m_Doc.SetAspectRatios(ratios);
    CGroupImagesView& view = MakeView(2, 1);
    view.SetTool(CImagesView::ToolCropScale);
    const Rect cell = view.GetList().GetSlotRect(0);
    // The one ratio is the picture's, so its rectangle is the frame.
    const Rect t = view.GetMetrics().GetThumbRect(cell);
    const PlacementRect f = FitSizeInRect({t.left, t.top, t.Width(), t.Height()}, 120, 90);
    // A point inside the expected mark: 11 pixels in from the frame's left edge, at half its
    // height, in the painted cell's coordinates.
    const QPoint base(f.x + 11 - cell.left, f.y + f.height / 2 - cell.top);
    // Painted before the move as a control, so the red found below can only come from moving the
    // image.
    EXPECT_NE(PaintFirstCell().pixel(base), qRgb(255, 0, 0));
    CropScale crop;
    crop.x = 0.3;
    m_Doc.Images().SetImageCropScale(ids[0], crop);
    const QImage moved = PaintFirstCell();
    EXPECT_EQ(moved.pixel(base), qRgb(255, 0, 0));
    // Four pixels nearer the edge the same mark is white, which tells it from a plain red area.
    EXPECT_EQ(moved.pixel(base - QPoint(4, 0)), qRgb(255, 255, 255));
}

TEST_F(ImagesViewTest, ChromaKeyViewsSwitchAndDrawTheirPicture)
{
    // PrimatteView is a global. The destructor puts it back on every way out, including an ASSERT
    // that returns early.
    struct Restore
    {
        ChromaKeyView view;
        ~Restore() { PrimatteView = view; }
    } restore{PrimatteView};
    CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
    Ids ids = AddImages(1);
    // A second picture, green on its left half and red on its right, keyed
    // around green: its left half is removed.
    {
        QImage picture(120, 90, QImage::Format_RGB888);
        picture.fill(QColor(200, 30, 30));
        // The temporary painter ends with this statement, so the picture is finished before it is
        // turned into a bitmap.
        QPainter(&picture).fillRect(0, 0, 60, 90, QColor(30, 200, 30));
        const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(picture);
        ids.push_back(m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id);
        m_Doc.Images().InsertImage(-1, ids[1], m_Dir.file("IMG_2000.JPG"), true, {});
        ChromaKey key;
        key.active = 1;
        key.keyColor = 1;
        m_Doc.Images().SetImageChromaKey(ids[1], key);
    }
    CGroupImagesView& view = MakeView(2, 1);
    ASSERT_EQ(PrimatteView, ChromaViewOnBackground);
    EXPECT_EQ(view.GetRightClickViews()[ChromaViewUnkeyed], ChromaViewOnBackground);
    view.SetPrimatteView(ChromaViewMatte);
    EXPECT_EQ(PrimatteView, ChromaViewMatte);
    // A right click on the current view leads back to the one shown before it, so entering the
    // matte from the background view records the background there.
    EXPECT_EQ(view.GetRightClickViews()[ChromaViewMatte], ChromaViewOnBackground);
    // Choosing a view also switches the chroma-key tool on; the test never calls SetTool itself.
    EXPECT_EQ(view.GetTool(), CImagesView::ToolChromaKey);
    view.SetPrimatteView(7); // not a view: nothing changes
    EXPECT_EQ(PrimatteView, ChromaViewMatte);

    const Rect cell = view.GetList().GetSlotRect(0);
    // Paints a cell whose thumbnail is already loaded, into an image of its own. The draw has to
    // succeed, so both thumbnails are asked for and awaited before the first use.
    const auto paint = [&](int index = 0) {
        const Rect r = view.GetList().GetSlotRect(index);
        QImage target(r.Width(), r.Height(), QImage::Format_RGB32);
        QPainter painter(&target);
        painter.translate(-r.left, -r.top);
        EXPECT_TRUE(view.DrawCell(&painter, index, r, OCP_FIRST));
        painter.end();
        return target;
    };
    for (int index : {0, 1}) {
        QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
        QPainter painter(&target);
        EXPECT_FALSE(view.DrawCell(&painter, index, view.GetList().GetSlotRect(index), OCP_FIRST));
    }
    view.WaitForThumbnails();
    const Rect k = view.GetKeyedImageRect(ids[0], cell);
    ASSERT_FALSE(k.IsRectEmpty());
    const QPoint centre((k.left + k.right) / 2 - cell.left, (k.top + k.bottom) / 2 - cell.top);
    // The leftmost column of the keyed picture at half height. It is black in the keyed view,
    // where the centre is not.
    const QPoint frame(k.left - cell.left, centre.y());
    // The matte is white where the subject stays and black where the key
    // removed the picture; an unkeyed picture stays all over.
    EXPECT_EQ(paint().pixel(centre), qRgb(255, 255, 255));
    {
        const Rect cell1 = view.GetList().GetSlotRect(1);
        const Rect k1 = view.GetKeyedImageRect(ids[1], cell1);
        ASSERT_FALSE(k1.IsRectEmpty());
        const int y = (k1.top + k1.bottom) / 2 - cell1.top;
        // The picture changes from green to red at its middle. A quarter of the width in from
        // either side is the middle of each half, well away from blended pixels at the boundary.
        const int quarter = k1.Width() / 4;
        const QImage keyedMatte = paint(1);
        EXPECT_EQ(keyedMatte.pixel(k1.left - cell1.left + quarter, y), qRgb(0, 0, 0));
        EXPECT_EQ(keyedMatte.pixel(k1.right - cell1.left - quarter, y), qRgb(255, 255, 255));
    }
    view.SetPrimatteView(ChromaViewKeyed);
    QImage keyed = paint();
    EXPECT_NE(keyed.pixel(centre), qRgb(0, 0, 0));
    EXPECT_EQ(keyed.pixel(frame), qRgb(0, 0, 0));

    // Zoomed to half, the picture keeps its centre.
    view.GetKeyView(ids[0]).zoom = 0.5;
    const Rect half = view.GetKeyedImageRect(ids[0], cell);
    EXPECT_EQ(half.Width(), k.Width() / 2);
    // Halving the width and the centre in whole pixels can shift the result by one.
    EXPECT_NEAR((half.left + half.right) / 2, (k.left + k.right) / 2, 1);
}

TEST_F(ImagesViewTest, BarKeysReachTheViewThroughTheDocument)
{
    AddImages(3);
    MakeView(3, 1);
    CAppOptions::Instance().m_ImagesCorrectDirectionKeys = true;
    // The event is constant, yet the view marks it as handled. That mark is how the sender learns
    // whether the key was taken; an unused key such as Q stays at 0.
    const MessageEvent down(Qt::Key_PageDown, {});
    m_Doc.FireDocumentEvent(down);
    EXPECT_EQ(down.m_Handled, 1);
    EXPECT_EQ(m_Commands, std::vector<UINT>{ID_ACTIVATE_IMAGE_WINDOW});
    const MessageEvent other(Qt::Key_Q, {});
    m_Doc.FireDocumentEvent(other);
    EXPECT_EQ(other.m_Handled, 0);
}

TEST_F(ImagesViewTest, ViewOfFiftyImagesMatchesItsGoldenPicture)
{
    const Ids ids = AddImages(50);
    // Five neighbouring cells in the first two rows differ in kind: one image off, one cropped to
    // half, one colour corrected, one turned, and a selected cell at index 11. The 50 images fill
    // the 10 x 5 grid exactly, so nothing is scrolled out of the picture.
    m_Doc.Images().SetImageOff(ids[6], true);
    CropScale crop;
    crop.scale = 0.5;
    m_Doc.Images().SetImageCropScale(ids[7], crop);
    m_Doc.Images().SetImageColorCorrection(ids[8], {0, 0, 0, 20, 0, 0});
    m_Doc.Images().AddImageRotation(ids[9], 100);
    CGroupImagesView& view = MakeView(10, 5, {1000, 640});
    view.GetList().SelectOnly(OwnerCellRef::Index(11), false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first paint asks for the thumbnails; they arrive in the background.
    view.GetList().RedrawNow();
    view.WaitForThumbnails();
    // Checked before grabbing, so a thumbnail that did not arrive is reported as such and not as a
    // mismatch of the whole picture.
    for (const std::string& id : ids)
        ASSERT_TRUE(view.HasThumbnail(id));
    const QImage picture = view.GetList().grab().toImage();
    EXPECT_TRUE(testsupport::MatchesGolden(picture, VELMOR_TEST_DATA "/images/images-view-50.png",
                                           24, 600));
}

// Thumbnails that arrive just before one cell is drawn at once (the idle
// pass, a queued redraw) must still reach the screen: the immediate paint
// takes in their cells' waiting updates.
TEST_F(ImagesViewTest, ThumbnailsArrivingBeforeADirectCellDrawReachTheScreen)
{
    const Ids ids = AddImages(4);
    CGroupImagesView& view = MakeView(2, 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    COwnerCellCtl& list = view.GetList();
    list.RedrawNow();
    // Every cell's thumbnail is taken and its cell marked for painting; one
    // cell is drawn at once before the others are painted.
    view.WaitForThumbnails();
    for (const std::string& id : ids)
        ASSERT_TRUE(view.HasThumbnail(id));
    // Draws cell 0 outside the normal paint cycle while the other three still wait for their
    // updates. If this paint dropped them, those cells would stay without pictures on the screen.
    list.RedrawCellNow(OwnerCellRef::Index(0));
    QCoreApplication::processEvents();

    // grabWindow reads what is really on the screen, while grab paints the list anew. An update
    // that was lost shows up as a difference between the two.
    const QImage screen = view.screen()->grabWindow(view.winId()).toImage();
    const QImage fresh = list.grab().toImage();
    // The screen picture covers the whole view and the other only the list, so points in the list
    // are moved by the list's place in the view.
    const QPoint offset = list.mapTo(&view, QPoint(0, 0));
    for (int i = 0; i < 4; ++i) {
        const Rect thumb = view.GetMetrics().GetThumbRect(list.GetSlotRect(i));
        const QPoint middle((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        EXPECT_EQ(screen.pixel(middle + offset), fresh.pixel(middle)) << "cell " << i;
    }
}

} // namespace
