/*
 * Shows the job's groups in a one-column grid whose rows carry a group id as their data. Fill
 * loads and sorts the ids, FillCell looks up the folder path when the grid asks for a cell, and
 * GetRowGroup turns a row number back into an id for the other methods. Grid notifications arrive
 * in OnGridNotify and go on to the owner, with selection changes held back while m_Updating is
 * set. The document pointer is kept after Fill, so Clear has to run before that document goes
 * away.
 */
#include "Velmor/groups/ui/GroupsListCtl.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "platform/com/VariantChangeType.h"

#include <set>
#include <utility>
#include <vector>

CGroupsListCtl::CGroupsListCtl(CGroupsListCtlOwner* owner, bool multipleSelection, QWidget* parent)
    : QWidget(parent), m_Owner(owner), m_Multiple(multipleSelection)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Grid = new CGridCtrl(this);
    m_Grid->SetDlgCtrlID(IDC_GRID);
    m_Grid->setObjectName(QString::number(IDC_GRID));
    m_Grid->SetOwner(this);
    m_Grid->SetCellSource(this);
    m_Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Grid->SetRedraw(false);
    m_Grid->SetEditable(false);
    m_Grid->SetListMode(true);
    m_Grid->SetSingleSelection(!m_Multiple);
    m_Grid->SetGridLines(GVL_HORZ);
    m_Grid->SetNoFocusLook(true);
    m_Grid->SetFillToBottom(true);
    m_Grid->SetColumnCount(1);
    m_Grid->SetStretchColumn(0);
    m_Grid->SetRedraw(true);
}

// The grid is a child widget and is destroyed by QWidget's destructor, after this class's part of
// the object is gone. It is cut off here so that it cannot call back into that part.
CGroupsListCtl::~CGroupsListCtl()
{
    // Rows deleted from here on tell nobody.
    m_Grid->SetOwner(nullptr);
    m_Owner = nullptr;
    // Nothing reads the rows from here on.
    m_Grid->SetCellSource(nullptr);
}

void CGroupsListCtl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Grid->setGeometry(rect());
}

void CGroupsListCtl::Fill(CTheDocument& document)
{
    // A refill tells the owner nothing: the rows of the groups selected
    // before are selected again, and the owner keeps what it was handed.
    const SharedStringVector selected = GetSelectedGroups();
    // The former value is put back at the end, so a refill inside another update does not let
    // notifications through too early.
    const bool updating = std::exchange(m_Updating, true);
    const SharedStringVector groups = document.GetGroups();
    m_Grid->SetRedraw(false);
    m_Grid->DeleteNonFixedRows();
    // Set before the rows go in, because FillCell leaves a cell without text as long as there is
    // no document.
    m_Document = &document;
    // The rows hold no cells: each is read from the job when it is drawn.
    std::vector<Variant> rows;
    rows.reserve(groups.GetCount());
    for (std::size_t i = 0; i < groups.GetCount(); ++i)
        rows.push_back(Variant::FromString(groups.GetAt(i)));
    m_Grid->AppendSourceRows(std::move(rows));
    m_Grid->SortByColumn(0, true);
    // Sorting and changed groups give rows new numbers, so the selection is restored by id. A
    // group that has left the job matches no row and drops out of the selection.
    const std::set<std::string> keep(selected->begin(), selected->end());
    for (std::int32_t row = 0; row < m_Grid->GetRowCount(); ++row)
        if (keep.contains(GetRowGroup(row)))
            m_Grid->SetRowSelected(row, true);
    m_Grid->SetRedraw(true);
    m_Grid->viewport()->update();
    m_Updating = updating;
}

void CGroupsListCtl::Clear()
{
    const bool updating = std::exchange(m_Updating, true);
    m_Grid->SetRedraw(false);
    m_Grid->DeleteNonFixedRows();
    m_Document = nullptr;
    m_Grid->SetRedraw(true);
    m_Updating = updating;
}

void CGroupsListCtl::FillCell(const CGridModel&, std::int32_t row, std::int32_t,
                              CGridCell& cell) const
{
    // Set ahead of the early return, so a row without a path still has the same layout.
    cell.m_Format |= DT_VCENTER | DT_SINGLELINE;
    const std::string group = GetRowGroup(row);
    if (!m_Document || group.empty())
        return;
    // A group the job no longer has (the list is filled again when groups
    // change) shows no path.
    try {
        CGridModel::PutCellText(cell, m_Document->Subjects().GetGroupFolderPath(group).c_str());
    } catch (const std::exception&) {
    }
}

// An empty string means no group: the row is out of range, or its data does not convert to a
// string. Callers need no range check of their own.
std::string CGroupsListCtl::GetRowGroup(std::int32_t row) const
{
    Variant text;
    if (row < 0 || row >= m_Grid->GetRowCount() ||
        FAILED(VariantChangeType(text, m_Grid->GetRowData(row), 0, VT_BSTR)))
        return {};
    return text.bstrVal().ToUtf8();
}

// Selects the first row that holds the group and scrolls to it. m_Updating keeps the owner from
// hearing of a selection made by code. Without a matching row the selection stays as it was and
// the result is false.
bool CGroupsListCtl::SelectGroup(const std::string& group)
{
    for (std::int32_t row = 0; row < m_Grid->GetRowCount(); ++row) {
        if (GetRowGroup(row) != group)
            continue;
        m_Updating = true;
        m_Grid->ForgetPreviousSelection();
        m_Grid->SetFocusCell(row, 0);
        m_Grid->SetSelectedRows(GridCellRange{row, 0, row, 0});
        m_Grid->EnsureVisible(row, 0);
        m_Updating = false;
        return true;
    }
    return false;
}

SharedStringVector CGroupsListCtl::GetSelectedGroups() const
{
    std::vector<std::string> ids;
    for (std::int32_t row : m_Grid->GetSelectedRows()) {
        std::string id = GetRowGroup(row);
        if (!id.empty())
            ids.push_back(std::move(id));
    }
    return SharedStringVector(std::move(ids));
}

LRESULT CGroupsListCtl::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.id != IDC_GRID || !m_Owner)
        return 0;
    switch (info.code) {
    case GN_DBLCLK:
        m_Owner->OnDblClick();
        break;
    case GN_SELECTION:
        if (m_Updating)
            break;
        // A multiple list hands over the whole selection, a single one the group of the focus row.
        // If the focus is on no valid row, GetRowGroup gives the owner an empty id.
        if (m_Multiple)
            m_Owner->OnSelectionChanged(GroupSelection{0, GetSelectedGroups()});
        else
            m_Owner->OnGroupSelected(GetRowGroup(m_Grid->GetFocusCell().row));
        break;
    default:
        // A deleted row's id goes with the row's data.
        break;
    }
    return 0;
}
