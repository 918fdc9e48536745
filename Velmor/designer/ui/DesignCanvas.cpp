/*
 * Shows a composite page in a widget and lets the user select, move, resize, nudge and delete its
 * objects or draw a rectangle for a new one. SetComposite connects to the page's change notices;
 * the layout then fits the page into the widget and derives rulers, grid and cut lines from the
 * resulting pixel rectangle, and a parse of the page gives the items that selecting works on.
 * Edits write frames into the composite while m_Busy mutes its notices, then call
 * OnCompositeChanged once, which informs the owner and refreshes the items. Painting combines a
 * cached page image, or a drag's base image with the moving objects, with overlays and rulers.
 */
#include "Velmor/designer/ui/DesignCanvas.h"

#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/Bitmap.h"
#include "engine/FrameMapping.h"
#include "engine/RenderTarget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

using namespace mzrImage;

namespace {

constexpr QRgb kMarginColour = qRgb(194, 194, 194);
constexpr QRgb kPageOutline = qRgb(128, 128, 128);

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Takes the two corners in either order: (10, 50) and (40, 20) give left 10, top 20, right 40,
// bottom 50. Drags can go in all directions.
Rect Normalised(Point a, Point b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

FrameList DefaultVisible()
{
    FrameList list;
    list.frames[0] = DefaultFrame();
    return list;
}

// Keeps the busy flag set for a scope and gives back the value it had, also
// when an engine call fails.
class BusyScope
{
public:
    // The earlier value is kept so that an inner scope does not unmute notices that an outer one
    // still holds back.
    explicit BusyScope(bool& busy) : m_Busy(busy), m_Before(busy) { m_Busy = true; }
    ~BusyScope() { m_Busy = m_Before; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_Busy;
    bool m_Before;
};

} // namespace

// The composite's change notices, passed on while the canvas lives.
class CImageCompositeCtrl::EventsSink : public ComObject<IImageEvents>
{
public:
    explicit EventsSink(CImageCompositeCtrl* canvas) : m_Canvas(canvas) {}
    HRESULT OnChanged(IUnknown*) override
    {
        // Null after Forget, when a notice has nobody left to go to.
        if (m_Canvas)
            m_Canvas->OnCompositeChanged();
        return S_OK;
    }
    HRESULT OnViewChange(IUnknown*) override { return S_OK; }
    HRESULT OnClose(IUnknown*) override { return S_OK; }
    // The sink is reference counted and a connection point may hold it longer than the canvas
    // lives, so the raw pointer has to be cleared.
    void Forget() { m_Canvas = nullptr; }

private:
    CImageCompositeCtrl* m_Canvas;
};

CImageCompositeCtrl::CImageCompositeCtrl(CImageCompositeCtrlUser* owner, QWidget* parent)
    : QWidget(parent), m_Owner(owner), m_Sink(new EventsSink(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so painting must cover the whole widget; RenderPicture
    // makes its image in the full size for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only with a button down and the cursor could not change over
    // the handles.
    setMouseTracking(true);
    m_CutMarks.Reset();
}

CImageCompositeCtrl::~CImageCompositeCtrl()
{
    // Disconnects from the page. This also reports an emptied selection, so the owner must still
    // be alive when a canvas with a page is destroyed. No exception may leave a destructor.
    try {
        SetComposite(nullptr);
    } catch (...) {
        // The connection of a failing composite is left to the composite.
    }
    m_Sink->Forget();
}

// --- the composite

void CImageCompositeCtrl::SetComposite(IUnknown* object)
{
    ComPtr<IImage> image;
    if (object) {
        // An object without the image interface is treated like null and empties the canvas. Other
        // failures throw here, before the present page is touched.
        const HRESULT hr =
            object->QueryInterface(IImage::iid, reinterpret_cast<void**>(image.put()));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw ComError(hr, IImage::iid);
    }
    // Setting the same page again keeps the selection and the cut marks.
    if (SameObject(image, m_Composite))
        return;
    // The selected items come from the old page's parse, so they go before that page does.
    EmptySelection();
    if (m_Composite) {
        if (auto container = m_Composite.query<IConnectionPointContainer>()) {
            ComPtr<IConnectionPoint> point;
            if (SUCCEEDED(container->FindConnectionPoint(IImageEvents::iid, point.put())))
                point->Unadvise(m_Cookie);
        }
        m_Cookie = 0;
        m_PageSize = FrameSize(UnitRelative, 1.0, 1.0, 0);
        m_Composite = nullptr;
    }
    m_Items = nullptr;
    if (image) {
        m_PageSize = image->GetSize();
        ComPtr<IConnectionPoint> point;
        CheckHr(image.as<IConnectionPointContainer>()->FindConnectionPoint(IImageEvents::iid,
                                                                           point.put()));
        // m_Composite is set only after the connection stands. If connecting throws, the canvas is
        // left without a page and not with one whose changes it would miss.
        CheckHr(point->Advise(static_cast<IImageEvents*>(m_Sink.get()), &m_Cookie));
        m_Composite = image;
    }
    // Cut marks do not carry over to another page: a caller sets them after the page.
    m_CutMarks.Reset();
    // The layout comes before the items, since parsing maps frames through m_PageRect.
    RecalcLayout(true);
    if (m_Composite)
        BuildItemList();
    NotifySelection();
}

void CImageCompositeCtrl::SetCutMarks(const CutMarks& marks)
{
    m_CutMarks.SetOrientation(marks.GetOrientation());
    m_CutMarks.ShareMarks(marks);
    m_CutMarks.SetUnit(marks.GetUnit());
    BuildCutMarkLines();
    update();
}

void CImageCompositeCtrl::OnCompositeChanged()
{
    // One edit writes several frames and may cause a notice for each. They are dropped here, and
    // the editing method calls this method itself after its BusyScope has ended.
    if (m_Busy)
        return;
    m_Owner->OnContentChanged();
    if (!m_Composite)
        return;
    // The old size is converted to the new unit before comparing, so a page restated in another
    // unit with equal lengths is redrawn but not laid out again.
    const FrameSize size = m_Composite->GetSize();
    const bool same = size.width == ConvertLength(m_PageSize.width, m_PageSize.unit, size.unit) &&
                      size.height == ConvertLength(m_PageSize.height, m_PageSize.unit, size.unit) &&
                      size.rotation == m_PageSize.rotation;
    if (same) {
        InvalidatePage();
    } else {
        m_PageSize = size;
        RecalcLayout(true);
    }
    // Frames may have changed or objects gone, so the items are parsed anew in both cases.
    RefreshItems();
}

// Marks the cached page as stale. During a move or resize the flag is left alone, because the
// drag's base image is shown instead; EndDrag clears it afterwards.
void CImageCompositeCtrl::InvalidatePage()
{
    // While objects are dragged only they are drawn again.
    if (m_DragState != DragMove && m_DragState != DragResize)
        m_PageValid = false;
    update();
}

// --- layout

void CImageCompositeCtrl::RecalcLayout(bool invalidate)
{
    if (invalidate)
        InvalidatePage();
    const int dx = std::max(1, logicalDpiX()), dy = std::max(1, logicalDpiY());
    Rect client{0, 0, width(), height()};
    m_RulersShown = false;
    m_TopRuler = m_LeftRuler = Rect{};
    // Rulers are left out when the widget is smaller than their thickness, which is an eighth of
    // an inch: 12 pixels at 96 dpi.
    if (GetDesignerSettings().showRulers && client.Width() >= dy / 8 && client.Height() >= dx / 8) {
        m_RulersShown = true;
        m_TopRuler = {client.left, client.top, client.right, client.top + dx / 8};
        m_LeftRuler = {client.left, client.top, client.left + dy / 8, client.bottom};
        client.left += dy / 8;
        client.top += dx / 8;
    }
    m_ViewArea = client;
    m_PageArea = m_ViewArea;
    // The margin around the page is a twelfth of an inch. At 96 dpi a widget of 800 x 600 with
    // rulers has the view area (12, 12, 800, 600) and the page area (20, 20, 792, 592). A view too
    // small for both margins goes without, so the area cannot turn inside out.
    if (m_ViewArea.Width() >= 2 * (dx / 12) && m_ViewArea.Height() >= 2 * (dy / 12)) {
        m_PageArea.left += dx / 12;
        m_PageArea.right -= dx / 12;
        m_PageArea.top += dy / 12;
        m_PageArea.bottom -= dy / 12;
    }
    FitPage(false);
}

// Places the page in the centre of the page area and rebuilds what is measured in its pixels.
// Without a page the whole area stands in for it.
void CImageCompositeCtrl::FitPage(bool invalidate)
{
    if (!m_Composite) {
        m_PageRect = m_PageArea;
    } else {
        const double w = m_PageSize.width, h = m_PageSize.height;
        const double W = m_PageArea.Width(), H = m_PageArea.Height();
        const double cx = (m_PageArea.left + m_PageArea.right) / 2.0;
        const double cy = (m_PageArea.top + m_PageArea.bottom) / 2.0;
        TMzrFrame page(UnitDevice, cx, cy, W, H);
        if (m_PageSize.unit == UnitRelative) {
            // A relative page has no length of its own: its sides are shares of the area, so 0.5
            // asks for half the width.
            page = TMzrFrame(UnitDevice, cx, cy, W, H).FitSize(FrameSize(UnitDevice, w * W, h * H));
        } else if (w > 0 && h > 0) {
            // The smaller ratio fits both sides and keeps the proportions. A page of 210 x 297 in
            // an area of 772 x 572 gets min(3.68, 1.93), so it is about 404 x 572 pixels. A page
            // with a side of zero keeps the full area.
            const double s = std::min(W / w, H / h);
            page = TMzrFrame(UnitDevice, cx, cy, s * w, s * h);
        }
        m_PageRect = page.GetBoundingFrame().GetRect();
    }
    if (invalidate)
        InvalidatePage();
    // Ticks, grid spacing and cut lines all depend on m_PageRect and would be out of place if one
    // were not rebuilt with it.
    BuildRulers();
    BuildGrid();
    BuildCutMarkLines();
}

// Scales a widget pixel to page units, counted from the page's top left corner. On a page 200 mm
// wide, shown 400 pixels wide from x = 20, x = 220 gives 100 mm. Points outside the page are not
// clamped. The lower limit of 1 keeps an empty rectangle from dividing by zero.
UnitPoint CImageCompositeCtrl::PointToUnits(Point p) const
{
    const double W = std::max(1, m_PageRect.Width()), H = std::max(1, m_PageRect.Height());
    return UnitPoint(m_PageSize.unit, m_PageSize.width / W * (p.x - m_PageRect.left),
                     m_PageSize.height / H * (p.y - m_PageRect.top));
}

FrameMapping CImageCompositeCtrl::MakeDisplayMapping() const
{
    const double w = m_PageSize.width, h = m_PageSize.height;
    FrameMapping mapping(m_PageRect);
    // A frame holds its centre and size, so the centre (w / 2, h / 2) puts the page's corner at
    // the origin.
    TMzrFrame unit(m_PageSize.unit, w / 2, h / 2, w, h);
    if (m_PageSize.unit == UnitRelative) {
        const double pw = m_PageRect.Width(), ph = m_PageRect.Height();
        // For a relative page the pixel size serves as the frame to fit; the relative width and
        // height are applied to it after the fit.
        unit = TMzrFrame(UnitAbstract, pw / 2, ph / 2, pw, ph);
        mapping.FitFrame(unit, m_PageRect);
        unit.width *= w;
        unit.height *= h;
    } else {
        mapping.FitFrame(unit, m_PageRect);
    }
    // Parsing and drawing take their target frame from here, so that hit areas and picture agree.
    mapping.unitFrame = unit;
    return mapping;
}

void CImageCompositeCtrl::BuildItemList()
{
    // Cleared first, so that an early return leaves no items of an older layout.
    m_Items = nullptr;
    if (!m_Composite || m_PageRect.IsRectEmpty())
        return;
    try {
        const FrameMapping mapping = MakeDisplayMapping();
        ComPtr<IPageItem> items = CreateObject<IPageItem>(CLSID_PageItem);
        const FrameList visible = DefaultVisible();
        CheckHr(
            m_Composite->Parse(items.get(), nullptr, &mapping, mapping.unitFrame, &visible, 0x1001),
            IImage::iid);
        // Only the page's own objects can be selected: nested ones go.
        for (std::int32_t i = 0; i < items->GetCount();) {
            // The index advances only when the item stays, because a removal moves the next item
            // into place i. The page itself has no parent and is kept; the other methods count on
            // finding it at index 0.
            ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
            ComPtr<IImageParseItem> parent = item ? item->GetParent() : nullptr;
            if (parent && !SameObject(parent->GetImage(), m_Composite))
                CheckHr(items->Remove(Variant::FromI4(i)), IPageItem::iid);
            else
                ++i;
        }
        m_Items = items;
    } catch (...) {
        // A page that cannot be parsed has no items to select; it still
        // shows as the renderer draws it.
        m_Items = nullptr;
    }
}

// Parses the page again and moves the selection over to the new items. The owner hears of it only
// when the number of selected items changed, that is when a selected object is no longer there.
void CImageCompositeCtrl::RefreshItems()
{
    const std::size_t before = m_Selection.GetSize();
    BuildItemList();
    if (!m_Selection.IsEmpty())
        m_Selection.Remap(m_Items.get());
    // The remapped items can have other frames, so outline and group bounds are computed again.
    RebuildSelectionFrames();
    update();
    if (m_Selection.GetSize() != before)
        NotifySelection();
}

// Does the whole layout, since showing or hiding rulers changes the room for the page. The items
// follow because their display frames are in pixels.
void CImageCompositeCtrl::UpdateRulers()
{
    RecalcLayout(true);
    RefreshItems();
}

void CImageCompositeCtrl::UpdateCutMarks()
{
    BuildCutMarkLines();
    update();
}

void CImageCompositeCtrl::UpdateGrid()
{
    BuildGrid();
    update();
}

// --- rulers, grid, cut marks

void CImageCompositeCtrl::BuildRulers()
{
    // Cleared before the tests, so hidden rulers or a missing page leave no old ticks.
    m_TicksX = m_TicksY = RulerTicks{};
    if (!m_RulersShown || !m_Composite)
        return;
    const int dx = logicalDpiX(), dy = logicalDpiY();
    const double w = m_PageSize.width, h = m_PageSize.height;
    const std::int32_t W = m_PageRect.Width(), H = m_PageRect.Height();
    if (w <= 0 || h <= 0)
        return;
    // The option decides only for pages in abstract units; inch and millimetre pages use their own
    // measure.
    const bool metric = CAppOptions::Instance().m_UseMetricUnits;
    switch (m_PageSize.unit) {
    case UnitAbstract:
        m_TicksX = metric ? RulerTicksCm(dx, float(W / w), W) : RulerTicksInch(dx, float(W / w), W);
        m_TicksY = metric ? RulerTicksCm(dy, float(H / h), H) : RulerTicksInch(dy, float(H / h), H);
        break;
    case UnitInch:
        m_TicksX = RulerTicksInch(dx, float(W / w), W);
        m_TicksY = RulerTicksInch(dy, float(H / h), H);
        break;
    case UnitMillimetre:
        // The centimetre ruler wants pixels per centimetre: a page of 200 mm shown 400 pixels wide
        // gives 400 / 20 = 20.
        m_TicksX = RulerTicksCm(dx, float(W / (w * 0.1)), W);
        m_TicksY = RulerTicksCm(dy, float(H / (h * 0.1)), H);
        break;
    default:
        break;
    }
}

// Works out the grid's spacing in pixels and in page units from the settings. The two flags start
// as the user's wishes and are cleared at the end if no usable grid results, so drawing and
// snapping need not know why.
void CImageCompositeCtrl::BuildGrid()
{
    InvalidatePage();
    m_GridX = m_GridY = GridAxis{};
    const DesignerSettings& s = GetDesignerSettings();
    m_GridShown = s.showGrid;
    m_SnapToGrid = s.snapToGrid;
    if ((!m_GridShown && !m_SnapToGrid) || !m_Composite)
        return;
    const int dx = logicalDpiX(), dy = logicalDpiY();
    const double w = m_PageSize.width, h = m_PageSize.height;
    // Pixels for one page unit, separately for each direction.
    const double px = float(m_PageRect.Width() / w), py = float(m_PageRect.Height() / h);
    const bool metric = CAppOptions::Instance().m_UseMetricUnits;
    // The threshold handed to MakeGridAxis follows the metric option here, as these spacings are
    // not tied to inches or centimetres.
    const auto byOption = [&](double a, std::int32_t b, int dpi, double p) {
        return MakeGridAxis(a, b, p, metric ? CmThreshold(dpi) : InchThreshold(dpi));
    };
    // Turns an axis built in another unit into page units. The pixel spacings are right already
    // and stay.
    const auto scaled = [](GridAxis axis, double factor) {
        axis.majorUnits *= factor;
        axis.minorUnits *= factor;
        return axis;
    };
    bool any = true;
    switch (m_PageSize.unit) {
    case UnitAbstract:
        m_GridUnit = UnitAbstract;
        if (s.gridAbstractAuto) {
            m_GridX = byOption(1.0, 2, dx, px);
            m_GridY = byOption(1.0, 2, dy, py);
        } else if (s.gridAbstractUnits == 0) {
            m_GridX = byOption(s.gridAbstractSpacing, s.gridAbstractSubdivisions, dx, px);
            m_GridY = byOption(s.gridAbstractSpacing, s.gridAbstractSubdivisions, dy, py);
        } else if (s.gridAbstractUnits == 1) {
            // A spacing in percent of the page's side: 25 on a side of 4 units is 4 * 25 * 0.01 =
            // 1 unit. The two directions differ on a page that is not square.
            m_GridX =
                byOption(w * s.gridAbstractSpacing * 0.01, s.gridAbstractSubdivisions, dx, px);
            m_GridY =
                byOption(h * s.gridAbstractSpacing * 0.01, s.gridAbstractSubdivisions, dy, py);
        } else {
            any = false;
        }
        break;
    case UnitInch:
    case UnitMillimetre: {
        const bool inch = m_PageSize.unit == UnitInch;
        m_GridUnit = m_PageSize.unit;
        const std::int32_t b = s.gridAbsoluteSubdivisions;
        const double a = s.gridAbsoluteSpacing;
        constexpr double kInchPerCm = 0.39370078740157477;
        if (s.gridAbsoluteAuto) {
            // The automatic grid has a major line at each inch with 4 subdivisions, or at each 10
            // mm with 2.
            m_GridX = inch ? MakeGridAxis(1.0, 4, px, InchThreshold(dx))
                           : MakeGridAxis(10.0, 2, px, CmThreshold(dx));
            m_GridY = inch ? MakeGridAxis(1.0, 4, py, InchThreshold(dy))
                           : MakeGridAxis(10.0, 2, py, CmThreshold(dy));
        } else if (s.gridAbsoluteUnits == 0) {
            if (inch) {
                m_GridX = MakeGridAxis(a, b, px, InchThreshold(dx));
                m_GridY = MakeGridAxis(a, b, py, InchThreshold(dy));
            } else {
                // Inches on a millimetre page: pixels per millimetre times 25.4 are pixels per
                // inch, and the steps are scaled back afterwards, so a major step of 0.5 inch is
                // held as 12.7 mm.
                m_GridX = scaled(MakeGridAxis(a, b, px * 25.4, InchThreshold(dx)), 25.4);
                m_GridY = scaled(MakeGridAxis(a, b, py * 25.4, InchThreshold(dy)), 25.4);
            }
        } else if (s.gridAbsoluteUnits == 1) {
            if (inch) {
                // Centimetres on an inch page, the same way: a major step of 2 cm is held as about
                // 0.787 inch.
                m_GridX = scaled(MakeGridAxis(a, b, px * kInchPerCm, CmThreshold(dx)), kInchPerCm);
                m_GridY = scaled(MakeGridAxis(a, b, py * kInchPerCm, CmThreshold(dy)), kInchPerCm);
            } else {
                // Centimetres on a millimetre page need no scaling back, because the spacing
                // itself is given in millimetres.
                m_GridX = MakeGridAxis(a * 10, b, px, CmThreshold(dx));
                m_GridY = MakeGridAxis(a * 10, b, py, CmThreshold(dy));
            }
        } else if (s.gridAbsoluteUnits == 2) {
            m_GridX = byOption(w * a * 0.01, b, dx, px);
            m_GridY = byOption(h * a * 0.01, b, dy, py);
        } else {
            any = false;
        }
        break;
    }
    default:
        any = false;
        break;
    }
    // One bad axis switches off both. With m_SnapToGrid false, SnapPoint uses the plain pointer
    // position and does not touch the empty axes.
    if (!any || !IsUsableGridAxis(m_GridX) || !IsUsableGridAxis(m_GridY)) {
        m_GridX = m_GridY = GridAxis{};
        m_GridShown = false;
        m_SnapToGrid = false;
    }
}

// Turns the marks into pixel lines, kept in two lists because hard and soft cuts are drawn with
// different dashes.
void CImageCompositeCtrl::BuildCutMarkLines()
{
    m_SoftCuts.clear();
    m_HardCuts.clear();
    if (!m_Composite)
        return;
    m_CutMarksShown = GetDesignerSettings().showCutMarks;
    if (!m_CutMarksShown)
        return;
    const double w = m_PageSize.width, h = m_PageSize.height;
    const Rect& p = m_PageRect;
    const Rect& v = m_ViewArea;
    for (const CutMark& mark : m_CutMarks.GetMarks()) {
        // The marks keep their own unit; a 1 inch mark on a millimetre page is placed at 25.4.
        const double position = ConvertLength(mark.position, m_CutMarks.GetUnit(), m_PageSize.unit);
        // A set orientation means positions along the horizontal axis: they are measured from the
        // left and the lines stand upright.
        const bool vertical = m_CutMarks.GetOrientation();
        // On a page with a side of zero a mark has no place: it is not drawn.
        const double offset = vertical ? position * p.Width() / w : position * p.Height() / h;
        // Also keeps the conversion to int below within its range, for marks far outside the page.
        if (!std::isfinite(offset) || std::abs(offset) > 1e6)
            continue;
        QLine line;
        if (vertical) {
            const int x = p.left + int(offset + 0.5);
            // The line sticks out of the page by two thirds of the gap to the view's edge. With
            // the page top at 20 and the view top at 12 it starts at 20 + 2 * (12 - 20) / 3 = 15.
            line = QLine(x, p.top + 2 * (v.top - p.top) / 3, x,
                         p.bottom + 2 * (v.bottom - p.bottom) / 3);
        } else {
            const int y = p.top + int(offset + 0.5);
            line = QLine(p.left + 2 * (v.left - p.left) / 3, y,
                         p.right + 2 * (v.right - p.right) / 3, y);
        }
        (mark.hard ? m_HardCuts : m_SoftCuts).push_back(line);
    }
}

// --- selection

int CImageCompositeCtrl::ItemCount() const
{
    return m_Items ? m_Items->GetCount() : 0;
}

// Dereferences m_Items, so callers first make sure through ItemCount or m_Items that there is a
// list and that the index lies in it.
IImageParseItem* CImageCompositeCtrl::ItemAt(int index) const
{
    // The list holds its items: the pointer stays valid while it lives.
    return m_Items->GetItem(Variant::FromI4(index)).get();
}

bool CImageCompositeCtrl::IsRootItem(IImageParseItem* item) const
{
    return item && SameObject(item->GetImage(), m_Composite);
}

// The selected items, their bounds in page units (m_Group) and their outline in pixels (m_Outline)
// describe one selection and must change together. The owner is not told here; the caller does
// that once its change is complete.
void CImageCompositeCtrl::EmptySelection()
{
    m_Selection.RemoveAll();
    m_Group.Reset();
    m_Outline.Clear();
    update();
}

// Adds to all three parts of the selection. It neither checks whether the item is selected already
// nor tells the owner, and the handle style is a separate step.
void CImageCompositeCtrl::AddToSelection(IImageParseItem* item)
{
    m_Outline.AddRect(item->GetDisplayFrame().GetBoundingFrame().GetRect());
    m_Group.Add(FrameInPageUnits(item->GetFrame(), m_PageSize));
    m_Selection.Add(item);
    update();
}

// Style 1 has filled handles and can be dragged; style 2, for the page itself, has hollow handles,
// and mouse presses do not start a drag on it.
void CImageCompositeCtrl::SetHandleStyleFor(IImageParseItem* item)
{
    m_Outline.m_HandleStyle = IsRootItem(item) ? 2 : 1;
}

// Bounds that were united cannot be reduced by one item, so after a removal or a change of frames
// they are collected from the start.
void CImageCompositeCtrl::RebuildSelectionFrames()
{
    m_Group.Reset();
    m_Outline.Clear();
    for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
        IImageParseItem* item = m_Selection.GetAt(i);
        m_Outline.AddRect(item->GetDisplayFrame().GetBoundingFrame().GetRect());
        m_Group.Add(FrameInPageUnits(item->GetFrame(), m_PageSize));
    }
}

void CImageCompositeCtrl::NotifySelection()
{
    m_Owner->OnSelectionChanged();
}

// Searches from the end of the list, so that the later of two overlapping items wins and the page,
// at index 0, comes last. The bounding rectangle counts: a rotated object is also hit in the empty
// corners of its box. Returns -1 when nothing is there.
int CImageCompositeCtrl::HitTest(Point p) const
{
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (ItemAt(i)->GetDisplayFrame().GetBoundingFrame().GetRect().PtInRect(p))
            return i;
    return -1;
}

// An object that is not among the items leaves the selection as it was, without a notice.
void CImageCompositeCtrl::SelectItem(IUnknown* object)
{
    for (int i = 0; i < ItemCount(); ++i) {
        IImageParseItem* item = ItemAt(i);
        if (SameObject(static_cast<IUnknown*>(item->GetImage().get()), object)) {
            EmptySelection();
            AddToSelection(item);
            SetHandleStyleFor(item);
            NotifySelection();
            return;
        }
    }
}

// Null or an empty array clears the selection. Without an item list the call has no effect.
void CImageCompositeCtrl::SetSelection(const ParseItemArray* items)
{
    if (!m_Items)
        return;
    EmptySelection();
    if (items)
        for (std::size_t i = 0; i < items->GetSize(); ++i) {
            AddToSelection(items->GetAt(i));
            SetHandleStyleFor(items->GetAt(i));
        }
    NotifySelection();
}

bool CImageCompositeCtrl::MayExtendWith(IImageParseItem* item) const
{
    // The page itself and its objects are never selected together.
    const bool rootSelected = m_Items && m_Selection.Contains(ItemAt(0));
    if (!IsRootItem(item))
        return !rootSelected;
    // The page may join an empty selection, or be named again when it is selected so that a Shift
    // click can deselect it.
    return m_Selection.Contains(item) || m_Selection.IsEmpty();
}

// Returns true when the press landed on an object, and false when mousePressEvent may begin a
// marquee. The page counts as free ground, hence the tests for the root item.
bool CImageCompositeCtrl::ClickSelect(Point p, bool shift)
{
    const int hit = HitTest(p);
    IImageParseItem* item = hit >= 0 ? ItemAt(hit) : nullptr;
    if (!shift) {
        // A click on one of several selected objects keeps them all, so that they can be dragged
        // as a group.
        if (item && m_Selection.Contains(item))
            return !IsRootItem(item);
        EmptySelection();
        if (item) {
            AddToSelection(item);
            SetHandleStyleFor(item);
        }
        NotifySelection();
        return item && !IsRootItem(item);
    }
    if (!item)
        return false;
    if (!MayExtendWith(item))
        return false;
    if (m_Selection.Contains(item)) {
        // A Shift click on a selected item takes it out again.
        m_Selection.Remove(item);
        RebuildSelectionFrames();
    } else {
        AddToSelection(item);
    }
    SetHandleStyleFor(item);
    update();
    NotifySelection();
    return !IsRootItem(item);
}

// Steps down through the items lying under one point and starts again at the top after the lowest.
// With the page 0 and objects 1 to 3 all under the pointer and none selected, successive clicks
// choose 2, 1, 0, 3 and then 2.
bool CImageCompositeCtrl::ClickSelectBelow(Point p, bool shift)
{
    const int n = ItemCount();
    if (n == 0)
        return false;
    const auto holds = [&](int i) {
        return ItemAt(i)->GetDisplayFrame().GetBoundingFrame().GetRect().PtInRect(p);
    };
    // k is the lowest selected item under the point; without one it is the last item, so the first
    // click already goes below the top.
    int k = n - 1;
    for (int i = 0; i <= n - 2; ++i)
        if (m_Selection.Contains(ItemAt(i)) && holds(i)) {
            k = i;
            break;
        }
    int chosen = -1;
    for (int i = k - 1; i >= 0 && chosen < 0; --i)
        if (holds(i))
            chosen = i;
    // Nothing was found below k: the search wraps round to the end of the list.
    for (int i = n - 1; i >= 0 && chosen < 0; --i)
        if (holds(i))
            chosen = i;
    if (chosen < 0)
        return false;
    IImageParseItem* item = ItemAt(chosen);
    if (shift) {
        if (!MayExtendWith(item))
            return false;
        if (!m_Selection.Contains(item))
            AddToSelection(item);
    } else {
        EmptySelection();
        AddToSelection(item);
    }
    SetHandleStyleFor(item);
    NotifySelection();
    return true;
}

// Moves the selection one item down the list, or up with Shift, wrapping at the ends. With Ctrl
// the item is added to the selection and the page is passed over. With nothing selected the page
// is chosen, also with Ctrl.
void CImageCompositeCtrl::TabSelect(bool shift, bool ctrl)
{
    const int n = ItemCount();
    if (n == 0)
        return;
    int target = 0;
    if (!m_Selection.IsEmpty()) {
        if (ctrl && m_Selection.Contains(ItemAt(0)))
            return;
        // The walk goes on from the item selected last. If that item is no longer in the list
        // there is no place to go on from.
        IImageParseItem* last = m_Selection.GetAt(m_Selection.GetSize() - 1);
        int m = -1;
        for (int i = n - 1; i >= 0 && m < 0; --i)
            if (ItemAt(i) == last)
                m = i;
        if (m < 0)
            return;
        const int first = ctrl ? 1 : 0;
        // With 4 items, Tab on item 2 goes to 1 and Tab on 0 goes to 3. With Ctrl the lower end is
        // 1, so Tab there goes to 3.
        if (!shift)
            target = m - 1 < first ? n - 1 : m - 1;
        else
            target = m + 1 >= n ? first : m + 1;
        if (ctrl) {
            IImageParseItem* item = ItemAt(target);
            if (!m_Selection.Contains(item))
                AddToSelection(item);
            NotifySelection();
            return;
        }
    }
    EmptySelection();
    AddToSelection(ItemAt(target));
    SetHandleStyleFor(ItemAt(target));
    NotifySelection();
}

bool CImageCompositeCtrl::CanDeleteSelection() const
{
    // The page has no parent to be removed from, so a selection that holds it cannot be deleted.
    return !m_Selection.IsEmpty() && m_Items && !m_Selection.Contains(ItemAt(0));
}

void CImageCompositeCtrl::DeleteSelection()
{
    if (m_Selection.IsEmpty())
        return;
    bool removed = false;
    try {
        BusyScope busy(m_Busy);
        while (!m_Selection.IsEmpty()) {
            // Held by a reference of its own, as the item leaves the selection before its image is
            // used.
            ComPtr<IImageParseItem> item(m_Selection.GetAt(0));
            ComPtr<ICompositeDocument> parent = ParentComposite(item.get());
            // Taken out before the removal, so that the loop also ends for items without a parent
            // composite.
            m_Selection.RemoveAt(0);
            if (parent) {
                CheckHr(
                    parent->RemoveItem(Variant::FromUnknown(ComPtr<IUnknown>(item->GetImage()))),
                    ICompositeDocument::iid);
                removed = true;
            }
        }
        m_Group.Reset();
        m_Outline.Clear();
    } catch (...) {
        // The objects removed before the failure are gone: the change is
        // still reported, so that it is marked, shown and can be undone.
        m_Group.Reset();
        m_Outline.Clear();
        if (removed)
            OnCompositeChanged();
        throw;
    }
    // Called after the BusyScope block has closed; inside it the call would return at once.
    OnCompositeChanged();
}

// --- editing

ComPtr<ICompositeDocument> CImageCompositeCtrl::ParentComposite(IImageParseItem* item) const
{
    // Null for the page itself and when the parent is no composite. Moving, resizing and nudging
    // skip such items through this test.
    ComPtr<IImageParseItem> parent = item ? item->GetParent() : nullptr;
    if (!parent)
        return nullptr;
    return ComPtr<IImage>(parent->GetImage()).query<ICompositeDocument>();
}

// Stores a new frame, which must be in the item's own unit, and the placement that belongs to it.
// The item must have a parent composite, as callers check beforehand. The parameter how is the
// handle number in a resize and 9 in a move or nudge.
void CImageCompositeCtrl::WriteFrame(IImageParseItem* item, TMzrFrame frame, int how)
{
    ComPtr<ICompositeDocument> parent = ParentComposite(item);
    // The owner may change the frame first, and both writes below use the changed one.
    m_Owner->AdjustFrame(frame, how);
    const Variant key = Variant::FromUnknown(ComPtr<IUnknown>(item->GetImage()));
    CheckHr(parent->SetItemFrame(key, frame), ICompositeDocument::iid);
    CheckHr(parent->SetItemPlacement(key, PlacementRecord(frame, 1)), ICompositeDocument::iid);
}

// Gives the point in page units through out and returns the pixel it stands for, which is p itself
// without snapping. Snapped units are in m_GridUnit, so callers compare units before they
// subtract.
Point CImageCompositeCtrl::SnapPoint(Point p, UnitPoint& out) const
{
    if (!m_SnapToGrid) {
        out = PointToUnits(p);
        return p;
    }
    const SnappedAxis x = SnapAxis(p.x, m_PageRect.left, m_GridX);
    const SnappedAxis y = SnapAxis(p.y, m_PageRect.top, m_GridY);
    out = UnitPoint(m_GridUnit, x.units, y.units);
    return {x.device, y.device};
}

// Starts a move or resize. The numbers 1 to 8 run clockwise from the top left corner over corners
// and edge middles; other numbers mean the centre. That point of the group's bounds becomes the
// anchor from which the tracking methods measure.
void CImageCompositeCtrl::BeginDragAt(Point p, int number, Point anchor, int state)
{
    const TMzrFrame g = m_Group.GetBoundingFrame();
    const FrameExtents e = GetFrameExtents(g);
    double ax = g.cx, ay = g.cy;
    switch (number) {
    case 1:
        ax = e.left;
        ay = e.top;
        break;
    case 2:
        ay = e.top;
        break;
    case 3:
        ax = e.right;
        ay = e.top;
        break;
    case 4:
        ax = e.right;
        break;
    case 5:
        ax = e.right;
        ay = e.bottom;
        break;
    case 6:
        ay = e.bottom;
        break;
    case 7:
        ax = e.left;
        ay = e.bottom;
        break;
    case 8:
        ax = e.left;
        break;
    default:
        break;
    }
    m_LastPoint = p;
    // Keeps the pointer's distance from the anchor, so that the object does not jump to the
    // pointer. Pressed at 103 with the anchor at 100, the offset is 3, and a pointer at 153 later
    // stands for 150.
    m_GrabOffset = {p.x - anchor.x, p.y - anchor.y};
    m_DragNumber = number;
    m_DragUnit = m_PageSize.unit;
    m_AnchorX = ConvertLength(ax, g.unit, m_DragUnit);
    m_AnchorY = ConvertLength(ay, g.unit, m_DragUnit);
    m_DragBounds = g;
    // Start frames are stored by image and not by parse item, because the items are replaced after
    // each change while the images remain. Tracking works from these frames.
    m_DragSnapshot.clear();
    for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
        IImageParseItem* item = m_Selection.GetAt(i);
        if (ParentComposite(item))
            m_DragSnapshot[item->GetImage().get()] = {item->GetFrame(), item->GetDisplayFrame()};
    }
    m_DragState = state;
    // The page without the dragged objects, drawn once for the whole drag.
    m_DragBase = QImage(size(), QImage::Format_RGB32);
    // Needs the snapshot filled above, which names the objects to leave out.
    DrawPage(m_DragBase, true);
    m_Owner->BeginDrag();
}

// Moves the selected objects to where the pointer now asks for. The offset is the total since the
// drag began and is added to the start frames, so rounding and snapping do not add up: with the
// anchor at 50 and the pointer at 62, a centre that started at 80 becomes 92, whatever came
// before.
void CImageCompositeCtrl::TrackMove(Point p)
{
    if (p == m_LastPoint)
        return;
    UnitPoint u;
    SnapPoint({p.x - m_GrabOffset.x, p.y - m_GrabOffset.y}, u);
    // Coordinates in another unit cannot be subtracted from the anchor.
    if (u.unit != m_DragUnit)
        return;
    const double dx = u.x - m_AnchorX, dy = u.y - m_AnchorY;
    bool written = false;
    {
        BusyScope busy(m_Busy);
        for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
            IImageParseItem* item = m_Selection.GetAt(i);
            if (!ParentComposite(item))
                continue;
            const TMzrFrame start = m_DragSnapshot[item->GetImage().get()].frame;
            // The shift is in page units, so the frame is brought into them and afterwards back to
            // the unit it came in.
            TMzrFrame frame = FrameInPageUnits(start, m_PageSize);
            frame.cx += dx;
            frame.cy += dy;
            WriteFrame(item, FrameFromPageUnits(frame, start.unit, m_PageSize), 9);
            written = true;
        }
    }
    // Reported once for all objects, after the scope above has given m_Busy back.
    if (written)
        OnCompositeChanged();
    m_LastPoint = p;
}

