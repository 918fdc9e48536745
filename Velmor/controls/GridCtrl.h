#pragma once
// The grid control: the general table window of the program. Rows and
// columns of cells (CGridModel), the first of which may be fixed headings
// that do not scroll, drawn with the style's colours and scrolled by whole
// rows and columns with positions in pixels. Only what is visible is drawn,
// so that grids of tens of thousands of rows scroll smoothly.
//
// Editing, focus moves by key, sorting, the clipboard, the mouse, dropping,
// title tips and printing build on the seams here (SelectToCell, the mouse
// mode, EndEditing, IsEditing, DrawCell on any painter).
#include "Velmor/controls/GridModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPixmap>

#include <functional>
#include <memory>

class CGridCellTip;
class QMimeData;
class QPainter;
class QPrinter;

// What the printing protocol shares between its steps.
struct GridPrintInfo
{
    std::int32_t maxPage = 1;
    std::int32_t currentPage = 1;
    Rect drawRect; // the page part being drawn, in logical units
};

// The printed page in logical units, set by OnBeginPrinting.
struct GridPrintGeometry
{
    std::int32_t charWidth = 0;  // w: the sample text's width / 52
    std::int32_t charHeight = 0; // h
    std::int32_t pageWidth = 0;  // W: every column and 8 w
    std::int32_t pageHeight = 0; // H: W in the printable area's proportions
    std::int32_t rowArea = 0;    // R: room for the rows of one page
    std::int32_t deviceWidth = 0;
    std::int32_t deviceHeight = 0;
};

// The parts of a scroll request, for OnVScroll and OnHScroll.
enum GridScrollCode : std::int32_t
{
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};
enum GridScrollBar : std::int32_t
{
    SB_HORZ = 0,
    SB_VERT = 1,
};

class CGridCtrl : public QAbstractScrollArea, public CGridModel
{
public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // --- settings -----------------------------------------------------------
    void SetGridLines(std::int32_t mode);
    std::int32_t GetGridLines() const { return m_nGridLines; }
    // Drawing off: no drawing, no scroll-bar updates, no invalidation.
    // Turning it on again invalidates the window; with resetScrollBars the
    // bars are set up again. The previous setting.
    bool SetRedraw(bool on, bool resetScrollBars = false);
    void SetNoFocusLook(bool on) { m_bNoFocusLook = on; }
    void SetNoSelectionHighlight(bool on) { m_bNoSelHighlight = on; }
    // Cell background down to the bottom of the window instead of the
    // colour beyond the cells below the last row.
    void SetFillToBottom(bool on) { m_bFillToBottom = on; }
    void SetTitleTips(bool on) { m_bTitleTips = on; }
    bool GetTitleTips() const { return m_bTitleTips; }
    // The pictures cells show by index; the grid does not own them.
    void SetImageList(const QList<QPixmap>* images) { m_pImageList = images; }
    std::int32_t GetWheelScrollLines() const { return m_nWheelLines; }
    // The desktop's lines per wheel notch; -1 scrolls a page.
    static std::int32_t ReadWheelScrollLines();

    // --- colours (the disabled variants while the window is disabled) -----
    // From the style's palette; also when the palette changes, which
    // overwrites colours chosen by callers.
    void SetDefaultColours();
    void SetTextColour(COLORREF colour) { m_crText = colour; }
    void SetBkColour(COLORREF colour) { m_crBk = colour; }
    void SetFixedTextColour(COLORREF colour) { m_crFixedText = colour; }
    void SetFixedBkColour(COLORREF colour) { m_crFixedBk = colour; }
    void SetGridColour(COLORREF colour) { m_crGrid = colour; }
    COLORREF GetTextColour() const;
    COLORREF GetBkColour() const;
    COLORREF GetFixedTextColour() const;
    COLORREF GetFixedBkColour() const { return m_crFixedBk; }
    COLORREF GetOuterBkColour() const { return m_crOuterBk; }
    COLORREF GetGridColour() const { return m_crGrid; }

