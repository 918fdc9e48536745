// The grid's answers to the user: keys, typing and in-place editing, the
// mouse, the clipboard and dropping.
#include "Velmor/controls/GridCellEditors.h"
#include "Velmor/controls/GridCellTip.h"
#include "Velmor/controls/GridCellValues.h"
#include "Velmor/controls/GridCtrl.h"
#include "platform/com/VariantChangeType.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Ctrl+Enter is the line feed that editors end with.
std::uint32_t GridKeyOfEvent(const QKeyEvent* event)
{
    // Ctrl changes the result for Return alone. The line feed it becomes lets keyPressEvent pass
    // it to OnKeyDown as a movement key, while a plain Return goes to OnChar.
    const std::uint32_t key = GridKeyOf(event->key());
    return key == GVK_RETURN && (event->modifiers() & Qt::ControlModifier) ? GVK_LINEFEED : key;
}

Point PointOf(const QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    return Point{point.x(), point.y()};
}

// The VT_BOOL reading of a box value; fallback when it does not convert.
bool BoxValue(const Variant& value, bool fallback)
{
    // The fallback covers values that cannot be read as a flag. EditCell passes true for
    // plus/minus cells and false for check boxes, so an unreadable plus/minus value counts as set
    // and the first click clears it.
    Variant flag;
    if (FAILED(VariantChangeType(flag, value, 0, VT_BOOL)))
        return fallback;
    return flag.boolVal() != VARIANT_FALSE;
}

// The grid's own form of copied cells: a JSON object whose "cells" are an
// array of rows, each an array of the cells' texts, null for a cell the copy
// did not take; "rows" is true for whole rows of a list.
const QString kGridCellsFormat = QStringLiteral("application/x-velmor-grid-cells");

bool HasText(const QMimeData* data)
{
    // Null is accepted and counts as no text, so callers can pass what the clipboard returns
    // without a check of their own.
    return data && (data->hasText() || data->hasFormat(kGridCellsFormat));
}

struct GridCells
{
    // A field without a value is a cell the copy did not take, which differs from a cell whose
    // text is empty. Paste code gets the block with that difference intact.
    GridTextBlock block;
    bool wholeRows = false;
};