// Moves the edges that belong to the grabbed handle. Without Shift the whole group is stretched
// and its objects keep their share of it; with Shift the edges of each object move by the same
// distance.
void CImageCompositeCtrl::TrackResize(Point p, bool shift)
{
    if (p == m_LastPoint)
        return;
    UnitPoint u;
    SnapPoint({p.x - m_GrabOffset.x, p.y - m_GrabOffset.y}, u);
    if (u.unit != m_DragUnit)
        return;
    const double dx = u.x - m_AnchorX, dy = u.y - m_AnchorY;
    const FrameExtents b = GetFrameExtents(ConvertFrame(m_DragBounds, m_DragUnit));
    const int h = m_DragNumber;
    // A corner handle moves two edges: 3, the top right one, sets right and top.
    const bool left = h == 1 || h == 7 || h == 8, right = h == 3 || h == 4 || h == 5;
    const bool top = h == 1 || h == 2 || h == 3, bottom = h == 5 || h == 6 || h == 7;
    const double L = b.left + (left ? dx : 0), R = b.right + (right ? dx : 0);
    const double T = b.top + (top ? dy : 0), B = b.bottom + (bottom ? dy : 0);
    const double W0 = b.right - b.left, H0 = b.bottom - b.top, W = R - L, H = B - T;
    // A drag past the opposite edge is ignored, and the objects keep their last size. The start
    // size is also a divisor below.
    if (W <= 0 || H <= 0 || W0 <= 0 || H0 <= 0)
        return;
    bool written = false;
    {
        BusyScope busy(m_Busy);
        for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
            IImageParseItem* item = m_Selection.GetAt(i);
            if (!ParentComposite(item))
                continue;
            const TMzrFrame start = m_DragSnapshot[item->GetImage().get()].frame;
            const TMzrFrame frame = FrameInPageUnits(start, m_PageSize);
            const FrameExtents e = GetFrameExtents(frame);
            double l, t, r, bo;
            if (shift) {
                l = e.left + (left ? dx : 0);
                r = e.right + (right ? dx : 0);
                t = e.top + (top ? dy : 0);
                bo = e.bottom + (bottom ? dy : 0);
            } else {
                // Scales within the group's box. If the group spans 0 to 100 and its right edge
                // goes to 150, an object from 20 to 40 comes to 30 to 60. With Shift it would span
                // 20 to 90.
                l = (e.left - b.left) * W / W0 + L;
                t = (e.top - b.top) * H / H0 + T;
                r = L + W * (e.right - b.left) / W0;
                bo = T + H * (e.bottom - b.top) / H0;
            }
            // Shrinking by a fixed distance can use up a small object; it is passed over while the
            // others still change. The form of the test also rejects values that are not numbers.
            if (!(r > l && bo > t))
                continue;
            WriteFrame(
                item,
                FrameFromPageUnits(GrowFrameToBox(frame, e, l, t, r, bo), start.unit, m_PageSize),
                h);
            written = true;
        }
    }
    if (written)
        OnCompositeChanged();
    m_LastPoint = p;
}

