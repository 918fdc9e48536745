/*
 * Holds the grid's rows, cells, focus, selection and sort order, and changes them without needing
 * a window, which it reaches through overridable hooks. Rows and their heights and data lie in two
 * vectors kept in step; a row is either held, with cells of its own, or pending, its cells filled
 * from the source when read. Reads go through ReadCell, while writes go through GetCellObject,
 * which first makes a pending row held. The selected bit in a cell's state is mirrored in a set,
 * so operations that move or drop rows must carry the sets and the focus along.
 */
#include "Velmor/controls/GridModel.h"

#include "Velmor/controls/GridCellValues.h"
#include "TextCollate.h"
#include "TypedText.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <climits>
#include <deque>
#include <new>
#include <numeric>
#include <optional>

namespace {

// Copies the fields the item's mask names into the cell, as they are (the
// text with its carriage returns stored as pilcrows).
void CopyItemToCell(const GridItem& item, CGridCell& cell)
{
    const std::uint32_t mask = item.mask;
    if (mask & GIM_TEXT) {
        cell.m_Text = ToStoredGridText(item.text);
        cell.m_TextIsNull = item.textIsNull;
    }
    if (mask & GIM_VALUE)
        cell.m_Value = item.value;
    if (mask & GIM_KIND) {
        cell.m_Kind = item.kind;
        cell.m_Decimals = item.decimals;
    }
    if (mask & GIM_IMAGE)
        cell.m_Image = item.image;
    if (mask & GIM_STATE)
        cell.m_State = item.state;
    if (mask & GIM_BKCOLOUR)
        cell.m_BkColour = item.bkColour;
    if (mask & GIM_FGCOLOUR)
        cell.m_FgColour = item.fgColour;
    if (mask & GIM_FORMAT)
        cell.m_Format = item.format;
    if (mask & GIM_FONT)
        cell.m_Font = item.font;
    if (mask & GIM_ELLIPSIS)
        cell.m_Ellipsis = item.ellipsis;
    if (mask & GIM_USERVALUE)
        cell.m_UserValue = item.userValue;
    if (mask & GIM_VALUE2)
        cell.SetValue2(item.value2);
}

// Sums of pixel sizes cannot run past what an int holds, whatever callers set.
std::int32_t ClampedSum(long long sum)
{
    return std::int32_t(std::min<long long>(sum, INT32_MAX));
}

// Gives the entries from tail on the rows remap answers for theirs; an entry
// it answers nothing for goes. The set is ordered by row: the entries of the
// rows before tail stay as they are (a row added below a large selection
// costs nothing).
template <class Set, class Key, class Remap>
void RemapSet(Set& set, typename Set::iterator tail, Key rowOf, const Remap& remap)
{
    // The changed entries are gathered aside and put back after the old ones are gone. Moved one
    // by one in place, rows 3 and 4 shifted by one would collide: 3 would become the 4 that is
    // still waiting to move.
    Set moved;
    for (auto it = tail; it != set.end(); ++it) {
        auto entry = *it;
        std::int32_t& row = rowOf(entry);
        const std::optional<std::int32_t> to = remap(row);
        if (!to)
            continue;
        row = *to;
        moved.insert(entry);
    }
    set.erase(tail, set.end());
    set.insert(moved.begin(), moved.end());
}

// Lives as long as the program, so GetValue2 can hand out a reference for a cell that holds no
// second value.
const Variant kEmptyVariant;

// Sorts by merging runs of doubling length: it stays within the values
// whatever the comparisons answer (a cell that holds no number of its kind
// may compare level with every other), where a sort that takes them for a
// strict weak order need not.
template <class Less>
void MergeSort(std::vector<std::int32_t>& values, Less less)
{
    // Entries that compare level keep their order, since std::merge takes from the left run first.
    // Five values take three passes, with runs of 1, 2 and 4.
    const std::size_t n = values.size();
    std::vector<std::int32_t> merged(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            // Both ends are cut to n. A last run without a partner has middle equal to high, and
            // the merge just copies it across.
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            std::merge(
                values.begin() + std::ptrdiff_t(low), values.begin() + std::ptrdiff_t(middle),
                values.begin() + std::ptrdiff_t(middle), values.begin() + std::ptrdiff_t(high),
                merged.begin() + std::ptrdiff_t(low), less);
        }
        // The pass has written all n entries into merged, so after the swap values holds the
        // result and merged is free to be overwritten.
        values.swap(merged);
    }
}

