#pragma once
// The grid control's data, without a window: cells in rows and columns with
// their text, value and attributes, the row and column records, the heading
// counts, the focus cell and the selection sets, and the notifications to
// the owner. The window (CGridCtrl) derives from it and answers the hooks
// that draw and scroll; on its own the model draws nothing, so that it can be
// driven and tested without a window.
#include "Velmor/controls/GridTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

// One cell, owned by its row.
class CGridCell
{
public:
    std::string m_Text;
    bool m_TextIsNull = true;
    Variant m_Value;
    std::int32_t m_Kind = GCK_TEXT;
    std::int32_t m_Decimals = 0;
    std::uint32_t m_State = 0;
    std::uint32_t m_Format = DT_VCENTER | DT_SINGLELINE;
    std::int32_t m_Ellipsis = 1;
    std::int32_t m_Image = -1;
    COLORREF m_BkColour = GRID_DEFAULT_COLOUR;
    COLORREF m_FgColour = GRID_DEFAULT_COLOUR;
    QFont m_Font;
    std::uint32_t m_UserValue = 0;

    // The second value is rare: an empty one takes no room.
    const Variant& GetValue2() const;
    void SetValue2(const Variant& value);

private:
    std::unique_ptr<Variant> m_pValue2;
};

class CGridModel;

// Where the cells of a grid's source rows come from (see AppendSourceRows):
// the owner's own data, read when a cell is asked for, so that a grid of a
// whole job holds no cell for a row that no one has drawn, changed or
// chosen.
class IGridCellSource
{
public:
    // Fills the cell of the row and column, made as CreateCell makes it (the
    // defaults and the column's template), with what the owner shows there,
    // as it would have set it (PutCellText, PutCellValue). It reads the
    // grid's row records, never its cells.
    virtual void FillCell(const CGridModel& grid, std::int32_t row, std::int32_t column,
                          CGridCell& cell) const = 0;
    // The texts of the column's cells of these rows, in their order, as
    // GetItemText reads them from cells FillCell filled, but read in one
    // pass over the owner's data (a sort reads whole columns). False (the
    // default) when the source has no such read for the column: the grid
    // then reads the rows cell by cell.
    virtual bool ReadColumnTexts(const CGridModel& grid, std::int32_t column,
                                 const std::vector<std::int32_t>& rows,
                                 std::vector<std::string>& texts) const;

protected:
    ~IGridCellSource() = default;
};

// Cell texts in lines of fields, as the clipboard carries them; a field
// without a value stands for a cell that is left as it is.
using GridTextBlock = std::vector<std::vector<std::optional<std::string>>>;

// What a paste did besides setting cells: the row each line of the block
// went to (-1 for a line that landed nowhere or left the append row as it
// was), whether a cell kept its value for text its kind cannot read, and
// whether any field with text was not taken (refused, or beyond the grid,
// on a cell that takes none, with nothing typing could enter, or put back by
// the owner when told of the change).
struct GridPasteReport
{
    std::vector<std::int32_t> rows;
    bool refused = false;
    bool left = false;
};

class CGridModel
{
public:
    CGridModel();
    virtual ~CGridModel();
    CGridModel(const CGridModel&) = delete;
    CGridModel& operator=(const CGridModel&) = delete;

    // --- notifications ---------------------------------------------------
    // Where notifications go; null: the hook GetNotifySink decides (the
    // window's parent).
    void SetOwner(IGridNotifySink* owner) { m_pOwner = owner; }
    IGridNotifySink* GetOwner() const { return m_pOwner; }
    void SetDlgCtrlID(std::int32_t id) { m_nID = id; }
    std::int32_t GetDlgCtrlID() const { return m_nID; }
    // Builds the payload, lets OnNotifyOwner see it, and passes it on to the
    // owner when that allows it; the owner's answer, 0 without an owner.
    LRESULT SendNotify(std::int32_t row, std::int32_t column, std::int32_t otherRow,
                       std::int32_t otherColumn, std::int32_t code);
    LRESULT SendNotify(std::int32_t row, std::int32_t column, std::int32_t code)
    {
        return SendNotify(row, column, -1, -1, code);
    }

