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

class QPainter;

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

    // --- redrawing --------------------------------------------------------------
    bool RedrawCell(std::int32_t row, std::int32_t column) override;
    bool RedrawCell(const GridCellRef& cell) { return RedrawCell(cell.row, cell.column); }
    bool RepaintCell(std::int32_t row, std::int32_t column) override;
    bool InvalidateCell(std::int32_t row, std::int32_t column);
    void RedrawRange(const GridCellRange& range);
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

    // --- mouse seams ---------------------------------------------------------
    void SetMouseMode(std::int32_t mode);
    std::int32_t GetMouseMode() const { return m_nMouseMode; }
    // Extends the selection to the cell by the mouse mode.
    virtual void SelectToCell(const GridCellRef& cell);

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

private:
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
    bool DrawImage(QPainter* painter, std::int32_t image, Rect& rect);

    std::int32_t m_nGridLines = GVL_BOTH;
    bool m_bInLayout = false;
    bool m_bNoFocusLook = false;
    bool m_bNoSelHighlight = false;
    bool m_bFillToBottom = false;
    bool m_bTitleTips = true;
    std::int32_t m_nMouseMode = MOUSE_NOTHING;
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