void CImageCompositeCtrl::EndDrag()
{
    m_DragSnapshot.clear();
    m_DragState = DragNone;
    m_DragBase = QImage();
    // InvalidatePage did not mark the page during the drag, so the cached image still shows the
    // old places.
    m_PageValid = false;
    update();
    m_Owner->EndDrag();
}

void CImageCompositeCtrl::BeginMarquee(Point p)
{
    m_DragState = DragMarquee;
    m_MarqueeStart = m_MarqueeEnd = p;
    m_MarqueeShown = true;
}

// Selects the objects whose centre lies in the rectangle; they need not be covered completely.
// With Shift they are added to what was selected.
void CImageCompositeCtrl::EndMarquee(Point p, bool shift)
{
    m_MarqueeEnd = p;
    const Rect r = Normalised(m_MarqueeStart, m_MarqueeEnd);
    // A click without a drag gives an empty rectangle and leaves the selection as the press made
    // it.
    if (!r.IsRectEmpty()) {
        if (!shift)
            EmptySelection();
        // Starts at 1 to leave out the page.
        for (int i = 1; i < ItemCount(); ++i) {
            IImageParseItem* item = ItemAt(i);
            const TMzrFrame d = item->GetDisplayFrame();
            if (r.PtInRect({std::int32_t(d.cx), std::int32_t(d.cy)}) &&
                !m_Selection.Contains(item)) {
                AddToSelection(item);
                m_Outline.m_HandleStyle = 1;
            }
        }
        NotifySelection();
    }
    m_MarqueeShown = false;
    m_MarqueeStart = m_MarqueeEnd = Point{};
    m_DragState = DragNone;
    update();
}