// Sorts order (the rows of a sort) where the sort column is ranked.
template <class Texts, class Less>
void SortRanked(Texts& texts, std::int32_t column, bool ascending, std::vector<std::int32_t>& order,
                const Less& less)
{
    // The rows go by their rank in the sort column first (counted into
    // place, in their order within a rank); then the rows of each rank, level
    // in that column, by the other columns: the keys those make are dropped
    // with their rank, so that no more than one rank's keys are held.
    const std::int32_t ranks = texts.RankCount(column);
    // Counting is shifted by one place so that the running sum gives each rank's beginning. Three
    // rows with ranks 0, 2, 0 count as 0, 2, 0, 1 and sum to 0, 2, 2, 3: rank 0 fills places 0 to
    // 1, rank 1 none, rank 2 place 2.
    std::vector<std::int32_t> start(std::size_t(ranks) + 1, 0);
    for (const std::int32_t row : order)
        ++start[std::size_t(texts.RankOf(row, column)) + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::int32_t> byRank(order.size());
    {
        // A separate copy moves on as rows are placed, because start is still needed as the bounds
        // of each rank below.
        std::vector<std::int32_t> next(start.begin(), start.end() - 1);
        for (const std::int32_t row : order)
            byRank[std::size_t(next[std::size_t(texts.RankOf(row, column))]++)] = row;
    }
    std::size_t at = 0;
    std::vector<std::int32_t> level;
    for (std::int32_t i = 0; i < ranks; ++i) {
        // Descending order walks the ranks from the last to the first; within a rank, less itself
        // turns the order round.
        const std::int32_t rank = ascending ? i : ranks - 1 - i;
        const auto first = byRank.begin() + start[std::size_t(rank)];
        const auto end = byRank.begin() + start[std::size_t(rank) + 1];
        level.assign(first, end);
        // A rank with a single row needs no comparison, so no keys of the other columns are made
        // for it.
        if (level.size() > 1) {
            const std::size_t mark = texts.KeysMark();
            MergeSort(level, less);
            texts.DropKeysSince(mark, level.data(), level.data() + level.size());
        }
        std::copy(level.begin(), level.end(), order.begin() + std::ptrdiff_t(at));
        at += level.size();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CGridCell

const Variant& CGridCell::GetValue2() const
{
    return m_pValue2 ? *m_pValue2 : kEmptyVariant;
}

// An empty value frees the allocation, so that cells without a second value cost one null pointer
// each.
void CGridCell::SetValue2(const Variant& value)
{
    if (value.IsEmpty())
        m_pValue2.reset();
    else
        m_pValue2 = std::make_unique<Variant>(value);
}

// ---------------------------------------------------------------------------
// Notifications

CGridModel::CGridModel() = default;
CGridModel::~CGridModel() = default;

// OnNotifyOwner gets the notice first. If it answers false, the result it set is the answer and
// the sink is not told; otherwise the sink answers, or 0 stands where there is none.
LRESULT CGridModel::SendNotify(std::int32_t row, std::int32_t column, std::int32_t otherRow,
                               std::int32_t otherColumn, std::int32_t code)
{
    GridNotifyInfo info;
    info.grid = this;
    info.id = m_nID;
    info.code = code;
    info.row = row;
    info.column = column;
    info.otherRow = otherRow;
    info.otherColumn = otherColumn;
    LRESULT result = 0;
    if (!OnNotifyOwner(info, &result))
        return result;
    IGridNotifySink* sink = GetNotifySink();
    return sink ? sink->OnGridNotify(info) : 0;
}

// By default nothing is intercepted and each notice goes on to the sink.
bool CGridModel::OnNotifyOwner(GridNotifyInfo&, LRESULT*)
{
    return true;
}

// Called after GN_DELETEROW and before the row's cells are destroyed, so an override can still
// read the row at its old index.
void CGridModel::OnRowDeleted(std::int32_t) {}

// ---------------------------------------------------------------------------
// Shape

std::int32_t CGridModel::GetRowCount(bool withAppendRow) const
{
    // The append row, when switched on, is the last entry of m_Rows and is left out unless asked
    // for.
    const auto rows = std::int32_t(m_Rows.size());
    if (withAppendRow || !m_bAppendRow)
        return rows;
    // DeleteAllItems empties m_Rows but leaves the append flag on, and the count would then be -1.
    return std::max(rows - 1, 0);
}

// Takes the number of rows without the append row. Growth happens at the end of m_Rows, so with an
// append row the old one turns into an ordinary row and the last new one takes its role;
// PasteBlock relies on that.
bool CGridModel::SetRowCount(std::int32_t rows)
{
    // INT32_MAX is refused because the append row would overflow the count.
    if (rows < 0 || rows == INT32_MAX)
        return false;
    if (m_bAppendRow)
        ++rows;
    const auto current = std::int32_t(m_Rows.size());
    if (rows == current)
        return true;

    if (rows < m_nFixedRows)
        m_nFixedRows = rows;
    // Done while the old rows still exist, so that SetFocusCell can find the old cell, clear its
    // focused bit and send its notice.
    if (m_FocusCell.row >= rows)
        SetFocusCell(-1, -1);

    // The rows are announced and emptied before the vectors shrink, so each index in a notice
    // still names its row.
    for (std::int32_t row = rows; row < current; ++row) {
        SendNotify(row, -1, GN_DELETEROW);
        OnRowDeleted(row);
        DestroyRowCells(row);
    }
    // Rows beyond the new end are no longer selected.
    auto dropBeyond = [rows](auto& set, auto rowOf) {
        for (auto it = set.begin(); it != set.end();)
            it = rowOf(*it) >= rows ? set.erase(it) : std::next(it);
    };
    // m_SelectedCells is not among them: destroying a row's cells has already taken their entries
    // out through EmptyCell.
    dropBeyond(m_SelectedRows, [](std::int32_t r) { return r; });
    dropBeyond(m_PrevSelectedRows, [](std::int32_t r) { return r; });
    dropBeyond(m_PrevSelectedCells, [](const GridCellRef& c) { return c.row; });

    m_Rows.resize(std::size_t(rows));
    m_RowInfo.resize(std::size_t(rows));
    // From top to bottom, because CreateCell takes a new cell's format from the cell above it.
    for (std::int32_t row = current; row < rows; ++row) {
        m_RowInfo[std::size_t(row)].height = m_nDefRowHeight;
        auto& cells = m_Rows[std::size_t(row)].cells;
        cells.resize(std::size_t(m_nCols));
        for (std::int32_t column = 0; column < m_nCols; ++column)
            cells[std::size_t(column)] = CreateCell(row, column);
    }
    RefreshWindow();
    return true;
}

// Works on held rows alone; a pending row has no cells to cut or add and meets the new count when
// it is next read.
bool CGridModel::SetColumnCount(std::int32_t columns)
{
    if (columns < 0)
        return false;
    if (columns == m_nCols)
        return true;
    const std::int32_t current = m_nCols;

    if (columns < m_nFixedCols)
        m_nFixedCols = columns;
    if (m_FocusCell.column >= columns)
        SetFocusCell(-1, -1);
    if (m_nSortColumn >= columns)
        m_nSortColumn = -1;
    // In stretch mode 1 a single column is stretched, so the mode ends when that column goes.
    if (columns < current && m_nStretchMode == 1 && m_nStretchColumn >= columns)
        m_nStretchMode = 0;

    if (columns < current) {
        // The cells go while m_nCols still has the old value, so that the column in each notice is
        // still within the grid.
        for (std::size_t row = 0; row < m_Rows.size(); ++row)
            if (!m_Rows[row].pending)
                for (std::int32_t column = columns; column < current; ++column)
                    if (auto& cell = m_Rows[row].cells[std::size_t(column)])
                        DestroyCell(std::move(cell), std::int32_t(row), column);
        auto dropBeyond = [columns](std::set<GridCellRef>& set) {
            std::erase_if(set, [columns](const GridCellRef& c) { return c.column >= columns; });
        };
        dropBeyond(m_PrevSelectedCells);
    }

    // The count, the column data and the source formats must all have the new size before
    // CreateCell runs, because InitCell reads them for the new columns.
    m_nCols = columns;
    m_ColInfo.resize(std::size_t(columns));
    m_SourceFormats.resize(std::size_t(columns), DT_VCENTER | DT_SINGLELINE);
    for (Row& row : m_Rows)
        if (!row.pending)
            row.cells.resize(std::size_t(columns));
    if (columns > current) {
        for (std::int32_t column = current; column < columns; ++column)
            m_ColInfo[std::size_t(column)].width = m_nDefColWidth;
        for (std::size_t row = 0; row < m_Rows.size(); ++row)
            if (!m_Rows[row].pending)
                for (std::int32_t column = current; column < columns; ++column)
                    m_Rows[row].cells[std::size_t(column)] = CreateCell(std::int32_t(row), column);
    }
    ApplyStretch();
    RefreshWindow();
    return true;
}

// Grows the grid if it has fewer rows than asked for. A focus that would lie within the fixed rows
// is taken away.
bool CGridModel::SetFixedRowCount(std::int32_t rows)
{
    if (rows < 0)
        return false;
    // The append row counts here: four rows of which one is the append row satisfy a request for
    // four fixed rows.
    if (GetRowCount(true) < rows && !SetRowCount(rows))
        return false;
    if (m_FocusCell.row >= 0 && m_FocusCell.row < rows)
        SetFocusCell(-1, -1);
    m_nFixedRows = rows;
    RefreshWindow();
    return true;
}

// Follows SetFixedRowCount, with columns added where there are too few.
bool CGridModel::SetFixedColumnCount(std::int32_t columns)
{
    if (columns < 0)
        return false;
    if (m_nCols < columns && !SetColumnCount(columns))
        return false;
    if (m_FocusCell.column >= 0 && m_FocusCell.column < columns)
        SetFocusCell(-1, -1);
    m_nFixedCols = columns;
    RefreshWindow();
    return true;
}

bool CGridModel::SetAppendRow(bool on)
{
    if (on == m_bAppendRow)
        return true;
    const auto rows = std::int32_t(m_Rows.size());
    if (on) {
        // The flag is still off here, so SetRowCount takes the number as the whole size: 5 rows
        // become 6, and the sixth is then declared the append row. Set earlier, the flag would add
        // a seventh.
        if (!SetRowCount(rows + 1))
            return false;
        m_bAppendRow = true;
        return true;
    }
    // Cleared first for the same reason: SetRowCount then takes 5 as the whole size of 6 and drops
    // the last row.
    m_bAppendRow = false;
    return SetRowCount(std::max(rows - 1, 0));
}

// Answers the index of the new row, or -1 if the index lies beyond the rows. A negative index
// means the end, which is before the append row, since that row is not counted.
std::int32_t CGridModel::InsertRow(const char* text, std::int32_t index)
{
    const std::int32_t rows = GetRowCount(false);
    if (index > rows)
        return -1;
    if (m_nCols == 0)
        SetColumnCount(1);
    if (index < 0)
        index = rows;

    // The row goes in with null cells and is marked as held. Its cells are made once it has its
    // place, because InitCell looks up the row above by index.
    m_RowInfo.insert(m_RowInfo.begin() + index, GridRowInfo{});
    m_Rows.insert(m_Rows.begin() + index,
                  Row{std::vector<std::unique_ptr<CGridCell>>(std::size_t(m_nCols)), false});
    // The focus and the selection stay with their rows: the focus cell's
    // focused bit moves down with its row, so the focus does too, also when
    // the row is inserted at the focus row itself.
    if (m_FocusCell.row >= index)
        ++m_FocusCell.row;
    // INT32_MIN stands for no dropped row.
    ShiftSelectionRows(index, 1, INT32_MIN);

    auto& cells = m_Rows[std::size_t(index)].cells;
    for (std::int32_t column = 0; column < m_nCols; ++column)
        cells[std::size_t(column)] = CreateCell(index, column);
    // The text goes into column 0; a null text leaves the cell empty and marks its text as null.
    SetItemText(index, 0, text);
    m_RowInfo[std::size_t(index)].height = m_nDefRowHeight;
    RefreshWindow();
    return index;
}

// The append row cannot be deleted, as the range checked leaves it out.
bool CGridModel::DeleteRow(std::int32_t row)
{
    if (row < 0 || row >= GetRowCount(false))
        return false;
    // An open edit ends before any index moves, while its cell is still where the edit began.
    EndEditing();
    SendNotify(row, -1, GN_DELETEROW);
    OnRowDeleted(row);
    DestroyRowCells(row);
    m_Rows.erase(m_Rows.begin() + row);
    m_RowInfo.erase(m_RowInfo.begin() + row);
    if (row < m_nFixedRows)
        --m_nFixedRows;
    // The focus is dropped directly, without the notices of SetFocusCell, since its cell is
    // already destroyed.
    if (m_FocusCell.row == row)
        m_FocusCell = GridCellRef{};
    else if (m_FocusCell.row > row)
        --m_FocusCell.row;
    // Deleting row 2 with rows 2 and 4 selected drops the 2 and turns the 4 into 3.
    ShiftSelectionRows(row + 1, -1, row);
    RefreshWindow();
    return true;
}

// Deletes a block in one go: each vector is closed up once instead of once per row, as repeated
// calls of DeleteRow would do.
bool CGridModel::DeleteRows(std::int32_t first, std::int32_t count)
{
    // Written as a subtraction because first + count could overflow.
    if (first < 0 || count < 0 || first > GetRowCount(false) - count)
        return false;
    if (count == 0)
        return true;
    EndEditing();
    const std::int32_t end = first + count;
    // From the bottom up, the order in which deleting the rows one by one from the end would
    // announce them.
    for (std::int32_t row = end - 1; row >= first; --row) {
        SendNotify(row, -1, GN_DELETEROW);
        OnRowDeleted(row);
        DestroyRowCells(row);
    }
    m_Rows.erase(m_Rows.begin() + first, m_Rows.begin() + end);
    m_RowInfo.erase(m_RowInfo.begin() + first, m_RowInfo.begin() + end);
    // Takes off the fixed rows that lay in the block. With 3 fixed rows, first 1 and count 5,
    // clamp(2, 0, 5) gives 2 and one fixed row stays.
    m_nFixedRows -= std::clamp(m_nFixedRows - first, 0, count);
    if (m_FocusCell.row >= first && m_FocusCell.row < end)
        m_FocusCell = GridCellRef{};
    else if (m_FocusCell.row >= end)
        m_FocusCell.row -= count;
    RemapSelectionRows(first, [=](std::int32_t row) -> std::optional<std::int32_t> {
        if (row >= end)
            return row - count;
        return row >= first ? std::nullopt : std::optional<std::int32_t>(row);
    });
    RefreshWindow();
    return true;
}

bool CGridModel::DeleteNonFixedRows()
{
    // Emptied before ClearSelection, which in a multiple selection would otherwise select these
    // kept entries again.
    m_PrevSelectedCells.clear();
    m_PrevSelectedRows.clear();
    EndEditing();
    ClearSelection();
    const bool redraw = m_bAllowDraw;
    // Drawing is off during the loop, so the refresh in each DeleteRow does nothing and one
    // refresh at the end covers them all.
    m_bAllowDraw = false;
    // From the bottom up, so that no remaining index shifts and no later rows have to be moved.
    // The append row stays.
    for (std::int32_t row = GetRowCount(false) - 1; row >= m_nFixedRows; --row)
        DeleteRow(row);
    ResetVerticalScroll();
    m_bAllowDraw = redraw;
    m_FocusCell = GridCellRef{};
    RefreshWindow();
    return true;
}

bool CGridModel::DeleteAllItems()
{
    m_nStretchMode = 0;
    EndEditing();
    ClearSelection();
    m_ColInfo.clear();
    m_RowInfo.clear();
    // m_Rows keeps its length until each row has been announced and emptied, so the indexes in the
    // notices stay good.
    for (std::size_t row = 0; row < m_Rows.size(); ++row) {
        SendNotify(std::int32_t(row), -1, GN_DELETEROW);
        OnRowDeleted(std::int32_t(row));
        DestroyRowCells(std::int32_t(row));
    }
    m_Rows.clear();
    m_PrevSelectedCells.clear();
    m_PrevSelectedRows.clear();
    ResetVerticalScroll();
    m_FocusCell = GridCellRef{};
    m_nCols = m_nFixedRows = m_nFixedCols = 0;
    RefreshWindow();
    return true;
}

// A pending row has an empty cell vector, so it sends no GN_DELETEITEM.
void CGridModel::DestroyRowCells(std::int32_t row)
{
    auto& cells = m_Rows[std::size_t(row)].cells;
    for (std::size_t column = 0; column < cells.size(); ++column)
        if (cells[column])
            DestroyCell(std::move(cells[column]), row, std::int32_t(column));
}

// Answers the stored cell for writing. Although const, it makes a pending row hold its cells and
// so spends memory; code that merely reads goes through ReadCell. The answer can be null for a
// valid place whose cell could not be made.
CGridCell* CGridModel::GetCellObject(std::int32_t row, std::int32_t column) const
{
    if (!IsValidCell(row, column))
        return nullptr;
    HoldRow(row);
    return m_Rows[std::size_t(row)].cells[std::size_t(column)].get();
}

// Takes ownership of the cell. The one it replaces is freed without the GN_DELETEITEM that
// DestroyCell sends.
bool CGridModel::SetCellObject(std::int32_t row, std::int32_t column,
                               std::unique_ptr<CGridCell> cell)
{
    if (!IsValidCell(row, column))
        return false;
    HoldRow(row);
    m_Rows[std::size_t(row)].cells[std::size_t(column)] = std::move(cell);
    return true;
}

// ---------------------------------------------------------------------------
// Source rows

bool CGridModel::AppendSourceRows(std::vector<Variant> rowData)
{
    // The two public forms differ in how a row's value is stored, as a Variant or as a plain whole
    // number; the rest is shared.
    return AppendSourceRowsWith(
        rowData.size(), [&rowData](std::size_t i, GridRowValue& value) { value.Set(rowData[i]); });
}

bool CGridModel::AppendNumberedSourceRows(const std::vector<std::int32_t>& rowData)
{
    return AppendSourceRowsWith(rowData.size(), [&rowData](std::size_t i, GridRowValue& value) {
        value.SetWhole(rowData[i]);
    });
}

bool CGridModel::AppendSourceRowsWith(std::size_t count,
                                      const std::function<void(std::size_t, GridRowValue&)>& put)
{
    // Refused without a source or columns, as nothing could then fill the cells. An empty list is
    // refused as well.
    if (!m_pSource || m_nCols == 0 || count == 0)
        return false;
    const std::int32_t at = GetRowCount(false);
    // Keeps the total, append row included, below INT32_MAX, so that row numbers stay within 32
    // bits. The addition is kept off the left side because it could overflow.
    if (count > std::size_t(INT32_MAX - 1 - GetRowCount(true)))
        return false;
    // The cells of the new rows take the format of the cell above, as the
    // cells of rows inserted one by one would.
    for (std::int32_t column = 0; column < m_nCols; ++column) {
        // Read once per column here. Pending rows later take the format from m_SourceFormats
        // instead of asking the row above, which may be pending too.
        const CGridCell* above = at > 0 ? ReadCell(at - 1, column) : nullptr;
        m_SourceFormats[std::size_t(column)] =
            above ? above->m_Format : std::uint32_t(DT_VCENTER | DT_SINGLELINE);
    }
    // Made at the end in place, then moved before the append row.
    const std::size_t before = m_Rows.size();
    // Room is made in both vectors before either grows, so a failed allocation here leaves them
    // equally long.
    m_Rows.reserve(before + count);
    m_RowInfo.reserve(before + count);
    m_Rows.resize(before + count);
    m_RowInfo.resize(before + count);
    for (std::size_t i = 0; i < count; ++i) {
        // No cells are made: the row costs its data and an empty vector until something needs to
        // write to it.
        m_Rows[before + i].pending = true;
        GridRowInfo& info = m_RowInfo[before + i];
        info.height = m_nDefRowHeight;
        put(i, info.data);
    }
    if (std::size_t(at) != before) {
        // With 5 rows, the append row at index 5 and 3 new rows at 6 to 8, the rotation brings the
        // new rows to 5 to 7 and the append row to 8. Both vectors must turn alike.
        std::rotate(m_Rows.begin() + at, m_Rows.begin() + std::ptrdiff_t(before), m_Rows.end());
        std::rotate(m_RowInfo.begin() + at, m_RowInfo.begin() + std::ptrdiff_t(before),
                    m_RowInfo.end());
    }
    // The append row moves down with its focus and selection.
    const auto added = std::int32_t(count);
    if (m_FocusCell.row >= at)
        m_FocusCell.row += added;
    ShiftSelectionRows(at, added, INT32_MIN);
    RefreshWindow();
    return true;
}

// Tells whether the row has cells of its own; a row outside the grid counts as not held.
bool CGridModel::IsRowHeld(std::int32_t row) const
{
    return row >= 0 && row < std::int32_t(m_Rows.size()) && !m_Rows[std::size_t(row)].pending;
}

// Turns a pending row into a held one by filling every cell from the source. The row must exist,
// as it is not checked here.
void CGridModel::HoldRow(std::int32_t row) const
{
    Row& held = m_Rows[std::size_t(row)];
    if (!held.pending)
        return;
    // Built aside and put in at the end. While the row still counts as pending, InitCell takes the
    // source format, and a read of this row during the filling finds no half-made cells.
    std::vector<std::unique_ptr<CGridCell>> cells(static_cast<std::size_t>(m_nCols));
    for (std::int32_t column = 0; column < m_nCols; ++column) {
        auto cell = std::make_unique<CGridCell>();
        InitCell(*cell, row, column);
        if (m_pSource)
            m_pSource->FillCell(*this, row, column, *cell);
        cells[std::size_t(column)] = std::move(cell);
    }
    held.cells = std::move(cells);
    held.pending = false;
}

// Answers a cell for reading without making the row hold its cells. For a pending row the pointer
// leads into a ring of read slots, so it lasts until as many further reads of pending rows have
// gone round; copy what must live longer.
const CGridCell* CGridModel::ReadCell(std::int32_t row, std::int32_t column) const
{
    if (!IsValidCell(row, column))
        return nullptr;
    const Row& read = m_Rows[std::size_t(row)];
    if (!read.pending)
        return read.cells[std::size_t(column)].get();
    CGridCell& slot = m_ReadSlots[m_NextReadSlot];
    // Moved on before the slot is filled, so that a read made by FillCell takes another slot than
    // the one being written.
    m_NextReadSlot = (m_NextReadSlot + 1) % m_ReadSlots.size();
    InitSourceCell(slot, row, column);
    if (m_pSource)
        m_pSource->FillCell(*this, row, column, slot);
    return &slot;
}

void CGridModel::InitSourceCell(CGridCell& cell, std::int32_t row, std::int32_t column) const
{
    // The slot still has the contents of an earlier cell, and those fields that InitCell and the
    // source leave alone must not show through.
    cell = CGridCell{};
    InitCell(cell, row, column);
}

// The answer false says the source has no quick way to read a column; the callers then read cell
// by cell.
bool IGridCellSource::ReadColumnTexts(const CGridModel&, std::int32_t,
                                      const std::vector<std::int32_t>&,
                                      std::vector<std::string>&) const
{
    return false;
}

// Reads the texts of the pending rows among count rows from first on, in one call to the source.
// The result has a place for each of the count rows, with present marking those that were read. It
// is empty if there is no source, no pending row or no usable answer.
CGridModel::SourceTexts CGridModel::ReadSourceTexts(std::int32_t column, std::int32_t first,
                                                    std::size_t count, bool upper) const
{
    if (!m_pSource || column < 0 || column >= m_nCols)
        return {};
    std::vector<std::int32_t> pending;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t row = first + std::int32_t(i);
        if (row >= 0 && row < std::int32_t(m_Rows.size()) && m_Rows[std::size_t(row)].pending)
            pending.push_back(row);
    }
    SourceTexts read;
    // An answer with another number of texts could not be matched to its rows, so it counts as no
    // answer.
    if (pending.empty() || !m_pSource->ReadColumnTexts(*this, column, pending, read.texts) ||
        read.texts.size() != pending.size())
        return {};
    // Each text goes to its row's place in the same vector: the places grow
    // with the rows read, so that from the last on none is overwritten
    // before it has moved.
    read.texts.resize(count);
    read.present.assign(count, false);
    // With first 10, count 4 and pending rows 11 and 13, the texts arrive at 0 and 1. Going
    // backwards, 1 moves to place 3 and then 0 to place 1.
    for (std::size_t i = pending.size(); i-- > 0;) {
        const std::size_t at = std::size_t(pending[i] - first);
        // Taken out first because the text's own place and its target can be the same.
        std::string text = std::move(read.texts[i]);
        read.texts[at] = upper ? SortTextOf(std::move(text)) : std::move(text);
        read.present[at] = true;
    }
    return read;
}

// Gives a cell its starting look: the format, then the default font, then the column's template,
// whose fields win over both because they come last.
void CGridModel::InitCell(CGridCell& cell, std::int32_t row, std::int32_t column) const
{
    const bool validColumn = column >= 0 && column < m_nCols;
    // Asking the row above here would lead from pending row to pending row, possibly through
    // thousands of them; the stored format answers at once.
    if (validColumn && IsValidCell(row, column) && m_Rows[std::size_t(row)].pending) {
        cell.m_Format = m_SourceFormats[std::size_t(column)];
    } else if (row > 0 && validColumn) {
        if (const CGridCell* above = ReadCell(row - 1, column))
            cell.m_Format = above->m_Format;
    }
    cell.m_Font = m_DefaultFont;
    if (validColumn)
        CopyItemToCell(m_ColInfo[std::size_t(column)].itemTemplate, cell);
}

// Stores the text and, for the kinds that hold a typed value, reads the value from it, so that the
// two agree. The text-like kinds keep the value they had. The cell's kind must be set before.
void CGridModel::PutCellText(CGridCell& cell, const char* text)
{
    cell.m_Text = ToStoredGridText(text ? text : "");
    // The stored text is empty for null and for "" alike; this flag keeps them apart.
    cell.m_TextIsNull = text == nullptr;
    switch (cell.m_Kind) {
    case GCK_TEXT:
    case GCK_CHOICE:
    case GCK_CHECKBOX:
    case GCK_OWNERDRAW:
    case GCK_PLUSMINUS:
        break;
    default:
        cell.m_Value = GridTextToVariant(text, cell.m_Kind);
        break;
    }
}

// The counterpart of PutCellText: stores the value and makes the text from it. Text-like kinds
// keep their text, a choice shows the text its column lists for the value, and the others are
// formatted by kind and decimals.
void CGridModel::PutCellValue(CGridCell& cell, std::int32_t column, const Variant& value) const
{
    cell.m_Value = value;
    switch (cell.m_Kind) {
    case GCK_TEXT:
    case GCK_CHECKBOX:
    case GCK_OWNERDRAW:
    case GCK_PLUSMINUS:
        break;
    case GCK_CHOICE:
        cell.m_Text = column >= 0 && column < m_nCols
                          ? GetChoiceText(value, m_ColInfo[std::size_t(column)].choices)
                          : std::string();
        cell.m_TextIsNull = false;
        break;
    default:
        cell.m_Text = ToStoredGridText(VariantToGridText(value, cell.m_Kind, cell.m_Decimals));
        cell.m_TextIsNull = false;
        break;
    }
}

// Pending rows have no cells and are passed over, so a change made this way does not reach what
// the source fills in later.
void CGridModel::ForEachHeldCell(const std::function<void(CGridCell&)>& fn)
{
    for (Row& row : m_Rows)
        for (auto& cell : row.cells)
            if (cell)
                fn(*cell);
}

// Fixed rows, pending rows and the append row all count as valid.
bool CGridModel::IsValidCell(std::int32_t row, std::int32_t column) const
{
    return row >= 0 && row < std::int32_t(m_Rows.size()) && column >= 0 && column < m_nCols;
}

// A range with a -1 in it fails, which is how an empty selection and an unset anchor are told from
// real ranges.
bool CGridModel::IsValidRange(const GridCellRange& range) const
{
    return range.minRow >= 0 && range.minColumn >= 0 && range.maxRow >= 0 && range.maxColumn >= 0 &&
           range.maxRow < std::int32_t(m_Rows.size()) && range.maxColumn < m_nCols &&
           range.maxRow >= range.minRow && range.maxColumn >= range.minColumn;
}

// ---------------------------------------------------------------------------
// Cells

std::unique_ptr<CGridCell> CGridModel::CreateCell(std::int32_t row, std::int32_t column)
{
    // A failed allocation gives a null cell instead of an exception, so code that walks the cells
    // has to test for null.
    std::unique_ptr<CGridCell> cell(new (std::nothrow) CGridCell);
    if (!cell)
        return nullptr;
    InitCell(*cell, row, column);
    return cell;
}

// The cell has already been moved out of its row when the notice goes out, so a receiver that asks
// for it by row and column finds nothing there.
void CGridModel::DestroyCell(std::unique_ptr<CGridCell> cell, std::int32_t row, std::int32_t column)
{
    SendNotify(row, column, GN_DELETEITEM);
    EmptyCell(cell.get(), row, column);
}

// Clears the whole state and the text. The selected bit and m_SelectedCells must agree, so the
// entry goes with the bit. The value is left, and CutSelectedText clears it separately.
void CGridModel::EmptyCell(CGridCell* cell, std::int32_t row, std::int32_t column)
{
    if (cell->m_State & GCS_SELECTED)
        m_SelectedCells.erase(GridCellRef{row, column});
    cell->m_State = 0;
    cell->m_Text.clear();
}

// With restoreLineBreaks the stored form is turned back into text with its line breaks; without it
// the stored text comes back as it is. An invalid cell reads as an empty text.
std::string CGridModel::GetCellText(std::int32_t row, std::int32_t column,
                                    bool restoreLineBreaks) const
{
    const CGridCell* cell = ReadCell(row, column);
    if (!cell)
        return {};
    return restoreLineBreaks ? RestoreGridLineBreaks(cell->m_Text) : cell->m_Text;
}

std::string CGridModel::GetItemText(std::int32_t row, std::int32_t column) const
{
    return GetCellText(row, column, true);
}

Variant CGridModel::GetItemValue(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_Value : Variant();
}

std::string CGridModel::GetItemSortText(std::int32_t row, std::int32_t column) const
{
    return SortTextOf(GetItemText(row, column));
}

std::string CGridModel::SortTextOf(std::string text)
{
    // ASCII text is upper-cased as Qt upper-cases it, without the round trip
    // through UTF-16.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return text;
    }
    // Anything beyond ASCII goes through Qt's Unicode case mapping.
    return QString::fromStdString(text).toUpper().toStdString();
}

// Writing makes a pending row hold its cells, so the text stays even where the source would give
// another.
bool CGridModel::SetItemText(std::int32_t row, std::int32_t column, const char* text)
{
    CGridCell* cell = GetCellObject(row, column);
    if (!cell)
        return false;
    PutCellText(*cell, text);
    if (m_bAllowDraw)
        RedrawCell(row, column);
    return true;
}

bool CGridModel::SetItemValue(std::int32_t row, std::int32_t column, const Variant& value)
{
    CGridCell* cell = GetCellObject(row, column);
    if (!cell)
        return false;
    PutCellValue(*cell, column, value);
    // A text cell shows its text, which PutCellValue has not touched, so there is nothing to
    // redraw.
    if (cell->m_Kind == GCK_TEXT)
        return true;
    if (m_bAllowDraw)
        RedrawCell(row, column);
    return true;
}

// Copies the fields the mask names and does not redraw, unlike the setters that go through
// ChangeShownCell.
bool CGridModel::SetItem(const GridItem& item)
{
    CGridCell* cell = GetCellObject(item.row, item.column);
    if (!cell)
        return false;
    CopyItemToCell(item, *cell);
    return true;
}

// Fills in those fields of item that its mask names and leaves the others as the caller had them.
// item.row and item.column say which cell is read.
bool CGridModel::GetItem(GridItem& item, bool restoreLineBreaks) const
{
    const CGridCell* cell = ReadCell(item.row, item.column);
    if (!cell)
        return false;
    const std::uint32_t mask = item.mask;
    if (mask & GIM_TEXT) {
        item.text = restoreLineBreaks ? RestoreGridLineBreaks(cell->m_Text) : cell->m_Text;
        item.textIsNull = cell->m_TextIsNull;
    }
    if (mask & GIM_VALUE) {
        Variant value = GetItemValue(item.row, item.column);
        // An equal value is left in place, so the caller's variant is replaced only by a different
        // one.
        if (!GridVariantEqual(value, item.value))
            item.value = std::move(value);
    }
    if (mask & GIM_KIND) {
        item.kind = cell->m_Kind;
        item.decimals = cell->m_Decimals;
    }
    if (mask & GIM_IMAGE)
        item.image = cell->m_Image;
    if (mask & GIM_STATE)
        item.state = cell->m_State;
    if (mask & GIM_BKCOLOUR)
        item.bkColour = cell->m_BkColour;
    if (mask & GIM_FGCOLOUR)
        item.fgColour = cell->m_FgColour;
    if (mask & GIM_FORMAT)
        item.format = cell->m_Format;
    if (mask & GIM_FONT)
        item.font = cell->m_Font;
    if (mask & GIM_ELLIPSIS)
        item.ellipsis = cell->m_Ellipsis;
    if (mask & GIM_USERVALUE)
        item.userValue = cell->m_UserValue;
    if (mask & GIM_VALUE2)
        item.value2 = cell->GetValue2();
    return true;
}

// ---------------------------------------------------------------------------
// Cell attributes

bool CGridModel::ChangeShownCell(std::int32_t row, std::int32_t column,
                                 const std::function<void(CGridCell&)>& change)
{
    // The common path of the setters for what a cell shows: find the cell, making its row held if
    // need be, change it, redraw it if drawing is allowed.
    CGridCell* cell = GetCellObject(row, column);
    if (!cell)
        return false;
    change(*cell);
    if (m_bAllowDraw)
        RedrawCell(row, column);
    return true;
}

// Changes how later texts and values are read and formatted. The text and value already in the
// cell are not converted, and nothing is redrawn.
bool CGridModel::SetItemKind(std::int32_t row, std::int32_t column, std::int32_t kind,
                             std::int32_t decimals)
{
    CGridCell* cell = GetCellObject(row, column);
    if (!cell)
        return false;
    cell->m_Kind = kind;
    cell->m_Decimals = decimals;
    return true;
}

std::int32_t CGridModel::GetItemKind(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_Kind : -1;
}

bool CGridModel::SetItemImage(std::int32_t row, std::int32_t column, std::int32_t image)
{
    return ChangeShownCell(row, column, [&](CGridCell& cell) { cell.m_Image = image; });
}

std::int32_t CGridModel::GetItemImage(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_Image : -1;
}

bool CGridModel::SetItemFormat(std::int32_t row, std::int32_t column, std::uint32_t format)
{
    return ChangeShownCell(row, column, [&](CGridCell& cell) { cell.m_Format = format; });
}

std::uint32_t CGridModel::GetItemFormat(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_Format : 0;
}

bool CGridModel::SetItemBkColour(std::int32_t row, std::int32_t column, COLORREF colour)
{
    return ChangeShownCell(row, column, [&](CGridCell& cell) { cell.m_BkColour = colour; });
}

bool CGridModel::SetItemFgColour(std::int32_t row, std::int32_t column, COLORREF colour)
{
    return ChangeShownCell(row, column, [&](CGridCell& cell) { cell.m_FgColour = colour; });
}

bool CGridModel::SetItemFont(std::int32_t row, std::int32_t column, const QFont& font)
{
    return ChangeShownCell(row, column, [&](CGridCell& cell) { cell.m_Font = font; });
}

// For a pending row the reference leads into a read slot and lasts no longer than that slot's
// contents. A cell that cannot be read answers the default font.
const QFont& CGridModel::GetItemFont(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_Font : m_DefaultFont;
}

// Replaces the whole state, so callers that mean to change one bit read the state first. The
// selected bit is compared before and after to keep m_SelectedCells in step with the cells.
bool CGridModel::SetItemState(std::int32_t row, std::int32_t column, std::uint32_t state)
{
    CGridCell* cell = GetCellObject(row, column);
    if (!cell)
        return false;
    const bool was = (cell->m_State & GCS_SELECTED) != 0;
    const bool is = (state & GCS_SELECTED) != 0;
    if (was && !is)
        m_SelectedCells.erase(GridCellRef{row, column});
    else if (is && !was)
        m_SelectedCells.insert(GridCellRef{row, column});
    cell->m_State = state;
    if (m_bAllowDraw)
        RedrawCell(row, column);
    return true;
}

std::uint32_t CGridModel::GetItemState(std::int32_t row, std::int32_t column) const
{
    const CGridCell* cell = ReadCell(row, column);
    return cell ? cell->m_State : 0;
}

// For an invalid cell GetItemState answers 0 and SetItemState then fails, so no separate check is
// needed.
bool CGridModel::SetItemReadOnly(std::int32_t row, std::int32_t column, bool readOnly)
{
    const std::uint32_t state = GetItemState(row, column);
    return SetItemState(row, column, readOnly ? state | GCS_READONLY : state & ~GCS_READONLY);
}

bool CGridModel::IsCellReadOnly(std::int32_t row, std::int32_t column) const
{
    return (GetItemState(row, column) & GCS_READONLY) != 0;
}

bool CGridModel::SetItemNoHighlight(std::int32_t row, std::int32_t column, bool noHighlight)
{
    const std::uint32_t state = GetItemState(row, column);
    return SetItemState(row, column,
                        noHighlight ? state | GCS_NOHIGHLIGHT : state & ~GCS_NOHIGHLIGHT);
}

bool CGridModel::IsCellEditable(std::int32_t row, std::int32_t column) const
{
    return m_bEditable && !IsCellReadOnly(row, column);
}

// A row or column of 0 or less means the grid as a whole, so cells in row 0 or column 0 get no
// mark of their own. Marking a cell marks the grid too; unmarking one leaves the grid's mark.
void CGridModel::SetModified(bool modified, std::int32_t row, std::int32_t column)
{
    if (row <= 0 || column <= 0) {
        m_bModified = modified;
    } else if (modified) {
        SetItemState(row, column, GetItemState(row, column) | GCS_MODIFIED);
        m_bModified = true;
    } else {
        SetItemState(row, column, GetItemState(row, column) & ~GCS_MODIFIED);
    }
    // An unmodified grid has no modified cells, so the cell marks are cleared whenever the grid's
    // mark is off.
    if (!m_bModified)
        SetModifiedBitEverywhere(false);
}

bool CGridModel::GetModified(std::int32_t row, std::int32_t column) const
{
    if (row <= 0 || column <= 0)
        return m_bModified;
    return (GetItemState(row, column) & GCS_MODIFIED) != 0;
}

void CGridModel::SetModifiedBitEverywhere(bool on)
{
    ForEachHeldCell([on](CGridCell& cell) {
        cell.m_State = on ? cell.m_State | GCS_MODIFIED : cell.m_State & ~GCS_MODIFIED;
    });
}

// ---------------------------------------------------------------------------
// Rows and columns

bool CGridModel::SetRowData(std::int32_t row, const Variant& data)
{
    if (row < 0 || row >= std::int32_t(m_RowInfo.size()))
        return false;
    // The row's data sits beside its cells, so it can be set and read without making a pending row
    // held.
    m_RowInfo[std::size_t(row)].data.Set(data);
    return true;
}

Variant CGridModel::GetRowData(std::int32_t row) const
{
    if (row < 0 || row >= std::int32_t(m_RowInfo.size()))
        return {};
    return m_RowInfo[std::size_t(row)].data.Get();
}

bool CGridModel::SetColumnData(std::int32_t column, const Variant& data)
{
    if (column < 0 || column >= m_nCols)
        return false;
    m_ColInfo[std::size_t(column)].data = data;
    return true;
}

Variant CGridModel::GetColumnData(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return {};
    return m_ColInfo[std::size_t(column)].data;
}

// The template works on cells made or read from now on, through InitCell. Cells that already exist
// keep their fields.
bool CGridModel::SetColumnTemplate(std::int32_t column, const GridItem& item)
{
    if (column < 0 || column >= m_nCols)
        return false;
    m_ColInfo[std::size_t(column)].itemTemplate = item;
    return true;
}

bool CGridModel::SetColumnChoices(std::int32_t column, const GridChoiceList& choices)
{
    if (column < 0 || column >= m_nCols)
        return false;
    m_ColInfo[std::size_t(column)].choices = choices;
    return true;
}

GridChoiceList CGridModel::GetColumnChoices(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return {};
    return m_ColInfo[std::size_t(column)].choices;
}

bool CGridModel::SetColumnFlags(std::int32_t column, std::uint32_t flags)
{
    if (column < 0 || column >= m_nCols)
        return false;
    m_ColInfo[std::size_t(column)].flags = flags;
    return true;
}

std::uint32_t CGridModel::GetColumnFlags(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return 0;
    return m_ColInfo[std::size_t(column)].flags;
}

// The kind comes from the column's template, not from any cell, and is text where the template
// names none. Sorting and comparing go by this kind.
std::int32_t CGridModel::GetColumnKind(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return GCK_TEXT;
    const GridItem& item = m_ColInfo[std::size_t(column)].itemTemplate;
    return (item.mask & GIM_KIND) ? item.kind : GCK_TEXT;
}

bool CGridModel::SetRowHeight(std::int32_t row, std::int32_t height)
{
    // A height of 0 is allowed; a negative one would upset the sums the scrolling and printing
    // rely on.
    if (row < 0 || row >= std::int32_t(m_RowInfo.size()) || height < 0)
        return false;
    m_RowInfo[std::size_t(row)].height = height;
    RefreshWindow();
    return true;
}

// Answers -1 for a row outside the grid, which cannot be a real height because negative heights
// are refused.
std::int32_t CGridModel::GetRowHeight(std::int32_t row) const
{
    if (row < 0 || row >= std::int32_t(m_RowInfo.size()))
        return -1;
    return m_RowInfo[std::size_t(row)].height;
}

bool CGridModel::SetColumnWidth(std::int32_t column, std::int32_t width)
{
    if (column < 0 || column >= m_nCols || width < 0)
        return false;
    m_ColInfo[std::size_t(column)].width = width;
    RefreshWindow();
    return true;
}

std::int32_t CGridModel::GetColumnWidth(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return -1;
    return m_ColInfo[std::size_t(column)].width;
}

// Stores the number without a refresh, since the shown width does not change with it.
bool CGridModel::SetColumnNominalWidth(std::int32_t column, std::int32_t nominal)
{
    if (column < 0 || column >= m_nCols || nominal < 0)
        return false;
    m_ColInfo[std::size_t(column)].nominal = nominal;
    return true;
}

std::int32_t CGridModel::GetColumnNominalWidth(std::int32_t column) const
{
    if (column < 0 || column >= m_nCols)
        return -1;
    return m_ColInfo[std::size_t(column)].nominal;
}

std::int32_t CGridModel::GetVirtualWidth() const
{
    // Summed in 64 bits, because many large heights or widths can pass what 32 bits hold before
    // the sum is cut.
    long long sum = 0;
    for (const GridColumnInfo& info : m_ColInfo)
        sum += info.width;
    return ClampedSum(sum);
}

std::int32_t CGridModel::GetVirtualHeight() const
{
    long long sum = 0;
    for (const GridRowInfo& info : m_RowInfo)
        sum += info.height;
    return ClampedSum(sum);
}

// Indexes without a check, so the fixed count must not exceed the rows; SetRowCount and
// SetFixedRowCount keep it so.
std::int32_t CGridModel::GetFixedRowHeight() const
{
    long long sum = 0;
    for (std::int32_t row = 0; row < m_nFixedRows; ++row)
        sum += m_RowInfo[std::size_t(row)].height;
    return ClampedSum(sum);
}

std::int32_t CGridModel::GetFixedColumnWidth() const
{
    long long sum = 0;
    for (std::int32_t column = 0; column < m_nFixedCols; ++column)
        sum += m_ColInfo[std::size_t(column)].width;
    return ClampedSum(sum);
}

// ---------------------------------------------------------------------------
// Focus and selection

GridCellRef CGridModel::SetFocusCell(std::int32_t row, std::int32_t column)
{
    // Moves the focus and answers the old one. A place that is no valid cell, such as (-1, -1),
    // takes the focus off the cells: the old cell is still told, but no new cell is marked and no
    // GN_SELCHANGED follows.
    const GridCellRef next{row, column};
    const GridCellRef old = m_FocusCell;
    if (next == old)
        return old;
    // Set before any notice, so that a receiver that asks for the focus already gets the new one.
    m_FocusCell = next;

    if (IsValidCell(old)) {
        SendNotify(old.row, old.column, next.row, next.column, GN_SELCHANGING);
        // A row that holds no cells holds no focus mark either.
        if (IsRowHeld(old.row))
            if (CGridCell* cell = GetCellObject(old.row, old.column))
                cell->m_State &= ~GCS_FOCUSED;
        RedrawCell(old.row, old.column);
        // The fixed cells above the old column and beside the old row are redrawn when that column
        // or row really changed; moving down one column leaves its headings alone.
        if (old.column != next.column)
            for (std::int32_t fixedRow = 0; fixedRow < m_nFixedRows; ++fixedRow)
                RedrawCell(fixedRow, old.column);
        if (old.row != next.row)
            for (std::int32_t fixedColumn = 0; fixedColumn < m_nFixedCols; ++fixedColumn)
                RedrawCell(old.row, fixedColumn);
    }
    if (IsValidCell(next)) {
        // The focused bit needs a cell to be stored in, so focusing a cell of a pending row makes
        // that row held.
        if (CGridCell* cell = GetCellObject(next.row, next.column))
            cell->m_State |= GCS_FOCUSED;
        RepaintCell(next.row, next.column);
        if (old.column != next.column)
            for (std::int32_t fixedRow = 0; fixedRow < m_nFixedRows; ++fixedRow)
                RepaintCell(fixedRow, next.column);
        if (old.row != next.row)
            for (std::int32_t fixedColumn = 0; fixedColumn < m_nFixedCols; ++fixedColumn)
                RepaintCell(next.row, fixedColumn);
        SendNotify(next.row, next.column, old.row, old.column, GN_SELCHANGED);
    }
    return old;
}

// Replaces the cell selection by the kept cells plus the range. An invalid range adds nothing,
// which is how ClearSelection uses it. However many cells change, GN_SELECTION is sent once.
void CGridModel::SetSelectedRange(const GridCellRange& range, bool)
{
    if (!m_bEnableSelection)
        return;
    bool changed = false;
    // A copy, because SetItemState erases from m_SelectedCells while the loop runs.
    const std::set<GridCellRef> selected = m_SelectedCells;
    for (const GridCellRef& cell : selected) {
        if (!IsValidCell(cell))
            continue;
        SetItemState(cell.row, cell.column, GetItemState(cell.row, cell.column) & ~GCS_SELECTED);
        changed = true;
    }
    auto select = [&](std::int32_t row, std::int32_t column) {
        const std::uint32_t state = GetItemState(row, column);
        // Cells that are already selected are skipped, so cells both kept and in the range are
        // written and redrawn once.
        if (!(state & GCS_SELECTED) && SetItemState(row, column, state | GCS_SELECTED))
            changed = true;
    };
    // KeepSelectionInNext fills this set when a new selection is to be added to the present one; a
    // single selection ignores it.
    if (!m_bSingleSelection)
        for (const GridCellRef& cell : m_PrevSelectedCells)
            if (IsValidCell(cell))
                select(cell.row, cell.column);
    if (IsValidRange(range))
        for (std::int32_t row = range.minRow; row <= range.maxRow; ++row)
            for (std::int32_t column = range.minColumn; column <= range.maxColumn; ++column)
                select(row, column);
    if (changed)
        SendNotify(-1, -1, GN_SELECTION);
}

// The row counterpart of SetSelectedRange. Rows live in a set alone and have no bit in the cells,
// so selecting pending rows does not make them held.
void CGridModel::SetSelectedRows(const GridCellRange& rows, bool)
{
    if (!m_bEnableSelection)
        return;
    std::set<std::int32_t> old;
    old.swap(m_SelectedRows);
    if (!m_bSingleSelection)
        m_SelectedRows = m_PrevSelectedRows;
    // The range is cut to the rows after the fixed ones and up to the append row; what lies
    // outside is dropped without an error.
    const std::int32_t last = std::min(rows.maxRow, GetRowCount(true) - 1);
    for (std::int32_t row = std::max(m_nFixedRows, rows.minRow); row <= last; ++row)
        m_SelectedRows.insert(row);

    std::vector<std::int32_t> differing;
    // Both sets are ordered, as this algorithm requires. Going from rows 2 and 3 to rows 3 and 4
    // leaves 2 and 4, so row 3 is not redrawn.
    std::set_symmetric_difference(old.begin(), old.end(), m_SelectedRows.begin(),
                                  m_SelectedRows.end(), std::back_inserter(differing));
    RedrawRowsCells(differing);
    if (!differing.empty())
        SendNotify(-1, -1, GN_SELECTION);
}

// In a multiple selection the kept entries come back through the two calls, so a caller that wants
// nothing left must empty those sets first.
void CGridModel::ClearSelection()
{
    SetSelectedRange(GridCellRange{});
    SetSelectedRows(GridCellRange{});
    SetFocusCell(-1, -1);
}

// Changes one row and leaves the others as they are, without a GN_SELECTION. The row number is not
// checked, so readers of m_SelectedRows check it themselves.
bool CGridModel::SetRowSelected(std::int32_t row, bool selected)
{
    if (selected)
        m_SelectedRows.insert(row);
    else
        m_SelectedRows.erase(row);
    RedrawRowCells(row);
    return true;
}

void CGridModel::RedrawRowCells(std::int32_t row)
{
    if (!m_bAllowDraw)
        return;
    for (std::int32_t column = 0; column < m_nCols; ++column)
        RedrawCell(row, column);
}

void CGridModel::RedrawRowsCells(const std::vector<std::int32_t>& rows)
{
    for (const std::int32_t row : rows)
        RedrawRowCells(row);
}

// Carries all four selection sets through a change of row numbers. Rows before first are not
// passed to remap, so it must be the lowest row whose number changes or goes.
void CGridModel::RemapSelectionRows(
    std::int32_t first, const std::function<std::optional<std::int32_t>(std::int32_t)>& remap)
{
    auto cellRow = [](GridCellRef& cell) -> std::int32_t& { return cell.row; };
    auto plainRow = [](std::int32_t& row) -> std::int32_t& { return row; };
    // The lowest possible column puts this before every cell of row first, so lower_bound finds
    // the first entry of that row or a later one.
    const GridCellRef firstCell{first, INT32_MIN};
    RemapSet(m_SelectedCells, m_SelectedCells.lower_bound(firstCell), cellRow, remap);
    RemapSet(m_PrevSelectedCells, m_PrevSelectedCells.lower_bound(firstCell), cellRow, remap);
    RemapSet(m_SelectedRows, m_SelectedRows.lower_bound(first), plainRow, remap);
    RemapSet(m_PrevSelectedRows, m_PrevSelectedRows.lower_bound(first), plainRow, remap);
}

// Moves the selection from row from on by delta and removes row drop; INT32_MIN drops none. After
// deleting row 4 the call is (5, -1, 4): an entry for 4 goes and one for 7 becomes 6.
void CGridModel::ShiftSelectionRows(std::int32_t from, std::int32_t delta, std::int32_t drop)
{
    // From the first row that is dropped or moves.
    const std::int32_t first = drop == INT32_MIN ? from : std::min(from, drop);
    RemapSelectionRows(first, [=](std::int32_t row) -> std::optional<std::int32_t> {
        if (row == drop)
            return std::nullopt;
        return row >= from ? row + delta : row;
    });
}

// ---------------------------------------------------------------------------
// Window hooks

bool CGridModel::RedrawCell(std::int32_t, std::int32_t)
{
    // Without a window there is nothing to draw, and false says so; a windowed grid overrides
    // these hooks.
    return false;
}

bool CGridModel::RepaintCell(std::int32_t, std::int32_t)
{
    return false;
}

void CGridModel::RefreshWindow()
{
    // While m_bAllowDraw is off nothing is caught up later, so whoever switches it off has to
    // refresh after switching it on.
    if (!HasWindow() || !m_bAllowDraw)
        return;
    UpdateScrollBars();
    InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Selection spans

std::int32_t CGridModel::GetNextSelectedRow(std::int32_t after) const
{
    // The row given is itself left out, so a walk starts with -1 and passes each answer back in
    // until -1 comes.
    const auto next = m_SelectedRows.upper_bound(after);
    return next == m_SelectedRows.end() ? -1 : *next;
}

GridCellRange CGridModel::BoundsOf(const std::set<GridCellRef>& cells) const
{
    // Starts inside out, so that the first cell sets all four edges. An empty set leaves the
    // maxima at -1, which IsValidRange refuses.
    GridCellRange bounds{GetRowCount(true), m_nCols, -1, -1};
    for (const GridCellRef& cell : cells) {
        bounds.minRow = std::min(bounds.minRow, cell.row);
        bounds.minColumn = std::min(bounds.minColumn, cell.column);
        bounds.maxRow = std::max(bounds.maxRow, cell.row);
        bounds.maxColumn = std::max(bounds.maxColumn, cell.column);
    }
    return bounds;
}

GridCellRange CGridModel::GetSelectionBounds() const
{
    return BoundsOf(m_SelectedCells);
}

// The columns are -1 because whole rows are meant. The ranges compared with it must carry -1 there
// too, or they would never be equal.
GridCellRange CGridModel::GetSelectedRowSpan() const
{
    if (m_SelectedRows.empty())
        return GridCellRange{};
    return GridCellRange{*m_SelectedRows.begin(), -1, *m_SelectedRows.rbegin(), -1};
}

void CGridModel::SelectEveryCell()
{
    // Runs from the first cell after the fixed rows and columns to the last one, the append row
    // included.
    const GridCellRange range{m_nFixedRows, m_nFixedCols, GetRowCount(true) - 1, m_nCols - 1};
    if (range != GetSelectionBounds())
        SetSelectedRange(range);
}

void CGridModel::SelectEveryRow()
{
    const GridCellRange range{m_nFixedRows, -1, GetRowCount(true) - 1, -1};
    if (range != GetSelectedRowSpan())
        SetSelectedRows(range);
}

// Selects the columns from the anchor to the cell, whichever way they lie: an anchor in column 5
// and a cell in column 2 give 2 to 5. Fixed columns cannot be chosen.
void CGridModel::SelectColumnSpan(const GridCellRef& cell)
{
    if (!IsValidCell(cell) || cell.column < m_nFixedCols)
        return;
    const GridCellRange range{m_nFixedRows, std::min(m_SelectionAnchor.column, cell.column),
                              GetRowCount(true) - 1,
                              std::max(m_SelectionAnchor.column, cell.column)};
    if (range != GetSelectionBounds())
        SetSelectedRange(range);
}

// Outside list mode a row is selected as a range of its cells; in list mode it goes into the set
// of rows. Both reach from the anchor to the row, unless list mode is held to one row.
void CGridModel::SelectRowSpan(std::int32_t row, std::int32_t, bool onlyThisRow)
{
    if (!m_bEnableSelection || row < m_nFixedRows)
        return;
    if (!m_bListMode) {
        const GridCellRange range{std::min(m_SelectionAnchor.row, row), m_nFixedCols,
                                  std::max(m_SelectionAnchor.row, row), m_nCols - 1};
        if (range != GetSelectionBounds())
            SetSelectedRange(range);
        return;
    }
    GridCellRange range{row, -1, row, -1};
    if (!m_bSingleSelection && !onlyThisRow)
        range = GridCellRange{std::min(m_SelectionAnchor.row, row), -1,
                              std::max(m_SelectionAnchor.row, row), -1};
    if (range == GetSelectedRowSpan())
        return;
    // The lowest row selected so far goes along as the other row in both notices, so it is read
    // before the selection changes.
    const std::int32_t previous = GetNextSelectedRow(-1);
    SendNotify(row, -1, previous, -1, GN_ROWCHANGING);
    SetSelectedRows(range);
    SendNotify(row, -1, previous, -1, GN_ROWCHANGED);
}

void CGridModel::SelectCellSpan(const GridCellRef& cell)
{
    if (!IsValidCell(cell) || cell.row < m_nFixedRows || cell.column < m_nFixedCols)
        return;
    const GridCellRange range{
        std::min(m_SelectionAnchor.row, cell.row), std::min(m_SelectionAnchor.column, cell.column),
        std::max(m_SelectionAnchor.row, cell.row), std::max(m_SelectionAnchor.column, cell.column)};
    // An anchor that was never set gives a minimum of -1, and the range is then not valid and
    // selects nothing.
    if (IsValidRange(range) && range != GetSelectionBounds())
        SetSelectedRange(range);
}

// In list mode with single selection, asking for everything leaves the selection as it is.
void CGridModel::SelectAll(bool select)
{
    if (!select)
        ClearSelection();
    else if (!m_bListMode)
        SelectEveryCell();
    else if (!m_bSingleSelection)
        SelectEveryRow();
}

// A focus with column -1 lies on a row and on no cell, so SetFocusCell marks no cell. If the row
// already has the focus, the selection is left alone too.
void CGridModel::FocusAndSelectRow(std::int32_t row, bool onlyThisRow)
{
    if (row == m_FocusCell.row)
        return;
    SetFocusCell(row, -1);
    SelectRowSpan(row, -1, onlyThisRow);
}

// What is selected now is added to each later selection until ForgetPreviousSelection is called.
void CGridModel::KeepSelectionInNext()
{
    m_PrevSelectedCells = m_SelectedCells;
    m_PrevSelectedRows = m_SelectedRows;
}

void CGridModel::ForgetPreviousSelection()
{
    m_PrevSelectedCells.clear();
    m_PrevSelectedRows.clear();
}

// ---------------------------------------------------------------------------
// Sorting

bool CGridModel::SortByColumn(std::int32_t column, bool ascending)
{
    // Remembers the column and direction even if SortRows refuses the column. The end of -1 stands
    // for all rows up to the append row.
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    return SortRows(column, ascending, m_nFixedRows, -1);
}

// The sort keys of the texts of the rows being sorted, each made once
// however often its row is compared (the rows stay in their places until
// their order is found). A row's text that is its neighbour's (a folder's
// people side by side) shares its key; names in plain ASCII are keyed without
// the collator (NoCaseOrderKey). The sort column, compared at every
// step, is ranked at once: each row gets the place of its key among the
// column's keys, and its rows compare as those numbers do.
struct CGridModel::SortTexts
{
    // The per-column vectors start empty and get a place for each row when a column is first used,
    // so columns that no comparison reaches cost next to nothing.
    SortTexts(std::int32_t first, std::int32_t end, std::int32_t columns)
        : firstRow(first), rows(std::size_t(end - first)), keyOf(std::size_t(columns)),
          typed(std::size_t(columns)), ranks(std::size_t(columns)), lastText(std::size_t(columns)),
          lastKey(std::size_t(columns), -1), read(std::size_t(columns)),
          readColumn(std::size_t(columns), false), rankCount(std::size_t(columns), 0)
    {
    }
    // CompareRows asks this for both rows, because a row outside the sorted range has no place in
    // these tables.
    bool Holds(std::int32_t row) const
    {
        return row >= firstRow && std::size_t(row - firstRow) < rows;
    }
    // The key of the row's sort text in the column.
    const NoCaseOrderKey& Get(const CGridModel& grid, std::int32_t row, std::int32_t column)
    {
        return pool[std::size_t(KeyIndex(grid, row, column))];
    }
    // A typed cell's value as the sort compares it: whole numbers and
    // amounts as integers, reals and dates as doubles.
    struct Typed
    {
        // made tells a value that was read and found empty from one not read yet, so empty cells
        // are read once as well.
        bool made = false;
        bool empty = true;
        std::int64_t whole = 0;
        double real = 0;
    };
    // The row's value of the typed column, read once.
    const Typed& GetTyped(const CGridModel& grid, std::int32_t row, std::int32_t column,
                          std::int32_t kind)
    {
        auto& columnValues = typed[std::size_t(column)];
        if (columnValues.empty())
            columnValues.resize(rows);
        Typed& value = columnValues[std::size_t(row - firstRow)];
        if (value.made)
            return value;
        value.made = true;
        // The value is read from the cell's text, as CompareRows does outside a sort, so that both
        // ways give the same order.
        const Variant read = GridTextToVariant(Text(grid, row, column, false).c_str(), kind);
        value.empty = read.IsEmpty();
        if (value.empty)
            return value;
        switch (kind) {
        case GCK_INTEGER:
            value.whole = read.lVal();
            break;
        case GCK_REAL:
            value.real = read.dblVal();
            break;
        case GCK_DATE:
            value.real = read.date();
            break;
        case GCK_CURRENCY:
            value.whole = read.cyVal().int64;
            break;
        default:
            // Kinds whose values do not compare: every value level.
            value.empty = true;
            // Two such values both count as empty, and CompareRows then finds them level.
            break;
        }
        return value;
    }
    // A ranked column without rows reads as not ranked, and SortRows then merge-sorts its empty
    // order, which does nothing.
    bool IsRanked(std::int32_t column) const { return !ranks[std::size_t(column)].empty(); }
    std::int32_t RankOf(std::int32_t row, std::int32_t column) const
    {
        return ranks[std::size_t(column)][std::size_t(row - firstRow)];
    }
    // Keys every row's text of the column and ranks the keys.
    void Rank(const CGridModel& grid, std::int32_t column)
    {
        // Keys are numbered through the whole pool. Rows with the texts b, A, a get sort texts B,
        // A, A and the keys 0, 1, 1; sorting the keys gives 1, 0, so the rows get the ranks 1, 0,
        // 0 and the count is 2.
        const std::size_t firstKey = pool.size();
        std::vector<std::int32_t> rowKeys(rows);
        for (std::size_t i = 0; i < rows; ++i)
            rowKeys[i] = KeyIndex(grid, firstRow + std::int32_t(i), column);
        // Ranked before any other key of the column is made: its keys are
        // those made from firstKey on.
        std::vector<std::int32_t> order(pool.size() - firstKey);
        std::iota(order.begin(), order.end(), std::int32_t(firstKey));
        std::sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
            return pool[std::size_t(a)].Compare(pool[std::size_t(b)]) < 0;
        });
        std::vector<std::int32_t> rankOfKey(pool.size());
        std::int32_t rank = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Different texts can have keys that compare level. They share a rank, so that the
            // other columns decide between their rows.
            if (i > 0 && pool[std::size_t(order[i - 1])].Compare(pool[std::size_t(order[i])]) != 0)
                ++rank;
            rankOfKey[std::size_t(order[i])] = rank;
        }
        auto& columnRanks = ranks[std::size_t(column)];
        columnRanks.resize(rows);
        for (std::size_t i = 0; i < rows; ++i)
            columnRanks[i] = rankOfKey[std::size_t(rowKeys[i])];
        rankCount[std::size_t(column)] = order.empty() ? 0 : rank + 1;
        // The ranks stand for the column's keys and texts from now on.
        pool.erase(pool.begin() + std::ptrdiff_t(firstKey), pool.end());
        pool.shrink_to_fit();
        Free(keyOf[std::size_t(column)]);
        Free(read[std::size_t(column)]);
        Free(lastText[std::size_t(column)]);
        lastKey[std::size_t(column)] = -1;
    }
    // How many different ranks the ranked column holds.
    std::int32_t RankCount(std::int32_t column) const { return rankCount[std::size_t(column)]; }
    // The keys made from now on, until DropKeysSince(the mark), are those of
    // the rows compared in between.
    std::size_t KeysMark() const { return pool.size(); }
    // Drops the keys made since the mark: the rows are compared no more.
    void DropKeysSince(std::size_t mark, const std::int32_t* row, const std::int32_t* end)
    {
        if (pool.size() == mark)
            return;
        pool.erase(pool.begin() + std::ptrdiff_t(mark), pool.end());
        // Only the rows that were compared since the mark can hold a newer key, so it is enough to
        // walk the rows given, not the whole range.
        for (auto& of : keyOf)
            if (!of.empty())
                for (const std::int32_t* at = row; at != end; ++at)
                    if (std::int32_t& key = of[std::size_t(*at - firstRow)];
                        key >= std::int32_t(mark))
                        key = -1;
        // A last key may be one of those dropped. Resetting them all costs at most one repeated
        // key per column.
        std::fill(lastKey.begin(), lastKey.end(), -1);
    }

