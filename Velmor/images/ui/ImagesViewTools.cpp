// The crop and scale tool and the chroma-key tool in the cells of the images
// view: crop drags, scale drags and their key and wheel steps; the keyed
// display's pan; the right-button view switch; copying and pasting a key by
// clicking on an image; pixel samples handed to the keying engine; and the
// rubber band that adds protect and garbage regions to a key.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImagesView.h"

#include "ErrorReporters.h"
#include "MulDiv.h"
#include "Placement.h"
#include "Velmor/images/NewKeyer.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/PrimatteOperations.h"
#include "Velmor/images/PrimatteState.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Half away from zero, to hundredths.
double RoundHundredths(double v)
{
    // Adds half a hundredth away from zero and cuts the rest: 0.236 gives 24.1, then 0.24, and
    // -0.236 gives -0.24. Zero takes the second branch and still compares equal to 0.
    return v > 0 ? std::trunc(v * 100 + 0.5) / 100 : std::trunc(v * 100 - 0.5) / 100;
}

// Both ends count as inside. Callers round first and drop a value that fails the test; they do not
// clamp it to the limit.
bool InOffsetRange(double v)
{
    return v >= -1.0 && v <= 1.0;
}

bool InScaleRange(double v)
{
    return v >= 0.25 && v <= 3.0;
}

// Right and bottom are exclusive, so a rect from 10 to 20 holds 10 but not 20, and an empty rect
// holds no point.
bool Contains(const Rect& r, QPoint p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

QRect ToQRect(const Rect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

// A point of the keyed display as a pixel of the w x h picture shown in k.
QPoint PictureOf(QPoint p, const Rect& k, Size size)
{
    // k must not be empty, as its width and height are the divisors. The result is not confined to
    // the picture: with k 200 wide and a picture 100 wide, an offset of 199 maps to 99.5 and
    // rounds to 100, one past the last pixel.
    return {MulDiv(p.x() - k.left, size.cx, k.Width()), MulDiv(p.y() - k.top, size.cy, k.Height())};
}

constexpr int kSampleInterval = 200; // ms between the re-sends of a held sample
constexpr int kWheelStep = 60;       // wheel delta of one step (half a notch)

} // namespace

// --- crop and scale

CImagesView::ORIGINAL CImagesView::CurrentValues(const std::string& id) const
{
    return {Doc().Images().GetImageCropScale(id), Doc().Images().GetImageColorCorrection(id)};
}

void CImagesView::StoreBaseValues(std::int32_t index)
{
    // An index outside the list stores nothing, so a press beyond the cells is harmless here.
    if (index < 0 || index >= m_List->GetCellCount())
        return;
    const std::string id = GetCellImageId(index);
    m_BaseValues[id] = CurrentValues(id);
}

// Gives the source picture's size in pixels, or a zero Size for a blank, removed or unreadable
// image. Callers skip the image on a zero width or on the empty rect they get from it.
Size CImagesView::ToolImageSize(const std::string& id)
{
    // An image removed during a press has no cell any more.
    if (!HasImageCell(id) || Doc().Images().IsImageBlank(id))
        return {};
    const ComPtr<mzrImage::IBitmap> bitmap =
        Doc().Images().GetImageBitmap(id, ImageBitmapMode::Source);
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return {};
    return {bitmap->GetWidth(), bitmap->GetHeight()};
}

// dx and dy are the whole distance from the press, not from the last move, so each move recomputes
// the offsets from the base values.
void CImagesView::DragCrop(const Rect& cell, int dx, int dy)
{
    const Rect t = m_Metrics.GetThumbRect(cell);
    for (const std::string& id : GetSelectedIds()) {
        const Size size = ToolImageSize(id);
        if (size.cx <= 0 || t.IsRectEmpty())
            continue;
        // The offset is a fraction of the picture as fitted into the thumb, so the same drag
        // shifts a narrow picture by a larger fraction than a wide one.
        const PlacementRect shown =
            FitSizeInRect({t.left, t.top, t.Width(), t.Height()}, size.cx, size.cy);
        if (shown.width <= 0 || shown.height <= 0)
            continue;
        // Cut toward zero to whole hundredths: 20 pixels over a shown width of 150 give 0.13, and
        // with a base x of 0.10 the new offset is 0.23.
        const double fx = std::trunc(double(dx) / shown.width * 100) / 100;
        const double fy = std::trunc(double(dy) / shown.height * 100) / 100;
        // The press stored a base for the pressed cell only. The other selected images get theirs
        // here on the first move that reaches them, before their offsets change.
        const auto it = m_BaseValues.find(id);
        const CropScale base =
            it != m_BaseValues.end()
                ? it->second.cropScale
                : m_BaseValues.emplace(id, CurrentValues(id)).first->second.cropScale;
        const CropScale current = Doc().Images().GetImageCropScale(id);
        // Starts from the current values, so a scale changed with Shift during the same press is
        // kept while the offsets follow the drag.
        CropScale crop = current;
        const double x = RoundHundredths(base.x + fx), y = RoundHundredths(base.y + fy);
        // The axes move together or not at all: if x would reach 1.05, y also stays where it is
        // for this move.
        if (InOffsetRange(x) && InOffsetRange(y)) {
            crop.x = x;
            crop.y = y;
        }
        // Against where the image is now, not where the drag began: a drag
        // brought back to its start puts the image back at its base offsets.
        if (crop.x != current.x || crop.y != current.y)
            Doc().Images().SetImageCropScale(id, crop);
    }
}

// Turns the distance from m_ScaleBase into a scale change measured against the cell's half
// diagonal. In a 160 by 120 cell the radius is 100; a drag of 100 straight down gives a distance
// of 50, a sine of 1 and a total of 0.25. Down enlarges, up shrinks, and a purely sideways drag
// has a sine of 0 and changes nothing.
void CImagesView::DragScale(const Rect& cell, int dx, int dy)
{
    const double w = cell.Width(), h = cell.Height();
    const auto radius = float(std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2)));
    // A cell without extent would make the radius a zero divisor below.
    if (radius <= 0)
        return;
    const double distance = std::sqrt(double(dx) * dx + (dy / 2.0) * (dy / 2.0));
    const double total = distance / radius * std::sin(std::atan2(double(dy), double(dx))) * 0.5;
    // Only the part not yet applied is added, in whole hundredths. With 0.25 applied and a total
    // of 0.257 the step is 0, and the rest waits for a later move.
    const double step = std::trunc((total - m_ScaleStep) * 100) / 100;
    if (step == 0)
        return;
    for (const std::string& id : GetSelectedIds()) {
        if (Doc().Images().IsImageBlank(id))
            continue;
        CropScale crop = Doc().Images().GetImageCropScale(id);
        if (const double scale = RoundHundredths(crop.scale + step); InScaleRange(scale))
            crop.scale = scale;
        Doc().Images().SetImageCropScale(id, crop);
    }
    // One running total serves all selected images, so it advances even when an image kept its
    // scale because of the range.
    m_ScaleStep += step;
}

