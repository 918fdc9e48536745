// The crop and scale tool and the chroma-key tool driven through the cells
// of a real view with the mouse, the wheel and the keys: crop and scale drags
// and steps with their rounding and ranges, the keyed display's zoom, the
// right-button view switch, key copy and paste by click, pixel samples handed
// to the keying engine and the rubber band's regions.
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "MulDiv.h"
#include "Placement.h"
#include "TestSupport.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/NewKeyer.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ui/ImagesView.h"
#include "Velmor/shell/AppOptions.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr int kWidth = 120, kHeight = 90;
using Ids = std::vector<std::string>;

// Left half green, right half blue: a sample tells where it was taken.
QImage TwoColourPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(QColor(0, 200, 0));
    QPainter(&image).fillRect(kWidth / 2, 0, kWidth / 2, kHeight, QColor(0, 0, 200));
    return image;
}

class Recorder : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (const auto* e = dynamic_cast<const PrimatteSendSample*>(&event))
            samples.push_back(e->m_Sample);
        if (dynamic_cast<const ImageCropScaleChangeEvent*>(&event))
            ++cropChanges;
        return 0;
    }
    std::vector<Variant> samples;
    int cropChanges = 0;
};

class ImagesViewTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
        m_Doc.Advise(&m_Recorder);
        m_Options = CAppOptions::Instance();
        CAppOptions::Instance().m_ImagesCorrectUseChromaKey = true;
        CAppOptions::Instance().m_ImagesCorrectUseDevice = true;
        for (int n = 0; n < 3; ++n) {
            const auto bitmap = testsupport::BitmapOf(TwoColourPicture());
            const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
            m_Doc.Images().InsertImage(-1, id, {}, false, {});
            m_Ids.push_back(id);
        }
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        m_View->SetBeepHandler([] {});
        m_View->SetCommandHandler([](UINT) {});
        ArrangeSettings& arrange = m_View->GetArrange();
        arrange.Arrange = 1;
        arrange.IsLocked = false;
        arrange.NoAcross = 3;
        arrange.NoDown = 2;
        m_View->resize(700, 500);
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        m_View->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_View.get()));
    }
    void TearDown() override
    {
        m_View.reset();
        m_Doc.Unadvise(&m_Recorder);
        CAppOptions::Instance() = m_Options;
        PrimatteView = ChromaViewOnBackground;
        PrimatteOp = keyer::OpSelectBackground;
        PrimatteSampleMode = ChromaSampleContinuous;
    }

    COwnerCellCtl& List() { return m_View->GetList(); }
    Rect Cell(int index) { return List().GetSlotRect(index - List().GetFirstVisible()); }
    // Where the image shows in its cell (the keyed display at zoom 1).
    Rect Shown(int index)
    {
        const Rect t = m_View->GetMetrics().GetThumbRect(Cell(index));
        const PlacementRect p =
            FitSizeInRect({t.left, t.top, t.Width(), t.Height()}, kWidth, kHeight);
        return {p.x, p.y, p.x + p.width, p.y + p.height};
    }
    QPoint At(int index, double fx, double fy)
    {
        const Rect f = Shown(index);
        return {f.left + int(f.Width() * fx), f.top + int(f.Height() * fy)};
    }
    void Select(const std::vector<int>& cells)
    {
        m_View->SelectAllCells(false);
        for (int cell : cells)
            List().SetSelected(OwnerCellRef::Index(cell), true);
    }
    void Press(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(&List(), Qt::LeftButton, modifiers, p);
    }
    void Release(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseRelease(&List(), Qt::LeftButton, modifiers, p);
    }
    // A move with the left button held.
    void Move(QPoint p, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent move(QEvent::MouseMove, p, List().mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(&List(), &move);
    }
    void Wheel(int delta, Qt::KeyboardModifiers modifiers = {})
    {
        const QPoint p = At(0, 0.5, 0.5);
        QWheelEvent wheel(p, List().mapToGlobal(p), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&List(), &wheel);
    }
    void Type(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&List(), Qt::Key(key), modifiers);
    }
    void SetCrop(int n, double x, double y, double scale)
    {
        CropScale crop = m_Doc.Images().GetImageCropScale(m_Ids[std::size_t(n)]);
        crop.x = x;
        crop.y = y;
        crop.scale = scale;
        m_Doc.Images().SetImageCropScale(m_Ids[std::size_t(n)], crop);
    }
    // Where the chroma-key tool shows image n in its cell, zoomed and panned.
    Rect Keyed(int n)
    {
        const Rect f = Shown(n);
        const KeyViewTransform& view = m_View->GetKeyView(m_Ids[std::size_t(n)]);
        const auto w = int(f.Width() * view.zoom), h = int(f.Height() * view.zoom);
        const int left = int(w * view.panX + (f.left + f.right) / 2) - w / 2;
        const int top = int(h * view.panY + (f.top + f.bottom) / 2) - h / 2;
        return {left, top, left + w, top + h};
    }
    // A key the keying engine cannot read: keying that image fails.
    void SpoilKey(int n)
    {
        ChromaKey key;
        key.kind = ChromaKey::EngineSettings;
        key.active = 1;
        key.settings = "not keying settings";
        m_Doc.Images().SetImageChromaKey(m_Ids[std::size_t(n)], key);
    }
    CropScale Crop(int n) { return m_Doc.Images().GetImageCropScale(m_Ids[std::size_t(n)]); }
    ChromaKey Key(int n) const { return m_Doc.Images().GetImageChromaKey(m_Ids[std::size_t(n)]); }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_JobOptions{m_Dir.path()};
    CTheDocument m_Doc;
    Recorder m_Recorder;
    CAppOptions m_Options;
    Ids m_Ids;
    std::unique_ptr<CGroupImagesView> m_View;
};