private:
    // Gives back what the container holds (an assignment of {} would keep it).
    template <class Container>
    static void Free(Container& container)
    {
        container = Container();
    }
    std::int32_t KeyIndex(const CGridModel& grid, std::int32_t row, std::int32_t column)
    {
        // Answers the place of the row's key in the pool and makes the key on first use.
        auto& of = keyOf[std::size_t(column)];
        if (of.empty())
            of.assign(rows, -1);
        std::int32_t& key = of[std::size_t(row - firstRow)];
        if (key >= 0)
            return key;
        std::string text = Text(grid, row, column, true);
        std::int32_t& last = lastKey[std::size_t(column)];
        // Compares with the text keyed last in this column. A run of equal texts thus makes one
        // key, while equal texts further apart get a key each.
        if (last >= 0 && text == lastText[std::size_t(column)])
            return key = last;
        pool.emplace_back(text);
        lastText[std::size_t(column)] = std::move(text);
        last = std::int32_t(pool.size() - 1);
        return key = last;
    }

    // The row's text of the column (its sort text when upper), read once:
    // the first read of a column reads the texts of all the source rows that
    // hold no cells from the source at once.
    std::string Text(const CGridModel& grid, std::int32_t row, std::int32_t column, bool upper)
    {
        // Set before the attempt, so that a source which cannot read a column at once is not asked
        // again. The upper of this first read fixes the form of all the texts, so a column has to
        // be read one way throughout; its kind sees to that.
        if (!readColumn[std::size_t(column)]) {
            readColumn[std::size_t(column)] = true;
            read[std::size_t(column)] = grid.ReadSourceTexts(column, firstRow, rows, upper);
        }
        auto& texts = read[std::size_t(column)];
        if (const std::size_t at = std::size_t(row - firstRow);
            at < texts.present.size() && texts.present[at]) {
            // The text is moved out and its place marked as taken; a second read would go to the
            // cell.
            texts.present[at] = false;
            return std::move(texts.texts[at]);
        }
        // Held rows, and all rows if the source gave nothing, are read cell by cell.
        return upper ? grid.GetItemSortText(row, column) : grid.GetItemText(row, column);
    }

    std::int32_t firstRow;
    std::size_t rows;
    // By column (made when the column is first compared), then by row: the
    // index of the row's key in the pool, -1 before it is made.
    std::vector<std::vector<std::int32_t>> keyOf;
    // A deque: a key handed out stays where it is while others are made.
    std::deque<NoCaseOrderKey> pool;
    std::vector<std::vector<Typed>> typed;
    std::vector<std::vector<std::int32_t>> ranks;
    std::vector<std::string> lastText;
    std::vector<std::int32_t> lastKey;
    // By column: the texts read from the source, each until it is taken.
    std::vector<SourceTexts> read;
    std::vector<bool> readColumn;
    std::vector<std::int32_t> rankCount;
};