void CImageCompositeCtrl::BeginRubberBand(Point p)
{
    m_DragState = DragInsert;
    UnitPoint u;
    // Both ends are kept in pixels for drawing and in page units for the frame of the new object.
    const Point snapped = SnapPoint(p, u);
    m_InsertStart = m_InsertEnd = snapped;
    m_InsertStartUnits = m_InsertEndUnits = u;
    update();
    m_Owner->OnRubberBandBegin();
}

void CImageCompositeCtrl::TrackRubberBand(Point p)
{
    UnitPoint u;
    m_InsertEnd = SnapPoint(p, u);
    m_InsertEndUnits = u;
    update();
}

// The rectangle as centre and size, whichever way it was drawn: corners (10, 20) and (50, 80) give
// the centre (30, 50) and the size 40 x 60. Without a page, or with ends in different units, the
// default frame is returned.
TMzrFrame CImageCompositeCtrl::GetRubberBandFrame() const
{
    const UnitPoint& a = m_InsertStartUnits;
    const UnitPoint& b = m_InsertEndUnits;
    if (!m_Composite || a.unit != b.unit)
        return DefaultFrame();
    return TMzrFrame(a.unit, (a.x + b.x) / 2, (a.y + b.y) / 2, std::fabs(b.x - a.x),
                     std::fabs(b.y - a.y), 0);
}