    // --- shape -----------------------------------------------------------
    // rows does not count the append row.
    bool SetRowCount(std::int32_t rows);
    // Without withAppendRow the append row is not counted.
    std::int32_t GetRowCount(bool withAppendRow = false) const;
    bool SetColumnCount(std::int32_t columns);
    std::int32_t GetColumnCount() const { return m_nCols; }
    bool SetFixedRowCount(std::int32_t rows);
    bool SetFixedColumnCount(std::int32_t columns);
    std::int32_t GetFixedRowCount() const { return m_nFixedRows; }
    std::int32_t GetFixedColumnCount() const { return m_nFixedCols; }
    // An extra empty row kept after the last row.
    bool SetAppendRow(bool on);
    bool GetAppendRow() const { return m_bAppendRow; }
    // A new row at index (-1: after the last real row, before the append
    // row) with text in its first column; the new row, -1 for an index
    // beyond the rows.
    std::int32_t InsertRow(const char* text, std::int32_t index = -1);
    bool DeleteRow(std::int32_t row);
    // The count rows from first, as DeleteRow would delete each (from the
    // last up, each told), the rows after them moved up once; false, deleting
    // nothing, for a range beyond the rows.
    bool DeleteRows(std::int32_t first, std::int32_t count);
    // Every row but the headings and the append row.
    bool DeleteNonFixedRows();
    // Every row and column: a 0 x 0 grid.
    bool DeleteAllItems();

    // The cell, made from the source first for a source row (whose cells
    // are then held like any other row's).
    CGridCell* GetCellObject(std::int32_t row, std::int32_t column) const;
    // Puts the cell in the position in place of the one there (which is
    // deleted without notification); false outside the grid.
    bool SetCellObject(std::int32_t row, std::int32_t column, std::unique_ptr<CGridCell> cell);

    // --- source rows -----------------------------------------------------------
    // The owner that fills the cells of source rows; it outlives the grid's
    // source rows.
    void SetCellSource(const IGridCellSource* source) { m_pSource = source; }
    const IGridCellSource* GetCellSource() const { return m_pSource; }
    // Adds a row for each row value before the append row, whose cells are
    // not made: every read of a cell asks the source, and the first change
    // of one (text, value, attributes, state, the focus, a cell selection)
    // makes the row's cells from the source and holds them. The cells of a
    // new row take the format of the cell above the first added row. False,
    // adding nothing, without a source or columns.
    bool AppendSourceRows(std::vector<Variant> rowData);
    // The same with whole numbers as row values (VT_I4), kept small.
    bool AppendNumberedSourceRows(const std::vector<std::int32_t>& rowData);
    // Whether the row's cells are held (every row but the source rows that
    // nothing changed since they were added).
    bool IsRowHeld(std::int32_t row) const;
    // Makes the cell as a read of a source row's cell starts it before the
    // source fills it: the defaults, the format the source rows were added
    // under and the column's template.
    void InitSourceCell(CGridCell& cell, std::int32_t row, std::int32_t column) const;
    // Sets the text (null: empty with the null flag) of a cell that is not
    // in the grid yet and, for typed kinds, the value read from it, as
    // SetItemText does.
    static void PutCellText(CGridCell& cell, const char* text);
    // Sets the value of such a cell of the column and the text that follows
    // from it by kind, as SetItemValue does.
    void PutCellValue(CGridCell& cell, std::int32_t column, const Variant& value) const;

    // Inside the grid, append row included.
    bool IsValidCell(std::int32_t row, std::int32_t column) const;
    bool IsValidCell(const GridCellRef& cell) const { return IsValidCell(cell.row, cell.column); }
    bool IsValidRange(const GridCellRange& range) const;