// --- crop and scale

TEST_F(ImagesViewTools, CropDragMovesEverySelectedImageFromWhereItWas)
{
    struct Case
    {
        double x0, x1; // the two images' offsets before the drag
        double travel; // of the shown width, to the right
        double want0, want1;
    };
    const Case cases[] = {
        {0.1, -0.2, 0.5, 0.6, 0.3},
        // Past 1.0 the first keeps its offsets; the second moves.
        {0.6, 0.1, 0.5, 0.6, 0.6},
        {0.0, 0.33, -0.25, -0.25, 0.08},
    };
    m_View->SetTool(CImagesView::ToolCropScale);
    for (const Case& c : cases) {
        SetCrop(0, c.x0, 0.1, 1.0);
        SetCrop(1, c.x1, -0.1, 1.0);
        // A click on the first, then Shift extends the selection to the
        // second with the press that starts the drag.
        QTest::mouseClick(&List(), Qt::LeftButton, {}, At(0, 0.5, 0.5));
        const QPoint press = At(1, 0.5, 0.5);
        Press(press, Qt::ShiftModifier);
        ASSERT_EQ(m_View->GetSelectedIds(), (Ids{m_Ids[0], m_Ids[1]}));
        // Enough pixels for the fraction, not one more hundredth.
        const int w = Shown(1).Width();
        const int dx = int(std::ceil(std::abs(c.travel) * w)) * (c.travel < 0 ? -1 : 1);
        Move(press + QPoint(dx, 0));
        Release(press + QPoint(dx, 0));
        EXPECT_DOUBLE_EQ(Crop(0).x, c.want0) << c.x0 << " by " << c.travel;
        EXPECT_DOUBLE_EQ(Crop(1).x, c.want1) << c.x1 << " by " << c.travel;
        // The other offset and the scale stay.
        EXPECT_DOUBLE_EQ(Crop(0).y, 0.1);
        EXPECT_DOUBLE_EQ(Crop(1).y, -0.1);
        EXPECT_DOUBLE_EQ(Crop(1).scale, 1.0);
        EXPECT_TRUE(m_View->GetBaseValues().empty()); // the release empties them
    }

    // Out and back within one press: the image is where it began.
    SetCrop(0, 0.1, 0.1, 1.0);
    Select({0});
    const QPoint press = At(0, 0.5, 0.5);
    Press(press);
    const int fifth = int(std::ceil(0.2 * Shown(0).Width()));
    Move(press + QPoint(fifth, 0));
    EXPECT_DOUBLE_EQ(Crop(0).x, 0.3);
    Move(press);
    EXPECT_DOUBLE_EQ(Crop(0).x, 0.1);
    Release(press);
    EXPECT_DOUBLE_EQ(Crop(0).x, 0.1);
}