bool CGridModel::SortRows(std::int32_t column, bool ascending, std::int32_t firstRow,
                          std::int32_t endRow)
{
    if (column < 0 || column >= m_nCols)
        return false;
    // A negative end means all rows; the append row is not sorted and stays last.
    if (endRow < 0)
        endRow = GetRowCount(false);
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, GetRowCount(false));
    // Sent even if there turns out to be nothing to sort, so each GN_SORTBEGIN has its GN_SORTEND.
    SendNotify(-1, column, GN_SORTBEGIN);
    const std::int32_t n = std::max(endRow - firstRow, 0);
    // The rows stay where they are while their order is found: rows level in
    // every column are ordered by their places, as CompareRows orders them
    // (kept ascending, reversed descending).
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), firstRow);
    {
        SortTexts texts(firstRow, firstRow + n, m_nCols);
        const std::int32_t kind = GetColumnKind(column);
        // Ranked while m_pSortTexts is still null and no row has been compared, as Rank expects of
        // its column.
        if (kind == GCK_TEXT || kind == GCK_TEXTVALUE)
            texts.Rank(*this, column);
        // CompareRows finds the keys through this pointer, which ties it to the scope of texts.
        m_pSortTexts = &texts;
        // Clears the pointer when the scope ends, by an exception too. Declared after texts, it is
        // destroyed before it, so the pointer does not outlive the keys.
        const struct Forget
        {
            SortTexts*& texts;
            ~Forget() { texts = nullptr; }
        } forget{m_pSortTexts};
        const auto less = [&](std::int32_t a, std::int32_t b) {
            // The sort column counts here even if its flag keeps it out of comparisons; the flag
            // is heeded for the columns after it.
            const std::int32_t compared = CompareRows(a, b, column, false);
            return ascending ? compared < 0 : compared > 0;
        };
        if (texts.IsRanked(column))
            SortRanked(texts, column, ascending, order, less);
        else
            MergeSort(order, less);
    }
    // Done after the keys are gone, because they are filed by the rows' old places.
    MoveRowsInto(firstRow, order);
    SendNotify(-1, column, GN_SORTEND);
    return true;
}

