#pragma once
// The owner-drawn cell control: a scrolling grid of equal cells, `across`
// cells per row and `down` rows per page, whose content an owner (or a
// subclass) draws. Each cell carries an item pointer of the owner's and a
// unique id that survives insertions, removals and sorting. The control keeps
// the cell order, the scroll position, a selection with selection-order
// numbers, a deferred redraw of single cells and a lazy queue of cells drawn
// one per idle event.
#include "Velmor/controls/OwnerCtl.h"

#include <QTimer>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class COwnerCellCtl;
class QScrollBar;

enum OwnerCellStyle : std::uint32_t
{
    OCS_LAZYDRAW = 0x01,      // the first drawing pass may decline a cell
    OCS_MULTISELECT = 0x02,   // Ctrl toggles, Shift extends
    OCS_HIDENOSCROLL = 0x04,  // an unneeded scroll bar hides rather than greys
    OCS_NOTIFYCLEAR = 0x08,   // the owner hears a selection cleared to nothing (-1)
    OCS_HSCROLL = 0x00100000, // a horizontal bar: scrolls by cells
    OCS_VSCROLL = 0x00200000, // a vertical bar: scrolls by rows
};

// Scroll codes of ScrollByCode.
enum OwnerCellScrollCode : std::int32_t
{
    OSB_LINEUP = 0,
    OSB_LINEDOWN = 1,
    OSB_PAGEUP = 2,
    OSB_PAGEDOWN = 3,
    OSB_THUMBPOSITION = 4,
    OSB_THUMBTRACK = 5,
};

// Drawing passes: complete; first (may decline); idle (result ignored).
enum OwnerCellPass : std::int32_t
{
    OCP_COMPLETE = 0,
    OCP_FIRST = 1,
    OCP_IDLE = 2,
};

// A cell by index (kind 0) or by uid (kind 1); any other kind is invalid.
struct OwnerCellRef
{
    std::int32_t kind = 0;
    std::int32_t index = 0;
    std::uint32_t uid = 0;

    static OwnerCellRef Index(std::int32_t index) { return {0, index, 0}; }
    static OwnerCellRef Uid(std::uint32_t uid) { return {1, 0, uid}; }
    static OwnerCellRef Invalid() { return {-1, 0, 0}; }
};

struct OwnerCellPos
{
    std::int32_t index = -1;
    std::uint32_t uid = 0;
    friend bool operator==(const OwnerCellPos&, const OwnerCellPos&) = default;
};
inline constexpr OwnerCellPos kInvalidCellPos{-1, 0};

// What the control sets on its scroll bar: the range 0..max, the page and the
// position, in the units it scrolls by; bar -1 when there is none.
struct OwnerCellScrollInfo
{
    std::int32_t bar = -1; // 0 horizontal, 1 vertical
    std::int32_t max = 0;
    std::int32_t page = 0;
    std::int32_t pos = 0;
    bool disableNoScroll = false;
    friend bool operator==(const OwnerCellScrollInfo&, const OwnerCellScrollInfo&) = default;
};

// Receives the cell control's callbacks; each default calls the control's
// twin virtual, but a right click (double click) goes to the owner's own
// OnCellClick (OnCellDblClick).
class COwnerCellCtlOwner : public COwnerCtlOwner
{
public:
    virtual void OnCellInserted(COwnerCellCtl* control, std::int32_t index, void* item);
    virtual void OnCellRemoved(COwnerCellCtl* control, void* item);
    virtual bool OnDrawCell(COwnerCellCtl* control, QPainter* painter, std::int32_t index,
                            const Rect& cell, const Rect& clip, std::int32_t pass);
    virtual int OnCompareCells(COwnerCellCtl* control, std::int32_t first, void* firstItem,
                               std::int32_t second, void* secondItem);
    virtual void OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                   std::uint32_t flags, int x, int y);
    virtual void OnCellLButtonUp(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                 std::uint32_t flags, int x, int y);
    virtual void OnCellLButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                     std::uint32_t flags, int x, int y);
    virtual void OnCellRButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                   std::uint32_t flags, int x, int y);
    virtual void OnCellRButtonUp(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                 std::uint32_t flags, int x, int y);
    virtual void OnCellRButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                     std::uint32_t flags, int x, int y);
    virtual void OnCellMouseMove(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                 std::uint32_t flags, int x, int y);
    virtual void OnCellMouseWheel(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                  std::uint32_t flags, int delta, int x, int y);
    virtual void OnCellKeyDown(COwnerCellCtl* control, std::uint32_t key, std::uint32_t repeat,
                               std::uint32_t flags);
    virtual void OnCellKeyUp(COwnerCellCtl* control, std::uint32_t key, std::uint32_t repeat,
                             std::uint32_t flags);
    virtual void OnCellChar(COwnerCellCtl* control, std::uint32_t character, std::uint32_t repeat,
                            std::uint32_t flags);
    virtual void OnCellClick(COwnerCellCtl* control, std::uint32_t flags, std::int32_t index);
    virtual void OnCellRClick(COwnerCellCtl* control, std::uint32_t flags, std::int32_t index);
    virtual void OnCellDblClick(COwnerCellCtl* control, std::int32_t index);
    virtual void OnCellRDblClick(COwnerCellCtl* control, std::int32_t index);
    virtual void OnSelectionChanged(COwnerCellCtl* control, std::int32_t index);
    virtual void OnCellHover(COwnerCellCtl* control, std::int32_t index);
    virtual void OnScrolled(COwnerCellCtl* control);
    virtual void OnUpdateScrollBars(COwnerCellCtl* control);

