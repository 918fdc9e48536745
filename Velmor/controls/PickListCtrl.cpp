/*
 * Shows a scrolling single-selection list of text rows, taken either from its own items or from a
 * shared read-only set. m_nTop is the item in the first row and m_nSelected the chosen item, or -1
 * for none; painting and hit testing both map rows to items through m_nTop. Scrolling by bar, keys
 * or selection ends in ScrollTo, which clamps the position and brings the bar into line. Mouse
 * selection notifies the sink, keyboard selection does not. While m_bRedraw is off, changes to
 * items and selection skip the repaint and bar update that SetRedraw(true) later makes up for.
 */
#include "Velmor/controls/PickListCtrl.h"

#include "platform/ui/ui/DialogBaseUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// GetItemValue returns a reference, so it needs an object that outlives the call when there is no
// value to give.
const Variant kNoValue;

} // namespace

CPickListCtrl::CPickListCtrl(QWidget* parent, std::uint32_t styleBits, std::int32_t id,
                             Qt::WindowFlags flags)
    : QWidget(parent, flags), m_nStyle(styleBits), m_nID(id)
{
    m_nBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Showing a popup list must not take activation from the window it belongs to.
    if (styleBits & PLS_POPUP)
        setAttribute(Qt::WA_ShowWithoutActivating);
    m_nGripWidth = m_nBarWidth;
    m_nGripHeight = m_nBarWidth;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pBar = new QScrollBar(Qt::Vertical, this);
    m_pBar->hide();
    connect(m_pBar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            ScrollTo(m_nTop - 1);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            ScrollTo(m_nTop + 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            PageUp();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            PageDown();
            break;
        // During this signal the bar's value() is still the old one; sliderPosition() already
        // holds the requested row.
        case QAbstractSlider::SliderMove:
            ScrollTo(m_pBar->sliderPosition());
            break;
        default:
            break;
        }
        // The list sets the bar itself.
        m_pBar->setSliderPosition(m_nTop);
    });
    // Needs the bar and the widths set above.
    PlaceScrollBar();
}

CPickListCtrl::~CPickListCtrl() = default;

// The sink set explicitly comes first, then the parent if it implements the interface. With
// neither, the notification is dropped.
void CPickListCtrl::Notify(std::int32_t code)
{
    IPickListNotifySink* sink =
        m_pSink ? m_pSink : dynamic_cast<IPickListNotifySink*>(parentWidget());
    if (sink)
        sink->OnPickListNotify(*this, m_nID, code);
}

// ---------------------------------------------------------------------------
// Items

std::int32_t CPickListCtrl::AddItem(const char* text, bool greyed, bool select)
{
    // Own items and a shared set exclude each other: adding an item drops the set, and SetItems
    // clears the own items.
    m_pShared.reset();
    Item item;
    // A null text makes a separator, whereas an empty string makes an ordinary blank row that can
    // be selected.
    item.separator = text == nullptr;
    item.text = text ? text : "";
    item.greyed = greyed;
    m_Items.push_back(std::move(item));
    const std::int32_t index = GetCount() - 1;
    if (select)
        m_nSelected = index;
    if (m_bRedraw)
        UpdateScrollBar();
    return index;
}

void CPickListCtrl::RemoveAllItems()
{
    m_Items.clear();
    m_pShared.reset();
    m_nTop = 0;
    m_nSelected = -1;
    if (m_bRedraw) {
        UpdateScrollBar();
        update();
    }
}

// Old indexes mean nothing in the new set, so position and selection start over, without a
// PLN_SELCHANGE. Rows of a shared set have no separators and no values: IsSeparator gives false
// and SetItemValue does nothing.
void CPickListCtrl::SetItems(std::shared_ptr<const IPickListItems> items)
{
    m_Items.clear();
    m_pShared = std::move(items);
    m_nTop = 0;
    m_nSelected = -1;
    if (m_bRedraw) {
        UpdateScrollBar();
        update();
    }
}

std::string CPickListCtrl::GetItemText(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    if (m_pShared)
        return std::string(m_pShared->GetText(std::size_t(index)));
    return m_Items[std::size_t(index)].text;
}

bool CPickListCtrl::IsSeparator(std::int32_t index) const
{
    return !m_pShared && index >= 0 && index < GetCount() && m_Items[std::size_t(index)].separator;
}

bool CPickListCtrl::IsGreyed(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return false;
    return m_pShared ? m_pShared->IsGreyed(std::size_t(index)) : m_Items[std::size_t(index)].greyed;
}