// Moves the selected images by dx and dy hundredths. As in DragCrop, one axis out of range holds
// back both.
void CImagesView::NudgeCrop(std::int32_t dx, std::int32_t dy)
{
    for (const std::string& id : GetSelectedIds()) {
        if (Doc().Images().IsImageBlank(id))
            continue;
        CropScale crop = Doc().Images().GetImageCropScale(id);
        // Rounding after each step keeps the offset on a hundredth, so repeated keys do not pile
        // up binary fractions and the limits of -1 and 1 can be met exactly.
        const double x = RoundHundredths(crop.x + 0.01 * dx);
        const double y = RoundHundredths(crop.y + 0.01 * dy);
        if (InOffsetRange(x) && InOffsetRange(y)) {
            crop.x = x;
            crop.y = y;
        }
        Doc().Images().SetImageCropScale(id, crop);
    }
}

// Changes the scale by whole hundredths, positive steps enlarging; an image whose scale would
// leave the range keeps the one it has.
void CImagesView::StepScale(std::int32_t steps)
{
    for (const std::string& id : GetSelectedIds()) {
        if (Doc().Images().IsImageBlank(id))
            continue;
        CropScale crop = Doc().Images().GetImageCropScale(id);
        if (const double scale = RoundHundredths(crop.scale + 0.01 * steps); InScaleRange(scale))
            crop.scale = scale;
        Doc().Images().SetImageCropScale(id, crop);
    }
    // The steps count toward a scale drag in progress: with 0.10 dragged and two steps up the
    // total is 0.12, so a pointer standing for 0.155 adds only 0.03 more.
    m_ScaleStep += 0.01 * steps;
}