    // --- geometry (client pixels) -----------------------------------------
    std::int32_t GetCellMargin() const { return m_nMargin; }
    // The box of check-box and plus/minus cells.
    Size GetCheckBoxSize() const { return m_CheckBox; }
    // False for an invalid cell or one scrolled away.
    bool GetCellTopLeft(std::int32_t row, std::int32_t column, Point* point) const;
    // Right and bottom are the cell's last pixel.
    bool GetCellBounds(std::int32_t row, std::int32_t column, Rect* rect) const;
    // The bounds without the cell's image.
    bool GetCellTextBounds(std::int32_t row, std::int32_t column, Rect* rect) const;
    // Right and bottom just past the range.
    bool GetRangeBounds(const GridCellRange& range, Rect* rect) const;
    GridCellRef HitTestCell(Point point, bool allowFixed) const;
    // The top-left non-fixed cell at the scroll positions.
    GridCellRef GetFirstVisibleCell() const;
    // The non-fixed cells on screen; rect gets (0, 0, right, bottom).
    GridCellRange GetVisibleCellRange(Rect* rect = nullptr) const;
    bool IsCellOnScreen(std::int32_t row, std::int32_t column) const;
    // Whether the point is where a column (row) divider of the headings can
    // be dragged.
    bool IsOverColumnDivider(Point point) const;
    bool IsOverRowDivider(Point point) const;
    // The client area.
    Rect GetClientRect() const;

    // --- sizes ----------------------------------------------------------------
    bool AutoSizeColumn(std::int32_t column, std::int32_t minimum = 0);
    bool AutoSizeRow(std::int32_t row, std::int32_t minimum = 0);
    // Mode 1 on the column (-1: the last one).
    bool SetStretchColumn(std::int32_t column);
    // Mode 2, the columns' present widths as their shares.
    bool StretchAllColumns();
    void ApplyStretch() override;
    // Scrolls line by line until the cell shows.
    void EnsureVisible(std::int32_t row, std::int32_t column);
    // A dialog's list of rows edited in place: editable, one row selected at
    // a time, cells edited on the first click or by typing, no resizing of
    // rows or columns and no sorting by a heading click.
    void SetUpEditableList();
    // A list dialog's Remove: ends an edit and deletes the focus row when it
    // is firstRow or below it, leaving no row selected or focused. False,
    // changing nothing, without such a row.
    bool DeleteFocusRow(std::int32_t firstRow);
    // The list dialogs' Up and Down: swaps the focus row with the row by rows
    // away when both lie between firstRow and the last row, ending an edit
    // first; the focus (in column) and the selection follow the row. False,
    // changing nothing, when the row cannot move.
    bool MoveFocusRow(std::int32_t by, std::int32_t firstRow, std::int32_t column);

    // --- redrawing --------------------------------------------------------------
    bool RedrawCell(std::int32_t row, std::int32_t column) override;
    bool RedrawCell(const GridCellRef& cell) { return RedrawCell(cell.row, cell.column); }
    bool RepaintCell(std::int32_t row, std::int32_t column) override;
    bool InvalidateCell(std::int32_t row, std::int32_t column);
    void RedrawRange(const GridCellRange& range);
    // Only the rows on screen are drawn again: where the view stands is found
    // once, not once a cell (a selection of many rows changed far down).
    void RedrawRowsCells(const std::vector<std::int32_t>& rows) override;
    void RedrawRow(std::int32_t row);

    // --- scrolling -----------------------------------------------------------
    // The position in pixels; with track the thumb's while it is dragged.
    std::int32_t GetScrollPosition(std::int32_t bar, bool track = false) const;
    bool SetScrollPosition(std::int32_t bar, std::int32_t position);
    // The largest position; 0 when everything fits.
    std::int32_t GetScrollLimit(std::int32_t bar) const;
    void UpdateScrollBars() override;
    void OnVScroll(std::int32_t code);
    void OnHScroll(std::int32_t code);
    // While a selection is dragged outside the window.
    void StartAutoScroll();
    void StopAutoScroll();
    bool IsAutoScrolling() const { return m_AutoScroll.isActive(); }
    // One step of it with the cursor at point.
    void OnAutoScroll(Point point);