protected:
    ~COwnerCellCtlOwner() = default;
};

class COwnerCellCtl : public COwnerCtl
{
    friend class COwnerCellCtlOwner;

public:
    COwnerCellCtl(std::int32_t across, std::int32_t down, std::uint32_t style,
                  COwnerCellCtlOwner* owner, QWidget* parent = nullptr, std::int32_t id = 0,
                  EventSource* source = nullptr);
    ~COwnerCellCtl() override;

    std::uint32_t GetStyle() const { return m_nStyle; }
    // Returns the previous value; turning it on repaints and updates the bar.
    bool SetRedraw(bool on);
    void SetLayout(std::int32_t across, std::int32_t down);
    std::int32_t GetAcross() const { return m_nAcross; }
    std::int32_t GetDown() const { return m_nDown; }

    std::int32_t GetCellCount() const { return std::int32_t(m_Cells.size()); }
    std::int32_t GetFirstVisible() const { return m_nFirstVisible; }
    std::int32_t GetCellsPerPage() const { return m_nAcross * m_nDown; }
    std::int32_t GetSelectedCount() const { return std::int32_t(m_Selection.size()); }
    std::int32_t GetAnchor() const { return m_nAnchor; }
    std::int32_t GetFocus() const { return m_nFocus; }
    bool HasLaterPage() const { return m_nFirstVisible + GetCellsPerPage() < GetCellCount(); }
    bool HasEarlierPage() const { return m_nFirstVisible > 0; }

    std::int32_t ResolveCell(const OwnerCellRef& ref) const;
    // Raises for a kind-0 reference to a missing cell.
    std::uint32_t GetCellUid(const OwnerCellRef& ref) const;
    // Null outside the cells.
    void* GetCellItem(const OwnerCellRef& ref) const;
    bool IsCellVisible(const OwnerCellRef& ref) const;

    Rect GetSlotRect(std::int32_t slot) const;
    // The cell under a client point (-1: none) and the rectangle of its slot,
    // for -1 that of the slot after the last cell.
    std::int32_t HitTest(int x, int y, Rect* cell) const;
    void InvalidateCell(const OwnerCellRef& ref);
    void RedrawCellNow(const OwnerCellRef& ref);
    void QueueCellRedraw(const OwnerCellRef& ref, std::uint32_t ms);
    // The cells waiting for their idle pass, and for the deferred redraw.
    std::vector<std::int32_t> GetIdleQueue() const;
    std::vector<std::int32_t> GetRedrawSet() const;

    void ScrollTo(const OwnerCellRef& ref);
    void EnsureVisible(const OwnerCellRef& ref);
    void ScrollToRowOf(const OwnerCellRef& ref);
    void PageUp();
    void PageDown();
    void ScrollByCode(std::int32_t code, std::int32_t position);
    const OwnerCellScrollInfo& GetScrollInfo() const { return m_ScrollInfo; }

    void SelectOnly(const OwnerCellRef& ref, bool scrollIntoView);
    void SetSelected(const OwnerCellRef& ref, bool select);
    void ExtendSelectionTo(const OwnerCellRef& ref);
    // The cell's selection number, 0 when not selected.
    std::int32_t GetSelectionOrder(const OwnerCellRef& ref) const;
    OwnerCellPos FindSelectedFrom(const OwnerCellRef& ref) const;
    OwnerCellPos GetFirstSelected() const { return FindSelectedFrom(OwnerCellRef::Index(0)); }

    // position resolves to 0..count; any other the invalid position.
    OwnerCellPos InsertCellAt(const OwnerCellRef& position, void* item);
    std::int32_t InsertCells(std::int32_t n, void* const* items);
    OwnerCellPos InsertSorted(void* item);
    void RemoveCell(const OwnerCellRef& ref);
    void RemoveAllCells();
    void SortCells();

    // A frame for owners: lightest for an empty slot, darkest for a selected cell.
    static void DrawCellFrame(QPainter* painter, const Rect& rect, bool present, bool selected);

    void Invalidate() override;
    void RedrawNow() override;
    void InvalidateAfter(std::uint32_t ms) override;