void CImageCompositeCtrl::SetInsertMode(int mode)
{
    if (mode == 0 || mode == 1)
        m_InsertMode = mode;
}

void CImageCompositeCtrl::ShowRubberBand(bool show)
{
    if (show != m_ShowInsert) {
        m_ShowInsert = show;
        update();
    }
}

void CImageCompositeCtrl::ResetRubberBand()
{
    m_InsertStart = m_InsertEnd = Point{};
    m_InsertStartUnits = m_InsertEndUnits = UnitPoint{};
    update();
}

// Moves the selection by dx and dy steps, or with grow shifts its right and bottom edges. The step
// comes from the settings: with 0.5 mm and dx = 10 the way is 5 mm. A page in another unit, such
// as a relative one, has no step and nothing happens.
void CImageCompositeCtrl::NudgeSelection(int dx, int dy, bool grow)
{
    const DesignerSettings& s = GetDesignerSettings();
    const std::int32_t unit = m_PageSize.unit;
    double xs = 0, ys = 0;
    if (unit == UnitAbstract) {
        xs = s.nudgeAbstractX;
        ys = s.nudgeAbstractY;
    } else if (unit == UnitInch || unit == UnitMillimetre) {
        const std::int32_t from = s.nudgeAbsoluteUnits == 0 ? UnitInch : UnitMillimetre;
        xs = ConvertLength(s.nudgeAbsoluteX, from, unit);
        ys = ConvertLength(s.nudgeAbsoluteY, from, unit);
    } else {
        return;
    }
    const double ox = dx * xs, oy = dy * ys;
    bool written = false;
    {
        BusyScope busy(m_Busy);
        for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
            IImageParseItem* item = m_Selection.GetAt(i);
            if (!ParentComposite(item))
                continue;
            const TMzrFrame current = item->GetFrame();
            TMzrFrame frame = FrameInPageUnits(current, m_PageSize);
            if (!grow) {
                frame.cx += ox;
                frame.cy += oy;
            } else {
                const FrameExtents e = GetFrameExtents(frame);
                const double r = e.right + ox, b = e.bottom + oy;
                // An object that would lose its width or height keeps its frame.
                if (!(r > e.left && b > e.top))
                    continue;
                frame = GrowFrameToBox(frame, e, e.left, e.top, r, b);
            }
            WriteFrame(item, FrameFromPageUnits(frame, current.unit, m_PageSize), 9);
            written = true;
        }
    }
    if (written) {
        OnCompositeChanged();
        // The selected objects' frames changed: their followers hear of it.
        NotifySelection();
    }
}