    // --- mouse -------------------------------------------------------------------
    void SetMouseMode(std::int32_t mode);
    std::int32_t GetMouseMode() const { return m_nMouseMode; }
    // Extends the selection to the cell by the mouse mode: 1 every cell, 2
    // columns, 3 rows, 4 cells; other modes nothing.
    virtual void SelectToCell(const GridCellRef& cell);
    void SetColumnResize(bool on) { m_bAllowColumnResize = on; }
    void SetRowResize(bool on) { m_bAllowRowResize = on; }
    void EnableDragAndDrop(bool on);
    bool GetDragAndDrop() const { return m_bDragAndDrop; }
    void SetSortOnHeadingClick(bool on) { m_bSortOnHeadingClick = on; }
    void SetEditOnFirstClick(bool on) { m_bEditOnFirstClick = on; }
    // A press on the box of a check-box cell ticks or clears it at once, also
    // on a cell that does not have the focus yet.
    void SetCheckOnBoxClick(bool on) { m_bCheckOnBoxClick = on; }
    // The box that a check-box (or plus-minus) cell shows, in client pixels;
    // false for other cells and for a cell that shows no box.
    bool GetCheckBoxRect(std::int32_t row, std::int32_t column, Rect* rect) const;
    // The press, release, double click and move of the left button, the
    // point in client pixels.
    void OnLButtonDown(Point point, Qt::KeyboardModifiers modifiers);
    void OnLButtonUp(Point point);
    void OnLButtonDblClk(Point point);
    void OnMouseMove(Point point, bool buttonDown);
    // A press on a heading row (a fixed column): selects columns (rows) or
    // everything, or sorts in list mode.
    virtual void OnFixedRowClick(const GridCellRef& cell);
    virtual void OnFixedColumnClick(const GridCellRef& cell);
    // Sends GN_BEGINDRAG with the selection's top-left cell when dragging is on.
    virtual void OnBeginDrag();
    // Sorting by a heading click: reverses an existing sort by the column.
    void SortOnHeadingClick(std::int32_t column);

    // --- keyboard ------------------------------------------------------------------
    void SetHandleTabKey(bool on) { m_bHandleTab = on; }
    void SetTypingStartsEditing(bool on) { m_bTypingStartsEditing = on; }
    // A key going down (GridKey codes), after GN_KEYDOWN: moves the focus
    // and the selection, or starts an edit (F2); false when the grid left
    // the key alone.
    bool OnKeyDown(std::uint32_t key, Qt::KeyboardModifiers modifiers);
    // A typed character: starts editing the focus cell with it.
    void OnChar(std::uint32_t character, Qt::KeyboardModifiers modifiers);

    // --- in-place editing ------------------------------------------------------------
    // Opens the editor of the cell's kind over it (or toggles a box); the
    // start character says why (GridKey codes, or the typed character).
    virtual void EditCell(std::int32_t row, std::int32_t column, std::uint32_t startCharacter);
    bool EditFocusCell();
    bool IsEditing() const override;
    // Ends the open edit, which commits it.
    void EndEditing() override;
    QWidget* GetEditor() const { return m_pEditor; }
    // An editor whose edit ended: no longer the open edit; it goes later,
    // and the grid takes the focus back.
    void ReleaseEditor(QWidget* editor);
    // The end of an edit: commits, sends GN_ENDCHANGE, grows the append row
    // and moves on by the ending key, starting the next edit.
    virtual void OnEndInPlaceEdit(const GridEndEditInfo& info);