// True means the key was taken, even when the range or a blank image left nothing to change.
bool CImagesView::CropLetterKey(int key)
{
    switch (key) {
    case Qt::Key_R:
        StepScale(1);
        return true;
    case Qt::Key_I:
        StepScale(-1);
        return true;
    case Qt::Key_G:
        NudgeCrop(1, 0);
        return true;
    case Qt::Key_J:
        NudgeCrop(-1, 0);
        return true;
    case Qt::Key_B:
        NudgeCrop(0, -1);
        return true;
    case Qt::Key_K:
        NudgeCrop(0, 1);
        return true;
    default:
        return false;
    }
}

bool CImagesView::CropCtrlKey(int key)
{
    // Page Down enlarges and Page Up shrinks, the same direction as the wheel, where a positive
    // delta becomes negative steps.
    switch (key) {
    case Qt::Key_PageUp:
        StepScale(-1);
        return true;
    case Qt::Key_PageDown:
        StepScale(1);
        return true;
    case Qt::Key_Left:
        NudgeCrop(-1, 0);
        return true;
    case Qt::Key_Up:
        NudgeCrop(0, -1);
        return true;
    case Qt::Key_Right:
        NudgeCrop(1, 0);
        return true;
    case Qt::Key_Down:
        NudgeCrop(0, 1);
        return true;
    default:
        return false;
    }
}

// --- the keyed display

void CImagesView::PanKeyView(const std::string& id, const Rect& cell, int dx, int dy)
{
    if (cell.IsRectEmpty())
        return;
    const Rect k = KeyedImageRect(id, cell, ToolImageSize(id), nullptr);
    // An image without a usable picture has no extent to measure the pan against, and its width
    // and height are divisors below.
    if (k.IsRectEmpty())
        return;
    KeyViewTransform& view = GetKeyView(id);
    // The pan is kept as a fraction of the displayed size, not in pixels: 20 pixels over a display
    // 400 wide add 0.05.
    view.panX += double(dx) / k.Width();
    view.panY += double(dy) / k.Height();
    RedrawImageCell(id);
}

void CImagesView::OnCellRButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                    std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellRButtonDown(control, index, cell, flags, x, y);
    if (m_Tool != ToolChromaKey)
        return;
    const bool ctrl = (flags & OMK_CONTROL) != 0, shift = (flags & OMK_SHIFT) != 0;
    // The pair is tested first, otherwise Ctrl with Shift would be taken for Ctrl alone.
    const ChromaKeyView view = ctrl && shift ? ChromaViewKeyed
                               : ctrl        ? ChromaViewMatte
                               : shift       ? ChromaViewOnBackground
                                             : ChromaViewUnkeyed;
    // Choosing the view shown goes back to the one shown before it.
    SetPrimatteView(view == PrimatteView ? m_RightClickViews[std::size_t(view)] : view);
}

void CImagesView::OnCellRButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                      std::uint32_t flags, int x, int y)
{
    // The second press of a quick pair arrives as a double click; handling it as a press lets fast
    // right clicks switch the view each time.
    OnCellRButtonDown(control, index, cell, flags, x, y);
}

// --- the pointer, the wheel and the keys

void CImagesView::ToolLButtonDown(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                  QPoint point)
{
    if (m_Tool == ToolCropScale) {
        // The crop drag measures from m_PressPoint and the scale drag from m_ScaleBase. They start
        // together and part when Shift is pressed or released during the drag.
        m_PressPoint = m_ScaleBase = m_LastPoint = point;
        m_ScaleStep = 0;
        StoreBaseValues(index);
    } else if (m_Tool == ToolChromaKey) {
        ChromaKeyPress(index, cell, flags, point);
    }
}