// order names, for each place from firstRow on, the row that comes to stand there. It must hold
// each row of the range exactly once, or the cycles below would not close.
void CGridModel::MoveRowsInto(std::int32_t firstRow, const std::vector<std::int32_t>& order)
{
    const std::int32_t n = std::int32_t(order.size());
    // Where each row of the range goes.
    std::vector<std::int32_t> placeOf(order.size());
    // The inverse of order. With firstRow 2 and order 4, 2, 3, row 4 goes to 2, row 2 to 3 and row
    // 3 to 4.
    for (std::int32_t i = 0; i < n; ++i)
        placeOf[std::size_t(order[std::size_t(i)] - firstRow)] = firstRow + i;
    const auto moved = [&](std::int32_t row) -> std::int32_t {
        return row >= firstRow && row < firstRow + n ? placeOf[std::size_t(row - firstRow)] : row;
    };
    // Each place takes the row the order names for it, along the cycles the
    // order makes: one row of a cycle is held aside, no copy of the range.
    std::vector<bool> placed(order.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        // Following the same example: row 2 is held aside, place 2 takes row 4, place 4 takes row
        // 3, and place 3 takes the held row, which closes the cycle.
        Row heldRow = std::move(m_Rows[std::size_t(firstRow) + start]);
        GridRowInfo heldInfo = std::move(m_RowInfo[std::size_t(firstRow) + start]);
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const std::size_t from = std::size_t(order[at] - firstRow);
            // Back at the start, whose row was moved away first; its contents are in the held
            // copies.
            if (from == start) {
                m_Rows[std::size_t(firstRow) + at] = std::move(heldRow);
                m_RowInfo[std::size_t(firstRow) + at] = std::move(heldInfo);
                break;
            }
            m_Rows[std::size_t(firstRow) + at] = std::move(m_Rows[std::size_t(firstRow) + from]);
            m_RowInfo[std::size_t(firstRow) + at] =
                std::move(m_RowInfo[std::size_t(firstRow) + from]);
            at = from;
        }
    }

    // The focused and selected bits went along inside the cells, so the focus and the sets follow
    // to match. Rows outside the range, -1 included, map to themselves.
    m_FocusCell.row = moved(m_FocusCell.row);
    RemapSelectionRows(firstRow, moved);
    if (m_bAllowDraw)
        InvalidateGrid();
}

