/*
 * Divides a widget into a grid of panes with draggable bars between them. Each row and column is a
 * track with an ideal size, a minimum and the current size of the last layout. Setting or
 * restoring sizes changes only the ideal and the minimum; RecalcLayout turns them into current
 * sizes, places the panes and notifies the owner. A resize and the end of a drag run it, while
 * after other changes the caller has to. Painting and hit testing work from the current sizes, so
 * they match the last layout.
 */
#include "Velmor/shell/ui/MySplitterWnd.h"

#include "platform/registry/Profile.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// Makes a profile value name such as "Row0 Size" or "Col1 Size"; saving and restoring must build
// the same names to find each other's values.
std::string KeyName(const char* prefix, int index, const char* what)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d %s", prefix, index, what);
    return name;
}

} // namespace

// A grid has at least one row and one column, which LayoutTracks relies on when it takes the last
// track. m_Panes is sized from m_Rows and m_Columns, so both must be declared before it.
CMySplitterWnd::CMySplitterWnd(int rows, int columns, QWidget* parent, int controlId)
    : QWidget(parent), m_Rows(std::size_t(std::max(rows, 1))),
      m_Columns(std::size_t(std::max(columns, 1))),
      m_Panes(m_Rows.size() * m_Columns.size(), nullptr), m_ControlId(controlId)
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change over a bar.
    setMouseTracking(true);
}

void CMySplitterWnd::SetPane(int row, int column, QWidget* widget)
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return;
    QWidget*& cell = m_Panes[std::size_t(row * GetColumnCount() + column)];
    // The replaced pane is detached, not deleted, so it passes back to the caller. One that has
    // since moved to another parent is left alone.
    if (cell && cell != widget && cell->parent() == this)
        cell->setParent(nullptr);
    cell = widget;
    if (widget) {
        widget->setParent(this);
        // Qt hides a widget when its parent is set, so it has to be shown again.
        widget->show();
    }
}

QWidget* CMySplitterWnd::GetPane(int row, int column) const
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return nullptr;
    return m_Panes[std::size_t(row * GetColumnCount() + column)];
}

void CMySplitterWnd::SetRowInfo(int row, int idealSize, int minSize)
{
    if (row < 0 || row >= GetRowCount())
        return;
    m_Rows[std::size_t(row)].ideal = std::max(idealSize, 0);
    m_Rows[std::size_t(row)].minimum = std::max(minSize, 0);
}

void CMySplitterWnd::SetColumnInfo(int column, int idealSize, int minSize)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    m_Columns[std::size_t(column)].ideal = std::max(idealSize, 0);
    m_Columns[std::size_t(column)].minimum = std::max(minSize, 0);
}

void CMySplitterWnd::GetInfo(const std::vector<Track>& tracks, bool laidOut, int index,
                             int& currentSize, int& minSize)
{
    currentSize = minSize = 0;
    if (index < 0 || index >= int(tracks.size()))
        return;
    const Track& t = tracks[std::size_t(index)];
    // Before the first layout there is no current size yet, so the ideal one stands in for it,
    // also when sizes are saved.
    currentSize = laidOut ? t.current : t.ideal;
    minSize = t.minimum;
}

void CMySplitterWnd::GetRowInfo(int row, int& currentSize, int& minSize) const
{
    GetInfo(m_Rows, m_LaidOut, row, currentSize, minSize);
}

void CMySplitterWnd::GetColumnInfo(int column, int& currentSize, int& minSize) const
{
    GetInfo(m_Columns, m_LaidOut, column, currentSize, minSize);
}

bool CMySplitterWnd::RestoreTracks(std::vector<Track>& tracks, const std::string& section,
                                   const char* prefix)
{
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const int size =
            INT(GetProfileInt(section.c_str(), KeyName(prefix, int(i), "Size").c_str(), -1));
        const int minimum =
            INT(GetProfileInt(section.c_str(), KeyName(prefix, int(i), "Minumum").c_str(), -1));
        // -1 is the default passed above, so it means that the value is not stored; the restore
        // stops there.
        if (size == -1 || minimum == -1)
            return false;
        tracks[i].ideal = std::max(size, 0);
        tracks[i].minimum = std::max(minimum, 0);
    }
    return true;
}

bool CMySplitterWnd::RestorePaneSizes(const std::string& section)
{
    return RestoreTracks(m_Rows, section, "Row") && RestoreTracks(m_Columns, section, "Col");
}

void CMySplitterWnd::SaveTracks(const std::vector<Track>& tracks, bool laidOut,
                                const std::string& section, const char* prefix)
{
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        int current = 0;
        int minimum = 0;
        GetInfo(tracks, laidOut, int(i), current, minimum);
        WriteProfileInt(section.c_str(), KeyName(prefix, int(i), "Size").c_str(), current);
        WriteProfileInt(section.c_str(), KeyName(prefix, int(i), "Minumum").c_str(), minimum);
    }
}