// Order decides here: Ctrl on the picture copies the key, Shift on it pastes, and both come before
// the selection test. After that Alt starts a pan, a press on the picture starts a sample, and a
// press beside it selects the cell.
void CImagesView::ChromaKeyPress(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                 QPoint point)
{
    const std::string id = GetCellImageId(index);
    const bool ctrl = (flags & OMK_CONTROL) != 0, shift = (flags & OMK_SHIFT) != 0;
    const bool alt = (m_PressModifiers & Qt::AltModifier) != 0;
    // The point must lie in the thumb and in the picture as displayed, so neither the margin
    // beside the picture nor a part outside the thumb counts.
    const bool onImage = Contains(m_Metrics.GetThumbRect(cell), point) &&
                         Contains(KeyedImageRect(id, cell, ToolImageSize(id), nullptr), point);
    if (onImage && ctrl && !shift) {
        m_KeyClipboard = Doc().Images().GetImageChromaKey(id);
        m_ClickHandled = true;
        return;
    }
    // Shift alone pastes the key but leaves the image its own regions. Adding Ctrl also replaces
    // firstOperations, which hold the protect regions, and adding Alt replaces secondOperations,
    // the garbage regions.
    if (onImage && shift) {
        const ChromaKey own = Doc().Images().GetImageChromaKey(id);
        ChromaKey key = m_KeyClipboard;
        if (!ctrl)
            key.firstOperations = own.firstOperations;
        if (!alt)
            key.secondOperations = own.secondOperations;
        Doc().Images().SetImageChromaKey(id, key);
        // Committed at once, because this press sets no capture and its release therefore commits
        // nothing.
        Doc().Images().GetChromaKeyUndo().Commit();
        m_ClickHandled = true;
        return;
    }
    // Copying and pasting have returned by now, so they also work on a cell with selection order
    // 0, while panning and sampling do not.
    if (m_List->GetSelectionOrder(OwnerCellRef::Index(index)) == 0)
        return;
    // The press only records where the pan starts. ToolMouseMove checks Alt again on each move
    // before it pans.
    if (alt) {
        m_LastPoint = m_PressPoint = m_ScaleBase = point;
        m_SampleImageId = id;
        m_SampleCell = cell;
        m_ToolCapture = true;
    } else if (onImage) {
        // True means the press is to draw a band. A press with Ctrl on the picture has returned
        // above, so the band starts as an ellipse and becomes a rectangle when Ctrl goes down
        // during the drag.
        if (BeginSamplePress(id, cell, point))
            BeginMarquee(cell, !ctrl);
    } else {
        SelectCellOnly(index);
    }
}

bool CImagesView::ToolMouseMove(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                QPoint point)
{
    if (m_Tool == ToolCropScale) {
        if (!m_ListPressed || !(flags & OMK_LBUTTON))
            return true;
        // Every cell has the size of the pressed one; the pointer may have
        // left the control.
        const Rect pressed = m_List->GetSlotRect(0);
        // Shift can change during the press. ToolKeyDown and ToolKeyUp move the start points then,
        // so neither drag jumps when the other takes over.
        if (flags & OMK_SHIFT)
            DragScale(pressed, point.x() - m_ScaleBase.x(), point.y() - m_ScaleBase.y());
        else
            DragCrop(pressed, point.x() - m_PressPoint.x(), point.y() - m_PressPoint.y());
        m_LastPoint = point;
        return true;
    }
    if (m_Tool != ToolChromaKey)
        return false;
    // The move still counts as handled, so the tool keeps it even when no press is being followed.
    if (!m_ToolCapture)
        return true;
    if (m_MarqueeActive) {
        // Ctrl may have changed while another window had the keyboard.
        SetMarqueeShape((flags & OMK_CONTROL) == 0);
        MoveMarquee(point);
    } else if (m_MoveModifiers & Qt::AltModifier) {
        // The pan adds up, so it takes the distance since the last move, unlike the crop drag,
        // which takes the distance since the press.
        PanKeyView(m_SampleImageId, m_SampleCell, point.x() - m_LastPoint.x(),
                   point.y() - m_LastPoint.y());
    } else if (index >= 0) {
        const std::string id = GetCellImageId(index);
        if (Contains(m_Metrics.GetThumbRect(cell), point) &&
            Contains(KeyedImageRect(id, cell, ToolImageSize(id), nullptr), point))
            ContinueSample(m_SampleImageId, cell, point);
    }
    // Set last, because the pan and ContinueSample both compare the new point with the previous
    // one.
    m_LastPoint = point;
    return true;
}

