#pragma once
// The vocabulary of the grid control: cell references and ranges, the item
// record that reads and writes several cell attributes at once, the cell's
// state bits and kinds, row and column records, and the notifications the
// grid sends its owner. Widget-free: the data model and the tests use it
// without a window.
#include "SharedContainer.h"
#include "platform/com/Variant.h"
#include "platform/types.h"

#include <QFont>

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

using LRESULT = std::intptr_t;

// A cell; -1 in either field means no cell.
struct GridCellRef
{
    std::int32_t row = -1;
    std::int32_t column = -1;

    friend bool operator==(const GridCellRef&, const GridCellRef&) = default;
    // Ordered by row, then column (the order of the selection sets).
    friend auto operator<=>(const GridCellRef&, const GridCellRef&) = default;
};

// Cells from (minRow, minColumn) to (maxRow, maxColumn), both corners
// included. A row range has -1 in both column fields.
struct GridCellRange
{
    std::int32_t minRow = -1;
    std::int32_t minColumn = -1;
    std::int32_t maxRow = -1;
    std::int32_t maxColumn = -1;

    friend bool operator==(const GridCellRange&, const GridCellRange&) = default;
};

// Which fields of a GridItem are meant.
enum GridItemMask : std::uint32_t
{
    GIM_TEXT = 0x0001, // text with its null flag
    GIM_VALUE = 0x0002,
    GIM_KIND = 0x0004, // kind and decimals together
    GIM_IMAGE = 0x0008,
    GIM_STATE = 0x0010,
    GIM_BKCOLOUR = 0x0020,
    GIM_FGCOLOUR = 0x0040,
    GIM_FORMAT = 0x0080,
    GIM_FONT = 0x0100,
    GIM_ELLIPSIS = 0x0200,
    GIM_USERVALUE = 0x1000,
    GIM_VALUE2 = 0x2000,
};

// State bits of a cell.
enum GridCellState : std::uint32_t
{
    GCS_FOCUSED = 0x01,
    GCS_SELECTED = 0x02, // kept in step with the selected cells by SetItemState
    GCS_DROPTARGET = 0x04,
    GCS_READONLY = 0x08,
    GCS_MODIFIED = 0x20,
    GCS_NOHIGHLIGHT = 0x40,  // never drawn highlighted
    GCS_NOFOCUSLOOK = 0x80,  // not drawn with the focus look
    GCS_EDITONCLICK = 0x100, // edited on the first click, never the start of a drag
};

// What a cell's value means, how its text and value follow each other, how
// it is drawn.
enum GridCellKind : std::int32_t
{
    GCK_TEXT = 0,      // plain text; the value is kept apart
    GCK_CHOICE = 1,    // the value is one of the column's choices; the text is its text
    GCK_TEXTVALUE = 2, // the value is the text as a string
    GCK_INTEGER = 3,
    GCK_REAL = 4, // shown with the cell's decimals
    GCK_DATE = 5,
    GCK_CURRENCY = 6,
    GCK_CHECKBOX = 7,  // a box drawn from the value as a boolean
    GCK_OWNERDRAW = 8, // the text, then the owner paints on GN_OWNERDRAW
    GCK_PLUSMINUS = 9, // a plus (false) or minus (true) box
};

// Text layout flags of cells, with the values the stored formats use.
enum GridTextFormat : std::uint32_t
{
    DT_LEFT = 0x0000,
    DT_TOP = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_NOPREFIX = 0x0800,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
};

// The colour value that means "the grid's own colour".
constexpr COLORREF GRID_DEFAULT_COLOUR = 0xFF000000;

// Description of one cell, filled by callers to set or read the fields its
// mask names; also a column's item template.
struct GridItem
{
    GridItem() = default;
    GridItem(const GridItem&) = default;
    GridItem& operator=(const GridItem&) = default;
    // QFont has no move constructor, and its copy only shares the font's
    // data: a move that cannot throw lets the rows' vectors move their items
    // when they grow, where they would copy them.
    GridItem(GridItem&&) noexcept = default;
    GridItem& operator=(GridItem&&) noexcept = default;
    ~GridItem() = default;