QByteArray GridCellsData(const GridCells& cells)
{
    QJsonArray rows;
    for (const std::vector<std::optional<std::string>>& fields : cells.block) {
        QJsonArray row;
        // A missing field is written as null so that the fields after it keep their columns. The
        // row "a", nothing, "" becomes ["a",null,""].
        for (const std::optional<std::string>& field : fields)
            row.append(field ? QJsonValue(QString::fromStdString(*field)) : QJsonValue());
        rows.append(row);
    }
    const QJsonObject object{{QStringLiteral("cells"), rows},
                             {QStringLiteral("rows"), cells.wholeRows}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Nothing when the data is not in that form.
std::optional<GridCells> ReadGridCells(const QByteArray& data)
{
    // Malformed JSON gives a null document, whose object is empty, so the array test below also
    // catches broken data and a missing "cells" member.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonValue rows = document.object().value(QStringLiteral("cells"));
    if (!rows.isArray())
        return std::nullopt;
    GridCells cells;
    // A missing or non-boolean "rows" reads as false, which makes the block ordinary cells.
    cells.wholeRows = document.object().value(QStringLiteral("rows")).toBool();
    for (const QJsonValue& row : rows.toArray()) {
        // One entry that is not an array rejects the whole block; the rows read so far are dropped
        // with it.
        if (!row.isArray())
            return std::nullopt;
        std::vector<std::optional<std::string>>& fields = cells.block.emplace_back();
        // Whatever is not a string, numbers included, becomes a field without a value. It still
        // takes its place in the row, so the later fields do not shift left.
        for (const QJsonValue& field : row.toArray()) {
            if (field.isString())
                fields.emplace_back(field.toString().toStdString());
            else
                fields.emplace_back();
        }
    }
    return cells;
}

// The data's cells in the grid's own form; nothing without it.
std::optional<GridCells> GridCellsOf(const QMimeData* data)
{
    return data->hasFormat(kGridCellsFormat) ? ReadGridCells(data->data(kGridCellsFormat))
                                             : std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Keyboard

bool CGridCtrl::event(QEvent* event)
{
    // Tab moves the focus cell rather than the focus, when the grid handles it.
    QKeyEvent* tab = m_bHandleTab ? GridTabPress(event) : nullptr;
    // Shift+Tab passes this test and moves backwards; Tab with Ctrl or Alt stays with the base
    // class. Returning true marks the event as dealt with, so Qt does not go on to move the focus
    // to another widget.
    if (tab && !(tab->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        keyPressEvent(tab);
        return true;
    }
    return QAbstractScrollArea::event(event);
}

// A key passes through up to three stages: the sink is told first, then OnKeyDown may move the
// focus cell or start an edit with F2, and what it declines goes to OnChar as a character or to
// the base class.
void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    // Qt turns the menu key into a context-menu event, but not Shift+F10.
    if (m_ContextMenu && event->key() == Qt::Key_F10 &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        OpenKeyboardContextMenu();
        return;
    }
    // EditCell reads these modifiers later, to tell whether Ctrl was held when the edit was asked
    // for. They must be stored before a path that can reach it.
    m_InputModifiers = event->modifiers();
    if (m_pTitleTip)
        m_pTitleTip->Hide();
    GridKeyNotifyInfo info;
    info.grid = this;
    info.id = GetDlgCtrlID();
    info.code = GN_KEYDOWN;
    info.key = std::uint16_t(GridKeyOfEvent(event));
    info.flags = std::uint32_t(event->modifiers());
    if (IGridNotifySink* sink = GetNotifySink())
        sink->OnGridNotify(info);

    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Shift is added here so that KeyTarget
    // sees a backward Tab whatever modifiers came with the event.
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    const std::uint32_t key = GridKeyOfEvent(event);
    // Return, Escape and Backspace skip the movement code. When OnKeyDown returns false, as for
    // Tab in the last cell, the key falls through to the tests below.
    if (key != GVK_NONE && key != GVK_RETURN && key != GVK_ESCAPE && key != GVK_BACK &&
        OnKeyDown(key, modifiers))
        return;
    // Control characters below 32 and the delete character 0x7F do not start an edit, nor does a
    // text of more than one UTF-16 unit. Backspace and Return have codes of their own and are let
    // through first.
    const QString text = event->text();
    if (key == GVK_BACK || key == GVK_RETURN)
        OnChar(key, modifiers);
    else if (text.size() == 1 && text[0].unicode() >= 32 && text[0] != QChar(0x7F))
        OnChar(text[0].unicode(), modifiers);
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// Works out where a key leads from the given cell without moving the focus, though Ctrl+End and
// Ctrl+Home scroll the view. handled turns false for a key that is no movement and for a Tab with
// nowhere to go; an arrow at the edge returns the same cell and still counts as handled.
GridCellRef CGridCtrl::KeyTarget(GridCellRef cell, std::uint32_t key, bool shift, bool ctrl,
                                 bool& handled)
{
    const std::int32_t fixedRows = GetFixedRowCount();
    const std::int32_t fixedCols = GetFixedColumnCount();
    const std::int32_t lastRow = GetRowCount(true) - 1;
    const std::int32_t lastCol = GetColumnCount() - 1;
    handled = true;
    switch (key) {
    case GVK_TAB:
        // A column below 0 means the focus holds a row without a column. Tab then enters at the
        // first non-fixed column and Shift+Tab at the last. The range test catches a grid with
        // fixed columns alone: with one column, and that one fixed, lastCol is 0 and fixedCols is
        // 1.
        if (cell.column < 0) {
            cell.column = shift ? lastCol : fixedCols;
            if (cell.column < fixedCols || cell.column > lastCol)
                handled = false;
        } else if (!shift) {
            // With fixedCols 1, lastCol 4 and lastRow 9, Tab goes from row 3, column 4 to row 4,
            // column 1. From row 9, column 4 it is not handled, so the key can leave the grid.
            if (cell.column < lastCol)
                ++cell.column;
            else if (cell.row < lastRow)
                cell = GridCellRef{cell.row + 1, fixedCols};
            else
                handled = false;
        } else {
            if (cell.column > fixedCols)
                --cell.column;
            else if (cell.row > fixedRows)
                cell = GridCellRef{cell.row - 1, lastCol};
            else
                handled = false;
        }
        break;
    case GVK_LINEFEED:
        if (cell.row < lastRow)
            cell = GridCellRef{cell.row + 1, fixedCols};
        break;
    case GVK_END:
        if (ctrl) {
            OnVScroll(SB_BOTTOM);
            cell.row = lastRow;
            // Rows of no height at the end are passed over upwards, but the search does not go
            // above the first non-fixed row.
            while (cell.row > fixedRows && GetRowHeight(cell.row) == 0)
                --cell.row;
        } else {
            cell.column = lastCol;
        }
        break;
    case GVK_HOME:
        if (ctrl) {
            OnVScroll(SB_TOP);
            cell.row = fixedRows;
        } else {
            cell.column = fixedCols;
        }
        break;
    case GVK_LEFT:
        if (cell.column < 0)
            cell.column = lastCol;
        else if (cell.column > fixedCols)
            --cell.column;
        break;
    case GVK_RIGHT:
        if (cell.column < 0)
            cell.column = fixedCols;
        else if (cell.column < lastCol)
            ++cell.column;
        break;
    case GVK_UP:
        if (cell.row > fixedRows)
            --cell.row;
        break;
    case GVK_DOWN:
        if (cell.row < lastRow)
            ++cell.row;
        break;
    default:
        handled = false;
        break;
    }
    return cell;
}

// Moves the focus cell, or starts an edit on F2, and returns whether the key was used.
// OnEndInPlaceEdit also calls it, to carry on with the key that ended an edit.
bool CGridCtrl::OnKeyDown(std::uint32_t key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const GridCellRef focus = GetFocusCell();
    // A focus without a column, as a click on a row heading leaves it, takes keys only in single
    // selection.
    if (focus.row < 0 || (focus.column < 0 && !GetSingleSelection()))
        return false;
    if (key == GVK_F2) {
        if (focus.column < 0)
            return false;
        // EditCell treats GVK_SPACE like a click, so F2 also toggles a check box and opens a
        // choice list, not just a text editor.
        EditCell(focus.row, focus.column, GVK_SPACE);
        return true;
    }

    GridCellRef next = focus;
    if (key == GVK_PRIOR || key == GVK_NEXT) {
        // The focus moves by as many rows as the view scrolled, so it keeps its place on the
        // screen. If the top row goes from 10 to 25, a focus on row 12 goes to 27. When the view
        // cannot scroll further, the focus jumps to the first non-fixed or the last row instead.
        const std::int32_t top = GetFirstVisibleCell().row;
        OnVScroll(key == GVK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
        const std::int32_t moved = GetFirstVisibleCell().row - top;
        if (moved == 0)
            next.row = key == GVK_PRIOR ? GetFixedRowCount() : GetRowCount(true) - 1;
        else
            next.row = std::clamp(next.row + moved, GetFixedRowCount(), GetRowCount(true) - 1);
    } else {
        bool handled = false;
        next = KeyTarget(focus, key, shift, ctrl, handled);
        if (!handled)
            return false;
        // Repeats skip rows and columns of no size; End, Home and Ctrl+Enter
        // move on sideways.
        std::uint32_t repeat = key;
        if (key == GVK_LINEFEED || key == GVK_HOME)
            repeat = GVK_LEFT;
        else if (key == GVK_END)
            repeat = ctrl ? GVK_UP : GVK_RIGHT;
        GridCellRef previous = focus;
        // Steps on until the cell has some size or a step no longer moves. With columns 3 and 4 of
        // width 0, Right from column 2 ends on column 5.
        while (next != previous && next.row >= 0 && next.column >= 0 &&
               (GetRowHeight(next.row) == 0 || GetColumnWidth(next.column) == 0)) {
            previous = next;
            bool again = false;
            // Ctrl is passed as false so that a repeat goes one cell at a time and does not scroll
            // to an end again. Shift is kept because it gives a repeated Tab its direction.
            next = KeyTarget(next, repeat, shift, false, again);
            if (!again)
                break;
        }
    }
    // The key counts as used even though nothing moves, so an Up in the first row neither reaches
    // the base class nor touches the selection.
    if (next == focus)
        return true;

    SetFocusCell(next);
    // During a mouse gesture a key moves the focus but leaves the selection to the gesture. The
    // mode is set for a moment because SelectToCell chooses what to select by m_nMouseMode.
    if (GetMouseMode() == MOUSE_NOTHING) {
        ForgetPreviousSelection();
        m_nMouseMode = GetListMode() ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
        // Without Shift the anchor follows the focus and the selection starts anew there. With
        // Shift the anchor stays and the selection reaches from it to the new cell. Tab is the
        // exception, since its Shift means backwards, not extend.
        if (!shift || key == GVK_TAB)
            SetSelectionAnchor(next);
        SelectToCell(next);
        m_nMouseMode = MOUSE_NOTHING;
    }
    EnsureVisible(next.row, next.column);
    return true;
}

void CGridCtrl::OnChar(std::uint32_t character, Qt::KeyboardModifiers modifiers)
{
    // With Ctrl held, during a mouse gesture, or with typing switched off, a character starts
    // nothing. A missing focus cell needs no test here, because EditCell turns away cells that are
    // not valid.
    if ((modifiers & Qt::ControlModifier) || GetMouseMode() != MOUSE_NOTHING ||
        !m_bTypingStartsEditing || (character == GVK_TAB && m_bHandleTab))
        return;
    const GridCellRef focus = GetFocusCell();
    EditCell(focus.row, focus.column, character);
}

// Selects as if the mouse were in the given mode. Afterwards the mode is MOUSE_NOTHING and not the
// one before the call, so a caller that needs the old mode must set it again.
void CGridCtrl::SelectWithMode(std::int32_t mode, const GridCellRef& cell)
{
    m_nMouseMode = mode;
    SelectToCell(cell);
    m_nMouseMode = MOUSE_NOTHING;
}

// The one place where the mouse mode decides the shape of the selection: whole grid, columns, rows
// or cells. In the other modes, such as sizing or preparing a drag, it selects nothing.
void CGridCtrl::SelectToCell(const GridCellRef& cell)
{
    switch (m_nMouseMode) {
    case MOUSE_SELECT_ALL:
        SelectAll(true);
        break;
    case MOUSE_SELECT_COL:
        SelectColumnSpan(cell);
        break;
    case MOUSE_SELECT_ROW:
        SelectRowSpan(cell.row, cell.column, false);
        break;
    case MOUSE_SELECT_CELLS:
        SelectCellSpan(cell);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// In-place editing

bool CGridCtrl::IsEditing() const
{
    return m_pEditor != nullptr;
}

void CGridCtrl::EndEditing()
{
    // A cast from a null pointer gives null, so the call does nothing when no editor is open. Any
    // new kind of editor outside these two classes needs a branch here, or it will not be ended.
    if (auto* edit = dynamic_cast<CGridEditBase*>(m_pEditor))
        edit->End(GVK_NONE);
    else if (auto* list = dynamic_cast<CGridListEditor*>(m_pEditor))
        list->End(GVK_NONE);
}

void CGridCtrl::ReleaseEditor(QWidget* editor)
{
    // An editor that is no longer the open one is ignored, so a late call from it cannot drop the
    // editor that followed.
    if (m_pEditor != editor)
        return;
    // The pointer is cleared first, so IsEditing already answers false to whatever hiding the
    // editor and moving the focus set off.
    m_pEditor = nullptr;
    // The focus must be read before hide, which takes it away. An editor that is a window of its
    // own counts as having had it, so the keyboard returns to the grid.
    const bool hadFocus = editor->hasFocus() || editor->isWindow();
    editor->hide();
    // The editor may still be running one of its own handlers, so it is deleted from the event
    // loop and not at once.
    editor->deleteLater();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

// True means there was a full focus cell to try, not that an editor opened: EditCell can still
// refuse the cell. GVK_NONE is no click, so a box keeps its value and a choice list stays shut.
bool CGridCtrl::EditFocusCell()
{
    const GridCellRef focus = GetFocusCell();
    if (focus.row < 0 || focus.column < 0)
        return false;
    EditCell(focus.row, focus.column, GVK_NONE);
    return true;
}

// Opens the editor that fits the cell's kind, or changes a box directly without one.
// startCharacter tells what asked for the edit: GVK_LBUTTON and GVK_SPACE stand for a deliberate
// pick by the user, other values are the typed character or the key that led here.
void CGridCtrl::EditCell(std::int32_t row, std::int32_t column, std::uint32_t startCharacter)
{
    if (!IsValidCell(row, column))
        return;
    // The cell is scrolled into view before the tests, since one that is off the screen is refused
    // and its bounds place the editor.
    EnsureVisible(row, column);
    Rect rect;
    if (!IsCellEditable(row, column) || !IsCellOnScreen(row, column) ||
        !GetCellBounds(row, column, &rect))
        return;
    // The earlier edit ends before the item is read below, so the new editor starts from what the
    // cell holds after that edit. A refused cell returns above and leaves an open editor alone.
    EndEditing();
    // Where no line is drawn at a side, the cell's area takes in the pixel the line would use.
    // With no grid lines, a right of 50 becomes 51 here and 52 as an edge below; with both kinds
    // of line it becomes 51.
    if (GetGridLines() == GVL_NONE || GetGridLines() == GVL_HORZ)
        rect.right += 1;
    if (GetGridLines() == GVL_NONE || GetGridLines() == GVL_VERT)
        rect.bottom += 1;
    // Right and bottom as edges, past the cell's last pixel.
    rect.right += 1;
    rect.bottom += 1;

    GridItem item;
    item.row = row;
    item.column = column;
    item.mask = GIM_TEXT | GIM_VALUE | GIM_FORMAT;
    GetItem(item);
    const std::int32_t kind = GetItemKind(row, column);
    const bool byUser = startCharacter == GVK_LBUTTON || startCharacter == GVK_SPACE;

    // An owner-drawn cell gets no editor from the grid. A pick is passed on as GN_BEGINCHANGE and
    // the rest is up to whoever listens.
    if (kind == GCK_OWNERDRAW) {
        if (byUser)
            SendNotify(row, column, GN_BEGINCHANGE);
        return;
    }
    if (kind == GCK_CHECKBOX || kind == GCK_PLUSMINUS) {
        // A box cell with an empty value has no state to flip and is left as it is.
        if (item.value.IsEmpty())
            return;
        const bool old = BoxValue(item.value, kind == GCK_PLUSMINUS);
        bool now = old;
        // A pick flips the value, while typed '+' and '-' set a plus/minus cell to true or false.
        // Any other character leaves the box alone.
        if (byUser)
            now = !old;
        else if (kind == GCK_PLUSMINUS && startCharacter == '+')
            now = true;
        else if (kind == GCK_PLUSMINUS && startCharacter == '-')
            now = false;
        else
            return;
        // A '+' on a cell that is already true ends here, before any notification, so listeners
        // hear of real changes only.
        if (now == old && kind == GCK_PLUSMINUS)
            return;
        // The order matters to listeners: GN_BEGINCHANGE goes out while the old value is still in
        // the cell, GN_ENDCHANGE once the new one is stored and marked as modified.
        SendNotify(row, column, GN_BEGINCHANGE);
        SetItemValue(row, column, Variant::FromBool(now));
        SetModified(true, row, column);
        SendNotify(row, column, GN_ENDCHANGE);
        RedrawCell(row, column);
        return;
    }

    SendNotify(row, column, GN_BEGINCHANGE);
    const GridChoiceList choices = GetColumnChoices(column);
    if (kind == GCK_CHOICE) {
        if (!byUser)
            return;
        std::int32_t selected = -1;
        // The first choice whose value equals the cell's wins. When none does, selected stays -1
        // and the list opens without a match.
        for (std::size_t i = 0; i < choices->size() && selected < 0; ++i)
            if (GridVariantEqual((*choices)[i].value, item.value))
                selected = std::int32_t(i);
        m_pEditor = new CGridListEditor(this, row, column, rect, choices, selected, false);
        return;
    }
    if (kind == GCK_DATE || kind == GCK_CURRENCY) {
        m_pEditor = new CGridLocaleFormEditor(this, row, column, rect, item.format, kind,
                                              item.value, startCharacter);
        return;
    }
    // A cell of another kind whose column has choices can still offer them: a pick with Ctrl held
    // opens a list of their texts in place of the text editor. Each item's value is its own text,
    // because the cell stores text and not the choice's value.
    if (byUser && !choices->empty() && (m_InputModifiers & Qt::ControlModifier)) {
        GridChoiceList texts;
        std::int32_t selected = -1;
        for (const GridChoiceItem& choice : *choices) {
            // The size before the item is appended is the index it will get: when the third choice
            // matches, two are already in the list and selected becomes 2. Later duplicates do not
            // replace the first match.
            if (selected < 0 && choice.text == item.text)
                selected = std::int32_t(texts->size());
            AppendChoiceItem(texts, Variant::FromString(choice.text), choice.text);
        }
        m_pEditor = new CGridListEditor(this, row, column, rect, texts, selected, true);
        return;
    }
    const auto filter = kind == GCK_INTEGER ? CGridTextEditor::FILTER_INTEGER
                        : kind == GCK_REAL  ? CGridTextEditor::FILTER_REAL
                                            : CGridTextEditor::FILTER_ANY;
    // The editor may end at once (a start character it hands back); it
    // is the open edit only while it lasts.
    auto* editor = new CGridTextEditor(this, row, column, rect, item.format, item.text,
                                       startCharacter, filter, GridKindTakesLineBreaks(kind));
    // m_pEditor must not be left pointing to an editor that has ended, or IsEditing would report
    // an edit that is over.
    if (!editor->HasEnded())
        m_pEditor = editor;
}

// Stores the result of an edit, tells the listeners, and then, if a movement key ended the edit,
// moves on and opens the next cell. The mask says whether a value, a text or both came back.
void CGridCtrl::OnEndInPlaceEdit(const GridEndEditInfo& info)
{
    const std::int32_t row = info.item.row;
    const std::int32_t column = info.item.column;
    if (!IsValidCell(row, column))
        return;
    bool changed = false;
    if (info.item.mask & GIM_VALUE) {
        // The comparison comes before the store, which would otherwise make the new and old values
        // equal.
        changed = !GridVariantEqual(info.item.value, GetItemValue(row, column));
        OnEndEditCellValue(row, column, info.item.value);
    }
    if (info.item.mask & GIM_TEXT) {
        changed = changed || info.item.text != GetItemText(row, column);
        OnEndEditCell(row, column, info.item.text);
    }
    RedrawCell(row, column);
    SendNotify(row, column, GN_ENDCHANGE);
    // A real change in the last counted row makes that row part of the grid: for row 7 of a count
    // of 8, the row count is set to 8. Ending the edit without a change adds no row.
    if (changed && GetAppendRow() && row == GetRowCount(true) - 1)
        SetRowCount(GetRowCount(true));

    const std::uint32_t key = info.item.userValue;
    // Only movement keys go further. With any other key the edit just ends and the focus stays.
    switch (key) {
    case GVK_TAB:
    case GVK_LINEFEED:
    case GVK_PRIOR:
    case GVK_NEXT:
    case GVK_END:
    case GVK_HOME:
    case GVK_LEFT:
    case GVK_UP:
    case GVK_RIGHT:
    case GVK_DOWN:
        break;
    default:
        return;
    }
    const Qt::KeyboardModifiers modifiers = info.shift ? Qt::ShiftModifier : Qt::NoModifier;
    OnKeyDown(key, modifiers);
    // Read-only cells are passed over sideways, so Up, Down and the page keys have no repeat. End
    // carries on to the right, away from the cell it reached, and so does a line feed from the
    // start of its row.
    const std::uint32_t repeat = key == GVK_LINEFEED || key == GVK_END                   ? GVK_RIGHT
                                 : key == GVK_HOME                                       ? GVK_LEFT
                                 : key == GVK_TAB || key == GVK_LEFT || key == GVK_RIGHT ? key
                                                                                         : GVK_NONE;
    GridCellRef focus = GetFocusCell();
    // Stops at a cell that can be written, or when a step leaves the focus where it was, as at the
    // last cell. Tab from column 2 with column 3 read-only opens the editor in column 4.
    while (repeat != GVK_NONE && IsCellReadOnly(focus.row, focus.column)) {
        OnKeyDown(repeat, modifiers);
        if (GetFocusCell() == focus)
            break;
        focus = GetFocusCell();
    }
    if (!IsCellReadOnly(focus.row, focus.column))
        EditCell(focus.row, focus.column, key);
}

// ---------------------------------------------------------------------------
// Mouse

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    m_InputModifiers = event->modifiers();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(PointOf(event), event->modifiers());
    else
        QAbstractScrollArea::mousePressEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(PointOf(event));
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_InputModifiers = event->modifiers();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(PointOf(event));
    else
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // For a move Qt reports no single button, so the held ones are taken from buttons().
    OnMouseMove(PointOf(event), event->buttons() & Qt::LeftButton);
}

// A press is sorted out in a fixed order: press on the focus cell, unselecting a row, focus, drag,
// divider, and last the selection with a possible edit. Most early cases set a mode and leave the
// work to OnMouseMove and OnLButtonUp.
void CGridCtrl::OnLButtonDown(Point point, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Must be read before setFocus below. A press that merely brings the focus to the grid is not
    // to start a drag.
    const bool hadFocus = hasFocus();
    if (m_pTitleTip)
        m_pTitleTip->Hide();
    // The point and cell of the press outlive this call: the release compares the point to tell a
    // click from a drag, and moves and double clicks check the cell.
    m_LeftClickDownPoint = point;
    m_LeftClickDownCell = HitTestCell(point, true);
    const GridCellRef cell = m_LeftClickDownCell;
    SendNotify(cell.row, cell.column, GN_CLICK);
    if (!IsValidCell(cell))
        return;
    // With Shift the old anchor stays, so the selection made further down extends from it.
    if (!shift)
        SetSelectionAnchor(cell);
    const bool wasEditing = IsEditing();
    EndEditing();
    setFocus(Qt::MouseFocusReason);

    // A press on the focus cell waits for the release to start the edit, so that moving away can
    // still turn it into a drag. If an editor was open, the press has just closed it and does no
    // more. Ctrl in a list goes on, to unselect the row below.
    if (cell == GetFocusCell() && (!ctrl || !GetListMode())) {
        if (!wasEditing)
            m_nMouseMode = MOUSE_PREPARE_EDIT;
        return;
    }
    const std::int32_t fixedRows = GetFixedRowCount();
    const std::int32_t fixedCols = GetFixedColumnCount();
    // The hover code in OnMouseMove has already set these modes when the pointer is over a
    // divider. Focus and row selection then stay as they are, since the press is meant for sizing.
    if (m_nMouseMode != MOUSE_OVER_COL_DIVIDE && m_nMouseMode != MOUSE_OVER_ROW_DIVIDE) {
        if (!m_bSortOnHeadingClick && cell.row < fixedRows)
            return;
        // Ctrl on a chosen row of a multiple-selection list takes the row out. The focus is
        // cleared if it stood on that row, and the return keeps the code below from selecting the
        // row again.
        if (ctrl && GetListMode() && !GetSingleSelection() && IsRowSelected(cell.row)) {
            SendNotify(cell.row, -1, GN_ROWCHANGING);
            SetRowSelected(cell.row, false);
            SendNotify(cell.row, -1, GN_ROWCHANGED);
            SendNotify(-1, -1, GN_SELECTION);
            if (GetFocusCell().row == cell.row)
                SetFocusCell(-1, -1);
            SetMouseMode(MOUSE_NOTHING);
            return;
        }
        // A column heading leaves no focus at all, and a row heading leaves the row without a
        // column. GetActiveCell, KeyTarget and the paste code rely on that second form.
        if (cell.row < fixedRows)
            SetFocusCell(-1, -1);
        else if (cell.column < fixedCols)
            SetFocusCell(cell.row, -1);
        else
            SetFocusCell(cell);
    }

    const std::uint32_t state = GetItemState(cell.row, cell.column);
    // A press on something already chosen may begin a drag, so the selection is not changed yet;
    // if the button comes up without a drag, OnLButtonUp selects instead. Outside a list, cells
    // with GCS_EDITONCLICK are left out so that they reach EditCell below.
    if (m_bDragAndDrop && hadFocus &&
        (GetListMode() ? IsRowSelected(cell.row)
                       : (state & GCS_SELECTED) && !(state & GCS_EDITONCLICK))) {
        m_nMouseMode = MOUSE_PREPARE_DRAG;
        return;
    }

    // Looks for a divider again, for a press that was not preceded by a move over it.
    if (m_nMouseMode == MOUSE_NOTHING) {
        if (m_bAllowColumnResize && IsOverColumnDivider(point))
            SetMouseMode(MOUSE_OVER_COL_DIVIDE);
        else if (m_bAllowRowResize && IsOverRowDivider(point))
            SetMouseMode(MOUSE_OVER_ROW_DIVIDE);
    }
    const std::int32_t tolerance = m_nResizeTolerance;
    if (m_nMouseMode == MOUSE_OVER_COL_DIVIDE || m_nMouseMode == MOUSE_OVER_ROW_DIVIDE) {
        const bool columns = m_nMouseMode == MOUSE_OVER_COL_DIVIDE;
        Point origin;
        if (!GetCellTopLeft(columns ? 0 : cell.row, columns ? cell.column : 0, &origin)) {
            SetMouseMode(MOUSE_NOTHING);
            return;
        }
        std::int32_t index = columns ? cell.column : cell.row;
        std::int32_t edge = columns ? origin.x : origin.y;
        const std::int32_t at = columns ? point.x : point.y;
        const std::int32_t size = columns ? GetColumnWidth(index) : GetRowHeight(index);
        // Just after a divider the pointer is in the next column, but the one before it is meant.
        // With a tolerance of 3 and column 4 starting at 200, a press at 202 sizes column 3. A
        // column of size 0 is taken itself, which lets it be dragged open again.
        if (at - edge < tolerance && size != 0 && index > 0) {
            --index;
            if (!GetCellTopLeft(columns ? 0 : index, columns ? index : 0, &origin)) {
                SetMouseMode(MOUSE_NOTHING);
                return;
            }
            edge = columns ? origin.x : origin.y;
        }
        // From here the moves draw the band and the release sets the size, measured from
        // m_nSizedEdge, the left or top edge of the sized column or row.
        m_nMouseMode = columns ? MOUSE_SIZING_COL : MOUSE_SIZING_ROW;
        m_nSizedIndex = index;
        m_nSizedEdge = edge;
        DrawSizingBand(at, columns);
        return;
    }

    if (ctrl)
        KeepSelectionInNext();
    if (cell.row < fixedRows)
        OnFixedRowClick(cell);
    else if (cell.column < fixedCols)
        OnFixedColumnClick(cell);
    else
        SelectWithMode(ListOrCellsMode(), cell);
    // Undoes the need for KeepSelectionInNext: what was kept applies to this one click and must
    // not carry over to the next selection.
    ForgetPreviousSelection();
    Rect box;
    const bool onBox =
        m_bCheckOnBoxClick && GetCheckBoxRect(cell.row, cell.column, &box) && box.PtInRect(point);
    // An edit starts on this very press when the grid or the cell asks for it, or when the press
    // hit the check box itself. Otherwise the press may grow into a selection, so scrolling at the
    // edges is started; OnLButtonUp stops it.
    if (cell.row >= fixedRows && cell.column >= fixedCols &&
        (m_bEditOnFirstClick || (state & GCS_EDITONCLICK) || onBox))
        EditCell(cell.row, cell.column, GVK_LBUTTON);
    else
        StartAutoScroll();
    m_LastMousePoint = point;
}

// A negative position hides the band. The widget is made on first use and belongs to the viewport,
// which deletes it.
void CGridCtrl::DrawSizingBand(std::int32_t position, bool vertical)
{
    // A 2-pixel band that shows where the divider goes while it is dragged.
    if (!m_pSizingBand) {
        m_pSizingBand = new QWidget(viewport());
        // The band lies under the pointer during the drag; without this it would take the mouse
        // events that the grid needs.
        m_pSizingBand->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pSizingBand->setAutoFillBackground(true);
        QPalette colours = m_pSizingBand->palette();
        colours.setColor(QPalette::Window, palette().color(QPalette::WindowText));
        m_pSizingBand->setPalette(colours);
    }
    m_nBand = position;
    if (position < 0) {
        m_pSizingBand->hide();
        return;
    }
    const Rect client = GetClientRect();
    if (vertical)
        m_pSizingBand->setGeometry(position, 0, 2, client.Height());
    else
        m_pSizingBand->setGeometry(0, position, client.Width(), 2);
    m_pSizingBand->show();
}

void CGridCtrl::OnLButtonUp(Point point)
{
    StopAutoScroll();
    // The mode is copied because the calls below can change m_nMouseMode before the tests are
    // done.
    const std::int32_t mode = m_nMouseMode;
    if (mode == MOUSE_PREPARE_EDIT) {
        const GridCellRef focus = GetFocusCell();
        // The edit put off by OnLButtonDown starts now. A focus cell that cannot be edited is
        // selected instead.
        if (IsCellEditable(focus))
            EditCell(focus.row, focus.column, GVK_LBUTTON);
        else
            SelectWithMode(ListOrCellsMode(), focus);
    } else if (mode == MOUSE_PREPARE_DRAG) {
        m_LeftClickDownCell = HitTestCell(point, true);
        if (!IsValidCell(m_LeftClickDownCell))
            return;
        SelectWithMode(ListOrCellsMode(), m_LeftClickDownCell);
    } else if (mode == MOUSE_SIZING_COL || mode == MOUSE_SIZING_ROW) {
        const bool columns = mode == MOUSE_SIZING_COL;
        DrawSizingBand(-1, columns);
        // A release at the very point of the press is a click, not a drag, and leaves the size
        // alone.
        if (!(point == m_LeftClickDownPoint)) {
            // With the edge at 120, a release at 180 gives a width of 60, and a release left of
            // the edge gives 0, never a negative size.
            const std::int32_t size = std::max((columns ? point.x : point.y) - m_nSizedEdge, 0);
            if (columns) {
                SetColumnWidth(m_nSizedIndex, size);
                ApplyStretch();
            } else {
                SetRowHeight(m_nSizedIndex, size);
            }
            UpdateScrollBars();
            InvalidateGrid();
        }
    }
    SetMouseMode(MOUSE_NOTHING);
    if (IsValidCell(m_LeftClickDownCell))
        PostCommand();
}

void CGridCtrl::PostCommand()
{
    // The call is queued, so the sink runs from the event loop after the mouse event is finished.
    // With the grid as context, Qt drops the call if the grid is destroyed first, and the sink is
    // looked up when the call runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (IGridNotifySink* sink = GetNotifySink())
                sink->OnGridCommand(GetDlgCtrlID());
        },
        Qt::QueuedConnection);
}

void CGridCtrl::OnLButtonDblClk(Point point)
{
    const GridCellRef cell = HitTestCell(point, true);
    SendNotify(cell.row, cell.column, GN_DBLCLK);
    const std::int32_t mode = m_nMouseMode;
    if (mode == MOUSE_OVER_COL_DIVIDE || mode == MOUSE_OVER_ROW_DIVIDE) {
        const bool columns = mode == MOUSE_OVER_COL_DIVIDE;
        Point origin;
        if (IsValidCell(cell) &&
            GetCellTopLeft(columns ? 0 : cell.row, columns ? cell.column : 0, &origin)) {
            // As in OnLButtonDown, a point just after the divider means the column or row before
            // it, here to be fitted to its contents.
            std::int32_t index = columns ? cell.column : cell.row;
            if ((columns ? point.x - origin.x : point.y - origin.y) < m_nResizeTolerance &&
                index > 0)
                --index;
            if (columns)
                AutoSizeColumn(index, 0);
            else
                AutoSizeRow(index, 0);
            InvalidateGrid();
        }
    } else if (mode == MOUSE_NOTHING && IsValidCell(m_LeftClickDownCell) &&
               m_LeftClickDownCell.row >= GetFixedRowCount() &&
               m_LeftClickDownCell.column >= GetFixedColumnCount()) {
        const GridCellRef focus = GetFocusCell();
        EditCell(focus.row, focus.column, GVK_LBUTTON);
    }
}

// With the button held in a gesture, a move extends the selection, drags the band or begins a
// drag. Otherwise it sets the divider modes that the next press reads, and shows the title tip.
void CGridCtrl::OnMouseMove(Point point, bool buttonDown)
{
    const Rect client = GetClientRect();
    if (point.x < 0 || point.y < 0 || point.x > client.right || point.y > client.bottom) {
        // The button held from a press in the grid, as with a capture; a
        // divider being dragged stays with its band at the edge.
        if (buttonDown && IsValidCell(m_LeftClickDownCell) && m_nMouseMode != MOUSE_SIZING_COL &&
            m_nMouseMode != MOUSE_SIZING_ROW) {
            m_nMouseMode = MOUSE_PREPARE_DRAG;
            OnBeginDrag();
        }
        return;
    }
    if (buttonDown && m_nMouseMode != MOUSE_NOTHING) {
        const GridCellRef cell = HitTestCell(point, true);
        switch (m_nMouseMode) {
        case MOUSE_SELECT_COL:
        case MOUSE_SELECT_ROW:
        case MOUSE_SELECT_CELLS:
            // The work is done once for each cell entered, not for each pixel moved. Over headings
            // the focus takes the same forms as after a press.
            if (IsValidCell(cell) && cell != GetFocusCell()) {
                if (cell.row < GetFixedRowCount())
                    SetFocusCell(-1, -1);
                else if (cell.column < GetFixedColumnCount())
                    SetFocusCell(cell.row, -1);
                else
                    SetFocusCell(cell);
                SelectToCell(cell);
            }
            break;
        case MOUSE_SIZING_ROW:
            // The band stops at the sized row's own edge, in step with the release, where the size
            // does not go below 0.
            DrawSizingBand(std::max(point.y, m_nSizedEdge), false);
            break;
        case MOUSE_SIZING_COL:
            DrawSizingBand(std::max(point.x, m_nSizedEdge), true);
            break;
        case MOUSE_PREPARE_EDIT:
            // Leaving the focus cell turns the prepared edit into a drag. Without drag and drop
            // the edit stays prepared and starts at the release.
            if (cell != GetFocusCell() && m_bDragAndDrop) {
                m_nMouseMode = MOUSE_PREPARE_DRAG;
                OnBeginDrag();
            }
            break;
        case MOUSE_PREPARE_DRAG:
            OnBeginDrag();
            break;
        default:
            break;
        }
    } else {
        if (m_bAllowColumnResize && IsOverColumnDivider(point))
            SetMouseMode(MOUSE_OVER_COL_DIVIDE);
        else if (m_bAllowRowResize && IsOverRowDivider(point))
            SetMouseMode(MOUSE_OVER_ROW_DIVIDE);
        else if (m_nMouseMode != MOUSE_NOTHING)
            SetMouseMode(MOUSE_NOTHING);
        // No tip over a divider. The tip gets the bounds of both the text and the cell, and the
        // cell's own font.
        if (m_nMouseMode == MOUSE_NOTHING && GetTitleTips() && m_pTitleTip) {
            const GridCellRef cell = HitTestCell(point, true);
            Rect text;
            Rect bounds;
            if (IsValidCell(cell) && GetCellTextBounds(cell.row, cell.column, &text) &&
                GetCellBounds(cell.row, cell.column, &bounds))
                m_pTitleTip->Show(text, GetCellText(cell.row, cell.column, false), 0, &bounds,
                                  &GetItemFont(cell.row, cell.column));
        }
    }
    m_LastMousePoint = point;
}

// In a list a column heading sorts; otherwise it selects its column, or the whole grid from the
// corner above the fixed columns.
void CGridCtrl::OnFixedRowClick(const GridCellRef& cell)
{
    if (!IsValidCell(cell))
        return;
    if (GetListMode())
        SortOnHeadingClick(cell.column);
    else
        SelectWithMode(cell.column < GetFixedColumnCount() ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL,
                       cell);
}

void CGridCtrl::OnFixedColumnClick(const GridCellRef& cell)
{
    if (IsValidCell(cell))
        SelectWithMode(cell.row < GetFixedRowCount() ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW, cell);
}

void CGridCtrl::SortOnHeadingClick(std::int32_t column)
{
    if (!m_bSortOnHeadingClick || (GetColumnFlags(column) & GCF_NOHEADINGSORT))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A second click on the sorted column reverses the order; another column starts ascending.
    const bool ascending = column == GetSortColumn() ? !GetSortAscending() : true;
    SortByColumn(column, ascending);
    InvalidateGrid();
    QApplication::restoreOverrideCursor();
}

// Only announces the drag, with the top left corner of the selection as its cell. No drag object
// is made here.
void CGridCtrl::OnBeginDrag()
{
    if (!m_bDragAndDrop)
        return;
    const GridCellRange bounds = GetSelectionBounds();
    SendNotify(bounds.minRow, bounds.minColumn, GN_BEGINDRAG);
}

// ---------------------------------------------------------------------------
// Clipboard

std::unique_ptr<QMimeData> CGridCtrl::CopyTextFromGrid() const
{
    const std::optional<std::string> text = GetSelectionText();
    if (!text)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(*text));
    if (std::optional<GridTextBlock> block = GetSelectionBlock()) {
        // A list without chosen cells copies its chosen rows whole.
        const bool wholeRows = GetListMode() && GetSelectedCells().empty();
        data->setData(kGridCellsFormat, GridCellsData({std::move(*block), wholeRows}));
    }
    return data;
}

std::unique_ptr<QMimeData> CGridCtrl::CopyCellText(const std::string& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(text));
    data->setData(kGridCellsFormat, GridCellsData({GridTextBlock{{text}}, false}));
    return data;
}

// Writes the data from the given cell on and returns whether anything was pasted. When there is no
// text it returns before setting left, so a caller must give that a value first, as OnDrop does.
bool CGridCtrl::PasteTextToGrid(std::int32_t row, std::int32_t column, const QMimeData* data,
                                bool* left)
{
    if (!HasText(data))
        return false;
    const std::optional<GridCells> cells = GridCellsOf(data);
    // Whole rows go back into a list's rows as they were, column by column,
    // wherever in the row the paste starts.
    if (cells && cells->wholeRows && GetListMode())
        column = GetFixedColumnCount();
    // The grid's own form is preferred because it keeps cells not taken apart from empty ones.
    // Plain text has to be split into fields, with the target cell taken into account.
    const GridTextBlock lines =
        cells ? cells->block : ReadPastedTextAt(row, column, data->text().toStdString());
    GridPasteReport report;
    const bool pasted = PasteBlock(row, column, lines, &report);
    // Beeps for a paste that went in partly as well, when some of it was refused.
    if (!pasted || report.refused)
        Beep();
    if (pasted && m_Pasted)
        m_Pasted(column, lines, report.rows);
    if (left)
        *left = report.left;
    return pasted;
}

void CGridCtrl::OnEditCut()
{
    if (!IsEditable())
        return;
    std::unique_ptr<QMimeData> data = CopyTextFromGrid();
    if (!data)
        return;
    // The clipboard takes ownership of the data, hence the release. The copy is made before the
    // cells are cleared, which would leave nothing to copy.
    QGuiApplication::clipboard()->setMimeData(data.release());
    CutSelectedText();
}

void CGridCtrl::OnEditCopy()
{
    if (std::unique_ptr<QMimeData> data = CopyTextFromGrid())
        QGuiApplication::clipboard()->setMimeData(data.release());
}

bool CGridCtrl::CanCut() const
{
    return IsEditable() && CanCopy();
}

bool CGridCtrl::CanCopy() const
{
    return HasClipboardCells();
}

bool CGridCtrl::CanPaste() const
{
    return IsEditable() && HasText(QGuiApplication::clipboard()->mimeData());
}

void CGridCtrl::Beep() const
{
    if (m_Beep)
        m_Beep();
    else
        QApplication::beep();
}

void CGridCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_ContextMenu) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    // From the keyboard Qt gives the middle of the widget, which says
    // nothing of where the user stands.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        OpenKeyboardContextMenu();
    } else {
        const QPoint at = event->pos();
        OpenContextMenu(Point{at.x(), at.y()}, event->globalPos());
    }
    event->accept();
}

