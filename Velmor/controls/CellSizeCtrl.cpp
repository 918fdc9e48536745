/*
 * Lets the user pick a number of columns and rows from a popup grid that grows as the pointer or
 * arrow keys move past its edge. CCellSizeChooser holds the sizes and the arithmetic without any
 * window, while CCellSizeCtrl shows it, feeds it events and keeps one corner of the popup fixed.
 * SetLayout gives the starting size; TrackPopup then blocks in its own event loop until End or
 * Cancel clears m_bRunning, and writes the result back to the same members. The chooser lives on
 * TrackPopup's stack, so the event handlers test m_pChooser before using it.
 */
#include "Velmor/controls/CellSizeCtrl.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// In twips, 1440 to the inch, so squares keep their physical size: at 96 dpi a cell is 30 pixels
// and a gap 1, at 144 dpi 45 and 2.
constexpr int kCellTwips = 450;
constexpr int kGapTwips = 16;

} // namespace

// Sizes below 1 are raised to 1. The initial and shown counts are copied from m_nAcross and
// m_nDown, so those two must be declared before them in the class.
CCellSizeChooser::CCellSizeChooser(int across, int down, Size cell, Size gap, int growth)
    : m_nAcross(std::max(across, 1)), m_nDown(std::max(down, 1)), m_nInitialAcross(m_nAcross),
      m_nInitialDown(m_nDown), m_nShownAcross(m_nAcross), m_nShownDown(m_nDown), m_Cell(cell),
      m_Gap(gap), m_nGrowth(growth)
{
}

int CCellSizeChooser::TwipsToPixels(int twips, int dpi)
{
    return int(std::lround(double(twips) * dpi / 1440.0));
}

// The grid grows away from the nearer screen edges: 1 stands for left, 2 for up, and 3 for both.
// On a 1920 by 1040 area, (1500, 200) gives 1 and (1500, 900) gives 3.
int CCellSizeChooser::GrowthFor(Point at, const Rect& workArea)
{
    const bool right = at.x >= workArea.left + workArea.Width() / 2;
    const bool bottom = at.y >= workArea.top + workArea.Height() / 2;
    return (right ? 1 : 0) + (bottom ? 2 : 0);
}

Size CCellSizeChooser::ClientSize() const
{
    // Uses the shown counts, not the chosen ones, with a gap before, between and after the cells:
    // three cells of 30 with gaps of 1 take 31 * 3 + 1 = 94 pixels.
    return {(m_Cell.cx + m_Gap.cx) * m_nShownAcross + m_Gap.cx,
            (m_Gap.cy + m_Cell.cy) * m_nShownDown + m_Gap.cy};
}

// The chosen block lies against the fixed corner, which is on the right when the grid grows left.
// With cells of 30, gaps of 1, four columns shown and two chosen, the client is 125 wide and the
// block 63, so it starts at 62.
Rect CCellSizeChooser::BlockRect() const
{
    const Size client = ClientSize();
    const int w = m_Gap.cx + (m_Gap.cx + m_Cell.cx) * m_nAcross;
    const int h = m_Gap.cy + (m_Gap.cy + m_Cell.cy) * m_nDown;
    const int left = GrowsLeft() ? client.cx - w : 0;
    const int top = GrowsUp() ? client.cy - h : 0;
    return {left, top, left + w, top + h};
}

bool CCellSizeChooser::IsChosen(int column, int row) const
{
    // column and row count from the top left as painted, so they are mirrored to count from the
    // fixed corner.
    const int c = GrowsLeft() ? m_nShownAcross - 1 - column : column;
    const int r = GrowsUp() ? m_nShownDown - 1 - row : row;
    return c < m_nAcross && r < m_nDown;
}