    // --- clipboard and dropping ----------------------------------------------------
    // The selection as plain text and in the grid's own form; null when
    // nothing is selected.
    virtual std::unique_ptr<QMimeData> CopyTextFromGrid() const;
    // The clipboard's data for a text of one cell (what an editor copies): as
    // plain text, and in the grid's own form, so that a paste into the grid
    // puts it back into one cell, commas and all.
    static std::unique_ptr<QMimeData> CopyCellText(const std::string& text);
    // Pastes the data at the cell, the grid's own form before plain text
    // (whole rows of a list from the row's first non-fixed column on); false
    // without either, or when no cell took a field (with a beep). A cell that
    // kept its value for text it cannot read beeps too. After a paste that
    // set cells, the paste handler is told what went where. left, when
    // given, is set when a field with text was not taken (see
    // GridPasteReport).
    virtual bool PasteTextToGrid(std::int32_t row, std::int32_t column, const QMimeData* data,
                                 bool* left = nullptr);
    // What the owner does after a paste (or a drop) that set cells, told the
    // column the lines started at, the lines and the row each went to (-1
    // for none; see GridPasteReport).
    using PasteHandler = std::function<void(std::int32_t column, const GridTextBlock& lines,
                                            const std::vector<std::int32_t>& rows)>;
    void SetPasteHandler(PasteHandler handler) { m_Pasted = std::move(handler); }
    void OnEditCut();
    void OnEditCopy();
    // Pastes the clipboard at the focus cell. A row chosen by its heading
    // (in a list without a focus cell, the chosen row nearest the top) takes
    // it from its first editable cell on, whole rows from its first cell;
    // nothing chosen in a list: a beep. A list's focus cell that cannot be
    // edited takes it from the first editable cell to its right, whole rows
    // from the row's first cell. Other grids without a focus cell paste at
    // the top-left visible cell.
    void OnEditPaste();
    // Whether each would act now: a cell is selected (and, for cut, the grid
    // is editable); the grid is editable and the clipboard holds text.
    bool CanCut() const;
    bool CanCopy() const;
    bool CanPaste() const;