void CGridCtrl::OpenKeyboardContextMenu()
{
    if (!m_ContextMenu)
        return;
    // The steps build on one another: the edit ends, the anchor cell is found, it is scrolled into
    // view, and then its bounds are read. The menu opens at the cell's lower left corner, or at
    // the viewport's top left when there is no cell.
    if (IsEditing())
        EndEditing();
    setFocus(Qt::PopupFocusReason);
    GridCellRef anchor = GetActiveCell();
    if (!IsValidCell(anchor)) {
        const GridCellRange chosen = BoundsOf(GetClipboardCells());
        if (IsValidRange(chosen))
            anchor = GridCellRef{chosen.minRow, chosen.minColumn};
    }
    QPoint at(0, 0);
    if (IsValidCell(anchor)) {
        EnsureVisible(anchor.row, anchor.column);
        Rect cell;
        if (GetCellBounds(anchor.row, anchor.column, &cell))
            at = QPoint(cell.left, cell.bottom);
    }
    m_ContextMenu(viewport()->mapToGlobal(at));
}

// The cell that stands for the user's position. With one fixed column, a focus on row 5 without a
// column gives row 5, column 1; without a usable row the result is -1, -1.
GridCellRef CGridCtrl::GetActiveCell() const
{
    const GridCellRef focus = GetFocusCell();
    if (IsValidCell(focus))
        return focus;
    // A row chosen by its heading holds the focus without a column.
    if (focus.row >= GetFixedRowCount() && IsValidCell(focus.row, GetFixedColumnCount()))
        return GridCellRef{focus.row, GetFixedColumnCount()};
    return GridCellRef{-1, -1};
}