void CCellSizeChooser::MoveTo(Point p)
{
    const Rect block = BlockRect();
    const int sx = m_Gap.cx + m_Cell.cx;
    const int sy = m_Gap.cy + m_Cell.cy;
    int dx = 0;
    int dy = 0;
    if (!GrowsLeft()) {
        // Shrinking on an axis is allowed only once the pointer has reached the outermost chosen
        // cell or gone beyond it. A popup moved to fit the work area can open with the pointer
        // deep inside it, and the first small move would otherwise collapse the size.
        if (p.x > block.right - sx)
            m_bArmedX = true;
        // Passing the edge adds a cell at once, while shrinking needs a full step. With three
        // columns, a right edge of 94 and steps of 31, x = 95 adds one, x = 70 changes nothing,
        // and x = 40 takes one away, if armed.
        if (p.x > block.right)
            dx = (p.x - block.right) / sx + 1;
        else if (p.x < block.right && m_bArmedX)
            dx = -((block.right - p.x) / sx);
    } else {
        if (p.x < block.left + sx)
            m_bArmedX = true;
        if (p.x < block.left)
            dx = (block.left - p.x) / sx + 1;
        else if (p.x > block.left && m_bArmedX)
            dx = -((p.x - block.left) / sx);
    }
    // The vertical axis follows the same rules with its own armed flag.
    if (!GrowsUp()) {
        if (p.y > block.bottom - sy)
            m_bArmedY = true;
        if (p.y > block.bottom)
            dy = (p.y - block.bottom) / sy + 1;
        else if (p.y < block.bottom && m_bArmedY)
            dy = -((block.bottom - p.y) / sy);
    } else {
        if (p.y < block.top + sy)
            m_bArmedY = true;
        if (p.y < block.top)
            dy = (block.top - p.y) / sy + 1;
        else if (p.y > block.top && m_bArmedY)
            dy = -((p.y - block.top) / sy);
    }
    Apply(dx, dy);
}

bool CCellSizeChooser::Key(int key)
{
    // An arrow pointing away from the fixed corner adds a cell, so in a grid that grows left the
    // Left key widens it. An arrow key counts as handled even when the limits stop the change.
    const int h = GrowsLeft() ? -1 : 1;
    const int v = GrowsUp() ? -1 : 1;
    switch (key) {
    case Qt::Key_Right:
        Apply(h, 0);
        return true;
    case Qt::Key_Left:
        Apply(-h, 0);
        return true;
    case Qt::Key_Down:
        Apply(0, v);
        return true;
    case Qt::Key_Up:
        Apply(0, -v);
        return true;
    default:
        return false;
    }
}

void CCellSizeChooser::SetLimit(int across, int down)
{
    // The limit is never below the grid already shown, so a small work area does not cut the size
    // it opened with.
    m_nMaxAcross = std::max(across, m_nShownAcross);
    m_nMaxDown = std::max(down, m_nShownDown);
}

void CCellSizeChooser::Apply(int dx, int dy)
{
    // A zero step must not set the pressed flag, or a mere twitch of the mouse would let the next
    // release end the choice.
    if (dx == 0 && dy == 0)
        return;
    m_nAcross = std::clamp(m_nAcross + dx, m_nMinAcross, m_nMaxAcross);
    m_nDown = std::clamp(m_nDown + dy, m_nMinDown, m_nMaxDown);
    // The grid shown never gets smaller than it opened: opened with 4 columns, it still shows 4
    // when 2 are chosen, 6 for 6, and 5 after going back to 5.
    m_nShownAcross = std::max(m_nInitialAcross, m_nAcross);
    m_nShownDown = std::max(m_nInitialDown, m_nDown);
    m_bPressed = true;
}

void CCellSizeChooser::Restore()
{
    // Only the chosen size goes back; the shown grid stays as it is, since Cancel closes the popup
    // right after.
    m_nAcross = m_nInitialAcross;
    m_nDown = m_nInitialDown;
}

// The popup.