void CPickListCtrl::SetItemValue(std::int32_t index, const Variant& value)
{
    if (!m_pShared && index >= 0 && index < GetCount())
        m_Items[std::size_t(index)].value = value;
}

// The reference points into the list's own storage, so callers must not keep it across changes to
// the items.
const Variant& CPickListCtrl::GetItemValue(std::int32_t index) const
{
    return !m_pShared && index >= 0 && index < GetCount() ? m_Items[std::size_t(index)].value
                                                          : kNoValue;
}

// Setting the current index again is silent, so a pointer moving within one row notifies once. The
// index is stored before the call, so the sink reads the new selection. Invalid indexes are
// ignored; SetSelectionQuietly(-1) clears the selection. Separators are not refused here, so the
// mouse handlers filter them first.
void CPickListCtrl::SetSelection(std::int32_t index)
{
    if (index < 0 || index >= GetCount() || index == m_nSelected)
        return;
    m_nSelected = index;
    Notify(PLN_SELCHANGE);
    if (m_bRedraw)
        update();
}

// Unlike SetSelection, this scrolls the item into view, sends no notification and turns an invalid
// index into "no selection".
void CPickListCtrl::SetSelectionQuietly(std::int32_t index)
{
    m_nSelected = index >= 0 && index < GetCount() ? index : -1;
    if (m_nSelected >= 0)
        EnsureVisible(m_nSelected);
    if (m_bRedraw)
        update();
}

std::string CPickListCtrl::GetSelectedText() const
{
    return GetItemText(m_nSelected);
}

std::int32_t CPickListCtrl::GetSelectedTextSize() const
{
    // Counts bytes plus one, the room a C string needs with its terminator: "abc" gives 4 and no
    // selection gives 1.
    return std::int32_t(GetSelectedText().size()) + 1;
}

// ---------------------------------------------------------------------------
// Rows and scrolling

void CPickListCtrl::SetRowHeight(std::int32_t height)
{
    // Zero or less makes GetRowHeight measure the font again.
    m_nRowHeight = height;
    if (m_bRedraw)
        update();
}

// The measured height is cached until SetRowHeight replaces it. It is at least 1 because other
// methods divide by it.
std::int32_t CPickListCtrl::GetRowHeight() const
{
    if (m_nRowHeight <= 0)
        m_nRowHeight = std::max(QFontMetrics(font()).lineSpacing(), 1);
    return m_nRowHeight;
}

void CPickListCtrl::SetRedraw(bool on)
{
    m_bRedraw = on;
    if (on) {
        update();
        UpdateScrollBar();
    }
}

std::int32_t CPickListCtrl::GetVisibleRows() const
{
    // Counts whole rows only: a height of 50 with rows of 16 gives 3, and the remaining 2 pixels
    // show part of a fourth.
    return height() / GetRowHeight();
}

QRect CPickListCtrl::GetRowRect(std::int32_t row) const
{
    const std::int32_t rowHeight = GetRowHeight();
    return QRect(0, row * rowHeight, width(), rowHeight);
}

std::int32_t CPickListCtrl::HitTest(QPoint point) const
{
    // Integer division rounds toward zero, so without this test a y of -5 would hit the top row.
    // With rows of 16 and m_nTop at 10, a y of 40 gives 2 + 10 = 12.
    if (point.y() < 0)
        return -1;
    const std::int32_t index = point.y() / GetRowHeight() + m_nTop;
    return index < GetCount() ? index : -1;
}

void CPickListCtrl::ScrollTo(std::int32_t index)
{
    // The last page stays full: 100 items with 10 visible rows allow a top of at most 90. When
    // everything fits, the limit is negative and becomes 0.
    const std::int32_t top = std::max(0, std::min(index, GetCount() - GetVisibleRows()));
    if (top == m_nTop)
        return;
    // Must be set before UpdateScrollBar: moving the bar raises SliderMove, which calls ScrollTo
    // again, and the equality test above ends that round trip.
    m_nTop = top;
    if (m_bRedraw) {
        update();
        UpdateScrollBar();
    }
}

void CPickListCtrl::EnsureVisible(std::int32_t index)
{
    const QRect row = GetItemRect(index);
    if (row.top() >= 0 && row.bottom() < height())
        return;
    // The item is cut off below, so it becomes the last whole row: item 25 with 10 rows scrolls to
    // 16, showing 16 to 25. An item above the window becomes the first row instead.
    if (row.top() >= 0)
        ScrollTo(index + 1 - GetVisibleRows());
    else
        ScrollTo(index);
}

