/*
 * Lays out, scrolls and paints a grid whose first rows and columns are fixed headings. Scroll
 * positions are pixels past the headings; GetFirstVisibleCell turns them into the first scrolled
 * row and column shown, and hit testing, cell rectangles and painting start from that cell, which
 * keeps them in agreement. UpdateScrollBars has to follow a change of sizes so that the positions
 * stay in range. While m_bAllowDraw is off, the bars are not set up and redraw requests through
 * RedrawCell, RedrawRange and InvalidateGrid are dropped; SetRedraw turns drawing on again and
 * repaints.
 */
#include "Velmor/controls/GridCtrl.h"

#include "Velmor/controls/GridCellTip.h"
#include "Velmor/controls/GridCellValues.h"
#include "platform/com/VariantChangeType.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF ToColorRef(const QColor& colour)
{
    return RGB(std::uint8_t(colour.red()), std::uint8_t(colour.green()),
               std::uint8_t(colour.blue()));
}

QRect ToQRect(const Rect& rect)
{
    // The size is passed rather than the far edges, because a QRect counts its right and bottom as
    // inside while Rect counts them as outside.
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

void FillRect(QPainter* painter, const Rect& rect, COLORREF colour)
{
    if (!rect.IsRectEmpty())
        painter->fillRect(ToQRect(rect), ToQColor(colour));
}

// A 1-pixel frame on the rectangle's border (its last row and column are
// outside, as the rectangle's right and bottom are).
void DrawFrame(QPainter* painter, const Rect& rect, const QColor& colour)
{
    if (rect.IsRectEmpty())
        return;
    painter->save();
    // A pen of width 0 is cosmetic: it stays one pixel wide under any scaling of the painter.
    painter->setPen(QPen(colour, 0));
    painter->setBrush(Qt::NoBrush);
    // drawRect with such a pen covers one pixel more than the size it is given, so a rectangle 10
    // wide asks for 9 to keep the frame inside.
    painter->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    painter->restore();
}

// Draws text in rect by the cell format flags.
void DrawCellText(QPainter* painter, const Rect& rect, const std::string& stored,
                  std::uint32_t format)
{
    // Without clipping the text may run out of its rectangle, so even an empty one can show
    // something.
    if (rect.IsRectEmpty() && !(format & DT_NOCLIP))
        return;
    int flags = 0;
    flags |= (format & DT_CENTER)  ? Qt::AlignHCenter
             : (format & DT_RIGHT) ? Qt::AlignRight
                                   : Qt::AlignLeft;
    const bool singleLine = format & DT_SINGLELINE;
    if (singleLine)
        flags |= Qt::TextSingleLine | ((format & DT_VCENTER)  ? Qt::AlignVCenter
                                       : (format & DT_BOTTOM) ? Qt::AlignBottom
                                                              : Qt::AlignTop);
    else
        flags |= Qt::AlignTop | ((format & DT_WORDBREAK) ? Qt::TextWordWrap : 0);
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    QString text = QString::fromStdString(stored);
    // The text is shortened before it is drawn, measured with the painter's current font, so
    // callers must set the cell's font first. If both ellipsis flags are set, the path form wins
    // and the middle is cut out.
    if (singleLine && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)))
        text = painter->fontMetrics().elidedText(
            text, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
            std::max(rect.Width(), 0));
    painter->drawText(ToQRect(rect), flags, text);
}

// The box of check-box cells: a = trunc(1.2 x horizontal base unit), an odd
// width, and a height that grows with it.
Size CheckBoxSize(Size baseUnits)
{
    // Base units of 7 by 15 give a = 8, which is made odd: the box is 9 wide and 9 + 1 = 10 high.
    // Units of 8 by 16 give a = 9, odd already, and a box of 9 by 9.
    const std::int32_t a = baseUnits.cx * 12 / 10;
    const std::int32_t odd = (a + 1) % 2;
    return Size{a + odd, baseUnits.cy * 6 / 10 + odd};
}

// The index of the row or column under pos along one axis: fixed ones from
// 0, scrolled ones from first; a zero-size one only when nothing else is
// there and pos lies within tolerance of it.
std::int32_t HitTestAxis(std::int32_t pos, bool allowFixed, std::int32_t fixedCount,
                         std::int32_t count, std::int32_t first, std::int32_t tolerance,
                         const std::function<std::int32_t(std::int32_t)>& sizeOf)
{
    if (pos < 0)
        return -1;
    long long fixedSize = 0;
    for (std::int32_t i = 0; i < fixedCount; ++i)
        fixedSize += sizeOf(i);
    // Adds up sizes until the far edge passes pos. From edge 20 with sizes 30, 30 and 0 and a
    // tolerance of 3, pos 50 gives the second, pos 82 the zero-size third, since no sized one
    // reaches that far, and pos 90 gives -1.
    auto scan = [&](std::int32_t from, std::int32_t to, long long edge) {
        std::int32_t zeroSized = -1;
        for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t size = sizeOf(i);
            if (size == 0) {
                if (zeroSized < 0 && std::abs(pos - edge) <= tolerance)
                    zeroSized = i;
                continue;
            }
            edge += size;
            if (edge > pos)
                return i;
        }
        return zeroSized;
    };
    // A point over the headings is a miss when fixed cells are not wanted; it is not taken for a
    // scrolled cell.
    if (pos < fixedSize)
        return allowFixed ? scan(0, fixedCount, 0) : -1;
    // The headings are skipped even if first lies among them, so a fixed row or column is not
    // found twice.
    return scan(std::max(first, fixedCount), count, fixedSize);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, settings

CGridCtrl::CGridCtrl(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The order matters: the box size and, in OnSetFont, the default row height are built on the
    // base units, and SetDefaultColours reads the start face colour.
    const QSize units = DialogBaseUnits(QApplication::font());
    m_BaseUnits = Size{units.width(), units.height()};
    m_CheckBox = CheckBoxSize(m_BaseUnits);
    // Taken once; SetDefaultColours uses it again after a palette change, so the outer, grid line
    // and disabled backgrounds keep this colour.
    m_crStartFace = ToColorRef(palette().color(QPalette::Active, QPalette::Button));
    SetDefaultColours();
    m_nWheelLines = ReadWheelScrollLines();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Qt clears nothing before a paint with this attribute, so EraseBkgnd has to fill the area
    // that is to be drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(verticalScrollBar(), SB_VERT, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(horizontalScrollBar(), SB_HORZ, action); });
    OnSetFont(font());
    UpdateScrollBars();
}

// The rows go with the model and without notifications: the owner, most
// often the parent window, is being destroyed itself when its children go.
CGridCtrl::~CGridCtrl()
{
    m_bAllowDraw = false;
}

std::int32_t CGridCtrl::ReadWheelScrollLines()
{
    const int lines = QApplication::wheelScrollLines();
    // -1 is kept because wheelEvent takes it as a page for each notch; 0 and other negative
    // numbers become 3 lines.
    return lines > 0 || lines == -1 ? lines : 3;
}

void CGridCtrl::SetGridLines(std::int32_t mode)
{
    m_nGridLines = mode;
    if (m_bAllowDraw)
        viewport()->update();
}

// Returns the former state so that a caller can put it back, as EnsureVisible does. Requests
// dropped while drawing was off are not remembered, so turning it on repaints the whole viewport.
// The scroll bars are set up again only when asked for, and only with drawing on.
bool CGridCtrl::SetRedraw(bool on, bool resetScrollBars)
{
    const bool previous = m_bAllowDraw;
    m_bAllowDraw = on;
    if (on && !previous)
        viewport()->update();
    if (on && resetScrollBars)
        UpdateScrollBars();
    return previous;
}

// An owner that was set goes before the parent widget. The result is null when there is no owner
// and the parent is no sink, so callers must test it.
IGridNotifySink* CGridCtrl::GetNotifySink() const
{
    if (GetOwner())
        return GetOwner();
    return dynamic_cast<IGridNotifySink*>(parentWidget());
}

void CGridCtrl::InvalidateGrid()
{
    if (m_bAllowDraw)
        viewport()->update();
}

void CGridCtrl::ResetVerticalScroll()
{
    SetScrollPosition(SB_VERT, 0);
}