void CImageCompositeCtrl::UpdateCursor(Point p)
{
    Qt::CursorShape shape = m_InsertMode ? Qt::CrossCursor : Qt::ArrowCursor;
    // Only a selection of objects has working handles, so over the page the plain arrow stays.
    // Opposite handles, such as 1 and 5, share a cursor.
    if (!m_InsertMode && m_Outline.m_HandleStyle == 1) {
        int handle = m_DragState == DragMove     ? 9
                     : m_DragState == DragResize ? m_DragNumber
                                                 : m_Outline.HitHandle(p);
        switch (handle) {
        case 1:
        case 5:
            shape = Qt::SizeFDiagCursor;
            break;
        case 2:
        case 6:
            shape = Qt::SizeVerCursor;
            break;
        case 3:
        case 7:
            shape = Qt::SizeBDiagCursor;
            break;
        case 4:
        case 8:
            shape = Qt::SizeHorCursor;
            break;
        case 9:
            shape = Qt::SizeAllCursor;
            break;
        default:
            break;
        }
    }
    setCursor(shape);
}

// --- mouse and keys

void CImageCompositeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_Owner->OnMouseDown();
    if (!m_Composite)
        return;
    const Point p{int(event->position().x()), int(event->position().y())};
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (m_InsertMode) {
        BeginRubberBand(p);
        return;
    }
    bool handled = false;
    // Without Ctrl, a press on a handle or inside the outline of selected objects leaves the
    // selection alone, because it is going to drag them.
    if (ctrl)
        handled = ClickSelectBelow(p, shift);
    else if (m_Outline.m_HandleStyle != 1 || (!m_Outline.HitHandle(p) && !m_Outline.PtInBounds(p)))
        handled = ClickSelect(p, shift);
    // Tested after the selection was updated, so the press that selects an object can also begin
    // to move it.
    if (m_Outline.m_HandleStyle == 1 && !m_Outline.IsEmpty()) {
        const int handle = m_Outline.HitHandle(p);
        if (handle >= 1 && handle <= 8) {
            // The pointer itself is the anchor here, so there is no grab offset and the edge
            // follows the pointer directly.
            BeginDragAt(p, handle, p, DragResize);
            return;
        }
        if (m_Outline.PtInBounds(p)) {
            // Moving is anchored at one of the group's points, chosen by where it was grabbed;
            // with the grid on, that point is the one that snaps.
            const int zone = m_Outline.GetZone(p);
            BeginDragAt(p, zone, m_Outline.GetAnchor(zone), DragMove);
            return;
        }
    }
    if (!handled)
        BeginMarquee(p);
}

void CImageCompositeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const Point p{int(event->position().x()), int(event->position().y())};
    // Without the left button there is no drag to follow, and the move only updates the cursor.
    if (!(event->buttons() & Qt::LeftButton) || !m_Composite) {
        UpdateCursor(p);
        return;
    }
    switch (m_DragState) {
    case DragInsert:
        TrackRubberBand(p);
        m_Owner->OnMouseMove();
        break;
    case DragMarquee:
        m_MarqueeEnd = p;
        update();
        break;
    case DragMove:
        TrackMove(p);
        break;
    case DragResize:
        TrackResize(p, event->modifiers() & Qt::ShiftModifier);
        break;
    default:
        break;
    }
}

void CImageCompositeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_Composite)
        return QWidget::mouseReleaseEvent(event);
    const Point p{int(event->position().x()), int(event->position().y())};
    switch (m_DragState) {
    case DragInsert:
        // Takes in the release position, then ends the drag before telling the owner, who can
        // still read the finished rectangle because its ends are kept.
        TrackRubberBand(p);
        m_DragSnapshot.clear();
        m_DragState = DragNone;
        m_Owner->OnRubberBandDone();
        break;
    case DragMarquee:
        EndMarquee(p, event->modifiers() & Qt::ShiftModifier);
        break;
    case DragMove:
    case DragResize:
        EndDrag();
        break;
    default:
        break;
    }
}

void CImageCompositeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_Owner->OnDoubleClick();
}

bool CImageCompositeCtrl::event(QEvent* event)
{
    // Tab and Shift+Tab walk the selection instead of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports Shift+Tab as a key of its own, Backtab. Returning true keeps QWidget from
        // moving the focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            TabSelect(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier),
                      key->modifiers() & Qt::ControlModifier);
            return true;
        }
    }
    return QWidget::event(event);
}

void CImageCompositeCtrl::keyPressEvent(QKeyEvent* event)
{
    // Ctrl makes an arrow key count for ten steps; Shift changes the size instead of the place.
    const int step = (event->modifiers() & Qt::ControlModifier) ? 10 : 1;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -step;
        break;
    case Qt::Key_Right:
        dx = step;
        break;
    case Qt::Key_Up:
        dy = -step;
        break;
    case Qt::Key_Down:
        dy = step;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    NudgeSelection(dx, dy, event->modifiers() & Qt::ShiftModifier);
}

void CImageCompositeCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Set directly, because InvalidatePage would leave the flag alone if the size changed during a
    // drag.
    m_PageValid = false;
    UpdateRulers();
}

// --- drawing

void CImageCompositeCtrl::DrawPage(QImage& target, bool withoutDragged)
{
    QPainter p(&target);
    p.fillRect(target.rect(), QColor(kMarginColour));
    if (!m_Composite || m_PageRect.IsRectEmpty())
        return;
    p.fillRect(ToQRect(m_PageRect), Qt::white);
    p.setPen(QColor(kPageOutline));
    // One less in each direction, since Qt draws the right and bottom lines of an outline outside
    // the given size.
    p.drawRect(
        QRect(m_PageRect.left, m_PageRect.top, m_PageRect.Width() - 1, m_PageRect.Height() - 1));
    ComPtr<IImage> page = m_Composite;
    if (withoutDragged && !m_DragSnapshot.empty()) {
        // A copy of the page without them: their keys hold in the copy.
        page = m_Composite->Clone();
        auto copy = page.as<ICompositeDocument>();
        auto keys = m_Composite.query<IItemKey>();
        for (const auto& entry : m_DragSnapshot) {
            const Variant object = Variant::FromUnknown(ComPtr<IUnknown>(entry.first));
            // The copy holds other objects than the page, so they are named by the keys the
            // original gives them; a page without keys is asked with the object itself.
            copy->RemoveItem(keys ? keys->GetItemKey(object) : object);
        }
    }
    p.setClipRect(ToQRect(m_PageRect));
    const FrameMapping mapping = MakeDisplayMapping();
    // Without colour management when the display transform fails, and told:
    // never a blank page.
    IcmDisplay icm(&p);
    DrawImageOrPlain(icm, &p, nullptr, page.get(), mapping, mapping.unitFrame, DefaultVisible(), 2);
    ++m_PageRenders;
}

// Draws the selected objects over the drag's base image. They therefore appear above all others
// while being dragged, whatever their order on the page.
void CImageCompositeCtrl::DrawDragged(QImage& target)
{
    QPainter p(&target);
    p.setClipRect(ToQRect(m_PageRect));
    const FrameMapping mapping = MakeDisplayMapping();
    IcmDisplay icm(&p);
    for (std::size_t i = 0; i < m_Selection.GetSize(); ++i) {
        IImageParseItem* item = m_Selection.GetAt(i);
        if (!ParentComposite(item))
            continue;
        const TMzrFrame frame = mapping.unitFrame.MapChildFrame(item->GetFrame());
        DrawImageOrPlain(icm, &p, nullptr, item->GetImage().get(), mapping, frame, DefaultVisible(),
                         2);
    }
}