TEST_F(ImagesViewTools, ShiftDragScalesByTheVerticalTravelOnly)
{
    m_View->SetTool(CImagesView::ToolCropScale);
    const Rect cell = Cell(0);
    const double radius =
        std::sqrt(cell.Width() * cell.Width() / 4.0 + cell.Height() * cell.Height() / 4.0);
    // Straight down by the radius is a change of a quarter.
    const int quarter = int(std::ceil(radius));
    struct Case
    {
        double scale;
        int dx, dy;
        double want;
    };
    const Case cases[] = {
        {1.0, 0, quarter, 1.25}, {1.0, 0, -quarter, 0.75},
        {1.0, 150, 0, 1.0},      // straight right: the sine is 0
        {2.9, 0, quarter, 2.9},  // 3.15 is out of range
        {0.4, 0, -quarter, 0.4}, // and so is 0.15
    };
    for (const Case& c : cases) {
        SetCrop(0, 0.0, 0.0, c.scale);
        const QPoint press = At(0, 0.5, 0.5);
        Press(press);
        Type(Qt::Key_Shift); // sets the scale drag's start while pressed
        Move(press + QPoint(c.dx, c.dy), Qt::ShiftModifier);
        Release(press + QPoint(c.dx, c.dy), Qt::ShiftModifier);
        EXPECT_DOUBLE_EQ(Crop(0).scale, c.want) << c.scale << " by " << c.dx << ", " << c.dy;
        EXPECT_DOUBLE_EQ(Crop(0).x, 0.0);
    }

    // Down and back up within one press ends where it began.
    SetCrop(0, 0.0, 0.0, 1.0);
    const QPoint press = At(0, 0.5, 0.5);
    Press(press);
    Type(Qt::Key_Shift);
    Move(press + QPoint(0, quarter), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.25);
    Move(press, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.0);
    // Scaled down again, then Shift up: the crop drag goes on from there,
    // the scale drag's travel no part of it.
    Move(press + QPoint(0, quarter), Qt::ShiftModifier);
    QTest::keyRelease(&List(), Qt::Key_Shift);
    const int half = (Shown(0).Width() + 1) / 2;
    Move(press + QPoint(half, quarter));
    Release(press + QPoint(half, quarter));
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.25);
    EXPECT_DOUBLE_EQ(Crop(0).x, 0.5);
    EXPECT_DOUBLE_EQ(Crop(0).y, 0.0);
}