    // What the owner shows on a right click over the grid, or on the menu
    // key, at the point on the screen; none by default.
    void SetContextMenuHandler(std::function<void(const QPoint& global)> handler)
    {
        m_ContextMenu = std::move(handler);
    }
    // The sound of input the grid refuses (a paste that lands nowhere, a
    // character or a date an editor cannot take); the system's beep unless
    // set.
    void SetBeep(std::function<void()> beep) { m_Beep = std::move(beep); }
    void Beep() const;
    // A right click at the point of the grid's area: the grid takes the
    // focus, a cell that is not selected becomes the selection (its row in
    // list mode), a row heading chooses its row as a left click on it does
    // (a row already chosen keeps the choice and takes the focus, without a
    // column), a chosen cell keeps the choice and takes the focus (a list's
    // cell that cannot be edited gives it to its row, without a column), and
    // the owner's context menu opens at global.
    void OpenContextMenu(Point point, const QPoint& global);
    // The menu key or Shift+F10: the owner's context menu opens below the
    // active cell (else the selection's first cell), scrolled into view, and
    // acts on the selection as it stands.
    void OpenKeyboardContextMenu();
    // Where the keyboard acts: the focus cell, or for a row chosen by its
    // heading that row's first non-fixed cell; (-1, -1) without either.
    GridCellRef GetActiveCell() const;
    void OnEditSelectAll() { SelectEveryCell(); }
    // The drop handling; the results are the proposed actions
    // (Qt::IgnoreAction for none). Text dropped on a cell of a row, or on the
    // row's heading, is pasted as Paste would paste it with the focus there
    // (see PasteStartAt); the column headings take none. The cell where it
    // would start is marked while the drag is over it. A drag from a widget
    // of this program (source) moves, with Ctrl it copies; a drag from
    // another program (no source) always copies: the grid cannot know what
    // that program deletes.
    Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, Point point,
                               const QObject* source);
    Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, Point point,
                              const QObject* source);
    void OnDragLeave();
    // Drops the data at the point; the action the drop is taken with: none
    // when no field landed, a copy when a field with text was not taken (a
    // refused value, a row's Folder value on its read-only cell), so that a
    // source that moves deletes nothing the grid did not take, else the
    // action proposed.
    Qt::DropAction OnDrop(const QMimeData* data, Point point, Qt::DropAction proposed);
    GridCellRef GetDropCell() const { return m_DropCell; }
    // Where a paste meant for the cell of a row starts: a row's heading (any
    // column before the first non-fixed one) and a list's cell that cannot
    // be edited stand for the row (see RowPasteColumn); any other cell for
    // itself.
    GridCellRef PasteStartAt(const GridCellRef& cell, const QMimeData* data) const;

    // --- title tip -----------------------------------------------------------------
    // The tip that shows a cell's whole text; null until the grid is shown.
    CGridCellTip* GetTitleTip() const { return m_pTitleTip; }

    // --- printing ------------------------------------------------------------------
    // The printing protocol: set up (page count), each page, clean up. The
    // painter works on the printer's page.
    virtual void OnBeginPrinting(QPainter* painter, GridPrintInfo* info);
    virtual void OnPrint(QPainter* painter, GridPrintInfo* info);
    virtual void OnEndPrinting(QPainter* painter, GridPrintInfo* info);
    virtual void PrintColumnHeadings(QPainter* painter, GridPrintInfo* info);
    virtual void PrintHeader(QPainter* painter, GridPrintInfo* info);
    virtual void PrintFooter(QPainter* painter, GridPrintInfo* info);
    // Prints every page on the printer; false when it cannot be started.
    bool Print(QPrinter* printer);
    const GridPrintGeometry& GetPrintGeometry() const { return m_Print; }

    // --- drawing -----------------------------------------------------------------
    // Erases and paints the part of the grid in clip.
    virtual void OnDraw(QPainter* painter, const Rect& clip);
    virtual bool DrawFixedCell(QPainter* painter, std::int32_t row, std::int32_t column, Rect rect,
                               bool erase);
    virtual bool DrawCell(QPainter* painter, std::int32_t row, std::int32_t column, Rect rect,
                          bool erase);
    // The size the cell's content needs.
    virtual Size GetCellExtent(std::int32_t row, std::int32_t column) const;
    // A picture of the focus cell, the background colour transparent; null
    // without a focus cell on screen.
    virtual QPixmap CreateDragImage(Size* size) const;