// Overwrites the stored colours from the palette. changeEvent calls it after a palette change, so
// colours put into these members by other means are lost then.
void CGridCtrl::SetDefaultColours()
{
    const QPalette colours = palette();
    const QColor text = colours.color(QPalette::Active, QPalette::Text);
    const QColor grey = colours.color(QPalette::Disabled, QPalette::Text);
    m_crText = ToColorRef(text);
    m_crTextDisabled = ToColorRef(grey);
    m_crBk = ToColorRef(colours.color(QPalette::Active, QPalette::Base));
    m_crBkDisabled = m_crStartFace;
    m_crOuterBk = m_crStartFace;
    m_crGrid = m_crStartFace;
    m_crFixedText = ToColorRef(text);
    m_crFixedTextDisabled = ToColorRef(grey);
    m_crFixedBk = ToColorRef(colours.color(QPalette::Active, QPalette::Button));
}

COLORREF CGridCtrl::GetTextColour() const
{
    return isEnabled() ? m_crText : m_crTextDisabled;
}

COLORREF CGridCtrl::GetBkColour() const
{
    return isEnabled() ? m_crBk : m_crBkDisabled;
}

COLORREF CGridCtrl::GetFixedTextColour() const
{
    return isEnabled() ? m_crFixedText : m_crFixedTextDisabled;
}

void CGridCtrl::OnSetFont(const QFont& font)
{
    m_DefaultFont = font;
    // Source rows not held take the default font when they are read.
    ForEachHeldCell([&font](CGridCell& cell) { cell.m_Font = font; });
    const QFontMetrics metrics(font);
    // The margin is the width of a blank, and the default column width depends on it: with a
    // margin of 4 and an average character of 7, a column is 2 * (4 + 56) = 120 wide. Here only
    // the defaults are set.
    m_nMargin = metrics.horizontalAdvance(QLatin1Char(' '));
    m_nDefRowHeight = m_BaseUnits.cy * 3 / 8 + metrics.leading() + metrics.height();
    m_nDefColWidth = 2 * (m_nMargin + 8 * metrics.averageCharWidth());
    viewport()->update();
}

void CGridCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        OnSetFont(font());
        break;
    case QEvent::PaletteChange:
        SetDefaultColours();
        viewport()->update();
        break;
    case QEvent::EnabledChange:
        viewport()->update();
        break;
    default:
        break;
    }
}

void CGridCtrl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // DrawCell frames the focus cell only while the grid has the focus or an edit is open, so that
    // cell is redrawn when the focus comes, and again when it goes.
    RedrawCell(GetFocusCell());
}

void CGridCtrl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    RedrawCell(GetFocusCell());
}

