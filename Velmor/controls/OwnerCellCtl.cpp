/*
 * Shows cells, each with a caller's item pointer, as pages of equal slots, and handles their
 * selection, scrolling and painting. Mouse and key input and drawing are turned into cell
 * callbacks, which go to the owner if there is one; the owner's defaults hand them back to the
 * control's own virtuals. Cells are addressed by index or by a uid that stays with the cell;
 * m_Cells, m_UidIndex and m_Selection share those indices and must change together. Cells are
 * repainted by ordinary updates, by immediate drawing of one cell, or through two queues emptied
 * on a timer and on idle events.
 */
#include "Velmor/controls/OwnerCellCtl.h"

#include "ErrorReporters.h"
#include "MyException.h"
#include "Velmor/controls/GridTypes.h"
#include "Velmor/shell/AppEvents.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {

// The source name in the exceptions of CellAt, next to the line number its caller passes.
constexpr const char* kSource = "OwnerCellCtl";

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Rectangles that do not meet would give a negative extent, so that result is turned into the
// empty rectangle: 0..10 and 20..30 across first give left 20 and right 10.
Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.IsRectEmpty())
        r.SetRectEmpty();
    return r;
}

} // namespace

// The owner's defaults: the control's twin virtuals.
void COwnerCellCtlOwner::OnCellInserted(COwnerCellCtl* control, std::int32_t index, void* item)
{
    control->OnCellInserted(index, item);
}
void COwnerCellCtlOwner::OnCellRemoved(COwnerCellCtl* control, void* item)
{
    control->OnCellRemoved(item);
}
bool COwnerCellCtlOwner::OnDrawCell(COwnerCellCtl* control, QPainter* painter, std::int32_t index,
                                    const Rect& cell, const Rect& clip, std::int32_t pass)
{
    return control->DrawCell(painter, index, cell, clip, pass);
}
int COwnerCellCtlOwner::OnCompareCells(COwnerCellCtl* control, std::int32_t first, void* firstItem,
                                       std::int32_t second, void* secondItem)
{
    return control->CompareCells(first, firstItem, second, secondItem);
}
void COwnerCellCtlOwner::OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index,
                                           const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellLButtonDown(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellLButtonUp(COwnerCellCtl* control, std::int32_t index,
                                         const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellLButtonUp(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellLButtonDblClk(COwnerCellCtl* control, std::int32_t index,
                                             const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellLButtonDblClk(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellRButtonDown(COwnerCellCtl* control, std::int32_t index,
                                           const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellRButtonDown(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellRButtonUp(COwnerCellCtl* control, std::int32_t index,
                                         const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellRButtonUp(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellRButtonDblClk(COwnerCellCtl* control, std::int32_t index,
                                             const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellRButtonDblClk(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellMouseMove(COwnerCellCtl* control, std::int32_t index,
                                         const Rect& cell, std::uint32_t flags, int x, int y)
{
    control->OnCellMouseMove(index, cell, flags, x, y);
}
void COwnerCellCtlOwner::OnCellMouseWheel(COwnerCellCtl* control, std::int32_t index,
                                          const Rect& cell, std::uint32_t flags, int delta, int x,
                                          int y)
{
    control->OnCellMouseWheel(index, cell, flags, delta, x, y);
}
void COwnerCellCtlOwner::OnCellKeyDown(COwnerCellCtl* control, std::uint32_t key,
                                       std::uint32_t repeat, std::uint32_t flags)
{
    control->OnCellKeyDown(key, repeat, flags);
}
void COwnerCellCtlOwner::OnCellKeyUp(COwnerCellCtl* control, std::uint32_t key,
                                     std::uint32_t repeat, std::uint32_t flags)
{
    control->OnCellKeyUp(key, repeat, flags);
}
void COwnerCellCtlOwner::OnCellChar(COwnerCellCtl* control, std::uint32_t character,
                                    std::uint32_t repeat, std::uint32_t flags)
{
    control->OnCellChar(character, repeat, flags);
}
void COwnerCellCtlOwner::OnCellClick(COwnerCellCtl* control, std::uint32_t flags,
                                     std::int32_t index)
{
    control->OnCellClick(flags, index);
}
// Goes to the owner's own OnCellClick, not to the control: an owner that overrides only
// OnCellClick gets right clicks there too.
void COwnerCellCtlOwner::OnCellRClick(COwnerCellCtl* control, std::uint32_t flags,
                                      std::int32_t index)
{
    OnCellClick(control, flags, index);
}
void COwnerCellCtlOwner::OnCellDblClick(COwnerCellCtl* control, std::int32_t index)
{
    control->OnCellDblClick(index);
}
// Goes through the owner's OnCellDblClick for the same reason as OnCellRClick.
void COwnerCellCtlOwner::OnCellRDblClick(COwnerCellCtl* control, std::int32_t index)
{
    OnCellDblClick(control, index);
}
void COwnerCellCtlOwner::OnSelectionChanged(COwnerCellCtl* control, std::int32_t index)
{
    control->OnSelectionChanged(index);
}
void COwnerCellCtlOwner::OnCellHover(COwnerCellCtl* control, std::int32_t index)
{
    control->OnCellHover(index);
}
void COwnerCellCtlOwner::OnScrolled(COwnerCellCtl* control)
{
    control->OnScrolled();
}
void COwnerCellCtlOwner::OnUpdateScrollBars(COwnerCellCtl* control)
{
    control->UpdateScrollBars();
}

// To notify: the owner's callback when there is an owner, else the twin.
#define NOTIFY_CELL(callback, ...)                                                                 \
    (m_pCellOwner ? m_pCellOwner->callback(this, __VA_ARGS__) : callback(__VA_ARGS__))
// For pairs whose names differ, such as OnDrawCell and DrawCell. With an owner the control's
// virtual runs only if the owner's callback forwards to it. Both macros need at least one argument
// after the name, so callbacks without one are written out by hand.
#define NOTIFY_TWIN(callback, twin, ...)                                                           \
    (m_pCellOwner ? m_pCellOwner->callback(this, __VA_ARGS__) : twin(__VA_ARGS__))

// Across and down are raised to at least 1 because the slot arithmetic divides by them.
COwnerCellCtl::COwnerCellCtl(std::int32_t across, std::int32_t down, std::uint32_t style,
                             COwnerCellCtlOwner* owner, QWidget* parent, std::int32_t id,
                             EventSource* source)
    : COwnerCtl(owner, parent, id, source), m_pCellOwner(owner), m_nStyle(style),
      m_nAcross(std::max(across, 1)), m_nDown(std::max(down, 1))
{
    m_RedrawSetTimer.setSingleShot(true);
    // Delays are promised to the millisecond: no coarse timer slack.
    m_RedrawSetTimer.setTimerType(Qt::PreciseTimer);
    // With this as the context object the connection ends together with the control.
    QObject::connect(&m_RedrawSetTimer, &QTimer::timeout, this, [this] { OnRedrawSetTimer(); });
    if (style & (OCS_HSCROLL | OCS_VSCROLL)) {
        // One bar at most: with both scroll styles set, the horizontal one wins, as it does in
        // ScrollTo and ScrollByCode.
        m_pBar = new QScrollBar((style & OCS_HSCROLL) ? Qt::Horizontal : Qt::Vertical, this);
        m_pBar->setFocusPolicy(Qt::NoFocus);
        // Qt emits actionTriggered after it has moved the slider position but before the value
        // follows, which lets OnBarAction correct the position.
        QObject::connect(m_pBar, &QScrollBar::actionTriggered, this,
                         [this](int action) { OnBarAction(action); });
    }
    RequestScrollBarUpdate();
}

COwnerCellCtl::~COwnerCellCtl() = default;

// Binary search, which needs m_UidIndex sorted by uid. InsertCellAt keeps it so without sorting,
// because each new uid is counted up and its entry goes to the end. The end iterator means that no
// cell has the uid.
std::vector<std::pair<std::uint32_t, std::int32_t>>::iterator
COwnerCellCtl::FindUid(std::uint32_t uid)
{
    const auto it =
        std::lower_bound(m_UidIndex.begin(), m_UidIndex.end(), uid,
                         [](const auto& entry, std::uint32_t u) { return entry.first < u; });
    return it != m_UidIndex.end() && it->first == uid ? it : m_UidIndex.end();
}

std::vector<std::pair<std::uint32_t, std::int32_t>>::const_iterator
COwnerCellCtl::FindUid(std::uint32_t uid) const
{
    // The cast is only there to share the search; the other overload changes nothing.
    return const_cast<COwnerCellCtl*>(this)->FindUid(uid);
}

// The checked way to a cell: a bad index, an unknown uid and an unknown reference kind each throw
// E_INVALIDARG. The three line arguments are the numbers reported for these cases, so an exception
// tells both the caller and the reason.
const COwnerCellCtl::Cell& COwnerCellCtl::CellAt(const OwnerCellRef& ref, int indexLine,
                                                 int uidLine, int kindLine) const
{
    if (ref.kind == 0) {
        if (ref.index < 0 || ref.index >= GetCellCount())
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, indexLine);
        return m_Cells[std::size_t(ref.index)];
    }
    if (ref.kind == 1) {
        const auto it = FindUid(ref.uid);
        if (it == m_UidIndex.end())
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, uidLine);
        return m_Cells[std::size_t(it->second)];
    }
    THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, kindLine);
}

// Returns the former setting so that callers can restore it, as InsertCells does. While redraw is
// off, InvalidateIndex and RequestScrollBarUpdate do nothing; switching it on makes up for both
// with a full repaint and a bar update.
bool COwnerCellCtl::SetRedraw(bool on)
{
    const bool old = m_bRedraw;
    m_bRedraw = on;
    if (on) {
        Invalidate();
        RequestScrollBarUpdate();
    }
    return old;
}

void COwnerCellCtl::SetLayout(std::int32_t across, std::int32_t down)
{
    across = std::max(across, 1);
    down = std::max(down, 1);
    if (across == m_nAcross && down == m_nDown)
        return;
    m_nAcross = across;
    m_nDown = down;
    // The page that holds the focus cell, or else the first visible cell, stays in view. Whole
    // pages are counted from cell 0: with the focus at 7 and a new layout of 2 by 2, 7 / 4 * 4
    // makes 4 the first visible cell.
    const std::int32_t perPage = GetCellsPerPage();
    const std::int32_t from = m_nFocus != -1 ? m_nFocus : m_nFirstVisible;
    const std::int32_t first = from / perPage * perPage;
    if (first != m_nFirstVisible) {
        m_nFirstVisible = first;
        NotifyScrolled();
    }
    Invalidate();
    RequestScrollBarUpdate();
}

// Turns a reference into an index without checking an index reference against the cell count, so
// callers must test the range themselves. An unknown uid or reference kind gives -1. InsertCellAt
// depends on this leniency to accept the index just past the last cell.
std::int32_t COwnerCellCtl::ResolveCell(const OwnerCellRef& ref) const
{
    if (ref.kind == 0)
        return ref.index;
    if (ref.kind == 1) {
        const auto it = FindUid(ref.uid);
        return it == m_UidIndex.end() ? -1 : it->second;
    }
    return -1;
}

// Only an index reference is looked up, and it throws when out of range; a uid reference is
// returned as it is, whether or not a cell still has that uid.
std::uint32_t COwnerCellCtl::GetCellUid(const OwnerCellRef& ref) const
{
    if (ref.kind == 0)
        return CellAt(ref, 1135, 1141, 1148).uid;
    if (ref.kind == 1)
        return ref.uid;
    return 0;
}

// Null stands both for a reference without a cell and for a cell whose item is null.
void* COwnerCellCtl::GetCellItem(const OwnerCellRef& ref) const
{
    const std::int32_t i = ResolveCell(ref);
    if (i < 0 || i >= GetCellCount())
        return nullptr;
    return m_Cells[std::size_t(i)].item;
}

// Tells whether the index falls on the current page, not whether a cell exists there. Free slots
// after the last cell count as visible, which lets RemoveCell repaint the slot that has just
// become empty. An unresolved reference is -1 and lies before any page.
bool COwnerCellCtl::IsCellVisible(const OwnerCellRef& ref) const
{
    const std::int32_t i = ResolveCell(ref);
    return m_nFirstVisible <= i && i < m_nFirstVisible + GetCellsPerPage();
}

// Slot numbers run along a row, then down. Each edge is computed from the full extent, so
// neighbours share their edges and the rounding is spread: a width of 100 with 3 across has edges
// at 0, 33, 66 and 100. The products are 64 bits wide so that they cannot overflow. A slot past
// the page gives a rectangle below the client area.
Rect COwnerCellCtl::GetSlotRect(std::int32_t slot) const
{
    const Rect client = ClientRect();
    const std::int64_t w = client.Width();
    const std::int64_t h = client.Height();
    const std::int32_t c = slot % m_nAcross;
    const std::int32_t r = slot / m_nAcross;
    return Rect{client.left + std::int32_t(w * c / m_nAcross),
                client.top + std::int32_t(h * r / m_nDown),
                client.left + std::int32_t(w * (c + 1) / m_nAcross),
                client.top + std::int32_t(h * (r + 1) / m_nDown)};
}

// Tries the slots of the page that hold cells. On a miss the result is -1 and the rectangle is
// that of the slot after the last cell: with 5 cells, a 2 by 2 layout and cell 4 first, this is
// slot 1.
std::int32_t COwnerCellCtl::HitTest(int x, int y, Rect* cell) const
{
    const std::int32_t count = GetCellCount();
    for (std::int32_t s = 0; s < GetCellsPerPage() && m_nFirstVisible + s < count; ++s) {
        const Rect r = GetSlotRect(s);
        if (r.PtInRect(Point{x, y})) {
            if (cell)
                *cell = r;
            return m_nFirstVisible + s;
        }
    }
    if (cell)
        *cell = GetSlotRect(count - m_nFirstVisible);
    return -1;
}

void COwnerCellCtl::InvalidateIndex(std::int32_t index)
{
    if (m_bRedraw && IsCellVisible(OwnerCellRef::Index(index)))
        update(ToQRect(GetSlotRect(index - m_nFirstVisible)));
}

void COwnerCellCtl::InvalidateCell(const OwnerCellRef& ref)
{
    InvalidateIndex(ResolveCell(ref));
}

// Draws one cell before returning. repaint runs paintEvent synchronously, and paintEvent finds the
// request through m_pDirect; the pointer refers to a local and must be cleared before this method
// ends. The index has to be on the visible page, since the slot is derived from it.
void COwnerCellCtl::DrawCellNow(std::int32_t index, const Rect& clip, std::int32_t pass)
{
    const Rect slot = GetSlotRect(index - m_nFirstVisible);
    const DirectDraw direct{index, clip, pass};
    m_pDirect = &direct;
    repaint(ToQRect(slot));
    m_pDirect = nullptr;
}

void COwnerCellCtl::RedrawCellNow(const OwnerCellRef& ref)
{
    const std::int32_t i = ResolveCell(ref);
    if (!IsCellVisible(OwnerCellRef::Index(i)))
        return;
    DrawCellNow(i, GetSlotRect(i - m_nFirstVisible), OCP_COMPLETE);
    // The complete pass has drawn everything, so a waiting idle pass for this cell is no longer
    // needed.
    m_IdleQueue.erase(i);
}

// Collects cells for a later redraw. Each call restarts the delay, so requests that follow each
// other faster than ms are held back until they pause. The set merges repeated requests for one
// cell.
void COwnerCellCtl::QueueCellRedraw(const OwnerCellRef& ref, std::uint32_t ms)
{
    m_RedrawSetTimer.stop();
    const std::int32_t i = ResolveCell(ref);
    if (i >= 0 && i < GetCellCount())
        m_RedrawSet.insert(i);
    m_RedrawSetTimer.start(int(ms));
}

// Draws one cell per tick, the lowest index first, and goes on with the next after 10 ms, so that
// other events get their turn in between. A cell that is no longer on the page is dropped undrawn.
void COwnerCellCtl::OnRedrawSetTimer()
{
    m_RedrawSetTimer.stop();
    if (m_RedrawSet.empty())
        return;
    const std::int32_t i = *m_RedrawSet.begin();
    RedrawCellNow(OwnerCellRef::Index(i));
    // Erased by value and not through an iterator: drawing calls the owner, and a call to
    // Invalidate from there would already have emptied the set.
    m_RedrawSet.erase(i);
    if (!m_RedrawSet.empty())
        m_RedrawSetTimer.start(10);
}

std::vector<std::int32_t> COwnerCellCtl::GetIdleQueue() const
{
    std::vector<std::int32_t> result;
    for (const auto& entry : m_IdleQueue)
        result.push_back(entry.first);
    return result;
}

std::vector<std::int32_t> COwnerCellCtl::GetRedrawSet() const
{
    return {m_RedrawSet.begin(), m_RedrawSet.end()};
}

// Called before each repaint of the whole control, which takes in the single cells still waiting
// in either queue.
void COwnerCellCtl::ClearDrawQueues()
{
    m_IdleQueue.clear();
    m_RedrawSetTimer.stop();
    m_RedrawSet.clear();
}

void COwnerCellCtl::Invalidate()
{
    ClearDrawQueues();
    COwnerCtl::Invalidate();
}

void COwnerCellCtl::RedrawNow()
{
    ClearDrawQueues();
    COwnerCtl::RedrawNow();
}

void COwnerCellCtl::InvalidateAfter(std::uint32_t ms)
{
    ClearDrawQueues();
    COwnerCtl::InvalidateAfter(ms);
}

// Skipped while redraw is off; SetRedraw(true) asks again.
void COwnerCellCtl::RequestScrollBarUpdate()
{
    if (m_bRedraw) {
        if (m_pCellOwner)
            m_pCellOwner->OnUpdateScrollBars(this);
        else
            UpdateScrollBars();
    }
}

void COwnerCellCtl::NotifySelectionChanged(std::int32_t index)
{
    NOTIFY_CELL(OnSelectionChanged, index);
}

void COwnerCellCtl::NotifyScrolled()
{
    if (m_pCellOwner)
        m_pCellOwner->OnScrolled(this);
    else
        OnScrolled();
}

bool COwnerCellCtl::NotifyDrawCell(QPainter* painter, std::int32_t index, const Rect& cell,
                                   const Rect& clip, std::int32_t pass)
{
    return NOTIFY_TWIN(OnDrawCell, DrawCell, painter, index, cell, clip, pass);
}

// Scrolling.

void COwnerCellCtl::ScrollTo(const OwnerCellRef& ref)
{
    // An unresolved reference is -1 and leads to the first cell.
    const std::int32_t count = GetCellCount();
    const std::int32_t perPage = GetCellsPerPage();
    std::int32_t c = ResolveCell(ref);
    if (c < 1)
        c = 0;
    if (c >= count - 1)
        c = count - 1;
    // The last position leaves one free slot at the end: 10 cells with 4 on a page stop at 10 + 1
    // - 4 = 7, which shows cells 7 to 9.
    if (m_nStyle & OCS_HSCROLL) {
        if (c >= count + 1 - perPage)
            c = count + 1 - perPage;
    } else {
        // The last page may show one free row when the count fills its rows.
        const std::int32_t last = count + m_nAcross - count % m_nAcross - perPage;
        if (c >= last)
            c = last;
    }
    // Fewer cells than a page, or none at all, make the limits negative.
    c = std::max(c, 0);
    // The new position is stored before the notice, so OnScrolled already sees it. Nothing is
    // notified or repainted when the position stays the same.
    if (c != m_nFirstVisible) {
        m_nFirstVisible = c;
        NotifyScrolled();
        Invalidate();
        RequestScrollBarUpdate();
    }
}

// Rounds down to the start of the cell's row, so that columns keep their place: with 3 across,
// cell 7 scrolls to 6.
void COwnerCellCtl::ScrollToRowOf(const OwnerCellRef& ref)
{
    const std::int32_t i = ResolveCell(ref);
    ScrollTo(OwnerCellRef::Index(i - i % m_nAcross));
}

void COwnerCellCtl::PageDown()
{
    const std::int32_t perPage = GetCellsPerPage();
    // A full step is taken only if cells remain beyond the next page; otherwise the view goes to
    // the end. With 20 cells, 3 across and 2 down, the step from 6 leads to 12, as 18 is below 20.
    // From 12 the target is 20 + 3 - 6 = 17, whose row starts at 15.
    if (m_nFirstVisible + 2 * perPage < GetCellCount())
        ScrollToRowOf(OwnerCellRef::Index(m_nFirstVisible + perPage));
    else
        ScrollToRowOf(OwnerCellRef::Index(GetCellCount() + m_nAcross - perPage));
}

void COwnerCellCtl::PageUp()
{
    if (m_nFirstVisible < 1)
        return;
    ScrollToRowOf(OwnerCellRef::Index(std::max(m_nFirstVisible - GetCellsPerPage(), 0)));
}

void COwnerCellCtl::EnsureVisible(const OwnerCellRef& ref)
{
    const std::int32_t i = ResolveCell(ref);
    if (IsCellVisible(OwnerCellRef::Index(i)))
        return;
    std::int32_t target;
    // Horizontal scrolling moves no further than needed: with 4 cells on a page from 0, cell 6
    // leads to 3 and lands in the last slot. Otherwise the cell's row is asked for as the top row,
    // and ScrollTo limits it near the end.
    if (m_nStyle & OCS_HSCROLL)
        target = i >= m_nFirstVisible + GetCellsPerPage() ? i + 1 - GetCellsPerPage() : i;
    else
        target = i - i % m_nAcross;
    if (target != m_nFirstVisible)
        ScrollTo(OwnerCellRef::Index(target));
}

// One line is one cell in horizontal scrolling and one row otherwise. The position is used by the
// thumb codes only and counts in the same units, cells or rows, that UpdateScrollBars gives the
// bar. Codes not listed do nothing.
void COwnerCellCtl::ScrollByCode(std::int32_t code, std::int32_t position)
{
    const bool byCells = m_nStyle & OCS_HSCROLL;
    const bool byRows = !byCells && (m_nStyle & OCS_VSCROLL);
    const std::int32_t line = byCells ? 1 : m_nAcross;
    switch (code) {
    case OSB_LINEUP:
        if ((byCells || byRows) && m_nFirstVisible - line >= 0)
            ScrollTo(OwnerCellRef::Index(m_nFirstVisible - line));
        break;
    case OSB_LINEDOWN:
        if ((byCells || byRows) && m_nFirstVisible + line < GetCellCount())
            ScrollTo(OwnerCellRef::Index(m_nFirstVisible + line));
        break;
    case OSB_PAGEUP:
        PageUp();
        break;
    case OSB_PAGEDOWN:
        PageDown();
        break;
    case OSB_THUMBPOSITION:
    case OSB_THUMBTRACK:
        if (byCells)
            ScrollTo(OwnerCellRef::Index(position));
        else
            ScrollToRowOf(OwnerCellRef::Index(position * m_nAcross));
        break;
    default:
        break;
    }
}

void COwnerCellCtl::UpdateScrollBars()
{
    const std::int32_t count = GetCellCount();
    const bool several = GetCellsPerPage() > 1;
    OwnerCellScrollInfo info;
    if (m_nStyle & OCS_HSCROLL) {
        info.bar = 0;
        // With several cells on a page the range is one longer, to match the free room ScrollTo
        // allows at the end: 10 cells, 4 across in one row, give max 10 and bar positions 0 to 7.
        // With a single cell per page, max is the last index.
        info.max = several ? count : count - 1;
        info.pos = m_nFirstVisible;
        info.page = m_nAcross;
    } else {
        info.bar = (m_nStyle & OCS_VSCROLL) ? 1 : m_ScrollInfo.bar;
        info.max = several ? count / m_nAcross : count / m_nAcross - 1;
        info.pos = m_nFirstVisible / m_nAcross;
        info.page = m_nDown;
    }
    if (count == 0)
        info.max = -1;
    info.disableNoScroll = !(m_nStyle & OCS_HIDENOSCROLL);
    // Without a scroll style and without a bar recorded earlier there is nothing to describe.
    if (info.bar == -1)
        return;
    // Recorded before the bar is touched, since OnBarAction puts the slider back to this position.
    m_ScrollInfo = info;
    if (!m_pBar)
        return;
    // The bar runs over 0..max with a page of page: it is needed when the
    // range holds more than one page.
    const bool needed = info.max + 1 > info.page;
    m_pBar->setRange(0, std::max(info.max + 1 - info.page, 0));
    m_pBar->setPageStep(std::max(info.page, 1));
    m_pBar->setSliderPosition(info.pos);
    const bool show = needed || info.disableNoScroll;
    m_pBar->setEnabled(needed);
    // The cells keep out of the room of a bar that shows, from the first
    // update on.
    const int extent = show ? BarExtent() : 0;
    const bool horizontal = m_pBar->orientation() == Qt::Horizontal;
    const QMargins margins(0, 0, horizontal ? 0 : extent, horizontal ? extent : 0);
    // isHidden is asked and not isVisible, which is also false for a bar whose window has not been
    // shown yet. The margins are set before resizeEvent, because that asks for another bar update
    // and so comes back here; the nested call then finds nothing changed and the recursion ends.
    if (show == m_pBar->isHidden() || contentsMargins() != margins) {
        m_pBar->setVisible(show);
        setContentsMargins(margins);
        resizeEvent(nullptr);
    }
}

// The bar's thickness; needs a bar.
int COwnerCellCtl::BarExtent() const
{
    const QSize hint = m_pBar->sizeHint();
    return m_pBar->orientation() == Qt::Horizontal ? hint.height() : hint.width();
}

void COwnerCellCtl::OnBarAction(int action)
{
    // Actions without a scroll code, such as a jump to the minimum, keep -1, which ScrollByCode
    // ignores.
    std::int32_t code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = OSB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = OSB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = OSB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = OSB_PAGEUP;
        break;
    case QAbstractSlider::SliderMove:
        code = OSB_THUMBTRACK;
        break;
    default:
        break;
    }
    ScrollByCode(code, m_pBar->sliderPosition());
    // ScrollByCode may have stopped at a limit or not moved at all. The slider is set to the
    // recorded position, and Qt then takes its value from there.
    m_pBar->setSliderPosition(m_ScrollInfo.pos);
}

// Selection.

void COwnerCellCtl::SelectOnly(const OwnerCellRef& ref, bool scrollIntoView)
{
    // A reference without a cell becomes -1 and clears the selection; anchor and focus are then
    // left as they are.
    std::int32_t i = ResolveCell(ref);
    if (i < 0 || i >= GetCellCount())
        i = -1;
    // A cell that is already the only selected one ends the call here, before any notice or
    // scrolling.
    if (m_Selection.size() == 1 && m_Selection.begin()->first == i)
        return;
    const auto found = m_Selection.find(i);
    const bool wasSelected = found != m_Selection.end();
    // The map holds a number for each selected cell that tells the order of selecting. A cell that
    // stays selected keeps its number: with 2 and 5 selected first and second, selecting only 5
    // leaves it with the second number.
    std::int32_t number = 0;
    if (i != -1)
        number = wasSelected ? found->second : ++m_nSelectionCounter;
    const std::map<std::int32_t, std::int32_t> old = std::move(m_Selection);
    // A moved-from map has no specified content, so it is emptied explicitly.
    m_Selection.clear();
    if (i != -1) {
        m_nAnchor = m_nFocus = i;
        m_Selection[i] = number;
    }
    bool dropped = false;
    for (const auto& entry : old) {
        if (entry.first != i) {
            dropped = true;
            InvalidateIndex(entry.first);
        }
    }
    if ((i != -1 && !wasSelected) || dropped) {
        // The new selection is complete by now, so the callback sees its final state. Clearing,
        // with index -1, is notified only under OCS_NOTIFYCLEAR.
        if (i != -1 || (m_nStyle & OCS_NOTIFYCLEAR))
            NotifySelectionChanged(i);
        if (i != -1)
            InvalidateIndex(i);
    }
    if (scrollIntoView && i != -1 && !IsCellVisible(OwnerCellRef::Index(i)))
        EnsureVisible(OwnerCellRef::Index(i));
}

// Changes one cell and leaves the others alone. A cell already in the wanted state, or a reference
// without a cell, causes no notice. When a single cell remains selected it becomes the anchor from
// which a later Shift selection extends.
void COwnerCellCtl::SetSelected(const OwnerCellRef& ref, bool select)
{
    const std::int32_t i = ResolveCell(ref);
    if (i < 0 || i >= GetCellCount() || (m_Selection.count(i) != 0) == select)
        return;
    if (select)
        m_Selection[i] = ++m_nSelectionCounter;
    else
        m_Selection.erase(i);
    NotifySelectionChanged(i);
    InvalidateIndex(i);
    if (m_Selection.size() == 1)
        m_nAnchor = m_Selection.begin()->first;
}

// Makes the selection the range between the anchor and the given cell. With the anchor at 3 and
// cells 1 and 3 selected, extending to 6 deselects 1 and adds 4, 5 and 6. Each change goes through
// SetSelected and is notified by itself. Without an anchor it is a plain single selection.
void COwnerCellCtl::ExtendSelectionTo(const OwnerCellRef& ref)
{
    if (m_nAnchor == -1) {
        SelectOnly(ref, true);
        return;
    }
    const std::int32_t i = ResolveCell(ref);
    if (i < 0 || i >= GetCellCount())
        return;
    m_nFocus = i;
    const std::int32_t lo = std::min(m_nAnchor, i);
    const std::int32_t hi = std::max(m_nAnchor, i);
    // SetSelected erases from m_Selection, so the loop runs over a copy.
    const std::map<std::int32_t, std::int32_t> copy = m_Selection;
    for (const auto& entry : copy)
        if (entry.first < lo || entry.first > hi)
            SetSelected(OwnerCellRef::Index(entry.first), false);
    const std::int32_t step = i >= m_nAnchor ? 1 : -1;
    // Copied because SetSelected may set m_nAnchor again while the loop runs. Cells are taken from
    // the anchor outwards, also when i lies before it, so their selection numbers grow with the
    // distance. The test at the end of the body includes i itself.
    const std::int32_t anchor = m_nAnchor;
    for (std::int32_t k = anchor;; k += step) {
        SetSelected(OwnerCellRef::Index(k), true);
        if (k == i)
            break;
    }
    if (m_Selection.size() == 1)
        m_nAnchor = m_Selection.begin()->first;
}

// Zero means not selected; numbers are counted up before they are given out.
std::int32_t COwnerCellCtl::GetSelectionOrder(const OwnerCellRef& ref) const
{
    const auto it = m_Selection.find(ResolveCell(ref));
    return it == m_Selection.end() ? 0 : it->second;
}

// Finds the first selected cell at or after the reference. Callers can walk the selection in index
// order by passing the index found plus one until the invalid position comes back; a reference
// that resolves to -1 starts from the beginning.
OwnerCellPos COwnerCellCtl::FindSelectedFrom(const OwnerCellRef& ref) const
{
    const auto it = m_Selection.lower_bound(ResolveCell(ref));
    if (it == m_Selection.end())
        return kInvalidCellPos;
    return {it->first, m_Cells[std::size_t(it->first)].uid};
}

// The cell store.

OwnerCellPos COwnerCellCtl::InsertCellAt(const OwnerCellRef& position, void* item)
{
    const std::int32_t count = GetCellCount();
    // The index equal to the count is valid and appends.
    const std::int32_t p = ResolveCell(position);
    if (p < 0 || p > count)
        return kInvalidCellPos;
    try {
        const std::uint32_t uid = ++m_nUidCounter;
        m_Cells.insert(m_Cells.begin() + p, Cell{uid, item});
        // Cells from the insert position on have moved up by one, and the uid index and the
        // selection must follow. Inserting at 1 among 3 cells turns the old indices 1 and 2 into 2
        // and 3. Map keys cannot be changed in place, so the selection is rebuilt with its numbers
        // kept.
        if (p < count) {
            for (auto& entry : m_UidIndex)
                if (entry.second >= p)
                    ++entry.second;
            std::map<std::int32_t, std::int32_t> shifted;
            for (const auto& entry : m_Selection)
                shifted.emplace(entry.first >= p ? entry.first + 1 : entry.first, entry.second);
            m_Selection = std::move(shifted);
        }
        // Added after the shift, or the new entry would be shifted as well, and at the end, which
        // keeps the index sorted by uid.
        m_UidIndex.emplace_back(uid, p);
        OnCellInserted(p, item);
        if (m_bRedraw) {
            // The count was taken before the insertion, so it is the index of the last cell now.
            for (std::int32_t k = p; k <= count; ++k)
                InvalidateIndex(k);
            RequestScrollBarUpdate();
        }
        return {p, uid};
    } catch (...) {
        // The caller learns of the failure from the position, the user from
        // the box.
        ReportException(std::current_exception());
        return kInvalidCellPos;
    }
}

// Replaces the whole content. Redraw is off meanwhile, so the single insertions neither repaint
// nor update the bar; restoring the setting does both once if it was on before. Without an items
// array each cell gets a null item.
std::int32_t COwnerCellCtl::InsertCells(std::int32_t n, void* const* items)
{
    const bool old = SetRedraw(false);
    RemoveAllCells();
    for (std::int32_t i = 0; i < n; ++i)
        InsertCellAt(OwnerCellRef::Index(i), items ? items[i] : nullptr);
    SetRedraw(old);
    return n;
}

// Binary search for the place, which needs the cells already sorted by the same comparison. The
// new item has no index yet, so the count is passed for it. The default comparison, which goes by
// index, therefore finds each cell smaller and appends the item.
OwnerCellPos COwnerCellCtl::InsertSorted(void* item)
{
    try {
        const std::int32_t count = GetCellCount();
        std::int32_t lo = 0;
        std::int32_t hi = count;
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            const int order = NOTIFY_TWIN(OnCompareCells, CompareCells, mid,
                                          m_Cells[std::size_t(mid)].item, count, item);
            if (order < 0)
                lo = mid + 1;
            else if (order > 0)
                hi = mid;
            else {
                // An equal cell ends the search, and the new one goes in just before it.
                lo = mid;
                break;
            }
        }
        return InsertCellAt(OwnerCellRef::Index(lo), item);
    } catch (...) {
        // The caller learns of the failure from the position, the user from
        // the box.
        ReportException(std::current_exception());
        return kInvalidCellPos;
    }
}

// A reference without a cell makes CellAt throw, and the handler below turns that into doing
// nothing.
void COwnerCellCtl::RemoveCell(const OwnerCellRef& ref)
{
    try {
        const Cell cell = CellAt(ref, 1112, 1118, 1125);
        const std::int32_t i = ResolveCell(ref);
        // Notified while the cell is still in place, so the callback can resolve it by index or
        // uid. The cell was copied above because its uid is needed after this.
        NOTIFY_CELL(OnCellRemoved, cell.item);
        m_UidIndex.erase(FindUid(cell.uid));
        m_Selection.erase(i);
        m_Cells.erase(m_Cells.begin() + i);
        // The reverse of the shift in InsertCellAt: what lay behind the removed cell moves down by
        // one.
        for (auto& entry : m_UidIndex)
            if (entry.second > i)
                --entry.second;
        std::map<std::int32_t, std::int32_t> shifted;
        for (const auto& entry : m_Selection)
            shifted.emplace(entry.first > i ? entry.first - 1 : entry.first, entry.second);
        m_Selection = std::move(shifted);
        // The first visible cell is gone when the last row on view has been emptied; the view then
        // goes back by one row.
        if (m_nFirstVisible >= GetCellCount())
            ScrollTo(OwnerCellRef::Index(m_nFirstVisible - m_nAcross));
        // Anchor and focus are given up when they were at the removed cell or behind it, as their
        // indices no longer name the same cells.
        if (m_nAnchor >= i)
            m_nAnchor = -1;
        if (m_nFocus >= i)
            m_nFocus = -1;
        // The following cells have moved forward, and the last of them has left a free slot.
        // InvalidateIndex skips indices that are not on the page.
        for (std::int32_t k = i; k < m_nFirstVisible + GetCellsPerPage(); ++k)
            InvalidateIndex(k);
        RequestScrollBarUpdate();
    } catch (const CMyException&) {
    }
}

// The callback runs for each cell while all of them are still stored; it must not insert or remove
// cells, which would invalidate the loop. The uid counter goes on counting, so references to
// removed cells do not come to name new ones.
void COwnerCellCtl::RemoveAllCells()
{
    for (const Cell& cell : m_Cells)
        NOTIFY_CELL(OnCellRemoved, cell.item);
    m_UidIndex.clear();
    m_Selection.clear();
    m_Cells.clear();
    m_nFirstVisible = 0;
    m_nAnchor = m_nFocus = -1;
    Invalidate();
    RequestScrollBarUpdate();
}

// Both indices must be valid. The selection number and the uid entry go with their cell: if only a
// was selected, only b is afterwards, with the same number. A number of 0 stands for not selected
// here.
void COwnerCellCtl::SwapCells(std::int32_t a, std::int32_t b)
{
    std::swap(m_Cells[std::size_t(a)], m_Cells[std::size_t(b)]);
    const auto ia = m_Selection.find(a);
    const auto ib = m_Selection.find(b);
    const std::int32_t na = ia == m_Selection.end() ? 0 : ia->second;
    const std::int32_t nb = ib == m_Selection.end() ? 0 : ib->second;
    m_Selection.erase(a);
    m_Selection.erase(b);
    if (na)
        m_Selection[b] = na;
    if (nb)
        m_Selection[a] = nb;
    FindUid(m_Cells[std::size_t(a)].uid)->second = a;
    FindUid(m_Cells[std::size_t(b)].uid)->second = b;
    InvalidateIndex(a);
    InvalidateIndex(b);
}

// A Shell sort: 8 cells are compared at distances 4, 2 and 1. It moves cells only through
// SwapCells, so selection and uid index are right after each swap. Here j follows the cell being
// moved towards the front. Equal cells are not swapped, but over the larger distances their order
// may still change.
void COwnerCellCtl::SortCells()
{
    const std::int32_t count = GetCellCount();
    for (std::int32_t gap = count / 2; gap > 0; gap /= 2) {
        for (std::int32_t i = gap; i < count; ++i) {
            std::int32_t j = i;
            for (std::int32_t c = i - gap; c >= 0; c -= gap) {
                if (NOTIFY_TWIN(OnCompareCells, CompareCells, c, m_Cells[std::size_t(c)].item, j,
                                m_Cells[std::size_t(j)].item) <= 0)
                    break;
                SwapCells(c, j);
                j = c;
            }
        }
    }
}

void COwnerCellCtl::DrawCellFrame(QPainter* painter, const Rect& rect, bool present, bool selected)
{
    const QColor colour = !present   ? QColor(0xC4, 0xC4, 0xC4)
                          : selected ? QColor(0x80, 0x80, 0x80)
                                     : QColor(0xA0, 0xA0, 0xA0);
    painter->save();
    painter->setPen(colour);
    painter->setBrush(Qt::NoBrush);
    // With its thin pen drawRect covers one pixel more than the given width and height, hence the
    // minus one to stay inside the cell.
    painter->drawRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1);
    painter->restore();
}

// The virtuals' defaults.

void COwnerCellCtl::OnCellInserted(std::int32_t, void*) {}
void COwnerCellCtl::OnCellRemoved(void*) {}
// True means the cell is finished; false in the first pass of lazy drawing puts it in the idle
// queue.
bool COwnerCellCtl::DrawCell(QPainter*, std::int32_t, const Rect&, const Rect&, std::int32_t)
{
    return true;
}
int COwnerCellCtl::CompareCells(std::int32_t first, void*, std::int32_t second, void*)
{
    return first < second ? -1 : first > second ? 1 : 0;
}
void COwnerCellCtl::OnCellLButtonDown(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellLButtonUp(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellLButtonDblClk(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellRButtonDown(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellRButtonUp(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellRButtonDblClk(std::int32_t, const Rect&, std::uint32_t, int, int) {}
void COwnerCellCtl::OnCellMouseMove(std::int32_t, const Rect&, std::uint32_t, int, int) {}

void COwnerCellCtl::OnCellMouseWheel(std::int32_t, const Rect&, std::uint32_t, int delta, int, int)
{
    // A wheel notch is 120 units, so a delta of -240 scrolls two lines down.
    const int lines = std::abs(delta / 120);
    for (int n = 0; n < lines; ++n)
        ScrollByCode(delta < 0 ? OSB_LINEDOWN : OSB_LINEUP, 0);
}

// Works out a target index from the focus cell, selects it if it exists, and scrolls to it.
// Without a focus cell the arithmetic starts from -1, so the right arrow leads to cell 0. Shift is
// tested here as a Qt modifier, unlike in OnCellClick, which tests OMK bits.
void COwnerCellCtl::OnCellKeyDown(std::uint32_t key, std::uint32_t, std::uint32_t flags)
{
    const std::int32_t f = m_nFocus;
    const std::int32_t perPage = GetCellsPerPage();
    std::int32_t t;
    switch (key) {
    case GVK_PRIOR:
        // Pages are turned before the target is selected. With one cell on a page the key moves
        // like an arrow, and the call at the end does the scrolling.
        if (perPage > 1) {
            PageUp();
            t = f - perPage;
        } else {
            t = f - 1;
        }
        break;
    case GVK_NEXT:
        if (perPage > 1) {
            PageDown();
            t = f + perPage;
        } else {
            t = f + 1;
        }
        break;
    case GVK_END:
        t = GetCellCount() - 1;
        break;
    case GVK_HOME:
        t = 0;
        break;
    case GVK_LEFT:
        t = f - 1;
        break;
    case GVK_RIGHT:
        t = f + 1;
        break;
    case GVK_UP:
        t = f - m_nAcross;
        break;
    case GVK_DOWN:
        t = f + m_nAcross;
        break;
    default:
        return;
    }
    if (t >= 0 && t < GetCellCount()) {
        if ((m_nStyle & OCS_MULTISELECT) && (flags & Qt::ShiftModifier))
            ExtendSelectionTo(OwnerCellRef::Index(t));
        else
            SelectOnly(OwnerCellRef::Index(t), true);
    }
    // Also reached with a target outside the cells: the selection then stays, and ScrollTo limits
    // the move to the start or the end.
    EnsureVisible(OwnerCellRef::Index(t));
}

void COwnerCellCtl::OnCellKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) {}
void COwnerCellCtl::OnCellChar(std::uint32_t, std::uint32_t, std::uint32_t) {}

void COwnerCellCtl::OnCellClick(std::uint32_t flags, std::int32_t index)
{
    const OwnerCellRef ref = OwnerCellRef::Index(index);
    if (m_nStyle & OCS_MULTISELECT) {
        // Control toggles the cell and wins over Shift when both are down. Without OCS_MULTISELECT
        // the modifiers are ignored.
        if (flags & OMK_CONTROL)
            SetSelected(ref, m_Selection.count(index) == 0);
        else if (flags & OMK_SHIFT)
            ExtendSelectionTo(ref);
        else
            SelectOnly(ref, true);
    } else {
        SelectOnly(ref, true);
    }
}

void COwnerCellCtl::OnCellRClick(std::uint32_t flags, std::int32_t index)
{
    OnCellClick(flags, index);
}
void COwnerCellCtl::OnCellDblClick(std::int32_t) {}
void COwnerCellCtl::OnCellRDblClick(std::int32_t index)
{
    OnCellDblClick(index);
}
void COwnerCellCtl::OnCellHover(std::int32_t) {}
void COwnerCellCtl::OnSelectionChanged(std::int32_t) {}
void COwnerCellCtl::OnScrolled() {}

// The base's drawing and input.

void COwnerCellCtl::OnDraw(QPainter* painter, const Rect&, const Rect& area)
{
    // No cell is at index -1, so nothing is skipped.
    DrawSlots(painter, area, -1);
}

void COwnerCellCtl::DrawSlots(QPainter* painter, const Rect& area, std::int32_t skip)
{
    const std::int32_t count = GetCellCount();
    for (std::int32_t s = 0; s < GetCellsPerPage(); ++s) {
        const Rect slot = GetSlotRect(s);
        const Rect clip = Intersect(slot, area);
        if (clip.IsRectEmpty())
            continue;
        // Slots behind the last cell are drawn as well, with index -1, so that the drawer can fill
        // the empty room.
        const std::int32_t index = m_nFirstVisible + s < count ? m_nFirstVisible + s : -1;
        if (index != -1 && index == skip)
            continue;
        // Lazy drawing asks for a quick first pass; a cell that reports itself unfinished is drawn
        // again from OnEvent. Empty slots go straight to the complete pass.
        if ((m_nStyle & OCS_LAZYDRAW) && index != -1) {
            if (!NotifyDrawCell(painter, index, slot, clip, OCP_FIRST)) {
                const auto queued = m_IdleQueue.find(index);
                if (queued != m_IdleQueue.end())
                    queued->second = Intersect(queued->second, clip);
                else
                    m_IdleQueue.emplace(index, clip);
            }
        } else {
            NotifyDrawCell(painter, index, slot, clip, OCP_COMPLETE);
        }
    }
}

// Without a direct request the base class paints. With one, set by DrawCellNow, the requested cell
// is drawn first in its own pass, and then whatever else the event's region holds.
void COwnerCellCtl::paintEvent(QPaintEvent* event)
{
    if (!m_pDirect) {
        COwnerCtl::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const Rect slot = GetSlotRect(m_pDirect->index - m_nFirstVisible);
    NotifyDrawCell(&painter, m_pDirect->index, slot, m_pDirect->clip, m_pDirect->pass);
    // An immediate repaint takes in every update still waiting for this
    // widget (another cell's new thumbnail, say): those areas are drawn the
    // usual way, or they would stay as they were until painted again.
    const QRegion rest = event->region() - ToQRect(slot);
    if (rest.isEmpty())
        return;
    // The bounding rectangle of the rest may reach over the cell just drawn; the clip and the
    // skipped index keep it untouched.
    painter.setClipRegion(rest);
    const QRect bounds = rest.boundingRect();
    // QRect's right and bottom name the last pixel, while Rect ends one past it: a QRect 10 wide
    // from 0 has right 9.
    DrawSlots(&painter, Rect{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1},
              m_pDirect->index);
}

void COwnerCellCtl::resizeEvent(QResizeEvent*)
{
    if (m_pBar) {
        const int extent = BarExtent();
        // The bar lies along the widget's edge, in the room that UpdateScrollBars keeps free
        // through the contents margins.
        if (m_pBar->orientation() == Qt::Horizontal)
            m_pBar->setGeometry(0, height() - extent, width(), extent);
        else
            m_pBar->setGeometry(width() - extent, 0, extent, height());
    }
    // The queued clips belong to the old slot sizes. The timer's set holds only indices and can
    // stay.
    m_IdleQueue.clear();
    RequestScrollBarUpdate();
}

// Finishes one cell from the idle queue per idle event, the lowest index first, so that input is
// not held up by a whole page of slow cells. Other events are ignored.
std::int32_t COwnerCellCtl::OnEvent(EventSource*, const Event& event)
{
    const auto* idle = dynamic_cast<const IdleTimeEvent*>(&event);
    if (!idle || m_IdleQueue.empty())
        return 0;
    const auto first = m_IdleQueue.begin();
    const std::int32_t index = first->first;
    const Rect queued = first->second;
    // Taken out before drawing, because the drawing callbacks may change or clear the queue.
    m_IdleQueue.erase(first);
    // Cells may have been removed or scrolled away since the entry was made. With an owner the
    // clip is the whole slot, without one the queued part.
    if (index < GetCellCount() && IsCellVisible(OwnerCellRef::Index(index)))
        DrawCellNow(index, m_pCellOwner ? GetSlotRect(index - m_nFirstVisible) : queued, OCP_IDLE);
    // Set after each entry taken, even the last; with an empty queue the flag is left alone.
    idle->m_More = 1;
    return 0;
}

// Each handler finds the cell, reports the raw event and then, on a cell only, the follow-up given
// as Then. A miss is reported as well, with index -1 and the rectangle of the slot after the last
// cell.
#define CELL_MOUSE(Handler, Callback, Then)                                                        \
    void COwnerCellCtl::Handler(std::uint32_t flags, int x, int y)                                 \
    {                                                                                              \
        Rect cell;                                                                                 \
        const std::int32_t index = HitTest(x, y, &cell);                                           \
        NOTIFY_CELL(Callback, index, cell, flags, x, y);                                           \
        if (index != -1) {                                                                         \
            Then;                                                                                  \
        }                                                                                          \
    }

// Clicks follow the button going down, so the selection changes before the release; the release
// handlers have no follow-up.
CELL_MOUSE(OnLButtonDown, OnCellLButtonDown, NOTIFY_CELL(OnCellClick, flags, index))
CELL_MOUSE(OnLButtonUp, OnCellLButtonUp, )
CELL_MOUSE(OnLButtonDblClk, OnCellLButtonDblClk, NOTIFY_CELL(OnCellDblClick, index))
CELL_MOUSE(OnRButtonDown, OnCellRButtonDown, NOTIFY_CELL(OnCellRClick, flags, index))
CELL_MOUSE(OnRButtonUp, OnCellRButtonUp, )
CELL_MOUSE(OnRButtonDblClk, OnCellRButtonDblClk, NOTIFY_CELL(OnCellRDblClick, index))
CELL_MOUSE(OnMouseMove, OnCellMouseMove, NOTIFY_CELL(OnCellHover, index))

#undef CELL_MOUSE

void COwnerCellCtl::OnMouseWheel(std::uint32_t flags, int delta, int x, int y)
{
    // The wheel position comes in screen coordinates: it is mapped for the hit test only, and the
    // callback gets it as it came.
    const QPoint client = mapFromGlobal(QPoint(x, y));
    Rect cell;
    const std::int32_t index = HitTest(client.x(), client.y(), &cell);
    NOTIFY_CELL(OnCellMouseWheel, index, cell, flags, delta, x, y);
}

void COwnerCellCtl::OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags)
{
    NOTIFY_CELL(OnCellKeyDown, key, repeat, flags);
}

void COwnerCellCtl::OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags)
{
    NOTIFY_CELL(OnCellKeyUp, key, repeat, flags);
}

void COwnerCellCtl::OnChar(std::uint32_t character, std::uint32_t repeat, std::uint32_t flags)
{
    NOTIFY_CELL(OnCellChar, character, repeat, flags);
}

void COwnerCellCtl::OnSubclassed()
{
    RequestScrollBarUpdate();
}