void CImagesView::ToolLButtonUp(std::int32_t index, const Rect& cell, QPoint point)
{
    if (m_Tool == ToolCropScale) {
        // Dropping the bases makes the next press start from the values this drag left behind.
        m_BaseValues.clear();
        return;
    }
    if (m_Tool != ToolChromaKey)
        return;
    // The rubber band ends with the press, whatever the sample does.
    struct EndBand
    {
        CImagesView* view;
        ~EndBand()
        {
            if (view->m_MarqueeActive)
                view->EndMarquee(true);
        }
    } endBand{this};
    // The band must still be active in this call, since EndSamplePress applies it only then;
    // endBand closes it on the way out, also when the call throws.
    if (m_ToolCapture)
        EndSamplePress(index >= 0 ? GetCellImageId(index) : std::string(), cell, point);
}

bool CImagesView::ToolLButtonDblClk(std::int32_t index, const Rect& cell, QPoint point)
{
    if (m_Tool != ToolChromaKey)
        return false;
    const std::string id = GetCellImageId(index);
    if (m_PressModifiers & Qt::AltModifier) {
        // Forgets the image's zoom and pan, so that its display starts over.
        m_KeyViews.erase(id);
        RedrawImageCell(id);
    } else {
        // The second click samples like the first. The result is not used, so in a band mode no
        // band begins and the release applies nothing.
        BeginSamplePress(id, cell, point);
    }
    return true;
}

bool CImagesView::ToolMouseWheel(int delta)
{
    if (m_Tool != ToolChromaKey && m_Tool != ToolCropScale)
        return false;
    // Touchpads and fine wheels send parts of a notch: they add up to steps,
    // and a part that makes no step yet changes nothing.
    m_WheelRemainder += std::int16_t(delta);
    // The sign turns over: a delta of 90 gives -1 step and leaves 30, and another 90 makes 120,
    // which gives -2 steps and leaves 0.
    const std::int32_t steps = m_WheelRemainder / -kWheelStep;
    m_WheelRemainder += steps * kWheelStep;
    if (steps == 0)
        return true;
    if (m_Tool == ToolChromaKey)
        ZoomKeyViews(steps);
    else
        StepScale(steps);
    return true;
}

bool CImagesView::ToolKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // Only the band is dropped. The press goes on until the button is released, and the release
    // then finds no active band to apply.
    if (key == Qt::Key_Escape && m_MarqueeActive) {
        EndMarquee(false);
        return true;
    }
    // Alt with the page and arrow keys zooms and pans the keyed display; the
    // keys stop there, so that the images panned stay the selected ones.
    if (m_Tool == ToolChromaKey && (modifiers & Qt::AltModifier)) {
        switch (key) {
        case Qt::Key_PageUp:
            ZoomKeyViews(-1);
            return true;
        case Qt::Key_PageDown:
            ZoomKeyViews(1);
            return true;
        case Qt::Key_Left:
            NudgeKeyViews(-1, 0);
            return true;
        case Qt::Key_Up:
            NudgeKeyViews(0, -1);
            return true;
        case Qt::Key_Right:
            NudgeKeyViews(1, 0);
            return true;
        case Qt::Key_Down:
            NudgeKeyViews(0, 1);
            return true;
        default:
            break;
        }
    }
    if (!m_ListPressed)
        return false;
    // The scale drag starts afresh at the pointer with nothing applied. Auto-repeat is left out
    // because each repeat would move the start again and break up the drag.
    if (key == Qt::Key_Shift && !autoRepeat) {
        m_ScaleBase = m_LastPoint;
        m_ScaleStep = 0;
        return true;
    }
    // The rubber band is a rectangle while Ctrl is held, an ellipse
    // otherwise.
    if (key == Qt::Key_Control && m_MarqueeActive) {
        SetMarqueeShape(false);
        return true;
    }
    return false;
}

// Shifts the crop's start by the distance of the scale drag. Pressed at 100, dragged to 130, then
// scaled to 170, the start becomes 140, so the crop still stands at 30.
void CImagesView::ToolKeyUp(int key)
{
    // The crop drag goes on from where the scale drag left the pointer.
    if (key == Qt::Key_Shift && m_ListPressed)
        m_PressPoint += m_LastPoint - m_ScaleBase;
    if (key == Qt::Key_Control && m_MarqueeActive)
        SetMarqueeShape(true);
}