TEST_F(ImagesViewTools, KeysAndWheelStepTheCropAndStoreItEvenWhenOutOfRange)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        double x, scale;         // before
        double wantX, wantScale; // after
    };
    const Case cases[] = {
        {Qt::Key_Right, Qt::ControlModifier, 0.1, 1.0, 0.11, 1.0},
        {Qt::Key_Left, Qt::ControlModifier, -0.999, 1.0, -0.999, 1.0}, // -1.01 not taken
        {Qt::Key_Right, Qt::ControlModifier, 1.0, 1.0, 1.0, 1.0},
        {Qt::Key_PageDown, Qt::ControlModifier, 0.0, 1.0, 0.0, 1.01},
        {Qt::Key_PageUp, Qt::ControlModifier, 0.0, 1.0, 0.0, 0.99},
        {Qt::Key_PageDown, Qt::ControlModifier, 0.0, 3.0, 0.0, 3.0},
        {Qt::Key_PageUp, Qt::ControlModifier, 0.0, 0.25, 0.0, 0.25},
        // The corrections letters with Shift, no tool needed.
        {Qt::Key_R, Qt::ShiftModifier, 0.0, 1.0, 0.0, 1.01},
        {Qt::Key_I, Qt::ShiftModifier, 0.0, 1.0, 0.0, 0.99},
        {Qt::Key_G, Qt::ShiftModifier, 0.2, 1.0, 0.21, 1.0},
        {Qt::Key_J, Qt::ShiftModifier, 0.2, 1.0, 0.19, 1.0},
    };
    for (const Case& c : cases) {
        Select({0, 2});
        SetCrop(0, c.x, 0.0, c.scale);
        SetCrop(2, c.x, 0.0, c.scale);
        const int before = m_Recorder.cropChanges;
        Type(c.key, c.modifiers);
        for (int n : {0, 2}) {
            EXPECT_DOUBLE_EQ(Crop(n).x, c.wantX) << c.key << " on " << c.x;
            EXPECT_DOUBLE_EQ(Crop(n).scale, c.wantScale) << c.key << " on " << c.scale;
        }
        EXPECT_EQ(m_Recorder.cropChanges - before, 2) << c.key; // stored in any case
        EXPECT_DOUBLE_EQ(Crop(1).scale, 1.0);                   // not selected
    }
    // Up and down step the other offset.
    SetCrop(0, 0.0, 0.5, 1.0);
    Select({0});
    Type(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(Crop(0).y, 0.51);
    Type(Qt::Key_B, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Crop(0).y, 0.5);

    // One notch toward the user with the crop tool: two steps up.
    m_View->SetTool(CImagesView::ToolCropScale);
    SetCrop(0, 0.0, 0.0, 1.0);
    Wheel(-120);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.02);
    Wheel(120);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.0);
    // A touchpad's small deltas add up to steps; a part of a step stores
    // nothing.
    const int changes = m_Recorder.cropChanges;
    Wheel(-30);
    EXPECT_EQ(m_Recorder.cropChanges, changes);
    Wheel(-45);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.01);
    Wheel(15);
    Wheel(-60);
    EXPECT_DOUBLE_EQ(Crop(0).scale, 1.02);
    EXPECT_EQ(m_Recorder.cropChanges, changes + 2);
}

// --- the keyed display

TEST_F(ImagesViewTools, KeyedZoomIsRefusedAsAWholeOutsideItsRange)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    Select({0, 1});
    Type(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[0]).zoom, 1.04);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[1]).zoom, 1.04);
    EXPECT_TRUE(m_View->GetSelectedIds() == (Ids{m_Ids[0], m_Ids[1]})); // no navigation
    Wheel(-120);                                                        // two steps
    EXPECT_NEAR(m_View->GetKeyView(m_Ids[0]).zoom, 1.12, 1e-9);

    // One image near the top stops both; near the bottom likewise.
    m_View->GetKeyView(m_Ids[1]).zoom = 9.98;
    Type(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_NEAR(m_View->GetKeyView(m_Ids[0]).zoom, 1.12, 1e-9);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[1]).zoom, 9.98);
    m_View->GetKeyView(m_Ids[1]).zoom = 0.12;
    Type(Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_NEAR(m_View->GetKeyView(m_Ids[0]).zoom, 1.12, 1e-9);
    Type(Qt::Key_Right, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[0]).panX, 0.01);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[1]).panX, 0.01);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[2]).panX, 0.0);

    // One cell shown and nothing selected: the first visible image.
    m_View->GetArrange().Arrange = 0;
    m_View->RecalcLayout();
    Select({});
    Type(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_NEAR(m_View->GetKeyView(m_Ids[0]).zoom, 1.16, 1e-9);
}