void CGridCtrl::SetMouseMode(std::int32_t mode)
{
    m_nMouseMode = mode;
    viewport()->setCursor(mode == MOUSE_OVER_ROW_DIVIDE   ? Qt::SizeVerCursor
                          : mode == MOUSE_OVER_COL_DIVIDE ? Qt::SizeHorCursor
                                                          : Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Geometry

Rect CGridCtrl::GetClientRect() const
{
    return Rect{0, 0, viewport()->width(), viewport()->height()};
}

// Adds up sizes from the first scrolled row until they reach the scroll position. With rows 20
// high, position 40 gives the third scrolled row and position 41 the fourth: a row partly scrolled
// out counts as gone, so the top row is shown from its upper edge. The search stops at the last
// row. With no scrolled rows the result is the fixed count, which is no valid cell.
GridCellRef CGridCtrl::GetFirstVisibleCell() const
{
    auto first = [](std::int32_t position, std::int32_t fixedCount, std::int32_t count,
                    auto sizeOf) {
        std::int32_t index = fixedCount;
        long long reached = 0;
        while (index < count - 1 && reached < position)
            reached += sizeOf(index++);
        // Rows without height are passed over, so the first visible one has a size unless only the
        // last is left.
        while (index < count - 1 && sizeOf(index) == 0)
            ++index;
        return index;
    };
    GridCellRef cell;
    cell.row = first(GetScrollPosition(SB_VERT), GetFixedRowCount(), GetRowCount(true),
                     [this](std::int32_t row) { return GetRowHeight(row); });
    cell.column = first(GetScrollPosition(SB_HORZ), GetFixedColumnCount(), GetColumnCount(),
                        [this](std::int32_t column) { return GetColumnWidth(column); });
    return cell;
}

// The range ends with the row or column that reaches the client's edge, even if it is cut off
// there. With a heading of 20, rows of 20 and a client height of 70, the third row ends at 80, so
// it is the last and the cells' bottom is held to 70. With only two rows the bottom is 60. Without
// scrolled rows the maximum falls below the minimum.
GridCellRange CGridCtrl::GetVisibleCellRange(Rect* rect) const
{
    const Rect client = GetClientRect();
    const GridCellRef topLeft = GetFirstVisibleCell();
    auto last = [](std::int32_t from, std::int32_t count, long long edge, std::int32_t limit,
                   std::int32_t& reached, auto sizeOf) {
        std::int32_t index = from;
        for (; index < count; ++index) {
            edge += sizeOf(index);
            if (edge >= limit) {
                edge = limit;
                break;
            }
        }
        reached = std::int32_t(edge);
        return std::min(index, count - 1);
    };
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    GridCellRange range;
    range.minRow = topLeft.row;
    range.minColumn = topLeft.column;
    range.maxRow = last(topLeft.row, GetRowCount(true), GetFixedRowHeight(), client.bottom, bottom,
                        [this](std::int32_t row) { return GetRowHeight(row); });
    range.maxColumn = last(topLeft.column, GetColumnCount(), GetFixedColumnWidth(), client.right,
                           right, [this](std::int32_t column) { return GetColumnWidth(column); });
    if (rect)
        *rect = Rect{0, 0, right, bottom};
    return range;
}

// A cell's origin is the sizes of the headings before it plus, for a scrolled cell, the sizes from
// the first visible one on. It fails for cells scrolled out above or to the left; cells beyond the
// right or bottom edge still get a position, outside the client area.
bool CGridCtrl::GetCellTopLeft(std::int32_t row, std::int32_t column, Point* point) const
{
    if (!IsValidCell(row, column))
        return false;
    const GridCellRef topLeft = GetFirstVisibleCell();
    const std::int32_t fixedRows = GetFixedRowCount();
    const std::int32_t fixedColumns = GetFixedColumnCount();
    if ((column >= fixedColumns && column < topLeft.column) ||
        (row >= fixedRows && row < topLeft.row))
        return false;
    long long x = 0;
    for (std::int32_t i = 0; i < std::min(column, fixedColumns); ++i)
        x += GetColumnWidth(i);
    for (std::int32_t i = topLeft.column; i < column && column >= fixedColumns; ++i)
        x += GetColumnWidth(i);
    long long y = 0;
    for (std::int32_t i = 0; i < std::min(row, fixedRows); ++i)
        y += GetRowHeight(i);
    for (std::int32_t i = topLeft.row; i < row && row >= fixedRows; ++i)
        y += GetRowHeight(i);
    // The sums run in 64 bits and are held to the 32-bit limit, so a grid of very many rows cannot
    // give a negative origin by wrapping round.
    if (point)
        *point = Point{std::int32_t(std::min<long long>(x, INT32_MAX)),
                       std::int32_t(std::min<long long>(y, INT32_MAX))};
    return true;
}

// The rectangle leaves out the last pixel column and row, where the grid lines go: a cell 60 wide
// at 0 has right = 59, and its line is drawn at x = 59.
bool CGridCtrl::GetCellBounds(std::int32_t row, std::int32_t column, Rect* rect) const
{
    Point origin;
    if (!GetCellTopLeft(row, column, &origin))
        return false;
    if (rect)
        *rect = Rect{origin.x, origin.y, origin.x + GetColumnWidth(column) - 1,
                     origin.y + GetRowHeight(row) - 1};
    return true;
}

bool CGridCtrl::GetCellTextBounds(std::int32_t row, std::int32_t column, Rect* rect) const
{
    Rect bounds;
    if (!GetCellBounds(row, column, &bounds))
        return false;
    const std::int32_t image = GetItemImage(row, column);
    // The text starts after the image and one margin, the same shift that DrawImage makes when it
    // paints.
    if (m_pImageList && image >= 0 && image < m_pImageList->size())
        bounds.left += m_pImageList->at(image).width() + m_nMargin;
    if (rect)
        *rect = bounds;
    return true;
}

// Unlike GetCellBounds, this includes the grid line pixels of the last row and column. Both corner
// cells need a position, so a range that begins above the first visible row fails; RedrawRange
// clips its range first for that reason.
bool CGridCtrl::GetRangeBounds(const GridCellRange& range, Rect* rect) const
{
    Point topLeft;
    Point bottomRight;
    if (!IsValidRange(range) || !GetCellTopLeft(range.minRow, range.minColumn, &topLeft) ||
        !GetCellTopLeft(range.maxRow, range.maxColumn, &bottomRight))
        return false;
    if (rect)
        *rect = Rect{topLeft.x, topLeft.y, bottomRight.x + GetColumnWidth(range.maxColumn),
                     bottomRight.y + GetRowHeight(range.maxRow)};
    return true;
}

// Row and column are found independently, so one may be -1 while the other is valid.
GridCellRef CGridCtrl::HitTestCell(Point point, bool allowFixed) const
{
    const GridCellRef topLeft = GetFirstVisibleCell();
    GridCellRef cell;
    cell.column = HitTestAxis(point.x, allowFixed, GetFixedColumnCount(), GetColumnCount(),
                              topLeft.column, m_nResizeTolerance,
                              [this](std::int32_t column) { return GetColumnWidth(column); });
    cell.row =
        HitTestAxis(point.y, allowFixed, GetFixedRowCount(), GetRowCount(true), topLeft.row,
                    m_nResizeTolerance, [this](std::int32_t row) { return GetRowHeight(row); });
    return cell;
}

bool CGridCtrl::IsOverColumnDivider(Point point) const
{
    return IsOverDivider(point, false);
}

bool CGridCtrl::IsOverRowDivider(Point point) const
{
    return IsOverDivider(point, true);
}

bool CGridCtrl::IsOverDivider(Point point, bool rows) const
{
    // Inside the headings across the dividers, near a non-fixed one's edge
    // (not the left or top edge of the first).
    if ((rows ? point.x >= GetFixedColumnWidth() : point.y >= GetFixedRowHeight()))
        return false;
    const GridCellRef cell = HitTestCell(point, true);
    const std::int32_t index = rows ? cell.row : cell.column;
    const std::int32_t fixedCount = rows ? GetFixedRowCount() : GetFixedColumnCount();
    Point origin;
    // A miss gives -1, which is below any fixed count, so this test refuses it together with the
    // headings.
    if (index < fixedCount || !GetCellTopLeft(cell.row, cell.column, &origin))
        return false;
    const std::int32_t at = rows ? point.y : point.x;
    const std::int32_t start = rows ? origin.y : origin.x;
    const std::int32_t size = rows ? GetRowHeight(index) : GetColumnWidth(index);
    // A divider is caught from both sides. For a column from 100 to 160 and a tolerance of 3, x =
    // 102 is near its start and x = 158 near its end, while x = 98 falls in the column before and
    // is near that one's end.
    const bool nearStart = index != fixedCount && std::abs(at - start) <= m_nResizeTolerance;
    return nearStart || std::abs(start + size - at) <= m_nResizeTolerance;
}

// The two directions differ: a column only has to begin inside the client area, while a row also
// has to end inside it or just below. EnsureVisible makes up for the columns with an extra step.
bool CGridCtrl::IsCellOnScreen(std::int32_t row, std::int32_t column) const
{
    if (!IsValidCell(row, column))
        return false;
    const GridCellRef topLeft = GetFirstVisibleCell();
    const std::int32_t fixedRows = GetFixedRowCount();
    const std::int32_t fixedColumns = GetFixedColumnCount();
    if ((column >= fixedColumns && column < topLeft.column) ||
        (row >= fixedRows && row < topLeft.row))
        return false;
    const Rect client = GetClientRect();

    // Every column up to the cell's must begin inside the client area.
    long long x = column < fixedColumns ? 0 : GetFixedColumnWidth();
    for (std::int32_t i = column < fixedColumns ? 0 : topLeft.column; i <= column; ++i) {
        if (x >= client.right)
            return false;
        x += GetColumnWidth(i);
    }
    long long y = row < fixedRows ? 0 : GetFixedRowHeight();
    for (std::int32_t i = row < fixedRows ? 0 : topLeft.row; i <= row; ++i) {
        if (y >= client.bottom)
            return false;
        y += GetRowHeight(i);
    }
    // A cell cut off at the bottom counts while little of it is missing.
    const std::int32_t tolerance =
        GetDefaultRowHeight() ? GetDefaultRowHeight() / 5 : m_BaseUnits.cy / 4;
    // With a default row height of 20 the tolerance is 4: a row that ends 4 pixels below the
    // client area still counts, one that ends 5 below does not.
    return y - client.bottom <= tolerance;
}

// ---------------------------------------------------------------------------
// Sizes

void CGridCtrl::ApplyStretch()
{
    // Mode 1 gives one column the width the others leave, mode 2 shares the width among the
    // scrolled columns by their nominal widths, and mode 0 changes nothing.
    const std::int32_t mode = m_nStretchMode;
    if (mode == 0)
        return;
    const std::int32_t fixedColumns = GetFixedColumnCount();
    const std::int32_t columns = GetColumnCount();
    const long long share = std::max<long long>(GetClientRect().Width() - GetFixedColumnWidth(), 0);
    if (mode == 1) {
        const std::int32_t stretch = m_nStretchColumn;
        if (stretch >= fixedColumns && stretch < columns) {
            long long rest = share;
            for (std::int32_t column = fixedColumns; column < columns; ++column)
                if (column != stretch)
                    rest -= GetColumnWidth(column);
            // When the other columns already fill the width, the stretched column keeps the width
            // it has rather than shrinking to nothing.
            if (rest > 0)
                m_ColInfo[std::size_t(stretch)].width = std::int32_t(rest);
        }
    } else if (mode == 2) {
        // Each column takes its part of what is still left, so no pixel is lost to rounding. A
        // share of 100 over three equal columns gives 33, then 67 / 2 = 33, then the last 34.
        unsigned long long remainingSum = 0;
        for (std::int32_t column = fixedColumns; column < columns; ++column)
            remainingSum += unsigned(std::max(GetColumnNominalWidth(column), 0));
        unsigned long long remaining = std::uint64_t(share);
        for (std::int32_t column = fixedColumns; column < columns; ++column) {
            const unsigned long long nominal = unsigned(std::max(GetColumnNominalWidth(column), 0));
            unsigned long long width = remaining;
            // With no nominal width left, the column takes the rest. That is 0 after columns that
            // had one, as the last of those took everything, but the whole share for the first
            // column when all nominal widths are 0.
            if (remainingSum != 0) {
                width = remaining * nominal / remainingSum;
                remainingSum -= nominal;
            }
            remaining -= width;
            m_ColInfo[std::size_t(column)].width = std::int32_t(width);
        }
    }
    UpdateScrollBars();
}

bool CGridCtrl::SetStretchColumn(std::int32_t column)
{
    // -1 stands for the last column. In a grid without columns this stays -1 and is refused below.
    if (column == -1)
        column = GetColumnCount() - 1;
    if (column < 0 || column >= GetColumnCount())
        return false;
    m_nStretchMode = 1;
    m_nStretchColumn = column;
    ApplyStretch();
    UpdateScrollBars();
    InvalidateGrid();
    return true;
}

bool CGridCtrl::StretchAllColumns()
{
    // The present widths become the nominal ones, which fixes the proportions that later resizes
    // keep: columns of 50 and 100 stay at one to two.
    for (std::int32_t column = GetFixedColumnCount(); column < GetColumnCount(); ++column)
        SetColumnNominalWidth(column, GetColumnWidth(column));
    m_nStretchMode = 2;
    ApplyStretch();
    UpdateScrollBars();
    InvalidateGrid();
    return true;
}

Size CGridCtrl::GetCellExtent(std::int32_t row, std::int32_t column) const
{
    // The cell read once (a row that holds no cells reads it from its owner).
    GridItem item;
    item.row = row;
    item.column = column;
    item.mask = GIM_TEXT | GIM_KIND | GIM_IMAGE | GIM_FONT;
    // A cell that cannot be read is measured as an empty text in the default font.
    if (!GetItem(item, false))
        item.font = GetDefaultCellFont();
    // Headings are measured in semi-bold. The reference is to the local item, so the cell's own
    // font does not change.
    QFont& font = item.font;
    if (row < GetFixedRowCount() || column < GetFixedColumnCount())
        font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdString(item.text);
    // Every cell gets room for at least the check box, even one that has none; the kinds that draw
    // a box get its size added once more below, since their text stands beside it.
    Size extent{std::max(m_CheckBox.cx, std::int32_t(metrics.horizontalAdvance(text))) +
                    2 * m_nMargin,
                std::max(m_CheckBox.cy, std::int32_t(metrics.height())) + 2 * m_nMargin};
    const std::int32_t kind = item.kind;
    if (kind == GCK_CHECKBOX || kind == GCK_PLUSMINUS) {
        extent.cx += m_CheckBox.cx;
        extent.cy += m_CheckBox.cy;
    }
    const std::int32_t image = item.image;
    if (m_pImageList && image >= 0 && image < m_pImageList->size()) {
        const QPixmap& picture = m_pImageList->at(image);
        extent.cx += m_nMargin + picture.width();
        // An image adds to the width, but the height only has to hold the taller of image and
        // text.
        extent.cy = std::max(extent.cy, std::int32_t(picture.height()));
    }
    return extent;
}

bool CGridCtrl::AutoSizeColumn(std::int32_t column, std::int32_t minimum)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    std::int32_t widest = 0;
    // Reads every row, headings included, so the time grows with the length of the grid.
    for (std::int32_t row = 0; row < GetRowCount(true); ++row)
        widest = std::max(widest, GetCellExtent(row, column).cx);
    // The 2 pixels are added after the minimum is applied: a minimum of 50 over a widest cell of
    // 40 gives 52.
    m_ColInfo[std::size_t(column)].width = std::max(minimum, widest) + 2;
    UpdateScrollBars();
    return true;
}

bool CGridCtrl::AutoSizeRow(std::int32_t row, std::int32_t minimum)
{
    if (row < 0 || row >= GetRowCount(true))
        return false;
    std::int32_t tallest = 0;
    for (std::int32_t column = 0; column < GetColumnCount(); ++column)
        tallest = std::max(tallest, GetCellExtent(row, column).cy);
    m_RowInfo[std::size_t(row)].height = std::max(minimum, tallest) + 2;
    UpdateScrollBars();
    return true;
}

void CGridCtrl::SetUpEditableList()
{
    SetEditable(true);
    SetListMode(true);
    SetSingleSelection(true);
    SetColumnResize(false);
    SetRowResize(false);
    SetSortOnHeadingClick(false);
    SetTypingStartsEditing(true);
    SetEditOnFirstClick(true);
}

bool CGridCtrl::DeleteFocusRow(std::int32_t firstRow)
{
    const std::int32_t row = GetFocusCell().row;
    // firstRow keeps rows above it from being deleted. For a firstRow of 0 or more, a focus row of
    // -1 is refused here too.
    if (row < firstRow || row >= GetRowCount())
        return false;
    // The edit ends while its row still exists. After the deletion the editor's row number would
    // belong to the row that moved up, and the result would go there.
    EndEditing();
    DeleteRow(row);
    ClearSelection();
    SetFocusCell(-1, -1);
    viewport()->update();
    return true;
}

// Exchanges the focus row with the one by rows away, negative for upwards. It is a swap: a step of
// 2 leaves the row between where it is. Both rows must lie between firstRow and the end, otherwise
// nothing changes.
bool CGridCtrl::MoveFocusRow(std::int32_t by, std::int32_t firstRow, std::int32_t column)
{
    const std::int32_t row = GetFocusCell().row;
    const std::int32_t other = row + by;
    if (row < firstRow || other < firstRow || row >= GetRowCount() || other >= GetRowCount())
        return false;
    // An open edit is handed in before the swap, so that it lands in the row it was typed in. The
    // focus then follows the row to its new place.
    EndEditing();
    SwapRows(row, other);
    FocusAndSelectRow(other, true);
    SetFocusCell(other, column);
    EnsureVisible(other, column);
    viewport()->update();
    return true;
}

// Scrolls by whole rows and columns until the cell shows, with drawing off so that the steps
// between are not painted.
void CGridCtrl::EnsureVisible(std::int32_t row, std::int32_t column)
{
    const bool redraw = SetRedraw(false);
    // A step goes towards the cell on each axis where it lies outside the visible range; fixed
    // cells are not scrolled back to, as they are always in place.
    while (!IsCellOnScreen(row, column)) {
        const GridCellRange range = GetVisibleCellRange();
        if (column > range.maxColumn)
            OnHScroll(SB_LINERIGHT);
        if (column < range.minColumn && column >= GetFixedColumnCount())
            OnHScroll(SB_LINELEFT);
        if (row > range.maxRow)
            OnVScroll(SB_LINEDOWN);
        if (row < range.minRow && row >= GetFixedRowCount())
            OnVScroll(SB_LINEUP);
        // Ends the loop when a round moved nothing: the cell does not exist, or its row is in the
        // range already but cut off at the bottom, which the step after the loop deals with.
        if (GetVisibleCellRange() == range)
            break;
    }
    Rect bounds;
    const Rect client = GetClientRect();
    // One more step for a cell that is cut off, since a column counts as on screen as soon as it
    // begins inside the client area.
    if (GetCellBounds(row, column, &bounds)) {
        if (bounds.right > client.right)
            OnHScroll(SB_LINERIGHT);
        if (bounds.bottom > client.bottom)
            OnVScroll(SB_LINEDOWN);
    }
    // Restores the caller's setting. If drawing is on again the bars are set up too, as
    // UpdateScrollBars did nothing during the steps.
    SetRedraw(redraw, true);
}

// ---------------------------------------------------------------------------
// Redrawing

bool CGridCtrl::RedrawCell(std::int32_t row, std::int32_t column)
{
    Rect bounds;
    if (!m_bAllowDraw || !IsCellOnScreen(row, column) || !GetCellBounds(row, column, &bounds))
        return false;
    // GetCellBounds leaves out the pixels of the grid lines; they are added back so that the lines
    // are repainted with the cell.
    bounds.right += 1;
    bounds.bottom += 1;
    viewport()->update(ToQRect(bounds));
    return true;
}

bool CGridCtrl::RepaintCell(std::int32_t row, std::int32_t column)
{
    return InvalidateCell(row, column);
}

bool CGridCtrl::InvalidateCell(std::int32_t row, std::int32_t column)
{
    // The cell with the pixels of its grid lines, drawn in any line mode.
    return RedrawCell(row, column);
}

void CGridCtrl::RedrawRange(const GridCellRange& range)
{
    if (!m_bAllowDraw)
        return;
    // The visible range holds scrolled cells only, so heading cells in the given range are not
    // redrawn by this method.
    const GridCellRange visible = GetVisibleCellRange();
    GridCellRange both{
        std::max(range.minRow, visible.minRow), std::max(range.minColumn, visible.minColumn),
        std::min(range.maxRow, visible.maxRow), std::min(range.maxColumn, visible.maxColumn)};
    Rect bounds;
    if (!GetRangeBounds(both, &bounds))
        return;
    bounds.right += 1;
    bounds.bottom += 1;
    viewport()->update(ToQRect(bounds));
}

void CGridCtrl::RedrawRowsCells(const std::vector<std::int32_t>& rows)
{
    if (!m_bAllowDraw || rows.empty())
        return;
    // The visible range is worked out once for the whole list, and rows out of sight are dropped.
    // Fixed rows lie outside that range but stay on screen, so they are let through separately.
    const GridCellRange visible = GetVisibleCellRange();
    const std::int32_t fixedRows = GetFixedRowCount();
    for (const std::int32_t row : rows)
        if (row < fixedRows || (row >= visible.minRow && row <= visible.maxRow))
            RedrawRowCells(row);
}

void CGridCtrl::RedrawRow(std::int32_t row)
{
    RedrawRange(GridCellRange{row, 0, row, GetColumnCount() - 1});
}

// ---------------------------------------------------------------------------
// Scrolling

std::int32_t CGridCtrl::GetScrollPosition(std::int32_t bar, bool track) const
{
    const QScrollBar* scrollBar = bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    // The slider position is where the thumb stands now and can differ from the value until that
    // is applied.
    return track ? scrollBar->sliderPosition() : scrollBar->value();
}

bool CGridCtrl::SetScrollPosition(std::int32_t bar, std::int32_t position)
{
    QScrollBar* scrollBar = bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    scrollBar->setValue(position);
    return true;
}

std::int32_t CGridCtrl::GetScrollLimit(std::int32_t bar) const
{
    return bar == SB_VERT ? m_nVScrollMax : m_nHScrollMax;
}

void CGridCtrl::UpdateScrollBars()
{
    // While drawing is off the bars keep their old range, so whoever turns it on again has to ask
    // for them, as SetRedraw(true, true) does.
    if (!m_bAllowDraw)
        return;
    const Rect client = GetClientRect();
    const std::int32_t fixedHeight = GetFixedRowHeight();
    const std::int32_t fixedWidth = GetFixedColumnWidth();
    const std::int32_t visibleWidth = client.right - fixedWidth;
    const std::int32_t visibleHeight = client.bottom - fixedHeight;
    // With a client area no larger than the headings there is nothing to scroll in; the bars and
    // limits stay as they were.
    if (visibleWidth <= 0 || visibleHeight <= 0)
        return;
    const std::int32_t scrolledHeight = GetVirtualHeight() - fixedHeight;
    const std::int32_t scrolledWidth = GetVirtualWidth() - fixedWidth;
    m_nVScrollMax = visibleHeight < scrolledHeight ? scrolledHeight - 1 : 0;
    m_nHScrollMax = visibleWidth < scrolledWidth ? scrolledWidth - 1 : 0;
    // The bars' largest value is the limit less what the page shows, as a
    // page-sized thumb cannot go further.
    auto setUp = [](QScrollBar* bar, std::int32_t limit, std::int32_t page) {
        // With 250 pixels of rows and a page of 100, the limit is 249 and the bar ends at 150,
        // where the last 100 pixels show. If the value lies beyond a smaller range, Qt pulls it
        // in, which scrolls the grid through scrollContentsBy.
        bar->setRange(0, limit ? std::max(limit - page + 1, 0) : 0);
        bar->setPageStep(page);
    };
    setUp(verticalScrollBar(), m_nVScrollMax, visibleHeight);
    setUp(horizontalScrollBar(), m_nHScrollMax, visibleWidth);
}

void CGridCtrl::OnVScroll(std::int32_t code)
{
    Scroll(SB_VERT, code);
}

void CGridCtrl::OnHScroll(std::int32_t code)
{
    Scroll(SB_HORZ, code);
    // The horizontal bar is set up again after every request.
    UpdateScrollBars();
}

// Turns a scroll request into a new bar position, in steps of whole rows or columns for lines and
// of the area beside the headings for pages. The drawing itself follows from the bar's change of
// value, in scrollContentsBy.
void CGridCtrl::Scroll(std::int32_t bar, std::int32_t code)
{
    // With the focus elsewhere an editor may be open over a cell that is about to move, so the
    // edit is ended first.
    if (!hasFocus())
        EndEditing();
    const bool rows = bar == SB_VERT;
    auto sizeOf = [this, rows](std::int32_t i) {
        return std::max(rows ? GetRowHeight(i) : GetColumnWidth(i), 0);
    };
    const std::int32_t position = GetScrollPosition(bar);
    const std::int32_t limit = GetScrollLimit(bar);
    const std::int32_t fixedCount = rows ? GetFixedRowCount() : GetFixedColumnCount();
    const Rect client = GetClientRect();
    const std::int32_t page =
        rows ? client.bottom - GetFixedRowHeight() : client.right - GetFixedColumnWidth();
    const GridCellRef topLeft = GetFirstVisibleCell();
    const std::int32_t first = rows ? topLeft.row : topLeft.column;
    switch (code) {
    case SB_LINEUP:
        // Back by the row before the top one, stepping over rows of no
        // height (columns of no width alike: a step onto one would not move).
        if (position >= 1 && first > fixedCount) {
            std::int32_t previous = first - 1;
            while (previous > fixedCount && sizeOf(previous) == 0)
                --previous;
            // From the start of the top row, going back by the height of the row before lands on
            // that row's start.
            SetScrollPosition(bar, std::max(position - sizeOf(previous), 0));
        }
        break;
    case SB_LINEDOWN:
        // Adding the top row's own size puts it out of view whole. With rows of 20 and 35,
        // position 0 goes to 20 and then to 55.
        if (position < limit)
            SetScrollPosition(bar, position + sizeOf(first));
        break;
    case SB_PAGEUP:
        if (position >= 1)
            SetScrollPosition(bar, std::max(position - page, 0));
        break;
    case SB_PAGEDOWN:
        // The limit is larger than the bar's greatest value, which leaves room for a page.
        // setValue holds the position to the bar's range, so paging and jumping to the bottom end
        // with the last page filled.
        if (position < limit)
            SetScrollPosition(bar, std::min(position + page, limit));
        break;
    case SB_TOP:
        if (position >= 1)
            SetScrollPosition(bar, 0);
        break;
    case SB_BOTTOM:
        if (position < limit)
            SetScrollPosition(bar, limit);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        SetScrollPosition(bar, GetScrollPosition(bar, true));
        break;
    default:
        break;
    }
}

void CGridCtrl::OnScrollAction(QScrollBar* bar, std::int32_t which, int action)
{
    // The bar has moved its slider by its own steps; the grid's steps are
    // whole rows and columns, so it is put back and moved by them.
    if (action == QAbstractSlider::SliderMove)
        return; // the thumb: the position is where it is dragged to
    static constexpr std::pair<int, std::int32_t> kCodes[] = {
        {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
        {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
        {QAbstractSlider::SliderToMinimum, SB_TOP},
        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    };
    // An action that is not in the table keeps this code, for which Scroll changes no position.
    std::int32_t code = SB_ENDSCROLL;
    for (const auto& [sliderAction, scrollCode] : kCodes)
        if (sliderAction == action)
            code = scrollCode;
    // Qt has moved the slider but not yet the value; setting the slider back to the value cancels
    // Qt's step before the grid makes its own.
    bar->setSliderPosition(bar->value());
    if (which == SB_VERT)
        OnVScroll(code);
    else
        OnHScroll(code);
    // Qt takes the slider position as the new value once this handler returns, so it must match
    // the position the grid has just set.
    bar->setSliderPosition(bar->value());
}

// The distance in pixels from the first scrolled row or column to the given one. The difference of
// two such origins is how far the drawn cells have to move between them.
long long CGridCtrl::ScrolledOrigin(std::int32_t index, bool rows) const
{
    long long origin = 0;
    for (std::int32_t i = rows ? GetFixedRowCount() : GetFixedColumnCount(); i < index; ++i)
        origin += rows ? GetRowHeight(i) : GetColumnWidth(i);
    return origin;
}

void CGridCtrl::scrollContentsBy(int, int)
{
    // What was drawn moves by the sizes of the rows (columns) that went out
    // of or came into view; only the uncovered strip is drawn again.
    const GridCellRef topLeft = GetFirstVisibleCell();
    const GridCellRef before = m_PaintedTopLeft;
    // Kept up to date even while drawing is off. Turning drawing on repaints everything, so the
    // next scroll has to be measured from this cell and not from an older one.
    m_PaintedTopLeft = topLeft;
    // A title tip would stand over whatever cell came under it.
    if (m_pTitleTip)
        m_pTitleTip->Hide();
    if (!m_bAllowDraw)
        return;
    const Rect client = GetClientRect();
    if (topLeft.row != before.row) {
        // If the top goes from the third to the fourth scrolled row, all 20 high, dy is 40 - 60 =
        // -20 and the picture moves up by 20. The bar's own change cannot be used, as the top row
        // may have moved by more or less than that.
        const long long dy = ScrolledOrigin(before.row, true) - ScrolledOrigin(topLeft.row, true);
        const std::int32_t top = GetFixedRowHeight();
        // The area begins below the fixed rows, which stay, but at x = 0, because the fixed
        // columns move up and down with their rows. For sideways scrolling it is the other way
        // round.
        const QRect area(0, top, client.right, client.bottom - top);
        // After a move by the full height or more, nothing drawn before remains in view, so the
        // area is repainted instead.
        if (std::abs(dy) < area.height())
            viewport()->scroll(0, int(dy), area);
        else
            viewport()->update(area);
    }
    if (topLeft.column != before.column) {
        const long long dx =
            ScrolledOrigin(before.column, false) - ScrolledOrigin(topLeft.column, false);
        const std::int32_t left = GetFixedColumnWidth();
        const QRect area(left, 0, client.right - left, client.bottom);
        if (std::abs(dx) < area.width())
            viewport()->scroll(int(dx), 0, area);
        else
            viewport()->update(area);
    }
}

void CGridCtrl::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels send parts of a notch, which are collected here. Three deltas of 50 make
    // 150: one notch of 120 is scrolled and 30 is kept. The division rounds towards zero, so
    // turning the other way works alike.
    m_WheelRemainder += event->angleDelta().y();
    const int notches = m_WheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_WheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (m_nWheelLines == -1) {
            OnVScroll(notches > 0 ? SB_PAGEUP : SB_PAGEDOWN);
            continue;
        }
        for (std::int32_t line = 0; line < m_nWheelLines; ++line)
            OnVScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN);
    }
    event->accept();
}