void CMySplitterWnd::SavePaneSizes(const std::string& section) const
{
    SaveTracks(m_Rows, m_LaidOut, section, "Row");
    SaveTracks(m_Columns, m_LaidOut, section, "Col");
}

// Shares length among the tracks in order, after taking off the bars, and gives the last track
// whatever is left, regardless of its ideal and minimum. With 100 pixels to share, a first track
// of ideal 80 and minimum 20 gets 80 and the last gets 20.
void CMySplitterWnd::LayoutTracks(std::vector<Track>& tracks, int length)
{
    int remaining = std::max(length - (int(tracks.size()) - 1) * kBarWidth, 0);
    for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
        Track& t = tracks[i];
        int size = std::min(t.ideal, remaining);
        // A track that cannot have its minimum is closed entirely: ideal 15 with minimum 20 gives
        // 0, and its space goes to the tracks after it. The ideal is kept, so the track can reopen
        // in a later layout.
        if (size < t.minimum)
            size = 0;
        t.current = size;
        remaining -= size;
    }
    tracks.back().current = remaining;
}

int CMySplitterWnd::TrackStart(const std::vector<Track>& tracks, int index)
{
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += tracks[std::size_t(i)].current + kBarWidth;
    return start;
}

// Returns the index of the track before the bar at pos, or -1 when pos is on no bar. The last
// track has no bar after it.
int CMySplitterWnd::BarAt(const std::vector<Track>& tracks, int pos)
{
    int start = 0;
    for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
        start += tracks[i].current;
        if (pos >= start && pos < start + kBarWidth)
            return int(i);
        start += kBarWidth;
    }
    return -1;
}

void CMySplitterWnd::RecalcLayout()
{
    LayoutTracks(m_Rows, height());
    LayoutTracks(m_Columns, width());
    m_LaidOut = true;
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            if (QWidget* pane = GetPane(r, c))
                pane->setGeometry(TrackStart(m_Columns, c), TrackStart(m_Rows, r),
                                  m_Columns[std::size_t(c)].current,
                                  m_Rows[std::size_t(r)].current);
        }
    }
    update();
    // Called last, so that the receiver already finds the new sizes and pane positions.
    if (m_Notify)
        m_Notify(m_ControlId, kNotifyLayoutRecalculated);
}

void CMySplitterWnd::resizeEvent(QResizeEvent* /*event*/)
{
    RecalcLayout();
}

void CMySplitterWnd::paintEvent(QPaintEvent* /*event*/)
{
    // Only the bars: the panes cover the rest.
    QPainter painter(this);
    const QColor bar = palette().color(QPalette::Button);
    for (std::size_t i = 0; i + 1 < m_Rows.size(); ++i)
        painter.fillRect(0, TrackStart(m_Rows, int(i + 1)) - kBarWidth, width(), kBarWidth, bar);
    for (std::size_t i = 0; i + 1 < m_Columns.size(); ++i)
        painter.fillRect(TrackStart(m_Columns, int(i + 1)) - kBarWidth, 0, kBarWidth, height(),
                         bar);
}

void CMySplitterWnd::UpdateCursor(const QPoint& pos)
{
    // Rows are tested first, here and in mousePressEvent, so where two bars cross the cursor shows
    // the direction that the drag will take.
    if (BarAt(m_Rows, pos.y()) >= 0)
        setCursor(Qt::SplitVCursor);
    else if (BarAt(m_Columns, pos.x()) >= 0)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void CMySplitterWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Clears any earlier drag, so a press beside the bars leaves none active.
    m_Drag = Drag();
    if (const int row = BarAt(m_Rows, pos.y()); row >= 0)
        m_Drag = {true, true, row, pos.y(), m_Rows[std::size_t(row)].current};
    else if (const int column = BarAt(m_Columns, pos.x()); column >= 0)
        m_Drag = {true, false, column, pos.x(), m_Columns[std::size_t(column)].current};
}

void CMySplitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_Drag.active)
        UpdateCursor(event->position().toPoint());
}

void CMySplitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_Drag.active || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    std::vector<Track>& tracks = m_Drag.rows ? m_Rows : m_Columns;
    const int moved = (m_Drag.rows ? pos.y() : pos.x()) - m_Drag.startPos;
    // The drag counts from the size on screen, not from the ideal, which may differ. A track of
    // 120 pressed at 125 and released at 95 gets the ideal 90; a drag past its start gives 0. The
    // panes move only now, on release.
    tracks[std::size_t(m_Drag.index)].ideal = std::max(m_Drag.startSize + moved, 0);
    m_Drag = Drag();
    RecalcLayout();
}