namespace {

template <class T>
std::int32_t ThreeWay(T a, T b)
{
    // Answers -1, 0 or 1 with nothing but <, so values that are not below each other either way
    // count as level.
    return a < b ? -1 : b < a ? 1 : 0;
}

// Two typed values of one column kind; empty ones first.
std::int32_t CompareTypedValues(const Variant& a, const Variant& b, std::int32_t kind)
{
    // Orders by whether there is a value: empty against filled gives -1, and two empty ones are
    // level.
    if (a.IsEmpty() || b.IsEmpty())
        return ThreeWay(!a.IsEmpty(), !b.IsEmpty());
    switch (kind) {
    case GCK_INTEGER:
        return ThreeWay(a.lVal(), b.lVal());
    case GCK_REAL:
        return ThreeWay(a.dblVal(), b.dblVal());
    case GCK_DATE:
        return ThreeWay(a.date(), b.date());
    case GCK_CURRENCY:
        return ThreeWay(a.cyVal().int64, b.cyVal().int64);
    default:
        return 0;
    }
}

} // namespace

std::int32_t CGridModel::CompareRows(std::int32_t row1, std::int32_t row2, std::int32_t column,
                                     bool skipFlagged) const
{
    // Compares the given column first, then all columns after the fixed ones from left to right,
    // and last the row numbers. Two different rows are therefore never level, which makes the
    // order of a sort definite.
    auto compareColumn = [&](std::int32_t c, bool skip) -> std::int32_t {
        if (skip && (GetColumnFlags(c) & GCF_NOCOMPARE))
            return 0;
        const std::int32_t kind = GetColumnKind(c);
        switch (kind) {
        case GCK_TEXT:
        case GCK_TEXTVALUE:
            // During a sort the ranks or keys made for it are used. Otherwise the texts are read
            // and collated for this one comparison.
            if (m_pSortTexts && m_pSortTexts->Holds(row1) && m_pSortTexts->Holds(row2)) {
                if (m_pSortTexts->IsRanked(c))
                    return ThreeWay(m_pSortTexts->RankOf(row1, c), m_pSortTexts->RankOf(row2, c));
                return m_pSortTexts->Get(*this, row1, c).Compare(m_pSortTexts->Get(*this, row2, c));
            }
            return CollateNoCase(GetItemSortText(row1, c), GetItemSortText(row2, c));
        // Choices go by the text each value stands for, not by the value, so the order matches
        // what the column shows.
        case GCK_CHOICE: {
            const GridChoiceList choices = GetColumnChoices(c);
            return Collate(GetChoiceText(GetItemValue(row1, c), choices),
                           GetChoiceText(GetItemValue(row2, c), choices));
        }
        // These kinds have nothing to compare, so the decision passes to the next column.
        case GCK_OWNERDRAW:
        case GCK_PLUSMINUS:
            return 0;
        default:
            if (m_pSortTexts && m_pSortTexts->Holds(row1) && m_pSortTexts->Holds(row2)) {
                const SortTexts::Typed& a = m_pSortTexts->GetTyped(*this, row1, c, kind);
                const SortTexts::Typed& b = m_pSortTexts->GetTyped(*this, row2, c, kind);
                if (a.empty || b.empty)
                    return ThreeWay(!a.empty, !b.empty);
                // Reals and dates were kept as doubles, whole numbers and amounts as 64-bit
                // integers; the kind says which field was filled.
                return kind == GCK_REAL || kind == GCK_DATE ? ThreeWay(a.real, b.real)
                                                            : ThreeWay(a.whole, b.whole);
            }
            return CompareTypedValues(GridTextToVariant(GetItemText(row1, c).c_str(), kind),
                                      GridTextToVariant(GetItemText(row2, c).c_str(), kind), kind);
        }
    };
    if (const std::int32_t order = compareColumn(column, skipFlagged))
        return order;
    for (std::int32_t c = m_nFixedCols; c < m_nCols; ++c)
        if (const std::int32_t order = compareColumn(c, true))
            return order;
    // Reached when no column decides: the upper row comes first, and a row compared with itself
    // gives 0.
    return ThreeWay(row1, row2);
}

