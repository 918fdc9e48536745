/*
 * Edits an ordered list of texts whose only store is the grid: SetTexts fills the rows and Texts
 * reads them back. CRowListEditor supplies the row buttons and arrows and calls back into OnNew,
 * OnRemove and MoveFocusRow, while the grid reports to OnGridNotify through the owner set in the
 * constructor. Changes of rows or focus lead to UpdateButtons, which derives the enabled state
 * from the focus row.
 */
#include "Velmor/shell/ui/FolderListEditor.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/RowListEditor.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "ShellFunctions.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>

namespace {

// Column 0 is the narrow fixed column, so the editable text sits in column 1.
constexpr std::int32_t kTextColumn = 1;
constexpr std::uint32_t kCellFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

} // namespace

CFolderListEditor::CFolderListEditor(const Ids& ids, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Grid = new CGridCtrl(this);
    m_Grid->setObjectName(QString::number(ids.grid));
    m_Grid->SetDlgCtrlID(ids.grid);
    m_Grid->SetOwner(this);
    layout->addWidget(m_Grid, 0, 0, 1, 4);

    m_Rows = new CRowListEditor(
        *m_Grid, 0, this, {ids.newRow, ids.remove, ids.up, ids.down},
        CRowListEditor::Arrows::BesideGrid,
        {[this] { OnNew(); }, [this] { OnRemove(); }, [this](int by) { MoveFocusRow(by); }});
    layout->addLayout(m_Rows->MakeArrowColumn(), 0, 4);
    layout->addWidget(m_Rows->NewButton(), 1, 0);
    layout->addWidget(m_Rows->RemoveButton(), 1, 1);
    // Without a browse id m_Browse stays null, which is why Button and UpdateButtons test it
    // first.
    if (ids.browse) {
        m_Browse = MakeButton(this, ids.browse, QStringLiteral("..."));
        layout->addWidget(m_Browse, 1, 2);
        connect(m_Browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    }
    // Column 3 holds no button and takes the spare width, which keeps the buttons in columns 0 to
    // 2 at the left under the grid.
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(0, 1);

    CGridCtrl& grid = *m_Grid;
    grid.SetEditable(true);
    grid.SetListMode(true);
    grid.SetSingleSelection(true);
    grid.SetColumnResize(false);
    grid.SetSortOnHeadingClick(false);
    grid.SetTypingStartsEditing(true);
    grid.SetEditOnFirstClick(true);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(0);
    grid.SetFixedColumnCount(1);
    const QSize base = DialogBaseUnits(QApplication::font());
    // A horizontal dialog unit is a quarter of the base width, so a base width of 8 pixels makes
    // this column 8 * 6.5 / 4 = 13 pixels wide.
    grid.SetColumnWidth(0, std::int32_t(base.width() * 6.5 / 4));
    grid.SetStretchColumn(kTextColumn);
    UpdateButtons();
}

CFolderListEditor::~CFolderListEditor()
{
    // The grid is a child widget and is deleted only in the QWidget destructor, after this class's
    // part is gone. Clearing the owner keeps it from notifying a half-destroyed editor.
    m_Grid->SetOwner(nullptr);
}

QPushButton* CFolderListEditor::Button(int id) const
{
    if (m_Browse && m_Browse->objectName() == QString::number(id))
        return m_Browse;
    return m_Rows->Button(id);
}

void CFolderListEditor::AppendRow(const std::string& text)
{
    const std::int32_t row = m_Grid->InsertRow("");
    // A negative row means that the grid inserted nothing, so there is no cell to fill.
    if (row < 0)
        return;
    m_Grid->SetItemText(row, kTextColumn, text.c_str());
    m_Grid->SetItemFormat(row, kTextColumn, kCellFormat);
}

void CFolderListEditor::SetTexts(const std::vector<std::string>& texts)
{
    const bool redraw = m_Grid->SetRedraw(false);
    m_Grid->DeleteNonFixedRows();
    for (const std::string& text : texts)
        AppendRow(text);
    // Puts back the redraw state found on entry, so a caller that had drawing switched off keeps
    // it off.
    m_Grid->SetRedraw(redraw, true);
    m_Grid->ApplyStretch();
    UpdateButtons();
}

std::vector<std::string> CFolderListEditor::Texts() const
{
    m_Grid->EndEditing();
    std::vector<std::string> texts;
    for (std::int32_t row = 0; row < m_Grid->GetRowCount(); ++row)
        texts.push_back(m_Grid->GetItemText(row, kTextColumn));
    return texts;
}

int CFolderListEditor::FocusRow() const
{
    return m_Rows->FocusRow();
}

void CFolderListEditor::OnNew()
{
    // An edit still open in another row is ended before the focus moves to the new one.
    m_Grid->EndEditing();
    AppendRow({});
    const std::int32_t row = m_Grid->GetRowCount() - 1;
    m_Grid->FocusAndSelectRow(row, true);
    m_Grid->SetFocusCell(row, kTextColumn);
    UpdateButtons();
    // The editor opens in the focus cell, so the cell is set and the grid focused before
    // EditFocusCell; the user can then type the text at once.
    m_Grid->setFocus();
    m_Grid->EditFocusCell();
}

void CFolderListEditor::OnRemove()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    m_Grid->DeleteRow(row);
    UpdateButtons();
}

void CFolderListEditor::MoveFocusRow(int by)
{
    // Up and down depend on the row's position, so a move that happened needs a refresh: going
    // from row 0 to row 1 makes up available.
    if (m_Rows->MoveFocusRow(by, kTextColumn))
        UpdateButtons();
}

void CFolderListEditor::OnUp()
{
    MoveFocusRow(-1);
}

void CFolderListEditor::OnDown()
{
    MoveFocusRow(1);
}

void CFolderListEditor::OnBrowse()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    // Ending the edit first lets the folder dialog start from the text just typed.
    m_Grid->EndEditing();
    const std::string folder =
        BrowseForFolder(this, m_Grid->GetItemText(row, kTextColumn), std::string_view());
    // An empty answer leaves the row's text as it was.
    if (!folder.empty()) {
        m_Grid->SetItemText(row, kTextColumn, folder.c_str());
        m_Grid->RedrawCell(row, kTextColumn);
    }
    UpdateButtons();
}

void CFolderListEditor::UpdateButtons()
{
    m_Rows->UpdateButtons();
    if (m_Browse)
        m_Browse->setEnabled(FocusRow() >= 0);
}

// While a row is being deleted the grid still counts it, so a direct refresh would judge by the
// old rows. The queued call is bound to this editor and is dropped if the editor is destroyed
// first.
LRESULT CFolderListEditor::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.code == GN_DELETEROW)
        // The row goes after the notification: refresh once it has.
        QMetaObject::invokeMethod(
            this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    else
        UpdateButtons();
    return 0;
}