void CGridCtrl::StartAutoScroll()
{
    m_AutoScroll.start(25, this);
}

void CGridCtrl::StopAutoScroll()
{
    m_AutoScroll.stop();
}

void CGridCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_AutoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // The button was let go where the grid did not hear it (over another
    // window, such as a title tip): the drag is over, as a release ends it.
    // Scrolling on would follow the cursor to wherever it goes next.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        StopAutoScroll();
        SetMouseMode(MOUSE_NOTHING);
        return;
    }
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    OnAutoScroll(Point{cursor.x(), cursor.y()});
}

// Carries a drag on outside the cells. It sends the grid an arrow key, as if the user had pressed
// it, and then extends the selection to the cell at the edge nearest the cursor.
void CGridCtrl::OnAutoScroll(Point point)
{
    const Rect client = GetClientRect();
    auto sendKey = [this](int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &press);
    };
    const std::int32_t fixedHeight = GetFixedRowHeight();
    const std::int32_t fixedWidth = GetFixedColumnWidth();
    std::int32_t y = -1;
    if (point.y > client.bottom) {
        sendKey(Qt::Key_Down);
        y = client.bottom;
    } else if (point.y < fixedHeight) {
        sendKey(Qt::Key_Up);
        // One pixel below the headings lies in the first visible row, so the selection reaches the
        // row that the key brought into view. y stays -1 while the cursor is level with the cells.
        y = fixedHeight + 1;
    }
    if (y >= 0)
        SelectToCell(HitTestCell(Point{std::clamp(point.x, 0, client.right), y}, true));
    // In list mode a drag scrolls up and down only.
    if (GetListMode())
        return;
    std::int32_t x = -1;
    if (point.x > client.right) {
        sendKey(Qt::Key_Right);
        x = client.right;
    } else if (point.x < fixedWidth) {
        sendKey(Qt::Key_Left);
        x = fixedWidth + 1;
    }
    if (x >= 0)
        SelectToCell(HitTestCell(Point{x, std::clamp(point.y, 0, client.bottom)}, true));
}