namespace {

// Where exactly one of a and b is in the set, puts the other in its place.
template <class Set, class Key>
void SwapInSet(Set& set, const Key& a, const Key& b)
{
    // If both are in the set or neither is, swapping them changes nothing.
    const bool hasA = set.count(a) != 0;
    const bool hasB = set.count(b) != 0;
    if (hasA == hasB)
        return;
    set.erase(hasA ? a : b);
    set.insert(hasA ? b : a);
}

} // namespace

// Exchanges two rows with their cells, heights and data. The state bits travel within the cells,
// so the focus and the selection sets are exchanged to match.
void CGridModel::SwapRows(std::int32_t row1, std::int32_t row2)
{
    const std::int32_t rows = GetRowCount(true);
    if (row1 < 0 || row2 < 0 || row1 >= rows || row2 >= rows || row1 == row2)
        return;
    std::swap(m_Rows[std::size_t(row1)], m_Rows[std::size_t(row2)]);
    for (std::int32_t column = 0; column < m_nCols; ++column) {
        const GridCellRef a{row1, column};
        const GridCellRef b{row2, column};
        if (m_FocusCell == a)
            m_FocusCell = b;
        else if (m_FocusCell == b)
            m_FocusCell = a;
        SwapInSet(m_SelectedCells, a, b);
        SwapInSet(m_PrevSelectedCells, a, b);
    }
    // A focus on a whole row has column -1, which the loop over the real columns cannot meet.
    if (m_FocusCell.column < 0 && (m_FocusCell.row == row1 || m_FocusCell.row == row2))
        m_FocusCell.row = m_FocusCell.row == row1 ? row2 : row1;
    SwapInSet(m_SelectedRows, row1, row2);
    SwapInSet(m_PrevSelectedRows, row1, row2);
    std::swap(m_RowInfo[std::size_t(row1)], m_RowInfo[std::size_t(row2)]);
    if (m_bAllowDraw)
        InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Text exchange

std::set<GridCellRef> CGridModel::GetClipboardCells() const
{
    // Selected cells come first. Selected rows count in list mode alone, and there only if no
    // single cell is selected.
    if (!m_SelectedCells.empty() || !m_bListMode)
        return m_SelectedCells;
    // A list selects whole rows: their cells are what is cut and copied.
    std::set<GridCellRef> cells;
    for (const std::int32_t row : m_SelectedRows)
        if (row >= m_nFixedRows && row < GetRowCount(true))
            for (std::int32_t column = m_nFixedCols; column < m_nCols; ++column)
                cells.insert(GridCellRef{row, column});
    return cells;
}

// Answers whether GetClipboardCells would give any cells, without building a set that can be as
// large as the table.
bool CGridModel::HasClipboardCells() const
{
    if (!m_SelectedCells.empty() || !m_bListMode)
        return !m_SelectedCells.empty();
    if (m_nFixedCols >= m_nCols)
        return false;
    return std::ranges::any_of(m_SelectedRows, [this](std::int32_t row) {
        return row >= m_nFixedRows && row < GetRowCount(true);
    });
}

std::optional<GridTextBlock> CGridModel::GetSelectionBlock() const
{
    // Copies the rectangle around the selection. A cell inside it that is not selected becomes a
    // missing field, not an empty one: cells (1, 1) and (2, 3) give two lines of three fields with
    // one field filled in each.
    const std::set<GridCellRef> cells = GetClipboardCells();
    const GridCellRange block = BoundsOf(cells);
    if (!IsValidRange(block))
        return std::nullopt;
    GridTextBlock lines;
    for (std::int32_t row = block.minRow; row <= block.maxRow; ++row) {
        std::vector<std::optional<std::string>>& fields = lines.emplace_back();
        for (std::int32_t column = block.minColumn; column <= block.maxColumn; ++column) {
            if (cells.contains(GridCellRef{row, column}))
                fields.emplace_back(GetItemText(row, column));
            else
                fields.emplace_back();
        }
    }
    return lines;
}

std::optional<std::string> CGridModel::GetSelectionText() const
{
    // Lines are parted by LF and fields by TAB, the form ReadPastedText takes apart again.
    const std::optional<GridTextBlock> block = GetSelectionBlock();
    if (!block)
        return std::nullopt;
    std::string text;
    for (const std::vector<std::optional<std::string>>& fields : *block) {
        // Compared by address, to know the first line without a counter.
        if (&fields != &block->front())
            text += '\n';
        for (std::size_t j = 0; j < fields.size(); ++j) {
            if (j > 0)
                text += '\t';
            // A selected cell without text writes one space, while an unselected one writes
            // nothing.
            if (fields[j])
                text += fields[j]->empty() ? std::string(" ") : *fields[j];
        }
    }
    return text;
}

namespace {

// A pasted field without the white space around it, the no-break spaces
// included, as every road that reads text from elsewhere trims it.
std::string_view Trimmed(std::string_view field)
{
    return TrimTypedBlanks(field);
}

// Every piece of text between separators, empty ones included.
std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    // "a,,b" gives three pieces, and an empty text gives one empty piece. The pieces point into
    // text and last as long as it does.
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t end = text.find(separator);
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return pieces;
        text.remove_prefix(end + 1);
    }
}