void CImagesView::OnCellKeyDown(COwnerCellCtl* control, std::uint32_t key, std::uint32_t repeat,
                                std::uint32_t flags)
{
    // No navigation while a press holds the cells.
    if (!m_ListPressed)
        COwnerCellCtlOwner::OnCellKeyDown(control, key, repeat, flags);
}

// --- sampling

bool CImagesView::BeginSamplePress(const std::string& id, const Rect& cell, QPoint point)
{
    if (!HasImageCell(id) || Doc().Images().IsImageBlank(id))
        return false;
    const keyer::Operation op = PrimatteOp;
    const ChromaSampleMode mode = PrimatteSampleMode;
    // Cleared so that the commit at the end of the press answers only for samples of this press.
    m_SampleTaken = false;
    // Protect and garbage regions are drawn as a band whatever the sample mode. Nothing is sampled
    // yet; the release does the work.
    if (op == keyer::OpProtectArea || op == keyer::OpGarbageArea || mode == ChromaSampleMarquee) {
        m_PressPoint = m_LastPoint = point;
        m_SampleImageId = id;
        m_SampleCell = cell;
        m_ToolCapture = true;
        return true;
    }
    if (mode == ChromaSampleContinuous) {
        m_PressPoint = m_LastPoint = point;
        m_SampleImageId = id;
        m_SampleCell = cell;
        m_ToolCapture = true;
        // The timer re-sends this press's sample, never an earlier one's.
        m_Sample.Clear();
        SampleImage(id, cell, point, point);
        // A range test on the enumerators, so their order matters: the operations from OpSpillMore
        // to OpDetailLess are sent again while the button is held, even if the pointer rests.
        if (op >= keyer::OpSpillMore && op <= keyer::OpDetailLess) {
            // Made on first use and then kept; creating it again would connect a second
            // ResendSample.
            if (!m_SampleTimer) {
                m_SampleTimer = new QTimer(this);
                m_SampleTimer->setInterval(kSampleInterval);
                QObject::connect(m_SampleTimer, &QTimer::timeout, this, [this] { ResendSample(); });
            }
            m_SampleTimer->start();
        }
        return false;
    }
    // A single sample is complete with the press: it is committed here and no capture is set, so
    // moves and the release add nothing.
    SampleImage(id, cell, point, point);
    Doc().Images().GetChromaKeyUndo().Commit();
    return false;
}

void CImagesView::ContinueSample(const std::string& id, const Rect& cell, QPoint point)
{
    // A move that stays on the same pixel sends nothing; the repeats of a resting pointer are left
    // to the timer.
    if (point != m_LastPoint && PrimatteOp != keyer::OpProtectArea &&
        PrimatteOp != keyer::OpGarbageArea && PrimatteSampleMode == ChromaSampleContinuous)
        SampleImage(id, cell, point, point);
}

void CImagesView::ResendSample()
{
    // A press whose sample failed has nothing to send.
    if (m_Sample.vt() == VT_EMPTY)
        return;
    RunReportingErrorsAndGoOn([&] {
        try {
            SendSample(m_Sample);
        } catch (...) {
            // The press ends before the box: no tick may stack a second one.
            EndToolPress();
            throw;
        }
    });
}

// Breaks a press off: unlike EndSamplePress it discards the band without applying it. A second
// call changes nothing, as the capture is already gone.
void CImagesView::EndToolPress()
{
    if (m_SampleTimer)
        m_SampleTimer->stop();
    if (m_MarqueeActive)
        EndMarquee(false);
    if (!std::exchange(m_ToolCapture, false))
        return;
    // Samples sent before the break are already in the keys, so they are committed as one step.
    if (std::exchange(m_SampleTaken, false))
        Doc().Images().GetChromaKeyUndo().Commit();
}

void CImagesView::EndSamplePress(const std::string&, const Rect&, QPoint point)
{
    if (m_SampleTimer)
        m_SampleTimer->stop();
    m_ToolCapture = false;
    // Must be read before EndMarquee, which clears the active flag. The region uses the image and
    // cell of the press, not those under the release.
    if (m_MarqueeActive && !m_MarqueeCancelled) {
        if (PrimatteOp == keyer::OpProtectArea)
            ApplyMarqueeOp17(m_SampleImageId, m_SampleCell, m_PressPoint, point);
        else if (PrimatteOp == keyer::OpGarbageArea)
            ApplyMarqueeOp18(m_SampleImageId, m_SampleCell, m_PressPoint, point);
        else if (PrimatteSampleMode == ChromaSampleMarquee)
            // The band's own cell: a release beyond it still samples the
            // image the band was drawn on.
            SampleImage(m_SampleImageId, m_MarqueeCell, m_PressPoint, point);
    }
    // One commit for the whole press, so a held sample with all its moves and timer repeats makes
    // a single undo step.
    if (std::exchange(m_SampleTaken, false))
        Doc().Images().GetChromaKeyUndo().Commit();
}