void CGridCtrl::OpenContextMenu(Point point, const QPoint& global)
{
    if (IsEditing())
        EndEditing();
    setFocus(Qt::PopupFocusReason);
    const GridCellRef cell = HitTestCell(point, true);
    // Over a column heading the choice stays as it is.
    const bool overRow = IsValidCell(cell) && cell.row >= GetFixedRowCount();
    if (overRow && cell.column < GetFixedColumnCount()) {
        ChooseRowOfHeading(cell);
    } else if (overRow &&
               (GetListMode() ? !IsRowSelected(cell.row) : GetSelectedCells().count(cell) == 0)) {
        // The focus may stand on the row already without its selection.
        ClearSelection();
        if (GetListMode()) {
            // The row is selected first and the focus set after it, so that it ends on the cell
            // under the pointer.
            FocusAndSelectRow(cell.row, true);
            SetFocusCell(cell);
        } else {
            SetFocusCell(cell);
            // The anchor goes along, so that a later Shift selection starts from this cell.
            SetSelectionAnchor(cell);
            SetSelectedRange(GridCellRange{cell.row, cell.column, cell.row, cell.column}, true);
        }
    } else if (overRow) {
        // Inside the choice the choice stays and the focus moves to where
        // the user pointed, so that a paste starts there. A list's cell that
        // takes nothing stands for its row, as its heading does.
        if (GetListMode() && !IsCellEditable(cell))
            SetFocusCell(cell.row, -1);
        else
            SetFocusCell(cell);
    }
    if (m_ContextMenu)
        m_ContextMenu(global);
}