protected:
    bool HasWindow() const override { return true; }
    IGridNotifySink* GetNotifySink() const override;
    void InvalidateGrid() override;
    void ResetVerticalScroll() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The title tip is a window of its own: it goes when the grid is hidden
    // (its dialog hidden or closed).
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Sets the mouse mode, extends the selection to the cell, and returns
    // to mode 0.
    void SelectWithMode(std::int32_t mode, const GridCellRef& cell);
    std::int32_t ListOrCellsMode() const
    {
        return GetListMode() ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
    }
    // A right click on the row heading: its row chosen, the focus on it.
    void ChooseRowOfHeading(const GridCellRef& heading);
    // Where a paste of the data into a row chosen as a whole, or at the
    // row's cell in column from that takes nothing, starts.
    std::int32_t RowPasteColumn(std::int32_t row, const QMimeData* data,
                                std::int32_t from = 0) const;
    // Where text dropped at the point would be pasted; (-1, -1) where no
    // drop is taken.
    GridCellRef DropCellAt(const QMimeData* data, Point point) const;
    // Moves the drop mark to the cell (none for (-1, -1)).
    void MarkDropCell(const GridCellRef& cell);
    // The focus position the key leads to from cell; cell itself when the
    // grid leaves the key alone, (-1, -1) when it is handled elsewhere.
    GridCellRef KeyTarget(GridCellRef cell, std::uint32_t key, bool shift, bool ctrl,
                          bool& handled);
    void DrawSizingBand(std::int32_t position, bool vertical);
    void PostCommand();
    // Draws one page's rows, or its headings, with their grid lines.
    void PrintRows(QPainter* painter, std::int32_t firstRow, std::int32_t endRow, bool headings);
    Rect PrintHeaderFooterText(QPainter* painter, const Rect& rect, const QString& text,
                               int flags) const;
    void OnSetFont(const QFont& font);
    bool IsOverDivider(Point point, bool rows) const;
    // A scroll request on either bar, by whole rows or columns.
    void Scroll(std::int32_t bar, std::int32_t code);
    void OnScrollAction(QScrollBar* bar, std::int32_t which, int action);
    void EraseBkgnd(QPainter* painter, const Rect& clip);
    // The pixel origin of a non-fixed row (column) counted from the first
    // non-fixed one.
    long long ScrolledOrigin(std::int32_t index, bool rows) const;
    bool IsPrinting(const QPainter* painter) const;
    // The box of a check-box (plus/minus) cell, at the left margin or centred.
    void DrawBox(QPainter* painter, const Rect& rect, bool centred, bool plusMinus, bool checked);
    // Where DrawBox draws the box in a cell's rectangle (the frame's last
    // pixels included).
    Rect BoxRect(const Rect& cell, bool centred) const;
    bool DrawImage(QPainter* painter, std::int32_t image, Rect& rect);

    std::int32_t m_nGridLines = GVL_BOTH;
    bool m_bInLayout = false;
    bool m_bNoFocusLook = false;
    bool m_bNoSelHighlight = false;
    bool m_bFillToBottom = false;
    bool m_bTitleTips = true;
    std::int32_t m_nMouseMode = MOUSE_NOTHING;
    bool m_bAllowColumnResize = false;
    bool m_bAllowRowResize = false;
    bool m_bDragAndDrop = false;
    bool m_bSortOnHeadingClick = false;
    bool m_bEditOnFirstClick = false;
    bool m_bCheckOnBoxClick = false;
    bool m_bHandleTab = true;
    bool m_bTypingStartsEditing = true;
    Point m_LeftClickDownPoint;
    Point m_LastMousePoint;
    GridCellRef m_LeftClickDownCell;
    GridCellRef m_DropCell;
    // The keys held with the last key or button press: Ctrl with the click
    // or F2 that starts an edit asks for the list of choice texts.
    Qt::KeyboardModifiers m_InputModifiers;
    std::function<void(const QPoint&)> m_ContextMenu;
    std::function<void()> m_Beep;
    PasteHandler m_Pasted;
    // The row or column being sized, its left (top) edge, and where the
    // band is drawn.
    std::int32_t m_nSizedIndex = -1;
    std::int32_t m_nSizedEdge = 0;
    std::int32_t m_nBand = -1;
    QWidget* m_pSizingBand = nullptr;
    QWidget* m_pEditor = nullptr;
    CGridCellTip* m_pTitleTip = nullptr;
    GridPrintGeometry m_Print;
    QFont m_PrinterFont;
    bool m_bHasPrinterFont = false;
    std::int32_t m_nResizeTolerance = 3;
    std::int32_t m_nWheelLines = 3;
    int m_WheelRemainder = 0;
    std::int32_t m_nVScrollMax = 0;
    std::int32_t m_nHScrollMax = 0;
    GridCellRef m_PaintedTopLeft{0, 0};
    QBasicTimer m_AutoScroll;
    const QList<QPixmap>* m_pImageList = nullptr;
    Size m_CheckBox;
    Size m_BaseUnits;

    COLORREF m_crText = 0;
    COLORREF m_crTextDisabled = 0;
    COLORREF m_crBk = 0;
    COLORREF m_crBkDisabled = 0;
    COLORREF m_crOuterBk = 0;
    COLORREF m_crFixedText = 0;
    COLORREF m_crFixedTextDisabled = 0;
    COLORREF m_crFixedBk = 0;
    COLORREF m_crGrid = 0;
    // The button face when the grid was made: the disabled background, the
    // colour beyond the cells and the grid lines keep it.
    COLORREF m_crStartFace = 0;
};