TEST_F(ImagesViewTools, AltDragPansAndAltDoubleClickForgetsTheDisplay)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    Select({0});
    const Rect shown = Shown(0);
    const QPoint press = At(0, 0.5, 0.5);
    Press(press, Qt::AltModifier);
    Move(press + QPoint(shown.Width() / 4, 0), Qt::AltModifier);
    Release(press + QPoint(shown.Width() / 4, 0), Qt::AltModifier);
    EXPECT_NEAR(m_View->GetKeyView(m_Ids[0]).panX, 0.25, 0.01);
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[0]).panY, 0.0);
    EXPECT_TRUE(Key(0).IsDefault()); // a pan samples nothing

    QTest::mouseDClick(&List(), Qt::LeftButton, Qt::AltModifier, At(0, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(m_View->GetKeyView(m_Ids[0]).panX, 0.0);
}

TEST_F(ImagesViewTools, RightButtonSwitchesTheViewAndBackAgain)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        ChromaKeyView want;
    };
    PrimatteView = ChromaViewOnBackground;
    const Case cases[] = {
        {{}, ChromaViewUnkeyed},                                    // from on background
        {Qt::ControlModifier, ChromaViewMatte},                     //
        {Qt::ControlModifier | Qt::ShiftModifier, ChromaViewKeyed}, //
        {Qt::ShiftModifier, ChromaViewOnBackground},                //
        {Qt::ShiftModifier, ChromaViewKeyed}, // again: back to the one before it
        {{}, ChromaViewUnkeyed},              //
        {{}, ChromaViewKeyed},                // unkeyed again: back to keyed
    };
    for (const Case& c : cases) {
        QTest::mouseClick(&List(), Qt::RightButton, c.modifiers, At(1, 0.5, 0.5));
        EXPECT_EQ(PrimatteView, c.want) << int(c.modifiers);
    }
    // Without the tool the right button leaves the view alone.
    m_View->SetTool(CImagesView::ToolNone);
    QTest::mouseClick(&List(), Qt::RightButton, Qt::ControlModifier, At(1, 0.5, 0.5));
    EXPECT_EQ(PrimatteView, ChromaViewKeyed);
}

// --- keys copied, pasted and sampled by clicks

TEST_F(ImagesViewTools, CtrlClickCopiesAndShiftClickPastesTheKey)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    ChromaKey source;
    source.kind = ChromaKey::EngineSettings;
    source.active = 1;
    source.settings = "source";
    source.firstOperations = {{1, {1, 2, 3, 4}}};
    source.secondOperations = {{0, {5, 6, 7, 8}}};
    m_Doc.Images().SetImageChromaKey(m_Ids[0], source);
    ChromaKey own;
    own.firstOperations = {{0, {10, 10, 20, 20}}};
    own.secondOperations = {{1, {30, 30, 40, 40}}};
    for (int n : {1, 2})
        m_Doc.Images().SetImageChromaKey(m_Ids[std::size_t(n)], own);
    m_Doc.Images().GetChromaKeyUndo().Commit();

    QTest::mouseClick(&List(), Qt::LeftButton, Qt::ControlModifier, At(0, 0.5, 0.5));
    EXPECT_EQ(m_View->GetKeyClipboard(), source);
    EXPECT_TRUE(m_View->GetSelectedIds().empty()); // the click selects nothing

    // Shift keeps both own lists; Ctrl+Shift takes the first list, and with
    // Alt the second as well.
    QTest::mouseClick(&List(), Qt::LeftButton, Qt::ShiftModifier, At(1, 0.5, 0.5));
    ChromaKey want = source;
    want.firstOperations = own.firstOperations;
    want.secondOperations = own.secondOperations;
    EXPECT_EQ(Key(1), want);
    QTest::mouseClick(&List(), Qt::LeftButton,
                      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, At(2, 0.5, 0.5));
    EXPECT_EQ(Key(2), source);
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_EQ(Key(2), own);
    EXPECT_EQ(Key(1), want);

    // Off the picture nothing is copied.
    const Rect cell = Cell(0);
    QTest::mouseClick(&List(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(cell.left + 2, cell.top + 2));
    EXPECT_EQ(m_View->GetKeyClipboard(), source);
}