// Outside a list there is no row selection to ask, so a row counts as chosen when its non-fixed
// cells are all selected; the loop stops at the first that is not.
void CGridCtrl::ChooseRowOfHeading(const GridCellRef& heading)
{
    const std::int32_t row = heading.row;
    bool chosen = GetListMode() && IsRowSelected(row);
    if (!GetListMode()) {
        const std::set<GridCellRef>& cells = GetSelectedCells();
        chosen = true;
        for (std::int32_t column = GetFixedColumnCount(); chosen && column < GetColumnCount();
             ++column)
            chosen = cells.contains(GridCellRef{row, column});
    }
    // The choice stays; the focus moves to the row, without a column, so
    // that what the menu does starts there.
    if (chosen) {
        SetFocusCell(row, -1);
        return;
    }
    // As a left click on the heading chooses its row.
    ClearSelection();
    SetSelectionAnchor(heading);
    SetFocusCell(row, -1);
    SelectWithMode(MOUSE_SELECT_ROW, heading);
}

void CGridCtrl::OnEditPaste()
{
    if (!IsEditable())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    GridCellRef target = GetFocusCell();
    if (IsValidCell(target)) {
        target = PasteStartAt(target, data);
    } else {
        // A row chosen by its heading; in a list without one, the chosen
        // row nearest the top: never a row the user did not choose.
        std::int32_t row = GetActiveCell().row;
        if (row < 0 && GetListMode()) {
            const std::set<std::int32_t>& rows = GetSelectedRows();
            // The set is ordered, so lower_bound passes over fixed rows and gives the topmost
            // chosen one: with one fixed row and rows 2 and 5 chosen, row 2.
            const auto chosen = rows.lower_bound(GetFixedRowCount());
            if (chosen == rows.end() || !IsValidCell(*chosen, GetFixedColumnCount())) {
                Beep();
                return;
            }
            row = *chosen;
        }
        // The column -1 makes PasteStartAt treat the row as if its heading had been picked.
        // Outside a list, a grid with no focus row takes the paste at its first visible cell.
        target = row >= 0 ? PasteStartAt(GridCellRef{row, -1}, data) : GetFirstVisibleCell();
    }
    if (IsValidCell(target))
        PasteTextToGrid(target.row, target.column, data);
}