// Pages overlap by one row: from top 0 with 10 rows the new top is 9, the former last row. Near
// the end ScrollTo's clamp gives the last page. The selection stays.
void CPickListCtrl::PageDown()
{
    const std::int32_t rows = GetVisibleRows();
    if (m_nTop + rows - 1 < GetCount() - 1)
        ScrollTo(m_nTop + rows - 1);
    else
        ScrollTo(GetCount() - 1);
}

void CPickListCtrl::PageUp()
{
    const std::int32_t rows = GetVisibleRows();
    // Mirrors PageDown: from top 20 with 10 rows the new top is 11, so item 20 becomes the last
    // row.
    ScrollTo(m_nTop - rows < 0 ? 0 : m_nTop - rows + 1);
}

void CPickListCtrl::SelectNext()
{
    SelectFrom(m_nSelected + 1, 1);
}

void CPickListCtrl::SelectPrev()
{
    // With nothing selected the search starts at the last item. From item 0 it starts at -1, so
    // the loop does not run and the selection stays.
    SelectFrom(m_nSelected < 0 ? GetCount() - 1 : m_nSelected - 1, -1);
}

// Steps over separators but not over greyed items. If only separators lie ahead, the selection is
// unchanged.
void CPickListCtrl::SelectFrom(std::int32_t index, std::int32_t step)
{
    for (; index >= 0 && index < GetCount(); index += step)
        if (!IsSeparator(index)) {
            m_nSelected = index;
            EnsureVisible(index);
            if (m_bRedraw)
                update();
            return;
        }
}

QRect CPickListCtrl::GripRect() const
{
    return QRect(width() - m_nGripWidth, height() - m_nGripHeight, m_nGripWidth, m_nGripHeight);
}

void CPickListCtrl::PlaceScrollBar()
{
    const std::int32_t grip = (m_nStyle & PLS_SIZEGRIP) ? m_nGripHeight : 0;
    m_pBar->setGeometry(width() - m_nBarWidth, 0, m_nBarWidth, std::max(height() - grip, 0));
}

void CPickListCtrl::UpdateScrollBar()
{
    const std::int32_t rows = GetVisibleRows();
    // Matches ScrollTo's limit: 100 items and 10 rows give 100 - 1 - 9 = 90.
    m_pBar->setRange(0, std::max(GetCount() - 1 - std::max(rows - 1, 0), 0));
    m_pBar->setPageStep(std::max(rows, 1));
    m_pBar->setSliderPosition(m_nTop);
    // Exactly 10 items in 10 rows give 9 >= 10, so the bar stays hidden; an eleventh item shows
    // it.
    m_bBarShown = GetCount() - 1 >= rows;
    m_pBar->setVisible(m_bBarShown);
}

// ---------------------------------------------------------------------------
// Window

void CPickListCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    // With WA_OpaquePaintEvent set, Qt clears nothing, so the exposed area must be filled here.
    painter.fillRect(event->rect(), colours.color(QPalette::Base));
    painter.setFont(font());
    const std::int32_t margin = DialogBaseUnits(font()).width() / 4;
    const std::int32_t rows = GetVisibleRows();
    // The extra pass with row == rows paints the partly visible row at the bottom.
    for (std::int32_t row = 0; row <= rows; ++row) {
        const QRect rect = GetRowRect(row);
        const std::int32_t index = row + m_nTop;
        if (!rect.intersects(event->rect()) || index >= GetCount())
            continue;
        if (IsSeparator(index)) {
            const int middle = rect.top() + rect.height() / 2;
            painter.setPen(colours.color(QPalette::Shadow));
            painter.drawLine(rect.left(), middle, rect.right(), middle);
            painter.setPen(colours.color(QPalette::Dark));
            painter.drawLine(rect.left(), middle + 1, rect.right(), middle + 1);
            continue;
        }
        QColor text = colours.color(QPalette::Text);
        // Selection colours win over the greyed look.
        if (index == m_nSelected) {
            painter.fillRect(rect, colours.color(QPalette::Highlight));
            text = colours.color(QPalette::HighlightedText);
        } else if (IsGreyed(index)) {
            text = colours.color(QPalette::Disabled, QPalette::Text);
        }
        painter.setPen(text);
        const QRect textRect = rect.adjusted(margin, 0, -margin, 0);
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(QString::fromStdString(GetItemText(index)),
                                             Qt::ElideRight, textRect.width()));
    }
    if (m_nStyle & PLS_SIZEGRIP) {
        const QRect grip = GripRect();
        if (m_bBarShown)
            painter.fillRect(grip, colours.color(QPalette::Button));
        const QColor pens[4] = {colours.color(QPalette::Dark), colours.color(QPalette::Dark),
                                colours.color(QPalette::Light), colours.color(QPalette::Button)};
        // Rounds down to whole groups of four pens: a grip of 17 gets 16 lines. Line k = 0 lies in
        // the corner, and each next one is a pixel further out.
        const std::int32_t lines = std::min(m_nGripWidth, m_nGripHeight) / 4 * 4;
        const int right = grip.left() + grip.width();
        const int bottom = grip.top() + grip.height();
        for (std::int32_t k = 0; k < lines; ++k) {
            painter.setPen(pens[k % 4]);
            painter.drawLine(right - 1 - k, bottom - 1, right, bottom - 2 - k);
        }
    }
}