    // --- cell text and value -------------------------------------------
    // The text with its line breaks, "" without a cell.
    virtual std::string GetItemText(std::int32_t row, std::int32_t column) const;
    // A copy of the value, VT_EMPTY without a cell.
    virtual Variant GetItemValue(std::int32_t row, std::int32_t column) const;
    // GetItemText upper-cased: the key of text comparisons.
    virtual std::string GetItemSortText(std::int32_t row, std::int32_t column) const;
    // The text upper-cased as GetItemSortText does it.
    static std::string SortTextOf(std::string text);
    // Sets the text (null: empty with the null flag) and, for typed kinds,
    // the value read from it.
    virtual bool SetItemText(std::int32_t row, std::int32_t column, const char* text);
    // Sets the value and the text that follows from it by kind.
    virtual bool SetItemValue(std::int32_t row, std::int32_t column, const Variant& value);
    // The stored text, with line breaks when restoreLineBreaks.
    std::string GetCellText(std::int32_t row, std::int32_t column, bool restoreLineBreaks) const;
    // Copies the fields the item's mask names into the cell, as they are.
    bool SetItem(const GridItem& item);
    // Copies the fields the mask names out of the cell; the value through
    // GetItemValue, stored only when it differs from the item's.
    bool GetItem(GridItem& item, bool restoreLineBreaks = true) const;

    // --- cell attributes ---------------------------------------------------
    bool SetItemKind(std::int32_t row, std::int32_t column, std::int32_t kind,
                     std::int32_t decimals = 0);
    std::int32_t GetItemKind(std::int32_t row, std::int32_t column) const;
    bool SetItemImage(std::int32_t row, std::int32_t column, std::int32_t image);
    std::int32_t GetItemImage(std::int32_t row, std::int32_t column) const;
    bool SetItemFormat(std::int32_t row, std::int32_t column, std::uint32_t format);
    std::uint32_t GetItemFormat(std::int32_t row, std::int32_t column) const;
    bool SetItemBkColour(std::int32_t row, std::int32_t column, COLORREF colour);
    bool SetItemFgColour(std::int32_t row, std::int32_t column, COLORREF colour);
    bool SetItemFont(std::int32_t row, std::int32_t column, const QFont& font);
    // The cell's font, or the default cell font without a cell.
    const QFont& GetItemFont(std::int32_t row, std::int32_t column) const;
    // Keeps the selected cells in step with the selected bit.
    bool SetItemState(std::int32_t row, std::int32_t column, std::uint32_t state);
    std::uint32_t GetItemState(std::int32_t row, std::int32_t column) const;
    bool SetItemReadOnly(std::int32_t row, std::int32_t column, bool readOnly);
    bool IsCellReadOnly(std::int32_t row, std::int32_t column) const;
    bool SetItemNoHighlight(std::int32_t row, std::int32_t column, bool noHighlight);
    bool IsCellEditable(std::int32_t row, std::int32_t column) const;
    bool IsCellEditable(const GridCellRef& cell) const
    {
        return IsCellEditable(cell.row, cell.column);
    }
    // row or column <= 0: the grid-wide mark; else the cell's mark (setting
    // it also sets the grid-wide one). A clear grid-wide mark clears every
    // cell's.
    void SetModified(bool modified = true, std::int32_t row = -1, std::int32_t column = -1);
    bool GetModified(std::int32_t row = -1, std::int32_t column = -1) const;