    std::int32_t row = 0;
    std::int32_t column = 0;
    std::string text;
    bool textIsNull = true;
    Variant value;
    std::int32_t kind = GCK_TEXT;
    std::int32_t decimals = 0;
    std::uint32_t mask = 0;
    std::uint32_t state = 0;
    std::uint32_t format = DT_VCENTER | DT_SINGLELINE;
    std::int32_t ellipsis = 1; // 0 none, 1 end ellipsis, 2 path ellipsis
    std::int32_t image = -1;
    COLORREF bkColour = GRID_DEFAULT_COLOUR;
    COLORREF fgColour = GRID_DEFAULT_COLOUR;
    std::uint32_t userValue = 0;
    Variant value2; // kept with the cell, never interpreted by the grid
    QFont font;
};

// One entry of a column's choice list.
struct GridChoiceItem
{
    Variant value;
    std::string text;
    bool textIsNull = true;
};
// Columns share one list until one of them changes it.
using GridChoiceList = SharedContainer<std::vector<GridChoiceItem>>;

// Pushes one item at the end of the list (its own copy first, when shared).
void AppendChoiceItem(GridChoiceList& list, const Variant& value, const std::string& text);

// Column flags.
enum GridColumnFlags : std::uint32_t
{
    GCF_NOHEADINGSORT = 0x01, // a click on the heading does not sort by the column
    GCF_NOCOMPARE = 0x02,     // left out when rows are compared
};

// The caller's value of a row, as it set it: a whole number (VT_I4, what
// the rows of a whole job's listing hold) is kept in place, any other value
// apart.
class GridRowValue
{
public:
    GridRowValue() = default;
    GridRowValue(const GridRowValue& other)
        : m_pOther(other.m_pOther ? std::make_unique<Variant>(*other.m_pOther) : nullptr),
          m_Whole(other.m_Whole), m_IsWhole(other.m_IsWhole)
    {
    }
    GridRowValue& operator=(const GridRowValue& other)
    {
        if (this != &other)
            *this = GridRowValue(other);
        return *this;
    }
    GridRowValue(GridRowValue&&) noexcept = default;
    GridRowValue& operator=(GridRowValue&&) noexcept = default;
    ~GridRowValue() = default;

    void Set(const Variant& value)
    {
        m_IsWhole = value.vt() == VT_I4;
        m_Whole = m_IsWhole ? value.lVal() : 0;
        m_pOther = m_IsWhole || value.IsEmpty() ? nullptr : std::make_unique<Variant>(value);
    }
    void SetWhole(std::int32_t value)
    {
        m_pOther.reset();
        m_Whole = value;
        m_IsWhole = true;
    }
    Variant Get() const
    {
        if (m_IsWhole)
            return Variant(m_Whole);
        return m_pOther ? *m_pOther : Variant();
    }

private:
    std::unique_ptr<Variant> m_pOther;
    std::int32_t m_Whole = 0;
    bool m_IsWhole = false;
};

// A grid keeps one a row, also for rows whose cells it does not hold: the
// record is small.
struct GridRowInfo
{
    std::int32_t height = 0;
    std::int32_t nominal = 0;
    GridRowValue data; // the caller's row value
};

struct GridColumnInfo
{
    std::int32_t width = 0;
    std::int32_t nominal = 0; // the column's share in stretch mode 2
    Variant data;
    GridItem itemTemplate; // applied by its mask to cells made later
    GridChoiceList choices;
    std::uint32_t flags = 0;
};

// How grid lines are drawn.
enum GridLineMode : std::int32_t
{
    GVL_NONE = 0,
    GVL_HORZ = 1,
    GVL_VERT = 2,
    GVL_BOTH = 3,
};