CCellSizeCtrl::CCellSizeCtrl() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    setMouseTracking(true);
    // Promises Qt that paintEvent covers the whole widget, which its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpiX = screen ? int(screen->logicalDotsPerInchX()) : 96;
    const int dpiY = screen ? int(screen->logicalDotsPerInchY()) : 96;
    m_Cell = Size{CCellSizeChooser::TwipsToPixels(kCellTwips, dpiX),
                  CCellSizeChooser::TwipsToPixels(kCellTwips, dpiY)};
    m_Gap = Size{CCellSizeChooser::TwipsToPixels(kGapTwips, dpiX),
                 CCellSizeChooser::TwipsToPixels(kGapTwips, dpiY)};
}

void CCellSizeCtrl::SetLayout(int across, int down)
{
    // Stored as given; the chooser raises values below 1 when TrackPopup starts.
    m_nAcross = across;
    m_nDown = down;
}

Size CCellSizeCtrl::GetMaximum() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->virtualGeometry() : QRect(0, 0, 800, 600);
    // Measured over the whole virtual desktop, and at least 1 each way. For 800 by 600 with cells
    // of 30 and gaps of 1 it gives 25 by 19.
    return {std::max(1, (s.width() - m_Gap.cx) / (m_Gap.cx + m_Cell.cx)),
            std::max(1, (s.height() - m_Gap.cy) / (m_Gap.cy + m_Cell.cy))};
}

void CCellSizeCtrl::Place()
{
    const Size size = m_pChooser->ClientSize();
    const int growth = m_pChooser->GetGrowth();
    int left = (growth == 1 || growth == 3) ? m_Anchor.x() - size.cx : m_Anchor.x();
    int top = (growth == 2 || growth == 3) ? m_Anchor.y() - size.cy : m_Anchor.y();
    // Kept on the work area, should the grid ever be larger than its room.
    if (!m_WorkArea.isEmpty()) {
        // The left and top limits are applied last, so a popup larger than the work area keeps its
        // top left corner visible.
        left = std::max(std::min(left, m_WorkArea.right() + 1 - size.cx), m_WorkArea.left());
        top = std::max(std::min(top, m_WorkArea.bottom() + 1 - size.cy), m_WorkArea.top());
    }
    setGeometry(left, top, size.cx, size.cy);
    update();
}