    // --- rows and columns ----------------------------------------------------
    bool SetRowData(std::int32_t row, const Variant& data);
    Variant GetRowData(std::int32_t row) const;
    bool SetColumnData(std::int32_t column, const Variant& data);
    Variant GetColumnData(std::int32_t column) const;
    // Cells made later get the template by its mask; the existing ones stay.
    bool SetColumnTemplate(std::int32_t column, const GridItem& item);
    bool SetColumnChoices(std::int32_t column, const GridChoiceList& choices);
    GridChoiceList GetColumnChoices(std::int32_t column) const;
    bool SetColumnFlags(std::int32_t column, std::uint32_t flags);
    std::uint32_t GetColumnFlags(std::int32_t column) const;
    // The template's kind when its mask has the kind bit, else plain text.
    std::int32_t GetColumnKind(std::int32_t column) const;
    bool SetRowHeight(std::int32_t row, std::int32_t height);
    std::int32_t GetRowHeight(std::int32_t row) const;
    bool SetColumnWidth(std::int32_t column, std::int32_t width);
    std::int32_t GetColumnWidth(std::int32_t column) const;
    // The share of a column in stretch mode 2.
    bool SetColumnNominalWidth(std::int32_t column, std::int32_t nominal);
    std::int32_t GetColumnNominalWidth(std::int32_t column) const;
    void SetDefaultRowHeight(std::int32_t height) { m_nDefRowHeight = height; }
    std::int32_t GetDefaultRowHeight() const { return m_nDefRowHeight; }
    void SetDefaultColumnWidth(std::int32_t width) { m_nDefColWidth = width; }
    std::int32_t GetDefaultColumnWidth() const { return m_nDefColWidth; }
    std::int32_t GetVirtualWidth() const;
    std::int32_t GetVirtualHeight() const;
    std::int32_t GetFixedRowHeight() const;
    std::int32_t GetFixedColumnWidth() const;

    // --- focus and selection -------------------------------------------------
    // Moves the focus; the previous focus cell.
    GridCellRef SetFocusCell(std::int32_t row, std::int32_t column);
    GridCellRef SetFocusCell(const GridCellRef& cell)
    {
        return SetFocusCell(cell.row, cell.column);
    }
    GridCellRef GetFocusCell() const { return m_FocusCell; }
    // Selects the cells of the range (invalid: none), keeping the previous
    // selection unless single selection is on.
    void SetSelectedRange(const GridCellRange& range, bool forceRepaint = false);
    // List mode: selects the rows of the row range.
    void SetSelectedRows(const GridCellRange& rows, bool forceRepaint = false);
    void ClearSelection();
    bool SetRowSelected(std::int32_t row, bool selected);
    bool IsRowSelected(std::int32_t row) const { return m_SelectedRows.count(row) != 0; }
    const std::set<GridCellRef>& GetSelectedCells() const { return m_SelectedCells; }
    const std::set<std::int32_t>& GetSelectedRows() const { return m_SelectedRows; }
    // The smallest selected row greater than after (-1: from the start); -1
    // when there is none.
    std::int32_t GetNextSelectedRow(std::int32_t after) const;
    // The rows and columns the selected cells span; without selected cells
    // an invalid range (row count, column count, -1, -1).
    GridCellRange GetSelectionBounds() const;
    // The cells that cut and copy take: the selected cells, or in list mode
    // without any the cells of the selected rows.
    std::set<GridCellRef> GetClipboardCells() const;
    // Whether GetClipboardCells holds any, without gathering them.
    bool HasClipboardCells() const;
    // The rows and columns the cells span, as GetSelectionBounds.
    GridCellRange BoundsOf(const std::set<GridCellRef>& cells) const;
    // (first selected row, -1, last selected row, -1); all -1 without any.
    GridCellRange GetSelectedRowSpan() const;
    // Where Shift-extended selections start.
    void SetSelectionAnchor(const GridCellRef& cell) { m_SelectionAnchor = cell; }
    GridCellRef GetSelectionAnchor() const { return m_SelectionAnchor; }
    // Every non-fixed cell (append row included), every non-fixed row.
    void SelectEveryCell();
    void SelectEveryRow();
    // The ranges from the anchor to the cell: whole columns, whole rows (in
    // list mode the rows themselves, with GN_ROWCHANGING and GN_ROWCHANGED
    // around the change), or the cells between.
    void SelectColumnSpan(const GridCellRef& cell);
    void SelectRowSpan(std::int32_t row, std::int32_t column, bool onlyThisRow);
    void SelectCellSpan(const GridCellRef& cell);
    // false clears the selection; true selects every cell, or every row in
    // list mode unless single selection is on.
    void SelectAll(bool select);
    // Moves the focus to the row and selects it, unless it is the focus row.
    void FocusAndSelectRow(std::int32_t row, bool onlyThisRow);
    // The previous selection sets: kept in every new selection (Ctrl held)
    // or emptied.
    void KeepSelectionInNext();
    void ForgetPreviousSelection();