// What the mouse is doing; drives the cursor and SelectToCell.
enum GridMouseMode : std::int32_t
{
    MOUSE_NOTHING = 0,
    MOUSE_SELECT_ALL = 1,
    MOUSE_SELECT_COL = 2,
    MOUSE_SELECT_ROW = 3,
    MOUSE_SELECT_CELLS = 4,
    MOUSE_OVER_ROW_DIVIDE = 6,
    MOUSE_SIZING_ROW = 7,
    MOUSE_OVER_COL_DIVIDE = 8,
    MOUSE_SIZING_COL = 9,
    MOUSE_PREPARE_EDIT = 10,
    MOUSE_PREPARE_DRAG = 11,
};

// The codes of the grid's notifications.
enum GridNotification : std::int32_t
{
    GN_CLICK = -2,
    GN_DBLCLK = -3,
    GN_SELCHANGING = -100, // the focus cell is about to move: old; new
    GN_SELCHANGED = -101,  // the focus cell has moved: new; old
    GN_DELETEITEM = -103,  // a cell is being destroyed
    GN_BEGINCHANGE = -105, // a cell's content is about to change
    GN_ENDCHANGE = -106,   // a cell's content has changed
    GN_BEGINDRAG = -109,
    GN_KEYDOWN = -120,     // a key went down, before the grid handles it
    GN_ROWCHANGING = -123, // list mode: new row; previously first selected row
    GN_ROWCHANGED = -124,  // list mode: new row; previously first selected row
    GN_SELECTION = -126,   // cells or rows were selected or deselected
    GN_DELETEROW = -128,   // a row is being removed
    GN_OWNERDRAW = -129,   // paint an owner-drawn cell
    GN_SORTBEGIN = -130,   // -1, sort column
    GN_SORTEND = -131,
};

class CGridModel;

// The payload of every notification; "other" names the previous or next
// cell where the code says so, else -1.
struct GridNotifyInfo
{
    const CGridModel* grid = nullptr;
    std::int32_t id = 0; // the grid's control id
    std::int32_t code = 0;
    std::int32_t row = -1;
    std::int32_t column = -1;
    std::int32_t otherRow = -1;
    std::int32_t otherColumn = -1;
};

// GN_OWNERDRAW: where to paint and the cell's text area.
struct GridDrawNotifyInfo : GridNotifyInfo
{
    QPainter* painter = nullptr;
    Rect rect;
};

// GN_KEYDOWN: the key and its flags.
struct GridKeyNotifyInfo : GridNotifyInfo
{
    std::uint16_t key = 0;
    std::uint32_t flags = 0;
};

// The key codes the grid's keyboard handling and its editors speak: the
// key that starts an edit or ends one.
enum GridKey : std::uint32_t
{
    GVK_NONE = 0,    // an edit started by a caller, or ended by a lost focus
    GVK_LBUTTON = 1, // an edit started by the mouse
    GVK_BACK = 8,
    GVK_TAB = 9,
    GVK_LINEFEED = 10, // Ctrl+Enter in an editor
    GVK_RETURN = 13,
    GVK_ESCAPE = 27,
    GVK_SPACE = 32,
    GVK_PRIOR = 33,
    GVK_NEXT = 34,
    GVK_END = 35,
    GVK_HOME = 36,
    GVK_LEFT = 37,
    GVK_UP = 38,
    GVK_RIGHT = 39,
    GVK_DOWN = 40,
    GVK_F2 = 113,
};

// What an in-place editor hands back when its edit ends: row, column, the
// text (GIM_TEXT) or the value (GIM_VALUE) that was edited, and in userValue
// the key that ended the edit. A record with neither commits nothing.
struct GridEndEditInfo
{
    GridItem item;
    bool shift = false; // Shift was down with the ending key
};

// The window the grid tells about what happens: its owner, else its parent.
class IGridNotifySink
{
public:
    virtual LRESULT OnGridNotify(const GridNotifyInfo& info) = 0;
    // A completed click on a cell of the grid with the control id; posted,
    // after the click's notifications.
    virtual void OnGridCommand(std::int32_t) {}

protected:
    ~IGridNotifySink() = default;
};