int CCellSizeCtrl::TrackPopup(QPoint at, QWidget* parent)
{
    // 0 means only that a popup is already running. A cancelled choice also returns 1, with the
    // starting size as its result.
    if (m_bRunning)
        return 0;
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const Rect work{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    const int growth = CCellSizeChooser::GrowthFor(Point{at.x(), at.y()}, work);
    CCellSizeChooser chooser(m_nAcross, m_nDown, m_Cell, m_Gap, growth);
    m_pChooser = &chooser;
    const Size size = chooser.ClientSize();
    // The fixed corner: the point's corner, kept on the work area with room
    // for the grid it opens with.
    int x = at.x();
    int y = at.y();
    // The popup opens with its free corner at the point, so a move outwards grows it at once. With
    // a grid 94 wide on 0 to 1920, x = 500 puts the fixed left edge at 406; x = 1900 grows left,
    // and its fixed right edge is held at 1920.
    const bool left = growth == 1 || growth == 3;
    const bool up = growth == 2 || growth == 3;
    if (left)
        x = std::max(std::min(size.cx + at.x() - 1, work.right - 1) + 1, work.left + size.cx);
    else
        x = std::min(std::max(at.x() - size.cx, work.left), work.right - size.cx);
    if (up)
        y = std::max(std::min(size.cy + at.y() - 1, work.bottom - 1) + 1, work.top + size.cy);
    else
        y = std::min(std::max(at.y() - size.cy, work.top), work.bottom - size.cy);
    m_Anchor = QPoint(x, y);
    m_WorkArea = area;
    // It grows only as far as the work area reaches from that corner.
    const int roomX = left ? x - work.left : work.right - x;
    const int roomY = up ? y - work.top : work.bottom - y;
    // A fixed left edge at 406 leaves 1514 pixels, so at most (1514 - 1) / 31 = 48 columns.
    chooser.SetLimit((roomX - m_Gap.cx) / (m_Gap.cx + m_Cell.cx),
                     (roomY - m_Gap.cy) / (m_Gap.cy + m_Cell.cy));
    // setParent resets the window flags unless they are passed again, and the popup would become
    // an ordinary child widget.
    if (parent)
        setParent(parent, windowFlags());
    Place();
    // Remembered so that a move event caused by the window appearing under a still pointer is
    // ignored.
    m_LastPointer = QCursor::pos();
    show();
    setFocus();
    grabMouse();
    m_bRunning = true;
    QEventLoop loop;
    // An event handled in the loop may delete this widget. self turns null then, and no member may
    // be touched after the loop.
    QPointer<CCellSizeCtrl> self(this);
    while (self && m_bRunning) {
        // Sleeps until the next event: the overload with a time limit does
        // not wait, and polled without a pause a core the popup stays open.
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (QCoreApplication::closingDown())
            break;
    }
    if (!self)
        return 1;
    releaseMouse();
    hide();
    m_nAcross = chooser.GetAcross();
    m_nDown = chooser.GetDown();
    // The chooser dies with this call, so the pointer is cleared before a later event can use it.
    m_pChooser = nullptr;
    m_bRunning = false;
    return 1;
}

void CCellSizeCtrl::End()
{
    // Only clears the flag: TrackPopup's loop notices it once the current event has been handled.
    m_bRunning = false;
}

void CCellSizeCtrl::Cancel()
{
    if (m_pChooser)
        m_pChooser->Restore();
    End();
}

void CCellSizeCtrl::closeEvent(QCloseEvent* event)
{
    // Closed while choosing (the window system took the popup away): nothing
    // is chosen.
    if (m_bRunning)
        Cancel();
    QWidget::closeEvent(event);
}

void CCellSizeCtrl::paintEvent(QPaintEvent*)
{
    if (!m_pChooser)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // All shown cells are painted, the chosen ones in dark blue, so the starting size stays
    // visible after shrinking.
    const Size shown = m_pChooser->GetShown();
    for (int row = 0; row < shown.cy; ++row) {
        for (int column = 0; column < shown.cx; ++column) {
            const QRect square(m_Gap.cx + column * (m_Gap.cx + m_Cell.cx),
                               m_Gap.cy + row * (m_Gap.cy + m_Cell.cy), m_Cell.cx, m_Cell.cy);
            painter.fillRect(square, m_pChooser->IsChosen(column, row)
                                         ? QColor(0x00, 0x00, 0x80)
                                         : palette().color(QPalette::Light));
        }
    }
}

void CCellSizeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pChooser)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Compared in screen coordinates because Place can move the window under a still pointer. The
    // local position changes then, and acting on it could grow the grid again without any
    // movement.
    if (global == m_LastPointer)
        return;
    m_LastPointer = global;
    const QPoint p = event->position().toPoint();
    const Size before = m_pChooser->GetShown();
    const int across = m_pChooser->GetAcross();
    const int down = m_pChooser->GetDown();
    m_pChooser->MoveTo(Point{p.x(), p.y()});
    if (before != m_pChooser->GetShown() || across != m_pChooser->GetAcross() ||
        down != m_pChooser->GetDown())
        Place();
}

void CCellSizeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (!m_pChooser)
        return;
    // The popup holds the mouse: a press outside it is the user turning
    // away, and cancels as Esc does, whatever the pointer grew on its way.
    if (!rect().contains(event->position().toPoint())) {
        Cancel();
        return;
    }
    m_pChooser->Press();
}

void CCellSizeCtrl::mouseReleaseEvent(QMouseEvent*)
{
    // Apply sets the pressed flag too, so dragging to a size and letting go ends the choice. A
    // release before any step or press, such as that of the click that opened the popup, leaves it
    // open.
    if (m_pChooser && m_pChooser->IsPressed())
        End();
}

void CCellSizeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (!m_pChooser)
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        End();
        return;
    case Qt::Key_Escape:
        Cancel();
        return;
    default:
        // Keys the chooser does not take go on to the base class.
        if (m_pChooser->Key(event->key()))
            Place();
        else
            QWidget::keyPressEvent(event);
    }
}
