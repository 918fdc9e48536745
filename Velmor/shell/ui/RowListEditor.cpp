/*
 * Makes the buttons, passes their clicks to the dialog's callbacks and enables them by the grid's
 * focus row. MoveFocusRow and RemoveFocusRow change the grid and then refresh the buttons
 * themselves. Nothing here listens to the grid, and the constructor sets no enabled state, so the
 * dialog must call UpdateButtons after filling the list and after other changes of focus or rows.
 */
#include "Velmor/shell/ui/RowListEditor.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The grid is kept by reference and must outlive the use of this object. All callbacks that can be
// pressed must be set, since the click handlers call them untested.
CRowListEditor::CRowListEditor(CGridCtrl& grid, int firstRow, QWidget* parent, const Ids& ids,
                               Arrows arrows, Actions actions, const QString& newText)
    : QObject(parent), m_Grid(grid), m_FirstRow(firstRow), m_Actions(std::move(actions))
{
    // Called at one of two points below, as arrows says; without it m_Up and m_Down stay null.
    const auto makeArrows = [&] {
        if (!ids.up && !ids.down)
            return;
        m_Up = MakeButton(parent, ids.up, QString());
        m_Up->setIcon(parent->style()->standardIcon(QStyle::SP_ArrowUp));
        m_Down = MakeButton(parent, ids.down, QString());
        m_Down->setIcon(parent->style()->standardIcon(QStyle::SP_ArrowDown));
        connect(m_Up, &QPushButton::clicked, this, [this] { m_Actions.onMove(-1); });
        connect(m_Down, &QPushButton::clicked, this, [this] { m_Actions.onMove(1); });
    };
    if (arrows == Arrows::BesideGrid)
        makeArrows();
    m_New = MakeButton(parent, ids.newRow, newText);
    m_Remove = MakeButton(parent, ids.remove, QStringLiteral("&Remove"));
    connect(m_New, &QPushButton::clicked, this, [this] { m_Actions.onNew(); });
    connect(m_Remove, &QPushButton::clicked, this, [this] { m_Actions.onRemove(); });
    if (arrows == Arrows::AfterRemove)
        makeArrows();
}

QPushButton* CRowListEditor::Button(int id) const
{
    for (QPushButton* button : {m_New, m_Remove, m_Up, m_Down})
        if (button && button->objectName() == QString::number(id))
            return button;
    return nullptr;
}

// Needs the arrows to have been made; MakeButtonRow, in contrast, leaves out the missing ones.
QVBoxLayout* CRowListEditor::MakeArrowColumn() const
{
    auto* column = new QVBoxLayout;
    column->addWidget(m_Up);
    column->addWidget(m_Down);
    column->addStretch(1);
    return column;
}

QHBoxLayout* CRowListEditor::MakeButtonRow() const
{
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {m_New, m_Remove, m_Up, m_Down})
        if (button)
            row->addWidget(button);
    return row;
}

// With a first row of 1 and 4 rows in the grid, rows 1 to 3 are returned as they are, and 0 or 4
// gives -1.
int CRowListEditor::FocusRow() const
{
    const std::int32_t row = m_Grid.GetFocusCell().row;
    return row >= m_FirstRow && row < m_Grid.GetRowCount() ? row : -1;
}

// With list rows 1 to 3, focus on 1 enables down only, 2 both and 3 up only. A focus row of -1
// disables everything, as it is not above the first row either.
void CRowListEditor::UpdateButtons()
{
    const int row = FocusRow();
    const int last = m_Grid.GetRowCount() - 1;
    m_Remove->setEnabled(row >= 0);
    if (m_Up)
        m_Up->setEnabled(row > m_FirstRow);
    if (m_Down)
        m_Down->setEnabled(row >= 0 && row < last);
}

bool CRowListEditor::MoveFocusRow(int by, int column)
{
    if (!m_Grid.MoveFocusRow(by, m_FirstRow, column))
        return false;
    UpdateButtons();
    return true;
}

bool CRowListEditor::RemoveFocusRow()
{
    if (!m_Grid.DeleteFocusRow(m_FirstRow))
        return false;
    UpdateButtons();
    return true;
}