TEST_F(ImagesViewTools, AClickSamplesOnePixelAndKeysEverySelectedImageWithIt)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    PrimatteOp = keyer::OpSelectBackground;
    PrimatteSampleMode = ChromaSampleClick;
    Select({0, 2});
    QTest::mouseClick(&List(), Qt::LeftButton, {}, At(0, 0.25, 0.5));
    ASSERT_EQ(m_Recorder.samples.size(), 1u);
    const Variant& sample = m_Recorder.samples.front();
    ASSERT_EQ(sample.vt(), VT_I4); // one pixel, from the green half
    EXPECT_EQ(sample.lVal(), std::int32_t(RGB(0, 200, 0)));

    // Each selected image's key is the engine's answer to that sample.
    const ComPtr<keyer::IPrimatteKeyer> keyer = NewPrimatteKeyer();
    ASSERT_TRUE(keyer);
    ASSERT_EQ(keyer->SetSettings(Bstr::FromUtf8(std::string())), S_OK);
    ASSERT_EQ(keyer->SelectBackgroundColor(sample), S_OK);
    Bstr text;
    keyer->GetSettings(&text);
    for (int n : {0, 2}) {
        EXPECT_EQ(Key(n).kind, ChromaKey::EngineSettings);
        EXPECT_EQ(Key(n).active, 1);
        EXPECT_EQ(Key(n).settings, text.ToUtf8());
    }
    EXPECT_TRUE(Key(1).IsDefault());
    EXPECT_EQ(m_View->GetSelectedIds(), (Ids{m_Ids[0], m_Ids[2]})); // the click keeps them
    // The click is one undo step for both images.
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_TRUE(Key(0).IsDefault());
    EXPECT_TRUE(Key(2).IsDefault());

    // The blue half, and an operation that previews only: the tool bar hears
    // of it, no key changes.
    PrimatteOp = keyer::OpFineTune;
    QTest::mouseClick(&List(), Qt::LeftButton, {}, At(0, 0.75, 0.5));
    ASSERT_EQ(m_Recorder.samples.size(), 2u);
    EXPECT_EQ(m_Recorder.samples.back().lVal(), std::int32_t(RGB(0, 0, 200)));
    EXPECT_TRUE(Key(0).IsDefault());
}

TEST_F(ImagesViewTools, AHeldAdjustmentResendsItsSampleUntilTheRelease)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    PrimatteOp = keyer::OpSelectBackground;
    PrimatteSampleMode = ChromaSampleClick;
    Select({0});
    QTest::mouseClick(&List(), Qt::LeftButton, {}, At(0, 0.25, 0.5));
    const std::string keyed = Key(0).settings;

    PrimatteOp = keyer::OpSpillMore;
    PrimatteSampleMode = ChromaSampleContinuous;
    const QPoint press = At(0, 0.25, 0.5);
    Press(press);
    EXPECT_TRUE(m_View->IsSampleTimerActive());
    const std::size_t first = m_Recorder.samples.size();
    for (int wait = 0; wait < 100 && m_Recorder.samples.size() == first; ++wait)
        QTest::qWait(50);
    EXPECT_GT(m_Recorder.samples.size(), first); // sent again while held
    // Moving on the picture samples where the pointer is.
    Move(At(0, 0.75, 0.5));
    EXPECT_EQ(m_Recorder.samples.back().lVal(), std::int32_t(RGB(0, 0, 200)));
    Release(At(0, 0.75, 0.5));
    EXPECT_FALSE(m_View->IsSampleTimerActive());
    EXPECT_NE(Key(0).settings, keyed);
    const std::size_t sent = m_Recorder.samples.size();
    QTest::qWait(450);
    EXPECT_EQ(m_Recorder.samples.size(), sent);
    // The whole press is one undo step.
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_EQ(Key(0).settings, keyed);
}

TEST_F(ImagesViewTools, SamplesAtTheFarEdgesOfAZoomedPictureTakeItsLastPixels)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    PrimatteOp = keyer::OpSelectBackground;
    PrimatteSampleMode = ChromaSampleClick;
    Select({0});
    // Zoomed in, the last screen pixel maps past the picture's last pixel.
    m_View->GetKeyView(m_Ids[0]).zoom = 3.0;
    const Rect k = Keyed(0);
    ASSERT_GT(k.Width(), 2 * kWidth);
    const QPoint corner(k.right - 1, k.bottom - 1);
    EXPECT_NO_THROW(m_View->SampleImage(m_Ids[0], Cell(0), corner, corner));
    ASSERT_EQ(m_View->GetSample().vt(), VT_I4);
    EXPECT_EQ(m_View->GetSample().lVal(), std::int32_t(RGB(0, 0, 200)));
    // A band from inside past the corner: the last pixels only.
    EXPECT_NO_THROW(
        m_View->SampleImage(m_Ids[0], Cell(0), corner - QPoint(1, 1), corner + QPoint(40, 40)));
    EXPECT_EQ(m_View->GetSample().vt(), VT_I4);
    EXPECT_EQ(Key(0).kind, ChromaKey::EngineSettings);
}