    // --- sorting -----------------------------------------------------------------
    // Sorts the non-fixed rows by the column and records it; false for a
    // column beyond the columns.
    bool SortByColumn(std::int32_t column, bool ascending);
    bool GetSortAscending() const { return m_bSortAscending; }
    // Sorts rows firstRow to endRow - 1 (-1: up to the append row, which
    // stays last) with GN_SORTBEGIN before and GN_SORTEND after.
    bool SortRows(std::int32_t column, bool ascending, std::int32_t firstRow,
                  std::int32_t endRow = -1);
    // -1, 0 or 1: the column by its kind, then the other columns (without
    // those flagged GCF_NOCOMPARE), then the row positions. Texts compare in
    // the user's order (TextCollate.h), without case; choice texts with case.
    virtual std::int32_t CompareRows(std::int32_t row1, std::int32_t row2, std::int32_t column,
                                     bool skipFlagged) const;
    // Exchanges two rows with their cells, records, focus and selection marks.
    void SwapRows(std::int32_t row1, std::int32_t row2);

    // --- text exchange -------------------------------------------------------------
    // The selection's bounding block, row by row: the text of each selected
    // cell, nothing for an unselected one; nothing when no cell is selected.
    std::optional<GridTextBlock> GetSelectionBlock() const;
    // The same block as lines (LF) of fields (TAB): a selected empty cell
    // gives a blank, an unselected cell an empty field.
    std::optional<std::string> GetSelectionText() const;
    // Sets the cells from (row, column) on from pasted text. Text with a TAB
    // or an LF is lines at LF of fields at TAB, an empty field emptying its
    // cell; other text is one line of fields parted by commas (runs count as
    // one), but for a number cell at (row, column), which reads it whole as
    // one field ("1,234" is no number and no two). Fields are trimmed. As
    // PasteBlock otherwise.
    bool PasteText(std::int32_t row, std::int32_t column, std::string_view text);
    // The lines of fields that a paste of the text at (row, column) makes.
    GridTextBlock ReadPastedTextAt(std::int32_t row, std::int32_t column,
                                   std::string_view text) const;
    // The lines of fields of the text wherever it goes: one-line text parted
    // at commas.
    static GridTextBlock ReadPastedText(std::string_view text);
    // Where a paste into a row chosen as a whole, or at a cell of the row
    // that takes nothing, starts: whole rows (a first line with a field for
    // each non-fixed column, or for each of them with a heading) at its
    // first non-fixed cell, anything else at its first editable one from
    // column from on (from itself when there is none).
    std::int32_t GetRowPasteColumn(std::int32_t row, const GridTextBlock& lines,
                                   std::int32_t from = 0) const;
    // Sets the cells from (row, column) on from the block, each field as
    // typing could enter it (GridTextAsTyped); a field without a value or
    // with nothing typeable, a read-only cell, a cell beyond the grid and a
    // number, date or amount cell given text it cannot read are passed over.
    // Each line that changes the append row makes it a real row with a new
    // append row below, where the next line goes. True when any cell took a
    // field; report, when given, tells the rest.
    bool PasteBlock(std::int32_t row, std::int32_t column, const GridTextBlock& lines,
                    GridPasteReport* report = nullptr);
    // Empties the editable selected cells, marking them modified.
    void CutSelectedText();

    // --- commits of an edit ------------------------------------------------------
    // Store a new value (text) when it differs from the cell's, marking the
    // cell and the grid modified.
    virtual void OnEndEditCellValue(std::int32_t row, std::int32_t column, const Variant& value);
    virtual void OnEndEditCell(std::int32_t row, std::int32_t column, const std::string& text);