void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    // A resize while this one is handled (the bars coming or going) is
    // handled once this one is done.
    if (m_bInLayout)
        return;
    m_bInLayout = true;
    // The editor lies over its cell, whose place and width may change with the new size, so the
    // edit ends before anything is laid out.
    EndEditing();
    QAbstractScrollArea::resizeEvent(event);
    QSize size;
    // A bar that comes or goes changes the viewport, which changes the stretched widths, which can
    // change the bars again. The loop repeats until the size holds, at most three times so that a
    // bar switching to and fro cannot keep it going. The size starts out invalid, so the first
    // round always runs.
    for (int round = 0; round < 3 && size != viewport()->size(); ++round) {
        size = viewport()->size();
        UpdateScrollBars();
        ApplyStretch();
    }
    m_bInLayout = false;
}

// ---------------------------------------------------------------------------
// Painting

bool CGridCtrl::IsPrinting(const QPainter* painter) const
{
    // On a printer DrawCell leaves out the focus frame and the highlight, and DrawFixedCell the
    // heading's background.
    return painter->device() && painter->device()->devType() == QInternal::Printer;
}

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    OnDraw(&painter,
           Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
}

void CGridCtrl::EraseBkgnd(QPainter* painter, const Rect& clip)
{
    if (clip.IsRectEmpty())
        return;
    Rect visible;
    GetVisibleCellRange(&visible);
    Rect cells = GetClientRect();
    // Without m_bFillToBottom the cell colours end below the last visible row and the outer colour
    // follows. The right edge is the client's in both cases, so the space beside the last column
    // has the cells' background.
    if (!m_bFillToBottom) {
        cells.top = 0;
        cells.bottom = visible.bottom;
    }
    const std::int32_t fixedWidth = GetFixedColumnWidth();
    const std::int32_t fixedHeight = GetFixedRowHeight();
    Rect part;
    if (clip.left < fixedWidth &&
        part.IntersectRect(clip, Rect{clip.left, clip.top, fixedWidth, cells.bottom}))
        FillRect(painter, part, GetFixedBkColour());
    if (clip.top < fixedHeight &&
        part.IntersectRect(clip, Rect{fixedWidth - 1, clip.top, cells.right, fixedHeight}))
        FillRect(painter, part, GetFixedBkColour());
    if (part.IntersectRect(clip, Rect{fixedWidth, fixedHeight, cells.right, cells.bottom}))
        FillRect(painter, part, GetBkColour());
    if (part.IntersectRect(clip, Rect{cells.right, clip.top, clip.right, clip.bottom}))
        FillRect(painter, part, GetOuterBkColour());
    if (part.IntersectRect(clip, Rect{clip.left, cells.bottom, cells.right, clip.bottom}))
        FillRect(painter, part, GetOuterBkColour());
}