// Paste and drop both find their start here, so the cell marked during a drag is the one a paste
// would use.
GridCellRef CGridCtrl::PasteStartAt(const GridCellRef& cell, const QMimeData* data) const
{
    // A row's heading stands for its row: the paste goes from the row's
    // first editable cell, whole rows from its first cell.
    if (cell.column < GetFixedColumnCount())
        return GridCellRef{cell.row, RowPasteColumn(cell.row, data)};
    // So does a list's cell that takes nothing (its read-only first column,
    // the first cell a user sees in the row), from the first editable cell
    // to its right.
    if (GetListMode() && !IsCellEditable(cell))
        return GridCellRef{cell.row, RowPasteColumn(cell.row, data, cell.column)};
    return cell;
}

std::int32_t CGridCtrl::RowPasteColumn(std::int32_t row, const QMimeData* data,
                                       std::int32_t from) const
{
    // Without text there is nothing to fit to the row, so the answer is the starting column, moved
    // past the fixed ones.
    if (!HasText(data))
        return std::max(from, GetFixedColumnCount());
    const std::optional<GridCells> cells = GridCellsOf(data);
    if (cells && cells->wholeRows)
        return GetFixedColumnCount();
    return GetRowPasteColumn(
        row, cells ? cells->block : ReadPastedTextAt(row, from, data->text().toStdString()), from);
}