bool CImagesView::IsSampleTimerActive() const
{
    return m_SampleTimer && m_SampleTimer->isActive();
}

void CImagesView::SampleImage(const std::string& id, const Rect& cell, QPoint p1, QPoint p2)
{
    if (!HasImageCell(id) || Doc().Images().IsImageBlank(id))
        return;
    const ComPtr<mzrImage::IBitmap> bitmap =
        Doc().Images().GetImageBitmap(id, ImageBitmapMode::Source);
    if (!bitmap)
        return;
    const Size size{bitmap->GetWidth(), bitmap->GetHeight()};
    const Rect k = KeyedImageRect(id, cell, size, nullptr);
    // One corner on the picture is enough, so a band may start on it and end beyond it. A click
    // passes the same point twice.
    if (k.IsRectEmpty() || (!Contains(k, p1) && !Contains(k, p2)))
        return;
    // Mapped points round to the far edge of a zoomed picture: every corner
    // is kept on a pixel of the picture.
    const QPoint a = PictureOf(p1, k, size), b = PictureOf(p2, k, size);
    // The added 1 makes right and bottom exclusive. In a picture 100 wide shown 200 wide, a click
    // at 199 maps to 100, is held at 99 and reads the columns from 99 to 100, one pixel.
    const Rect rect{std::clamp(std::min(a.x(), b.x()), 0, size.cx - 1),
                    std::clamp(std::min(a.y(), b.y()), 0, size.cy - 1),
                    std::clamp(std::max(a.x(), b.x()), 0, size.cx - 1) + 1,
                    std::clamp(std::max(a.y(), b.y()), 0, size.cy - 1) + 1};
    // Emptied before the read, so the pixels of an earlier sample are gone if this one fails.
    m_Sample.Clear();
    if (FAILED(bitmap->GetPixels(rect, &m_Sample)))
        return;
    SendSample(m_Sample);
    // Reached only when SendSample did not throw; on a failure it has already committed what was
    // keyed.
    m_SampleTaken = true;
    m_DeferredClick = false;
}

// The pixels come from one image, but the current operation is applied to the key of each selected
// image that is not blank.
void CImagesView::SendSample(const Variant& sample)
{
    const std::vector<std::string> ids = GetSelectedIds();
    if (ids.empty())
        return;
    Doc().FireDocumentEvent(PrimatteSendSample(sample));
    const PrimatteOperation* operation = FindPrimatteOperation(PrimatteOp);
    if (!operation || !operation->apply)
        return;
    const ComPtr<keyer::IPrimatteKeyer> keyer = NewPrimatteKeyer();
    if (!keyer)
        return;
    try {
        for (const std::string& id : ids) {
            if (Doc().Images().IsImageBlank(id))
                continue;
            ChromaKey key = Doc().Images().GetImageChromaKey(id);
            // One engine serves all the images, so each must load its own settings first;
            // otherwise it would build on those of the image before.
            CheckHr(keyer->SetSettings(Bstr::FromUtf8(key.settings)));
            CheckHr(operation->apply(*keyer, sample));
            Bstr text;
            CheckHr(keyer->GetSettings(&text));
            // Only these three fields change, so the protect and garbage regions of the key
            // survive a new sample.
            key.kind = ChromaKey::EngineSettings;
            key.active = 1;
            key.settings = text.ToUtf8();
            Doc().Images().SetImageChromaKey(id, key);
        }
    } catch (...) {
        // The images keyed before the failure stay keyed: they can be undone.
        Doc().Images().GetChromaKeyUndo().Commit();
        throw;
    }
}

// --- the rubber band