// Whether a pasted text is something the cell's kind can hold: an empty text
// empties any cell; a date or an amount must read as one, and a whole or real
// number must read whole as one, blanks around it aside.
bool CanReadPastedText(std::int32_t kind, const std::string& text)
{
    if (text.empty())
        return true;
    // A whole number beyond what the cell holds (32 bits) is refused, not
    // cut to its limit.
    if (kind == GCK_INTEGER)
        return WholeNumberOfText(text, INT32_MIN, INT32_MAX).has_value();
    if (kind == GCK_REAL)
        return ReadsWholeAsGridNumber(Trimmed(text), kind);
    if (kind != GCK_DATE && kind != GCK_CURRENCY)
        return true;
    // A date or an amount counts as readable if the conversion gives any value at all.
    return GridTextToVariant(text.c_str(), kind).vt() != VT_EMPTY;
}

} // namespace

// Pasted text as lines of fields. Spreadsheet text (a TAB or an LF in it) is
// lines at LF of fields at TAB, an empty field emptying its cell; the LF that
// ends the last line starts no line of its own. Other text is one line whose
// fields are what commas part.
GridTextBlock CGridModel::ReadPastedText(std::string_view text)
{
    // The text ends at its first NUL, whatever follows.
    text = text.substr(0, text.find('\0'));
    GridTextBlock lines;
    if (text.find_first_of("\t\n") == std::string_view::npos) {
        std::vector<std::optional<std::string>>& fields = lines.emplace_back();
        // An empty piece between commas is left out, so "a,,b" fills two neighbouring cells. A
        // piece of blanks is not empty here; it is trimmed to an empty field and keeps its place.
        for (const std::string_view field : SplitAt(text, ','))
            if (!field.empty())
                fields.emplace_back(Trimmed(field));
        return lines;
    }
    std::vector<std::string_view> rows = SplitAt(text, '\n');
    // "1\n2\n" splits into three pieces, and the empty last one is dropped. A text of one LF still
    // gives one line with one empty field.
    if (rows.size() > 1 && rows.back().empty())
        rows.pop_back();
    for (const std::string_view row : rows) {
        std::vector<std::optional<std::string>>& fields = lines.emplace_back();
        for (const std::string_view field : SplitAt(row, '\t'))
            fields.emplace_back(Trimmed(field));
    }
    return lines;
}

// Looks at the cell the paste starts in. A single line going into a number cell stays one field,
// so that a number such as 1,5 is not parted at its comma; other text is split by ReadPastedText.
GridTextBlock CGridModel::ReadPastedTextAt(std::int32_t row, std::int32_t column,
                                           std::string_view text) const
{
    const std::string_view line = text.substr(0, text.find('\0'));
    if (line.find_first_of("\t\n") == std::string_view::npos && IsValidCell(row, column)) {
        const std::int32_t kind = GetItemKind(row, column);
        if ((kind == GCK_INTEGER || kind == GCK_REAL) && !Trimmed(line).empty())
            return GridTextBlock{{std::optional<std::string>(std::string(Trimmed(line)))}};
    }
    return ReadPastedText(text);
}

bool CGridModel::PasteText(std::int32_t row, std::int32_t column, std::string_view text)
{
    return PasteBlock(row, column, ReadPastedTextAt(row, column, text));
}

// Tells whether a line fills a whole row: it has a field for every column after the fixed ones, or
// for every column with a heading. With four such columns and headings over the first three, lines
// of three and of four fields count.
bool CGridModel::IsWholeRowLine(const std::vector<std::optional<std::string>>& fields) const
{
    const auto count = std::int32_t(fields.size());
    if (count == m_nCols - m_nFixedCols)
        return true;
    // The columns a user sees a heading over, as a spreadsheet that took
    // them with their headings holds them. They count only as the leading
    // columns: a line of them fills the row from its first cell, and a column
    // without a heading before a headed one would shift every field after it.
    std::int32_t headed = 0;
    bool unheaded = false;
    for (std::int32_t column = m_nFixedCols; column < m_nCols; ++column) {
        bool heading = false;
        for (std::int32_t row = 0; row < m_nFixedRows && !heading; ++row)
            heading = !GetItemText(row, column).empty();
        // A heading after a column without one: the headed columns are not the leading ones, so
        // just the full width counts.
        if (heading && unheaded)
            return false;
        unheaded = unheaded || !heading;
        headed += heading ? 1 : 0;
    }
    return headed > 0 && count == headed;
}

// Chooses the column a pasted row starts in. A first line that fills a whole row starts after the
// fixed columns; other text starts at the first editable cell from from on, or at from if the row
// has none.
std::int32_t CGridModel::GetRowPasteColumn(std::int32_t row, const GridTextBlock& lines,
                                           std::int32_t from) const
{
    const std::int32_t first = m_nFixedCols;
    if (!lines.empty() && IsWholeRowLine(lines.front()))
        return first;
    from = std::max(from, first);
    for (std::int32_t column = from; column < m_nCols; ++column)
        if (IsCellEditable(row, column))
            return column;
    return from;
}

// Puts each line in a row of its own from (row, column) on and answers whether any cell changed.
// The optional report says where each line went, whether anything was left out and whether a kind
// refused a text.
bool CGridModel::PasteBlock(std::int32_t row, std::int32_t column, const GridTextBlock& lines,
                            GridPasteReport* report)
{
    if (report)
        *report = GridPasteReport{};
    if (!IsValidCell(row, column))
        return false;
    bool pasted = false;
    std::int32_t r = row;
    for (const std::vector<std::optional<std::string>>& fields : lines) {
        // A line that left the append row as it was is followed by the next
        // line there.
        if (m_bAppendRow && r > GetRowCount(false))
            r = GetRowCount(false);
        const bool appendRow = m_bAppendRow && r == GetRowCount(false);
        bool changed = false;
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const std::int32_t c = column + std::int32_t(j);
            // A missing field leaves its cell alone, whereas an empty one goes on and empties it.
            if (!fields[j])
                continue;
            // Read-only cells keep what they hold, wherever the block lands.
            if (!IsValidCell(r, c) || !IsCellEditable(r, c)) {
                if (report && !fields[j]->empty())
                    report->left = true;
                continue;
            }
            // A cell takes a field as typing could enter it; a field of
            // nothing that can be typed leaves it as it was.
            const std::int32_t kind = GetItemKind(r, c);
            std::string text = GridTextAsTyped(*fields[j], GridKindTakesLineBreaks(kind));
            if (text.empty() && !fields[j]->empty()) {
                if (report)
                    report->left = true;
                continue;
            }
            // A number, date or amount cell given text it cannot read keeps
            // its value.
            if (!CanReadPastedText(kind, text)) {
                if (report)
                    report->refused = report->left = true;
                continue;
            }
            if (kind == GCK_INTEGER || kind == GCK_REAL)
                text = std::string(Trimmed(text));
            // The append row takes only what changes it, as an edit does.
            if (appendRow && text == GetItemText(r, c))
                continue;
            // The two notices enclose the change of one cell, and the modified mark is set before
            // the second, so an owner that answers it sees the finished state.
            SendNotify(r, c, GN_BEGINCHANGE);
            SetItemText(r, c, text.c_str());
            SetModified(true, r, c);
            SendNotify(r, c, GN_ENDCHANGE);
            // An owner that refused the value afterwards (and put back its
            // own) took the field in no part.
            if (report && GetItemText(r, c) != text)
                report->left = true;
            SetItemState(r, c, GetItemState(r, c) & ~GCS_SELECTED);
            changed = true;
        }
        // A changed append row becomes a real row with a new append row
        // below it, which the next line goes to.
        if (appendRow && changed)
            SetRowCount(GetRowCount(false) + 1);
        if (report)
            report->rows.push_back((appendRow && !changed) || !IsValidCell(r, column) ? -1 : r);
        pasted = pasted || changed;
        ++r;
    }
    if (pasted && m_bAllowDraw)
        InvalidateGrid();
    return pasted;
}

void CGridModel::CutSelectedText()
{
    if (!m_bEditable)
        return;
    // A set of its own, because EmptyCell erases from m_SelectedCells during the loop.
    const std::set<GridCellRef> selected = GetClipboardCells();
    for (const GridCellRef& cell : selected) {
        CGridCell* object = GetCellObject(cell.row, cell.column);
        // Read-only cells are passed over and stay selected.
        if (!object || !IsCellEditable(cell))
            continue;
        SendNotify(cell.row, cell.column, GN_BEGINCHANGE);
        EmptyCell(object, cell.row, cell.column);
        // A cell that shows a value loses the value with its text.
        object->m_Value = Variant();
        // Has to come after EmptyCell, which clears the whole state and would take the modified
        // mark with it.
        SetModified(true, cell.row, cell.column);
        SendNotify(cell.row, cell.column, GN_ENDCHANGE);
    }
    if (m_bAllowDraw)
        InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Commits of an edit

void CGridModel::OnEndEditCellValue(std::int32_t row, std::int32_t column, const Variant& value)
{
    // An edit that ends with the value it began with marks nothing as modified and leaves the cell
    // alone.
    if (GridVariantEqual(value, GetItemValue(row, column)))
        return;
    SetModified(true, row, column);
    SetItemValue(row, column, value);
}

void CGridModel::OnEndEditCell(std::int32_t row, std::int32_t column, const std::string& text)
{
    // Compared in the form with line breaks restored, which is what GetItemText gives, so the text
    // of the edit must have its line breaks in the same form.
    if (text == GetItemText(row, column))
        return;
    SetModified(true, row, column);
    SetItemText(row, column, text.c_str());
}