void CGridCtrl::OnDraw(QPainter* painter, const Rect& clip)
{
    if (clip.IsRectEmpty())
        return;
    // The background goes first, then the heading lines and headings, then the cells and last the
    // grid lines, since later layers draw over earlier ones.
    EraseBkgnd(painter, clip);

    const Rect client = GetClientRect();
    const std::int32_t fixedRows = GetFixedRowCount();
    const std::int32_t fixedColumns = GetFixedColumnCount();
    painter->save();
    // These lines run across the whole client area, so the headings' edges go on past the last
    // column and row, where no heading cell is drawn.
    painter->setPen(QPen(palette().color(QPalette::Active, QPalette::Shadow), 0));
    long long edge = 0;
    for (std::int32_t row = 0; row < fixedRows; ++row) {
        edge += GetRowHeight(row);
        painter->drawLine(0, int(edge - 1), client.right - 1, int(edge - 1));
    }
    edge = 0;
    for (std::int32_t column = 0; column < fixedColumns; ++column) {
        edge += GetColumnWidth(column);
        painter->drawLine(int(edge - 1), 0, int(edge - 1), client.bottom - 1);
    }
    painter->restore();

    const std::int32_t fixedHeight = GetFixedRowHeight();
    const std::int32_t fixedWidth = GetFixedColumnWidth();
    Rect visibleRect;
    const GridCellRange visible = GetVisibleCellRange(&visibleRect);

    // Walks rows (columns) from first to last with their pixel spans,
    // leaving out those outside the clip box and stopping past it.
    auto walk = [](std::int32_t first, std::int32_t last, long long start, std::int32_t clipFrom,
                   std::int32_t clipTo, auto sizeOf, auto each) {
        // From a start of 20 with sizes of 30 and a clip box from 60 to 90, the first (20 to 50)
        // is left out, the second (50 to 80) and third (80 to 110) are drawn, and the fourth, at
        // 110, ends the walk.
        long long origin = start;
        for (std::int32_t i = first; i <= last; ++i) {
            const std::int32_t size = sizeOf(i);
            const long long from = origin;
            origin += size;
            if (from >= clipTo)
                break;
            if (origin <= clipFrom)
                continue;
            each(i, std::int32_t(from), size);
        }
    };
    auto rowHeight = [this](std::int32_t row) { return GetRowHeight(row); };
    auto columnWidth = [this](std::int32_t column) { return GetColumnWidth(column); };
    auto fixedCell = [&](std::int32_t row, std::int32_t y, std::int32_t height, std::int32_t column,
                         std::int32_t x, std::int32_t width) {
        if (width == 0 || height == 0)
            return;
        DrawFixedCell(painter, row, column, Rect{x, y, x + width - 1, y + height - 1}, false);
    };

    // The corner, the fixed columns beside the visible rows, the fixed rows
    // above the visible columns.
    walk(0, fixedRows - 1, 0, clip.top, clip.bottom, rowHeight,
         [&](std::int32_t row, std::int32_t y, std::int32_t height) {
             walk(0, fixedColumns - 1, 0, clip.left, clip.right, columnWidth,
                  [&](std::int32_t column, std::int32_t x, std::int32_t width) {
                      fixedCell(row, y, height, column, x, width);
                  });
         });
    walk(visible.minRow, visible.maxRow, fixedHeight, clip.top, clip.bottom, rowHeight,
         [&](std::int32_t row, std::int32_t y, std::int32_t height) {
             walk(0, fixedColumns - 1, 0, clip.left, clip.right, columnWidth,
                  [&](std::int32_t column, std::int32_t x, std::int32_t width) {
                      fixedCell(row, y, height, column, x, width);
                  });
         });
    walk(0, fixedRows - 1, 0, clip.top, clip.bottom, rowHeight,
         [&](std::int32_t row, std::int32_t y, std::int32_t height) {
             walk(visible.minColumn, visible.maxColumn, fixedWidth, clip.left, clip.right,
                  columnWidth, [&](std::int32_t column, std::int32_t x, std::int32_t width) {
                      fixedCell(row, y, height, column, x, width);
                  });
         });

    // The cells; without grid lines a cell takes the line's pixels too.
    const bool vertLines = m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH;
    const bool horzLines = m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH;
    walk(visible.minRow, visible.maxRow, fixedHeight, clip.top, clip.bottom, rowHeight,
         [&](std::int32_t row, std::int32_t y, std::int32_t height) {
             walk(visible.minColumn, visible.maxColumn, fixedWidth, clip.left, clip.right,
                  columnWidth, [&](std::int32_t column, std::int32_t x, std::int32_t width) {
                      if (width == 0)
                          return;
                      const Rect rect{x, y, x + width - (vertLines ? 1 : 0),
                                      y + height - (horzLines ? 1 : 0)};
                      if (!rect.IsRectEmpty())
                          DrawCell(painter, row, column, rect, false);
                  });
         });

    // The grid lines.
    painter->save();
    painter->setPen(QPen(ToQColor(GetGridColour()), 0));
    if (vertLines) {
        long long x = fixedWidth;
        for (std::int32_t column = visible.minColumn; column <= visible.maxColumn; ++column) {
            const std::int32_t width = GetColumnWidth(column);
            x += width;
            // The line takes the last pixel of its column. A column of no width draws none, as it
            // would fall on the pixel of the column before. The lines end with the cells, so the
            // empty space below has none.
            if (width > 0)
                painter->drawLine(int(x - 1), fixedHeight, int(x - 1), visibleRect.bottom - 1);
        }
    }
    if (horzLines) {
        long long y = fixedHeight;
        for (std::int32_t row = visible.minRow; row <= visible.maxRow; ++row) {
            const std::int32_t height = GetRowHeight(row);
            y += height;
            if (height > 0)
                painter->drawLine(fixedWidth - 1, int(y - 1), visibleRect.right - 1, int(y - 1));
        }
    }
    painter->restore();
}