void CImageCompositeCtrl::DrawOverlays(QImage& target)
{
    QPainter p(&target);
    p.setClipRect(ToQRect(m_ViewArea));
    // Inverts what lies below, so the marks show on light and dark content alike, whatever colour
    // is passed. A pixel inverted twice is back to its old colour, so shapes must not overlap
    // themselves.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    const auto invert = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            p.fillRect(x, y, w, h, Qt::black);
    };
    // Grid: a cross for each major point, two diagonal pixels for each minor.
    // The points are counted, not summed up, so that no spacing can keep
    // the loops from ending.
    if (m_GridShown && IsUsableGridAxis(m_GridX) && IsUsableGridAxis(m_GridY)) {
        p.save();
        p.setClipRect(ToQRect(m_PageRect));
        const Rect& r = m_PageRect;
        const auto minor = [&](int x, int y) {
            invert(x - 1, y - 1, 1, 1);
            invert(x, y, 1, 1);
        };
        const auto count = [](std::int32_t extent, float spacing) {
            // Rounded up so that a last, partial step counts: 400 pixels at a spacing of 30 give
            // 14 points, 0 to 390.
            return extent <= 0 ? 0 : std::int64_t(std::ceil(double(extent) / spacing));
        };
        const std::int64_t rows = count(r.Height(), m_GridY.majorPixels);
        const std::int64_t columns = count(r.Width(), m_GridX.majorPixels);
        for (std::int64_t row = 0; row < rows; ++row) {
            const float fy = float(row) * m_GridY.majorPixels;
            const int y = int(r.top + fy + 0.5f);
            // Rounding can put the last point on the edge, which no longer belongs to the page.
            if (y >= r.bottom)
                break;
            for (std::int64_t column = 0; column < columns; ++column) {
                const float fx = float(column) * m_GridX.majorPixels;
                const int x = int(r.left + fx + 0.5f);
                if (x >= r.right)
                    break;
                // Eight pixels form a diagonal cross whose middle is the block of four around the
                // grid point.
                for (const QPoint d : {QPoint(-2, -2), QPoint(1, -2), QPoint(-1, -1), QPoint(0, -1),
                                       QPoint(-1, 0), QPoint(0, 0), QPoint(-2, 1), QPoint(1, 1)})
                    invert(x + d.x(), y + d.y(), 1, 1);
                // Starts at 1, as 0 is the major point drawn above and would be inverted again.
                for (std::uint32_t j = 1; j < m_GridX.subdivisions; ++j) {
                    const int mx = int(r.left + fx + j * m_GridX.minorPixels + 0.5f);
                    if (mx > r.right)
                        break;
                    minor(mx, y);
                }
                // Rows of minor points below this major point: first the one straight below it,
                // then those to its right.
                for (std::uint32_t k = 1; k < m_GridY.subdivisions; ++k) {
                    const int my = int(r.top + fy + k * m_GridY.minorPixels + 0.5f);
                    if (my >= r.bottom)
                        break;
                    minor(x, my);
                    for (std::uint32_t j = 1; j < m_GridX.subdivisions; ++j) {
                        const int mx = int(r.left + fx + j * m_GridX.minorPixels + 0.5f);
                        if (mx > r.right)
                            break;
                        minor(mx, my);
                    }
                }
            }
        }
        p.restore();
    }
    // The insert rectangle.
    if (m_ShowInsert && m_InsertMode) {
        const Rect r = Normalised(m_InsertStart, m_InsertEnd);
        invert(r.left, r.top, r.Width(), r.Height());
    }
    // The marquee: a dotted outline.
    if (m_MarqueeShown) {
        const Rect r = Normalised(m_MarqueeStart, m_MarqueeEnd);
        if (!r.IsRectEmpty()) {
            // Width 0 is Qt's pen of one pixel at all scales.
            p.setPen(QPen(Qt::black, 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
        }
    }
    // The selection outline and its handles.
    if (!m_Outline.IsEmpty()) {
        for (const CDragFrame::Segment& s : m_Outline.GetSegments()) {
            if (s.horizontal)
                invert(s.from, s.line, s.to - s.from, 1);
            else
                invert(s.line, s.from, 1, s.to - s.from);
        }
        for (int h = 1; h <= 8; ++h) {
            const Rect& r = m_Outline.GetHandle(h);
            if (m_Outline.m_HandleStyle == 1) {
                invert(r.left, r.top, r.Width(), r.Height());
            } else if (m_Outline.m_HandleStyle == 2) {
                invert(r.left, r.top, r.Width(), 1);
                invert(r.left, r.bottom - 1, r.Width(), 1);
                // The sides leave out the corner pixels, which the top and bottom lines have
                // inverted already.
                invert(r.left, r.top + 1, 1, r.Height() - 2);
                invert(r.right - 1, r.top + 1, 1, r.Height() - 2);
            }
        }
    }
    // Cut-mark lines, in red.
    if (m_CutMarksShown) {
        // Back to normal painting, or the red would be lost in the inversion.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(QColor(255, 0, 0), 0, Qt::DashDotLine));
        for (const QLine& line : m_SoftCuts)
            p.drawLine(line);
        p.setPen(QPen(QColor(255, 0, 0), 0, Qt::DashLine));
        for (const QLine& line : m_HardCuts)
            p.drawLine(line);
    }
}

void CImageCompositeCtrl::DrawRulers(QPainter& p)
{
    if (!m_RulersShown)
        return;
    const QColor face = palette().color(QPalette::Button);
    const QColor shadow = palette().color(QPalette::Dark);
    p.fillRect(ToQRect(m_TopRuler), face);
    p.fillRect(ToQRect(m_LeftRuler), face);
    QFont font(QStringLiteral("Sans Serif"));
    // A tenth of an inch, 9 pixels at 96 dpi, so the text fits the ruler's thickness.
    font.setPixelSize(std::max(1, logicalDpiY() / 10));
    p.setFont(font);
    p.setPen(shadow);
    const int dx = logicalDpiX(), dy = logicalDpiY();
    const auto ruler = [&](const RulerTicks& ticks, bool horizontal) {
        const Rect& r = horizontal ? m_TopRuler : m_LeftRuler;
        const int thickness = horizontal ? r.Height() : r.Width();
        int majors = 0, value = 0;
        for (std::size_t i = 0; i < ticks.positions.size(); ++i) {
            const int height = ticks.heights[i];
            // Heights are percentages of the ruler's thickness: 50 on a ruler of 12 pixels is a
            // tick of 6.
            const int tick = thickness * height / 100;
            if (horizontal) {
                const int x = m_PageRect.left + ticks.positions[i];
                p.drawLine(x, r.bottom - tick, x, r.bottom - 1);
            } else {
                const int y = m_PageRect.top + ticks.positions[i];
                p.drawLine(r.right - tick, y, r.right - 1, y);
            }
            if (height != 100)
                continue;
            // Labels go on alternate full-height ticks, beginning with the second. With a step of
            // 1 they read 1, 3, 5; the value still advances at the ticks left out.
            if (++majors % 2 == 0) {
                const QString label = QString::number(value);
                if (horizontal) {
                    p.drawText(m_PageRect.left + ticks.positions[i] + dx / 24,
                               r.top + p.fontMetrics().ascent(), label);
                } else {
                    p.save();
                    // The origin is moved to the tick before turning, so the label reads upwards
                    // beside it; restore undoes both for the next tick.
                    p.translate(r.left + p.fontMetrics().ascent(),
                                m_PageRect.top + ticks.positions[i] - dy / 24);
                    p.rotate(-90);
                    p.drawText(0, 0, label);
                    p.restore();
                }
            }
            value += ticks.step;
        }
    };
    ruler(m_TicksX, true);
    ruler(m_TicksY, false);
}

// Puts together the picture to paint. The page is drawn again only after it was invalidated or the
// size changed, so overlays can change without rendering the content.
QImage CImageCompositeCtrl::RenderPicture()
{
    if (!m_PageValid || m_PageCache.size() != size()) {
        m_PageCache = QImage(size(), QImage::Format_RGB32);
        try {
            DrawPage(m_PageCache, false);
        } catch (...) {
            // A page that fails to draw shows what was drawn before the
            // failure; painting reports nothing.
        }
        // Also set after a failure, so that a page that cannot be drawn is not tried at each paint
        // but only after the next change.
        m_PageValid = true;
    }
    QImage frame;
    try {
        // The base image was made in the size the widget had when the drag began; after a resize
        // it no longer fits and the cached page is used.
        const bool dragging =
            (m_DragState == DragMove || m_DragState == DragResize) && m_DragBase.size() == size();
        // Drawn on a copy, so that overlays and dragged objects do not get into the kept images.
        frame = dragging ? m_DragBase.copy() : m_PageCache.copy();
        if (dragging)
            DrawDragged(frame);
        DrawOverlays(frame);
        QPainter p(&frame);
        DrawRulers(p);
    } catch (...) {
        // As above: the paint ends where it failed.
    }
    return frame;
}

void CImageCompositeCtrl::paintEvent(QPaintEvent*)
{
    const QImage frame = RenderPicture();
    QPainter p(this);
    if (!frame.isNull())
        p.drawImage(0, 0, frame);
}