    // --- settings ------------------------------------------------------------
    void SetEditable(bool on) { m_bEditable = on; }
    bool IsEditable() const { return m_bEditable; }
    void SetListMode(bool on) { m_bListMode = on; }
    bool GetListMode() const { return m_bListMode; }
    void SetSingleSelection(bool on) { m_bSingleSelection = on; }
    bool GetSingleSelection() const { return m_bSingleSelection; }
    void EnableSelection(bool on) { m_bEnableSelection = on; }
    bool IsSelectionEnabled() const { return m_bEnableSelection; }
    void SetSortColumn(std::int32_t column) { m_nSortColumn = column; }
    std::int32_t GetSortColumn() const { return m_nSortColumn; }
    // 0 none, 1 the stretch column takes the width left over, 2 the
    // non-fixed columns share the width by their nominal widths.
    std::int32_t GetStretchMode() const { return m_nStretchMode; }
    std::int32_t GetStretchColumn() const { return m_nStretchColumn; }
    bool IsRedrawOn() const { return m_bAllowDraw; }
    // The font cells are made with.
    const QFont& GetDefaultCellFont() const { return m_DefaultFont; }

    // --- overridable steps -----------------------------------------------------
    // A new cell with the defaults, the format of the cell above and the
    // column's template; null when memory runs out.
    virtual std::unique_ptr<CGridCell> CreateCell(std::int32_t row, std::int32_t column);
    // Tells the owner (GN_DELETEITEM), empties the cell and deletes it.
    virtual void DestroyCell(std::unique_ptr<CGridCell> cell, std::int32_t row,
                             std::int32_t column);
    // Drops the cell from the selection and empties its text; the value stays.
    virtual void EmptyCell(CGridCell* cell, std::int32_t row, std::int32_t column);
    // Called for every row that is removed.
    virtual void OnRowDeleted(std::int32_t row);
    // Sees every notification but GN_KEYDOWN and GN_OWNERDRAW first; false
    // keeps it from the owner (SendNotify then gives *result).
    virtual bool OnNotifyOwner(GridNotifyInfo& info, LRESULT* result);
    // Whether an in-place editor is open, and ending it; the editing
    // operations come with the editors.
    virtual bool IsEditing() const { return false; }
    virtual void EndEditing() {}

protected:
    // Hooks the window answers; the model alone has no window and draws
    // nothing.
    virtual bool HasWindow() const { return false; }
    // Where notifications go when no owner is set.
    virtual IGridNotifySink* GetNotifySink() const { return m_pOwner; }
    virtual bool RedrawCell(std::int32_t row, std::int32_t column);
    virtual bool RepaintCell(std::int32_t row, std::int32_t column);
    virtual void InvalidateGrid() {}
    virtual void UpdateScrollBars() {}
    virtual void ApplyStretch() {}
    virtual void ResetVerticalScroll() {}
    // The scroll bars and the whole window, when there is a window and
    // drawing is on.
    void RefreshWindow();
    // Redraws the cells of a row, for the row selection.
    void RedrawRowCells(std::int32_t row);
    // The same for many rows, in ascending order.
    virtual void RedrawRowsCells(const std::vector<std::int32_t>& rows);

    bool m_bAllowDraw = true;
    std::int32_t m_nStretchMode = 0;
    std::int32_t m_nStretchColumn = -1;
    std::int32_t m_nMargin = 0;
    std::int32_t m_nDefRowHeight = 0;
    std::int32_t m_nDefColWidth = 0;
    QFont m_DefaultFont;
    std::vector<GridRowInfo> m_RowInfo;
    std::vector<GridColumnInfo> m_ColInfo;

    // Calls fn for every cell the grid holds (not those of source rows that
    // it reads from the source).
    void ForEachHeldCell(const std::function<void(CGridCell&)>& fn);

private:
    // A row's cells in column order; none while a source row is pending:
    // its cells are then read from the source.
    struct Row
    {
        std::vector<std::unique_ptr<CGridCell>> cells;
        bool pending = false;
    };