// Draws the picture half a margin in and centred in height, then moves rect.left past it, so that
// the text drawn next begins after it. For an index without a picture it returns false and leaves
// rect alone.
bool CGridCtrl::DrawImage(QPainter* painter, std::int32_t image, Rect& rect)
{
    if (!m_pImageList || image < 0 || image >= m_pImageList->size())
        return false;
    const QPixmap& picture = m_pImageList->at(image);
    painter->drawPixmap(rect.left + m_nMargin / 2,
                        rect.top + (rect.Height() - picture.height()) / 2, picture);
    rect.left += picture.width() + m_nMargin;
    return true;
}

// Works out the box's place for both DrawBox and GetCheckBoxRect, so the rectangle reported is the
// one painted. A centred box 13 wide in a cell from 0 to 60 starts at 23 - 1 = 22.
Rect CGridCtrl::BoxRect(const Rect& cell, bool centred) const
{
    const std::int32_t cx = m_CheckBox.cx;
    const std::int32_t cy = m_CheckBox.cy;
    const std::int32_t x =
        centred ? cell.left + (cell.right - cx - cell.left) / 2 - 1 : cell.left + m_nMargin;
    const std::int32_t y = cell.top + (cell.Height() - cy) / 2;
    // One more than the box size each way, because the outline drawn by DrawBox covers cx + 1 by
    // cy + 1 pixels.
    return Rect{x, y, x + cx + 1, y + cy + 1};
}

bool CGridCtrl::GetCheckBoxRect(std::int32_t row, std::int32_t column, Rect* rect) const
{
    GridItem item;
    item.row = row;
    item.column = column;
    item.mask = GIM_TEXT | GIM_VALUE | GIM_KIND;
    Rect cell;
    // False for cells of other kinds, for an empty value, which is drawn without a box, and for a
    // cell with no position on screen.
    if (!GetItem(item, false) || (item.kind != GCK_CHECKBOX && item.kind != GCK_PLUSMINUS) ||
        item.value.IsEmpty() || !GetCellBounds(row, column, &cell))
        return false;
    // The rectangle the cell is drawn in: without grid lines it takes the
    // line's pixels too.
    if (m_nGridLines != GVL_VERT && m_nGridLines != GVL_BOTH)
        cell.right += 1;
    if (m_nGridLines != GVL_HORZ && m_nGridLines != GVL_BOTH)
        cell.bottom += 1;
    // The box is centred when the cell has a null text, the same test that DrawCell passes to
    // DrawBox.
    if (rect)
        *rect = BoxRect(cell, item.textIsNull);
    return true;
}

void CGridCtrl::DrawBox(QPainter* painter, const Rect& rect, bool centred, bool plusMinus,
                        bool checked)
{
    const std::int32_t cx = m_CheckBox.cx;
    const std::int32_t cy = m_CheckBox.cy;
    const Rect box = BoxRect(rect, centred);
    const std::int32_t x = box.left;
    const std::int32_t y = box.top;
    const bool enabled = isEnabled();
    painter->save();
    // An enabled box is black on white whatever the palette; a disabled one takes the cell
    // colours.
    FillRect(painter, box, enabled ? RGB(255, 255, 255) : GetBkColour());
    const QColor ink = enabled ? QColor(Qt::black) : ToQColor(GetTextColour());
    painter->setPen(QPen(ink, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(x, y, cx, cy));
    if (plusMinus) {
        painter->drawLine(x + 2, y + cy / 2, x + cx - 2, y + cy / 2);
        // The level stroke is there in both states and the upright one only when unchecked, so
        // checked shows a minus and unchecked a plus.
        if (!checked)
            painter->drawLine(x + cx / 2, y + 2, x + cx / 2, y + cy - 2);
    } else if (checked) {
        // Two strokes, three times, each one pixel higher.
        const std::int32_t knee = x + cx / 3 + 1;
        // In a box of 9 by 9 at (0, 0) the knee is at x = 4, and the first pass runs from (2, 4)
        // down to (4, 6) and up to (7, 3).
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::int32_t base = y + cy - cy / 3 - i;
            painter->drawLine(x + 2, base - 2, knee, base);
            painter->drawLine(knee, base, x + cx - 2, base - (x + cx - 2 - knee));
        }
    }
    painter->restore();
}