TEST_F(ImagesViewTools, AKeyingFailureKeepsWhatItKeyedAsOneUndoStep)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    PrimatteOp = keyer::OpSelectBackground;
    PrimatteSampleMode = ChromaSampleClick;
    Select({0, 2});
    SpoilKey(2);
    m_Doc.Images().GetChromaKeyUndo().Commit();
    const ChromaKey spoilt = Key(2);
    EXPECT_ANY_THROW(m_View->BeginSamplePress(m_Ids[0], Cell(0), At(0, 0.25, 0.5)));
    EXPECT_EQ(Key(0).kind, ChromaKey::EngineSettings); // keyed before the failure
    EXPECT_EQ(Key(2), spoilt);
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_TRUE(Key(0).IsDefault());
    EXPECT_EQ(Key(2), spoilt);
}

TEST_F(ImagesViewTools, AHeldPressEndsOnAFailingResendAToolChangeOrTheJobClosing)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    PrimatteOp = keyer::OpSpillMore;
    PrimatteSampleMode = ChromaSampleContinuous;
    Select({0, 2});
    // Time for three re-sends.
    const auto waitForResends = [] { QTest::qWait(650); };

    // The keyer fails once the press is held: one box, and the press is
    // over (no more re-sends, moves sample nothing).
    ui::ModalHook boxes;
    const QPoint press = At(0, 0.25, 0.5);
    Press(press);
    ASSERT_TRUE(m_View->IsSampleTimerActive());
    SpoilKey(2);
    QTest::qWaitFor([&] { return !boxes.MessageBoxes().empty(); }, 5000);
    waitForResends();
    EXPECT_EQ(boxes.MessageBoxes().size(), 1u);
    EXPECT_FALSE(m_View->IsSampleTimerActive());
    const std::size_t sent = m_Recorder.samples.size();
    Move(At(0, 0.75, 0.5));
    Release(At(0, 0.75, 0.5));
    EXPECT_EQ(m_Recorder.samples.size(), sent);
    // What the press changed is one step.
    ASSERT_EQ(Key(0).kind, ChromaKey::EngineSettings);
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_TRUE(Key(0).IsDefault());
    EXPECT_TRUE(Key(2).IsDefault());

    // A tool change and the job's closing end a held press likewise.
    Select({0});
    const std::function<void()> endings[] = {
        [&] { m_View->SetTool(CImagesView::ToolCropScale); },
        [&] { m_View->OnFileClose(); },
    };
    for (const auto& end : endings) {
        m_View->SetTool(CImagesView::ToolChromaKey);
        Press(press);
        ASSERT_TRUE(m_View->IsSampleTimerActive());
        end();
        EXPECT_FALSE(m_View->IsSampleTimerActive());
        const std::size_t before = m_Recorder.samples.size();
        waitForResends();
        EXPECT_EQ(m_Recorder.samples.size(), before);
        Release(press);
    }
    EXPECT_EQ(boxes.MessageBoxes().size(), 1u);
}

// --- the rubber band