// The number of visible rows depends on the height, so the bar's range is recomputed as well as
// its place.
void CPickListCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceScrollBar();
    UpdateScrollBar();
}

void CPickListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // The grip is tested first, so a press there does not select the row beneath it.
    if ((m_nStyle & PLS_SIZEGRIP) && GripRect().contains(point)) {
        m_DragStart = event->globalPosition().toPoint();
        m_DragRect = geometry();
        m_bResizing = true;
        grabMouse();
        return;
    }
    const std::int32_t index = HitTest(point);
    if (index < 0 || IsSeparator(index))
        return;
    // The sink gets PLN_SELCHANGE only if the row changed, then PLN_CLICK. It must not destroy the
    // list during the first call, because the list is still used after it.
    SetSelection(index);
    OnItemClick(index);
    Notify(PLN_CLICK);
}

void CPickListCtrl::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_bResizing)
        return;
    m_bResizing = false;
    releaseMouse();
}

void CPickListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const std::int32_t index = HitTest(event->position().toPoint());
    // The first click has normally selected the row, so a double click counts only if that row is
    // still the selection.
    if (index < 0 || index != m_nSelected)
        return;
    OnItemDblClick(index);
    Notify(PLN_DBLCLK);
}

void CPickListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_bResizing) {
        const QPoint moved = event->globalPosition().toPoint() - m_DragStart;
        // The size is computed from the rectangle at the start plus the whole movement, so nothing
        // accumulates: 200 by 100 moved by (30, -20) gives 230 by 80. It cannot get smaller than
        // the grip.
        setGeometry(m_DragRect.left(), m_DragRect.top(),
                    std::max(m_DragRect.width() + moved.x(), m_nGripWidth),
                    std::max(m_DragRect.height() + moved.y(), m_nGripHeight));
        setCursor(Qt::SizeFDiagCursor);
        return;
    }
    if ((m_nStyle & PLS_SIZEGRIP) && GripRect().contains(point)) {
        setCursor(Qt::SizeFDiagCursor);
        return;
    }
    setCursor(Qt::ArrowCursor);
    // In a popup the selection follows the pointer without a click, and each newly reached row
    // sends PLN_SELCHANGE.
    if (m_nStyle & PLS_POPUP) {
        const std::int32_t index = HitTest(point);
        if (index >= 0 && !IsSeparator(index))
            SetSelection(index);
    }
}

void CPickListCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
        PageUp();
        break;
    case Qt::Key_PageDown:
        PageDown();
        break;
    case Qt::Key_Up:
        SelectPrev();
        break;
    case Qt::Key_Down:
        SelectNext();
        break;
    case Qt::Key_Escape:
        // Escape during a resize gives up the mouse grab and restores the rectangle saved at the
        // press.
        if (m_bResizing) {
            m_bResizing = false;
            releaseMouse();
            setGeometry(m_DragRect);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void CPickListCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Notify(PLN_SETFOCUS);
    update();
}

void CPickListCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    Notify(PLN_KILLFOCUS);
    update();
}

void CPickListCtrl::wheelEvent(QWheelEvent* event)
{
    // The wheel does not scroll the rows, and accepting the event keeps it from scrolling the
    // parent.
    event->accept();
}

void CPickListCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // palette() gives the disabled colours while the widget is disabled, so the rows need painting
    // again.
    if (event->type() == QEvent::EnabledChange)
        update();
}