// ---------------------------------------------------------------------------
// Dropping

void CGridCtrl::EnableDragAndDrop(bool on)
{
    // The flag also governs outgoing drags, in OnLButtonDown and OnBeginDrag. The viewport needs
    // the setting too, as it is the widget that lies under the pointer.
    m_bDragAndDrop = on;
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
}

// Gives the cell where a drop would start, or an invalid one when the drop is not possible.
// OnDragOver and OnDrop both use it, so what is marked and what is written agree.
GridCellRef CGridCtrl::DropCellAt(const QMimeData* data, Point point) const
{
    if (!m_bDragAndDrop || !IsEditable() || !HasText(data))
        return GridCellRef{};
    // A drop goes where a paste at the cell under it would: a row's heading
    // and a cell that takes nothing give it to the row. The headings of the
    // columns and the corner take none.
    const GridCellRef cell = HitTestCell(point, true);
    if (!IsValidCell(cell) || cell.row < GetFixedRowCount())
        return GridCellRef{};
    const GridCellRef start = PasteStartAt(cell, data);
    return IsValidCell(start) ? start : GridCellRef{};
}

void CGridCtrl::MarkDropCell(const GridCellRef& cell)
{
    // Moves within one cell change nothing. Otherwise the old mark is removed before the new one
    // is set, so at most one cell is marked; an invalid cell just removes the mark.
    if (cell == m_DropCell)
        return;
    OnDragLeave();
    m_DropCell = cell;
    if (IsValidCell(cell))
        SetItemState(cell.row, cell.column, GetItemState(cell.row, cell.column) | GCS_DROPTARGET);
}