TEST_F(ImagesViewTools, TheRubberBandAddsARegionWhicheverWayItIsDrawn)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    Select({0});
    // The band is a rectangle while Ctrl is held: its press and release
    // switch the shape, and so does its state on a move (it may have
    // changed while another window had the keyboard).
    const auto drag = [&](QPoint from, QPoint to, bool rectangle) {
        Press(from);
        EXPECT_TRUE(m_View->IsMarqueeActive());
        EXPECT_TRUE(m_View->IsMarqueeEllipse());
        const Qt::KeyboardModifiers held = rectangle ? Qt::ControlModifier : Qt::NoModifier;
        if (rectangle) {
            QTest::keyPress(&List(), Qt::Key_Control);
            EXPECT_FALSE(m_View->IsMarqueeEllipse());
            QTest::keyRelease(&List(), Qt::Key_Control);
            EXPECT_TRUE(m_View->IsMarqueeEllipse());
        }
        Move((from + to) / 2, held);
        EXPECT_EQ(m_View->IsMarqueeEllipse(), !rectangle);
        Move(to, held);
        Release(to, held);
        EXPECT_FALSE(m_View->IsMarqueeActive());
    };
    const QPoint a = At(0, 0.25, 0.2), b = At(0, 0.75, 0.8);

    PrimatteOp = keyer::OpProtectArea;
    drag(a, b, false);
    ASSERT_EQ(Key(0).firstOperations.size(), 1u);
    const ChromaKeyOperation region = Key(0).firstOperations[0];
    EXPECT_EQ(region.kind, 1); // an ellipse
    EXPECT_NEAR(region.values[0], 250, 10);
    EXPECT_NEAR(region.values[1], 200, 15);
    EXPECT_NEAR(region.values[2], 750, 10);
    EXPECT_NEAR(region.values[3], 800, 15);
    EXPECT_TRUE(Key(0).secondOperations.empty());

    // Garbage: right to left and bottom to top, a rectangle with Ctrl.
    PrimatteOp = keyer::OpGarbageArea;
    drag(b, a, true);
    ASSERT_EQ(Key(0).secondOperations.size(), 1u);
    ChromaKeyOperation want = region;
    want.kind = 0;
    EXPECT_EQ(Key(0).secondOperations[0], want);
    EXPECT_EQ(Key(0).firstOperations.size(), 1u);
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_TRUE(Key(0).secondOperations.empty());

    // Zoomed and panned, the band's points map through the shown picture.
    m_View->GetKeyView(m_Ids[0]) = {2.0, 0.1, 0.1};
    const Rect k = Keyed(0);
    const auto on = [&](int x, int y) {
        return QPoint(k.left + MulDiv(x, k.Width(), kWidth),
                      k.top + MulDiv(y, k.Height(), kHeight));
    };
    PrimatteOp = keyer::OpProtectArea;
    drag(on(30, 18), on(90, 72), false);
    ASSERT_EQ(Key(0).firstOperations.size(), 2u);
    EXPECT_EQ(Key(0).firstOperations[1], (ChromaKeyOperation{1, {250, 200, 750, 800}}));
    m_View->GetKeyView(m_Ids[0]) = {};

    // A marquee sample hands the engine the pixels under the band.
    PrimatteOp = keyer::OpSelectBackground;
    PrimatteSampleMode = ChromaSampleMarquee;
    drag(At(0, 0.1, 0.1), At(0, 0.3, 0.4), false);
    ASSERT_FALSE(m_Recorder.samples.empty());
    EXPECT_TRUE(m_Recorder.samples.back().vt() & VT_ARRAY);
    EXPECT_EQ(Key(0).kind, ChromaKey::EngineSettings);
}

TEST_F(ImagesViewTools, EscapeCancelsTheRubberBand)
{
    m_View->SetTool(CImagesView::ToolChromaKey);
    Select({0});
    PrimatteOp = keyer::OpProtectArea;
    const QPoint a = At(0, 0.25, 0.25), b = At(0, 0.75, 0.75);
    List().repaint();
    m_View->WaitForThumbnails();
    const QImage before = List().grab().toImage();
    Press(a);
    Move(b);
    List().repaint();
    EXPECT_NE(List().grab().toImage(), before); // the band shows
    Type(Qt::Key_Escape);
    EXPECT_FALSE(m_View->IsMarqueeActive());
    Move(a);
    Release(a);
    EXPECT_TRUE(Key(0).firstOperations.empty());
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanUndo());
    EXPECT_EQ(List().grab().toImage(), before);
}

} // namespace