void CImagesView::BeginMarquee(const Rect& cell, bool ellipse)
{
    // Grabbed before the band becomes active, while PaintMarquee still draws nothing, so the saved
    // picture holds no band.
    m_MarqueeBitmap = m_List->grab(ToQRect(cell)).toImage();
    m_MarqueeCell = cell;
    m_MarqueeActive = true;
    m_MarqueeCancelled = false;
    m_MarqueeEllipse = ellipse;
    m_MarqueeDrawn = false;
}

void CImagesView::MoveMarquee(QPoint point)
{
    m_MarqueePoint = point;
    m_MarqueeDrawn = true;
    m_List->update(ToQRect(m_MarqueeCell));
}

void CImagesView::SetMarqueeShape(bool ellipse)
{
    // ToolMouseMove calls this on each move of a band; without the test each call would ask for
    // another repaint.
    if (ellipse == m_MarqueeEllipse)
        return;
    m_MarqueeEllipse = ellipse;
    m_List->update(ToQRect(m_MarqueeCell));
}

// Closes the band on screen and records whether it was kept, but applies nothing. Cell and shape
// stay set, and the cell is needed for the last repaint.
void CImagesView::EndMarquee(bool keep)
{
    m_MarqueeActive = false;
    m_MarqueeCancelled = !keep;
    m_MarqueeDrawn = false;
    m_MarqueeBitmap = QImage();
    m_List->update(ToQRect(m_MarqueeCell));
}

void CImagesView::PaintMarquee(QWidget* control)
{
    if (!m_MarqueeActive)
        return;
    // The cell as it was when the band began, and the band over it as a
    // dotted line that inverts what it crosses.
    QPainter painter(control);
    const QRect cell = ToQRect(m_MarqueeCell);
    painter.setClipRect(cell);
    painter.drawImage(cell.topLeft(), m_MarqueeBitmap);
    if (!m_MarqueeDrawn)
        return;
    // This mode inverts the pixels under the line whatever the pen's colour, so the black pen only
    // supplies the dots and the width.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // Normalized because the drag may run up or to the left, which would give a negative width or
    // height.
    const QRect band = QRect(m_PressPoint, m_MarqueePoint).normalized();
    if (m_MarqueeEllipse)
        painter.drawEllipse(band);
    else
        painter.drawRect(band);
}

void CImagesView::ApplyMarqueeOp17(const std::string& id, const Rect& cell, QPoint press,
                                   QPoint release)
{
    ApplyMarqueeOp(keyer::OpProtectArea, id, cell, press, release);
}

void CImagesView::ApplyMarqueeOp18(const std::string& id, const Rect& cell, QPoint press,
                                   QPoint release)
{
    ApplyMarqueeOp(keyer::OpGarbageArea, id, cell, press, release);
}

void CImagesView::ApplyMarqueeOp(keyer::Operation op, const std::string& id, const Rect& cell,
                                 QPoint press, QPoint release)
{
    // Looked up anew at the release, as the image may have been removed or blanked during the
    // press.
    const Size size = ToolImageSize(id);
    if (size.cx <= 0)
        return;
    const Rect k = KeyedImageRect(id, cell, size, nullptr);
    if (k.IsRectEmpty())
        return;
    const QPoint a = PictureOf(press, k, size), b = PictureOf(release, k, size);
    ChromaKeyOperation region;
    // 1 stands for an ellipse and 0 for a rectangle.
    region.kind = m_MarqueeEllipse ? 1 : 0;
    // Corners are stored in thousandths of the picture, as left, top, right and bottom: pixel 200
    // of 800 becomes 250. They are not clamped, so a release left of the picture gives a negative
    // value.
    region.values[0] = MulDiv(1000, std::min(a.x(), b.x()), size.cx);
    region.values[1] = MulDiv(1000, std::min(a.y(), b.y()), size.cy);
    region.values[2] = MulDiv(1000, std::max(a.x(), b.x()), size.cx);
    region.values[3] = MulDiv(1000, std::max(a.y(), b.y()), size.cy);
    // The region goes to the image the band was drawn on, not to the whole selection, and is added
    // after those the key already has.
    ChromaKey key = Doc().Images().GetImageChromaKey(id);
    (op == keyer::OpProtectArea ? key.firstOperations : key.secondOperations).push_back(region);
    Doc().Images().SetImageChromaKey(id, key);
    Doc().Images().GetChromaKeyUndo().Commit();
}