    // The cell to read: the held one, or for a pending row one filled from
    // the source into a slot of a small ring, which stays as it is until
    // that many reads later.
    const CGridCell* ReadCell(std::int32_t row, std::int32_t column) const;
    // A new cell's defaults, the format of the cell above (for a source row
    // the format the source rows were added under) and the column's template.
    void InitCell(CGridCell& cell, std::int32_t row, std::int32_t column) const;
    // Makes a pending row's cells from the source and holds them.
    void HoldRow(std::int32_t row) const;
    // AppendSourceRows of count rows, each row value put by put.
    bool AppendSourceRowsWith(std::size_t count,
                              const std::function<void(std::size_t, GridRowValue&)>& put);

    // Changes what the cell shows and redraws it; false without a cell.
    bool ChangeShownCell(std::int32_t row, std::int32_t column,
                         const std::function<void(CGridCell&)>& change);
    // Notifies and destroys every cell of the row.
    void DestroyRowCells(std::int32_t row);
    void SetModifiedBitEverywhere(bool on);
    // Moves the row numbers of the four selection sets at or beyond `from`
    // by delta; entries of row `drop` go.
    void ShiftSelectionRows(std::int32_t from, std::int32_t delta, std::int32_t drop);
    // Gives the entries of the four selection sets from row first on the
    // rows remap answers for theirs; an entry it answers nothing for goes.
    void RemapSelectionRows(std::int32_t first,
                            const std::function<std::optional<std::int32_t>(std::int32_t)>& remap);
    // While SortRows runs: the sort keys of the texts of the rows it sorts,
    // each made once however often the row is compared.
    struct SortTexts;
    SortTexts* m_pSortTexts = nullptr;
    // The texts of the column's rows from first on (count of them), upper-
    // cased as sort texts when upper, each of a source row that holds no
    // cells read from the source in one pass (ReadColumnTexts); nothing for
    // a held row. Empty when the source reads the column cell by cell only,
    // or no row of the range is pending.
    struct SourceTexts
    {
        std::vector<std::string> texts; // by row from first
        std::vector<bool> present;      // whether the row's text was read
    };
    SourceTexts ReadSourceTexts(std::int32_t column, std::int32_t first, std::size_t count,
                                bool upper) const;
    // Puts the rows of order, from firstRow on, in that order (order holds
    // the rows from firstRow on, each once); the focus and the selection go
    // with their rows.
    void MoveRowsInto(std::int32_t firstRow, const std::vector<std::int32_t>& order);
    // Whether a pasted line of these fields is a whole row: a field for each
    // non-fixed column, or for each non-fixed column with a heading.
    bool IsWholeRowLine(const std::vector<std::optional<std::string>>& fields) const;

    // Mutable: reading a cell of a source row fills a read slot, and a cell
    // asked for to be changed holds its row.
    mutable std::vector<Row> m_Rows;
    const IGridCellSource* m_pSource = nullptr;
    // The format of the cell above the first of the last source rows added,
    // by column: what a cell of a source row is made with.
    std::vector<std::uint32_t> m_SourceFormats;
    mutable std::array<CGridCell, 8> m_ReadSlots;
    mutable std::size_t m_NextReadSlot = 0;
    std::int32_t m_nCols = 0;
    std::int32_t m_nFixedRows = 0;
    std::int32_t m_nFixedCols = 0;
    bool m_bAppendRow = false;
    bool m_bModified = false;
    bool m_bEditable = true;
    bool m_bListMode = false;
    bool m_bSingleSelection = false;
    bool m_bEnableSelection = true;
    std::int32_t m_nSortColumn = -1;
    bool m_bSortAscending = true;
    GridCellRef m_FocusCell;
    GridCellRef m_SelectionAnchor;
    std::set<GridCellRef> m_SelectedCells;
    std::set<GridCellRef> m_PrevSelectedCells;
    std::set<std::int32_t> m_SelectedRows;
    std::set<std::int32_t> m_PrevSelectedRows;
    IGridNotifySink* m_pOwner = nullptr;
    std::int32_t m_nID = 0;
};