bool CGridCtrl::DrawCell(QPainter* painter, std::int32_t row, std::int32_t column, Rect rect, bool)
{
    if (!m_bAllowDraw)
        return false;
    GridItem item;
    item.row = row;
    item.column = column;
    item.mask = GIM_TEXT | GIM_VALUE | GIM_KIND | GIM_IMAGE | GIM_STATE | GIM_BKCOLOUR |
                GIM_FGCOLOUR | GIM_FORMAT | GIM_ELLIPSIS;
    if (!GetItem(item, false))
        return false;
    const COLORREF bk = item.bkColour == GRID_DEFAULT_COLOUR ? GetBkColour() : item.bkColour;
    COLORREF fg = item.fgColour == GRID_DEFAULT_COLOUR ? GetTextColour() : item.fgColour;
    // While an edit is open the keyboard focus is in the editor and not in the grid, so editing
    // counts as focus here.
    const bool focusLook = hasFocus() || IsEditing();
    const bool printing = IsPrinting(painter);
    painter->save();

    if (isEnabled()) {
        // The focus look wins over the highlight: a focused cell in a selected row keeps its own
        // background and gets a frame.
        if (focusLook && !m_bNoFocusLook && (item.state & GCS_FOCUSED) &&
            !(item.state & GCS_NOFOCUSLOOK) && !printing) {
            FillRect(painter, rect, bk);
            DrawFrame(painter, rect, Qt::black);
        } else if (!m_bNoSelHighlight && (IsRowSelected(row) || (item.state & GCS_SELECTED)) &&
                   !(item.state & GCS_NOHIGHLIGHT) && !printing) {
            FillRect(painter, rect,
                     ToColorRef(palette().color(QPalette::Active, QPalette::Highlight)));
            fg = ToColorRef(palette().color(QPalette::Active, QPalette::HighlightedText));
        } else {
            FillRect(painter, rect, bk);
        }
    } else {
        // A disabled grid ignores the cells' own colours as well as focus and selection.
        FillRect(painter, rect, GetBkColour());
        fg = GetTextColour();
    }
    if ((item.state & GCS_DROPTARGET) && !printing)
        DrawFrame(painter, rect, Qt::black);

    // Set before any text is drawn, as DrawCellText shortens texts by the font in the painter.
    painter->setFont(GetItemFont(row, column));
    painter->setPen(ToQColor(fg));
    std::uint32_t format = item.format;
    if (item.ellipsis == 1)
        format |= DT_END_ELLIPSIS;
    else if (item.ellipsis == 2)
        format |= DT_PATH_ELLIPSIS;

    if (item.kind == GCK_OWNERDRAW) {
        rect.DeflateRect(m_nMargin, 0);
        DrawCellText(painter, rect, item.text, format | DT_EDITCONTROL | DT_NOPREFIX);
        // Straight to the owner: the notification filter is not asked.
        GridDrawNotifyInfo info;
        // The owner is called after the cell's text is drawn and paints over it, in a rectangle
        // already narrowed by the margins. It finds the cell's font and text colour in the
        // painter, and what it changes there is undone by the restore.
        info.grid = this;
        info.id = GetDlgCtrlID();
        info.code = GN_OWNERDRAW;
        info.row = row;
        info.column = column;
        info.painter = painter;
        info.rect = rect;
        if (IGridNotifySink* sink = GetNotifySink())
            sink->OnGridNotify(info);
        painter->restore();
        return true;
    }
    if (item.kind == GCK_CHECKBOX || item.kind == GCK_PLUSMINUS) {
        if (!item.value.IsEmpty()) {
            // A value that is no boolean shows no box.
            Variant flag;
            if (item.value.vt() == VT_BOOL)
                flag = item.value;
            if (flag.vt() == VT_BOOL || SUCCEEDED(VariantChangeType(flag, item.value, 0, VT_BOOL)))
                DrawBox(painter, rect, item.textIsNull, item.kind == GCK_PLUSMINUS,
                        flag.boolVal() != VARIANT_FALSE);
        }
        // The room for the box is kept even when no box was drawn, so texts in the column line up.
        rect.left += m_CheckBox.cx + 2 * m_nMargin;
    }
    DrawImage(painter, item.image, rect);
    rect.DeflateRect(m_nMargin, 0);
    DrawCellText(painter, rect, item.text, format | DT_EDITCONTROL | DT_NOPREFIX);
    painter->restore();
    return true;
}

bool CGridCtrl::DrawFixedCell(QPainter* painter, std::int32_t row, std::int32_t column, Rect rect,
                              bool)
{
    if (!m_bAllowDraw)
        return false;
    GridItem item;
    item.row = row;
    item.column = column;
    item.mask = GIM_TEXT | GIM_IMAGE | GIM_BKCOLOUR | GIM_FGCOLOUR | GIM_FORMAT | GIM_ELLIPSIS;
    if (!GetItem(item, false))
        return false;
    // A heading is not filled on a printer; on screen a colour of its own goes before the default
    // one.
    if (!IsPrinting(painter))
        FillRect(painter, rect,
                 item.bkColour == GRID_DEFAULT_COLOUR ? GetFixedBkColour() : item.bkColour);
    const COLORREF fg = item.fgColour == GRID_DEFAULT_COLOUR ? GetFixedTextColour() : item.fgColour;
    painter->save();
    painter->setFont(GetItemFont(row, column));

    // A raised edge: light along the top and left, dark along the right and
    // bottom.
    const QPalette& colours = palette();
    painter->setPen(QPen(colours.color(QPalette::Active, QPalette::Light), 0));
    painter->drawLine(rect.right, rect.top, rect.left + 1, rect.top);
    painter->drawLine(rect.left, rect.top, rect.left, rect.bottom - 1);
    painter->setPen(QPen(colours.color(QPalette::Active, QPalette::Shadow), 0));
    painter->drawLine(rect.right, rect.top, rect.right, rect.bottom - 1);
    painter->drawLine(rect.right, rect.bottom, rect.left + 1, rect.bottom);
    // Steps inside the raised edge, so that the image does not cover it.
    rect.DeflateRect(1, 1);

    DrawImage(painter, item.image, rect);
    painter->setPen(ToQColor(fg));
    rect.DeflateRect(m_nMargin, 0);
    // Headings are set on one line and not clipped, whatever the cell's own format says. With an
    // ellipsis set, the text is shortened to the cell instead of running out of it.
    std::uint32_t format = item.format | DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE;
    if (item.ellipsis == 1)
        format |= DT_END_ELLIPSIS;
    else if (item.ellipsis == 2)
        format |= DT_PATH_ELLIPSIS;
    DrawCellText(painter, rect, item.text, format);
    painter->restore();
    return true;
}

// Paints the focus cell into a picture of its own size. The result is a null pixmap when the cell
// has no position or no area; size is filled in the second case but left untouched in the first.
QPixmap CGridCtrl::CreateDragImage(Size* size) const
{
    const GridCellRef focus = GetFocusCell();
    Rect bounds;
    if (!GetCellBounds(focus.row, focus.column, &bounds))
        return {};
    const Size extent{bounds.Width(), bounds.Height()};
    if (size)
        *size = extent;
    if (extent.cx <= 0 || extent.cy <= 0)
        return {};
    QImage picture(extent.cx, extent.cy, QImage::Format_RGB32);
    const QColor background = ToQColor(GetBkColour());
    picture.fill(background);
    {
        // The block ends the painter before the picture is turned into a pixmap.
        QPainter painter(&picture);
        // DrawCell is not const, hence the cast. It paints nothing while drawing is off, and the
        // picture is then plain background.
        const_cast<CGridCtrl*>(this)->DrawCell(&painter, focus.row, focus.column,
                                               Rect{0, 0, extent.cx, extent.cy}, true);
    }
    QPixmap image = QPixmap::fromImage(picture);
    image.setMask(QBitmap::fromImage(picture.createMaskFromColor(background.rgb())));
    return image;
}
