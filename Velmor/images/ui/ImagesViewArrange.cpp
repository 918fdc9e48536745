// The images view's own tool bar at its bottom: one cell filling the view, a
// grid of cells, the popup that chooses the cells across and down, and the
// lock that keeps the cell size while the view's size changes.
#include "Velmor/images/ui/ImagesView.h"

#include "ErrorReporters.h"
#include "Velmor/controls/CellSizeCtrl.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "platform/ui/ui/QtMenus.h"

#include <QAction>
#include <QPainter>
#include <QToolBar>

namespace {

// The buttons' 12 x 12 pictures.
QIcon ArrangeIcon(UINT id)
{
    QPixmap pixmap(12, 12);
    // A new QPixmap has undefined pixels, so it is cleared first; what the drawing leaves open
    // stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    switch (id) {
    case ID_CELL_ONE:
        p.drawRect(1, 1, 9, 9);
        break;
    case ID_CELL_GRID:
        p.drawRect(1, 1, 9, 9);
        p.drawLine(6, 1, 6, 10);
        p.drawLine(1, 6, 10, 6);
        break;
    case ID_CELL_COUNT:
        // The squares start at 1, 5 and 9 and are 2 pixels wide, so the last one ends at pixel 10,
        // level with the frames of the other pictures.
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                p.fillRect(1 + 4 * x, 1 + 4 * y, 2, 2, Qt::black);
        break;
    case ID_CELL_LOCK:
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half turn, here the
        // upper half of the ellipse.
        p.drawArc(3, 0, 6, 8, 0, 180 * 16);
        p.fillRect(2, 5, 8, 6, Qt::black);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

} // namespace

void CImagesView::MapArrangeCommands()
{
    m_RunCellPopup = [](CCellSizeCtrl& popup, QPoint at, QWidget* parent) {
        popup.TrackPopup(at, parent);
    };
    // The handlers below capture this by value, since they run after this local is gone.
    const auto notClone = [this] { return m_Tool != ToolClone; };
    OnCommand(ID_CELL_ONE, [this] {
        m_Arrange.Arrange = 0;
        UpdateCellLayout();
    });
    OnUpdateCommand(ID_CELL_ONE, [this, notClone](ui::CCmdUI& ui) {
        ui.Enable(notClone());
        ui.SetCheck(m_Arrange.Arrange == 0);
    });
    OnCommand(ID_CELL_GRID, [this] {
        m_Arrange.Arrange = 1;
        UpdateCellLayout();
    });
    OnUpdateCommand(ID_CELL_GRID, [this, notClone](ui::CCmdUI& ui) {
        ui.Enable(notClone());
        ui.SetCheck(m_Arrange.Arrange == 1);
    });
    OnCommand(ID_CELL_COUNT, [this] { ShowCellCountPopup(); });
    OnUpdateCommand(ID_CELL_COUNT, [this, notClone](ui::CCmdUI& ui) {
        ui.Enable(notClone() && !m_Arrange.IsLocked);
    });
    OnCommand(ID_CELL_LOCK, [this] { ToggleCellLock(); });
    OnUpdateCommand(ID_CELL_LOCK, [this, notClone](ui::CCmdUI& ui) {
        // Locking measures the list's area, so it needs one that is not empty. A lock already set
        // can be released even when the area is empty.
        ui.Enable(notClone() && (m_Arrange.IsLocked || !m_List->contentsRect().isEmpty()));
        ui.SetCheck(m_Arrange.IsLocked);
    });

    for (const UINT id : {ID_CELL_ONE, ID_CELL_GRID, UINT(0), ID_CELL_COUNT, ID_CELL_LOCK}) {
        if (!id) {
            m_ToolBar->addSeparator();
            continue;
        }
        QAction* action = m_ToolBar->addAction(ArrangeIcon(id), QString());
        // UpdateViewToolBar reads the command back from this data.
        action->setData(int(id));
        ui::MarkCommandSender(action, id);
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            ExecuteCommandReportingErrors(*this, id);
            // A click flips the mark of a checkable action, so the marks are set again from the
            // commands' own state.
            UpdateViewToolBar();
        });
    }
    // Small buttons close together along the bottom edge, as the 12 x 12
    // pictures ask for.
    m_ToolBar->setIconSize(QSize(12, 12));
    m_ToolBar->setMovable(false);
    m_ToolBar->setContentsMargins(0, 0, 0, 0);
    m_ToolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 1px; }"
                                            "QToolButton { padding: 1px; margin: 0px; }"));
    // The update handlers have to be registered before this call, which asks them for the buttons'
    // first state.
    UpdateViewToolBar();
}

void CImagesView::UpdateViewToolBar()
{
    for (QAction* action : m_ToolBar->actions()) {
        if (action->isSeparator())
            continue;
        ui::CCmdUI state(UINT(action->data().toInt()));
        ui::UpdateCommandUI(*this, state);
        action->setEnabled(state.IsEnabled());
        // QAction ignores setChecked while it is not checkable, so this comes first. A button
        // becomes checkable the first time its command reports a check and stays so, while one
        // whose command sets no check, such as ID_CELL_COUNT, remains a plain button.
        action->setCheckable(state.IsChecked() || action->isCheckable());
        action->setChecked(state.IsChecked());
    }
}

void CImagesView::ShowCellCountPopup()
{
    const QRect client = rect();
    const int b = DialogBaseUnits(font()).width();
    // A base width of 8 gives 8 * 10 * 0.25 = 20 pixels; fractions are cut off, so 7 gives 17.
    const int inset = int(b * 10 * 0.25);
    // QRect::bottom() is the last row inside, so 1 is added to get the edge: a client 300 high
    // with an inset of 20 puts the popup at row 280.
    const QPoint at = mapToGlobal(QPoint(client.left() + inset, client.bottom() + 1 - inset));
    CCellSizeCtrl popup;
    const Size most = popup.GetMaximum();
    m_Arrange.GetCellCounts(client.width(), client.height(), most.cx, most.cy);
    popup.SetLayout(m_Arrange.NoAcross, m_Arrange.NoDown);
    // The counts are read right after this call, so the function must not return before the choice
    // is made. Without a function the popup keeps the counts set above.
    if (m_RunCellPopup)
        m_RunCellPopup(popup, at, this);
    const int across = popup.GetAcross();
    const int down = popup.GetDown();
    // A choice of 1 by 1 switches to the single cell and does not write NoAcross and NoDown,
    // whereas 3 by 2 is stored and switches to the grid.
    if (across * down == 1) {
        m_List->SetLayout(1, 1);
        m_Arrange.Arrange = 0;
    } else {
        m_List->SetLayout(across, down);
        m_Arrange.NoAcross = across;
        m_Arrange.NoDown = down;
        m_Arrange.Arrange = 1;
    }
    UpdateViewToolBar();
}

void CImagesView::ToggleCellLock()
{
    m_Arrange.IsLocked = !m_Arrange.IsLocked;
    if (!m_Arrange.IsLocked)
        return;
    // The cell size is taken only at the moment of locking: 640 pixels with 3 cells across give
    // 213, the remainder being dropped. The lower limit of 1 prevents a division by zero.
    const QRect client = m_List->contentsRect();
    m_Arrange.LockedX = client.width() / std::max(1, m_Arrange.NoAcross);
    m_Arrange.LockedY = client.height() / std::max(1, m_Arrange.NoDown);
}