Qt::DropAction CGridCtrl::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys,
                                      Point point, const QObject* source)
{
    return OnDragOver(data, keys, point, source);
}

Qt::DropAction CGridCtrl::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, Point point,
                                     const QObject* source)
{
    // The cell where the drop would start is marked.
    const GridCellRef cell = DropCellAt(data, point);
    MarkDropCell(cell);
    if (!IsValidCell(cell))
        return Qt::IgnoreAction;
    // Data from another program has no source object here and is copied. Within this program a
    // drag moves unless Ctrl is held.
    return (keys & Qt::ControlModifier) || !source ? Qt::CopyAction : Qt::MoveAction;
}

void CGridCtrl::OnDragLeave()
{
    // Takes away the drop mark alone; the cell's other state bits stay.
    if (IsValidCell(m_DropCell))
        SetItemState(m_DropCell.row, m_DropCell.column,
                     GetItemState(m_DropCell.row, m_DropCell.column) & ~GCS_DROPTARGET);
    m_DropCell = GridCellRef{};
}

Qt::DropAction CGridCtrl::OnDrop(const QMimeData* data, Point point, Qt::DropAction proposed)
{
    // The mark goes first, so it does not stay behind when the drop is refused below.
    MarkDropCell(GridCellRef{});
    const GridCellRef cell = DropCellAt(data, point);
    if (!IsValidCell(cell))
        return Qt::IgnoreAction;
    SetMouseMode(MOUSE_NOTHING);
    bool left = false;
    if (!PasteTextToGrid(cell.row, cell.column, data, &left))
        return Qt::IgnoreAction;
    // When part of the data was left out, the drop is reported as a copy. Reporting a move would
    // let the source remove cells that did not arrive.
    return left ? Qt::CopyAction : proposed;
}

void CGridCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    const QPoint point = event->position().toPoint(); // viewport pixels
    const Qt::DropAction action = OnDragEnter(event->mimeData(), event->modifiers(),
                                              Point{point.x(), point.y()}, event->source());
    // The drag stays ours while it moves over other cells.
    event->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
    // The enter is accepted even over a cell that takes nothing, because Qt sends no further moves
    // to a widget that ignored it. dragMoveEvent then decides for each position.
    if (HasText(event->mimeData()) && m_bDragAndDrop)
        event->accept();
    else
        event->ignore();
}

void CGridCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint(); // viewport pixels
    const Qt::DropAction action = OnDragOver(event->mimeData(), event->modifiers(),
                                             Point{point.x(), point.y()}, event->source());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CGridCtrl::dragLeaveEvent(QDragLeaveEvent*)
{
    OnDragLeave();
}

void CGridCtrl::dropEvent(QDropEvent* event)
{
    const QPoint point = event->position().toPoint(); // viewport pixels
    // A move as the keys propose it, from a widget of this program only.
    const Qt::DropAction proposed =
        event->source() && event->dropAction() == Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction;
    const Qt::DropAction action = OnDrop(event->mimeData(), Point{point.x(), point.y()}, proposed);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action set here is what the source of the drag gets as its result, so it must be the one
    // OnDrop returned and not the one proposed.
    event->setDropAction(action);
    event->accept();
}

void CGridCtrl::hideEvent(QHideEvent* event)
{
    if (m_pTitleTip)
        m_pTitleTip->Hide();
    QAbstractScrollArea::hideEvent(event);
}

void CGridCtrl::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The tip is made on the first show, which is why its other uses test for null. Mouse tracking
    // is switched on with it: without it no moves arrive unless a button is held, and neither the
    // tip nor the divider modes would work.
    if (!m_pTitleTip) {
        viewport()->setMouseTracking(true);
        m_pTitleTip = new CGridCellTip(this);
    }
}