    // The twins of the owner's callbacks.
    virtual void OnCellInserted(std::int32_t index, void* item);
    virtual void OnCellRemoved(void* item);
    virtual bool DrawCell(QPainter* painter, std::int32_t index, const Rect& cell, const Rect& clip,
                          std::int32_t pass);
    virtual int CompareCells(std::int32_t first, void* firstItem, std::int32_t second,
                             void* secondItem);
    virtual void OnCellLButtonDown(std::int32_t index, const Rect& cell, std::uint32_t flags, int x,
                                   int y);
    virtual void OnCellLButtonUp(std::int32_t index, const Rect& cell, std::uint32_t flags, int x,
                                 int y);
    virtual void OnCellLButtonDblClk(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                     int x, int y);
    virtual void OnCellRButtonDown(std::int32_t index, const Rect& cell, std::uint32_t flags, int x,
                                   int y);
    virtual void OnCellRButtonUp(std::int32_t index, const Rect& cell, std::uint32_t flags, int x,
                                 int y);
    virtual void OnCellRButtonDblClk(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                     int x, int y);
    virtual void OnCellMouseMove(std::int32_t index, const Rect& cell, std::uint32_t flags, int x,
                                 int y);
    virtual void OnCellMouseWheel(std::int32_t index, const Rect& cell, std::uint32_t flags,
                                  int delta, int x, int y);
    virtual void OnCellKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnCellKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnCellChar(std::uint32_t character, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnCellClick(std::uint32_t flags, std::int32_t index);
    virtual void OnCellRClick(std::uint32_t flags, std::int32_t index);
    virtual void OnCellDblClick(std::int32_t index);
    virtual void OnCellRDblClick(std::int32_t index);
    virtual void OnCellHover(std::int32_t index);
    virtual void OnSelectionChanged(std::int32_t index);
    virtual void OnScrolled();
    virtual void UpdateScrollBars();

    // The base's drawing and input, turned into cell callbacks.
    void OnDraw(QPainter* painter, const Rect& client, const Rect& draw) override;
    void OnLButtonDown(std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(std::uint32_t flags, int x, int y) override;
    void OnLButtonDblClk(std::uint32_t flags, int x, int y) override;
    void OnRButtonDown(std::uint32_t flags, int x, int y) override;
    void OnRButtonUp(std::uint32_t flags, int x, int y) override;
    void OnRButtonDblClk(std::uint32_t flags, int x, int y) override;
    void OnMouseMove(std::uint32_t flags, int x, int y) override;
    void OnMouseWheel(std::uint32_t flags, int delta, int x, int y) override;
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnChar(std::uint32_t character, std::uint32_t repeat, std::uint32_t flags) override;
    void OnSubclassed() override;
    // Works off one queued cell per idle event.
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws the cells of the page within area, all but the cell skip.
    void DrawSlots(QPainter* painter, const Rect& area, std::int32_t skip);
    struct Cell
    {
        std::uint32_t uid = 0;
        void* item = nullptr;
    };
    // The record of a cell; raises E_INVALIDARG at the site's lines.
    // The entry of uid in m_UidIndex, or its end.
    std::vector<std::pair<std::uint32_t, std::int32_t>>::iterator FindUid(std::uint32_t uid);
    std::vector<std::pair<std::uint32_t, std::int32_t>>::const_iterator
    FindUid(std::uint32_t uid) const;
    const Cell& CellAt(const OwnerCellRef& ref, int indexLine, int uidLine, int kindLine) const;
    COwnerCellCtlOwner* CellOwner() const { return m_pCellOwner; }
    void RequestScrollBarUpdate();
    // The scroll bar's thickness: its width when vertical, height when
    // horizontal.
    int BarExtent() const;
    void ClearDrawQueues();
    void SwapCells(std::int32_t a, std::int32_t b);
    void InvalidateIndex(std::int32_t index);
    void NotifySelectionChanged(std::int32_t index);
    void NotifyScrolled();
    bool NotifyDrawCell(QPainter* painter, std::int32_t index, const Rect& cell, const Rect& clip,
                        std::int32_t pass);
    // Draws one cell into the window at once.
    void DrawCellNow(std::int32_t index, const Rect& clip, std::int32_t pass);
    void OnRedrawSetTimer();
    void OnBarAction(int action);
    Rect CellClientRect() const;

    COwnerCellCtlOwner* m_pCellOwner;
    bool m_bRedraw = true;
    std::uint32_t m_nStyle;
    std::int32_t m_nAcross;
    std::int32_t m_nDown;
    std::vector<Cell> m_Cells;
    // Each cell's uid and index, in the order of the uids (a new cell's uid is
    // above every other, so it goes last): a cell put in before others moves
    // their indexes in one pass over a flat array.
    std::vector<std::pair<std::uint32_t, std::int32_t>> m_UidIndex;
    std::map<std::int32_t, std::int32_t> m_Selection;
    std::int32_t m_nFirstVisible = 0;
    std::int32_t m_nAnchor = -1;
    std::int32_t m_nFocus = -1;
    std::uint32_t m_nUidCounter = 0;
    std::int32_t m_nSelectionCounter = 0;
    std::map<std::int32_t, Rect> m_IdleQueue;
    std::set<std::int32_t> m_RedrawSet;
    QTimer m_RedrawSetTimer;
    OwnerCellScrollInfo m_ScrollInfo;
    QScrollBar* m_pBar = nullptr;
    // A single cell to draw in the paint under way instead of the page.
    struct DirectDraw
    {
        std::int32_t index = -1;
        Rect clip;
        std::int32_t pass = 0;
    };
    const DirectDraw* m_pDirect = nullptr;
};
