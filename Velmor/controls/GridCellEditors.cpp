#include "Velmor/controls/GridCellEditors.h"

#include "TypedText.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/controls/GridCellValues.h"
#include "Velmor/controls/GridCtrl.h"
#include "_common/include/LocaleFormat.h"
#include "platform/com/VariantChangeType.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <climits>
#include <memory>

namespace {

// The editor's line break: a pilcrow, committed as a carriage return.
constexpr char16_t kPilcrow = 0x00B6;

Qt::Alignment AlignmentOf(std::uint32_t format)
{
    return (format & DT_RIGHT)    ? Qt::AlignRight
           : (format & DT_CENTER) ? Qt::AlignHCenter
                                  : Qt::AlignLeft;
}

// Hands the end of an edit to the grid: the editor goes, the record commits.
void HandOver(CGridCtrl* grid, QWidget* editor, const GridEndEditInfo& info)
{
    grid->ReleaseEditor(editor);
    grid->OnEndInPlaceEdit(info);
}

GridEndEditInfo EndRecord(std::int32_t row, std::int32_t column, std::uint32_t key)
{
    GridEndEditInfo info;
    info.item.row = row;
    info.item.column = column;
    info.item.userValue = key;
    return info;
}

} // namespace

std::uint32_t GridKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
        return GVK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return GVK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return GVK_RETURN;
    case Qt::Key_Escape:
        return GVK_ESCAPE;
    case Qt::Key_PageUp:
        return GVK_PRIOR;
    case Qt::Key_PageDown:
        return GVK_NEXT;
    case Qt::Key_End:
        return GVK_END;
    case Qt::Key_Home:
        return GVK_HOME;
    case Qt::Key_Left:
        return GVK_LEFT;
    case Qt::Key_Up:
        return GVK_UP;
    case Qt::Key_Right:
        return GVK_RIGHT;
    case Qt::Key_Down:
        return GVK_DOWN;
    case Qt::Key_F2:
        return GVK_F2;
    default:
        return GVK_NONE;
    }
}

QKeyEvent* GridTabPress(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return nullptr;
    auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ? key : nullptr;
}

bool ClaimEditorKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int code = key->key();
    const bool claimed =
        // What a line edit acts on, as the platform binds it.
        IsLineEditKey(*key) ||
        // The keys that end or cancel the edit, with Shift or Ctrl too.
        (!(modifiers & (Qt::AltModifier | Qt::MetaModifier)) &&
         (code == Qt::Key_Escape || code == Qt::Key_Return || code == Qt::Key_Enter ||
          code == Qt::Key_Tab || code == Qt::Key_Backtab)) ||
        // The moves that end the edit or move in its text, with Shift too.
        ((modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) &&
         (code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_PageUp ||
          code == Qt::Key_PageDown || code == Qt::Key_Left || code == Qt::Key_Right ||
          code == Qt::Key_Home || code == Qt::Key_End || code == Qt::Key_Delete)) ||
        // Redo by the other set of keys (undo and redo by Alt+Backspace and
        // Shift+Alt+Backspace are Backspace's).
        (code == Qt::Key_Y && modifiers == Qt::ControlModifier);
    if (claimed)
        event->accept();
    return claimed;
}

// ---------------------------------------------------------------------------
// CGridEditBase

CGridEditBase::CGridEditBase(CGridCtrl* grid, std::int32_t row, std::int32_t column,
                             const Rect& cell, std::uint32_t format)
    : QLineEdit(grid->viewport()), m_pGrid(grid), m_nRow(row), m_nColumn(column), m_Cell(cell)
{
    setObjectName(QStringLiteral("GridEditor"));
    setFont(grid->font());
    setAlignment(AlignmentOf(format) | Qt::AlignVCenter);
    setFrame(true);
    setGeometry(cell.left, cell.top, cell.Width(), cell.Height());
}

void CGridEditBase::Start(const QString& text, std::uint32_t startCharacter)
{
    setText(text);
    show();
    setFocus(Qt::OtherFocusReason);
    switch (startCharacter) {
    case GVK_BACK:
        end(false);
        backspace();
        break;
    case GVK_RETURN:
        end(false);
        break;
    default:
        selectAll();
        // The mouse, a caller, and the keys that end edits start with the
        // text selected; any other character replaces it.
        if (startCharacter == GVK_NONE || startCharacter == GVK_LBUTTON ||
            startCharacter == GVK_TAB || startCharacter == GVK_LINEFEED ||
            (startCharacter >= GVK_SPACE && startCharacter <= GVK_DOWN))
            break;
        TypeCharacter(QChar(char16_t(startCharacter)));
        break;
    }
    m_bArrowsEnd = startCharacter != GVK_LBUTTON;
}

void CGridEditBase::TypeCharacter(QChar character)
{
    // The editor's line break is a blank where the cell takes none.
    if (character == QChar(kPilcrow) && !m_bLineBreaks)
        character = QChar(u' ');
    if (!Accepts(character)) {
        m_pGrid->Beep();
        return;
    }
    insert(QString(character));
    m_bArrowsEnd = false;
    OnCharTaken();
}

void CGridEditBase::End(std::uint32_t key, bool shift)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    GridEndEditInfo info = EndRecord(m_nRow, m_nColumn, key);
    info.item.mask = GIM_TEXT | GIM_KIND;
    info.item.text = CommittedText();
    info.item.textIsNull = false;
    info.item.kind = 0;
    info.item.decimals = 0;
    info.shift = shift;
    HandOver(m_pGrid, this, info);
}

bool CGridEditBase::event(QEvent* event)
{
    // Tab ends the edit rather than moving the focus on.
    if (QKeyEvent* tab = GridTabPress(event)) {
        keyPressEvent(tab);
        return true;
    }
    if (ClaimEditorKey(event))
        return true;
    return QLineEdit::event(event);
}

void CGridEditBase::CopySelectedAsCell(bool cut)
{
    if (!hasSelectedText() || echoMode() != QLineEdit::Normal)
        return;
    QGuiApplication::clipboard()->setMimeData(
        CGridCtrl::CopyCellText(selectedText().toStdString()).release());
    if (cut && !isReadOnly())
        del();
}

QString CGridEditBase::AsTyped(const QString& pasted, bool& refused) const
{
    // A copied cell or column ends in a line break that no one typed: the last one is left out.
    qsizetype length = pasted.size();
    if (pasted.endsWith(u"\r\n"))
        length -= 2;
    else if (length > 0 && (pasted.back() == u'\r' || pasted.back() == u'\n'))
        --length;
    // What a cell would take of it, the line breaks as the editor shows them.
    QString text = QString::fromStdString(
        ToStoredGridText(GridTextAsTyped(pasted.left(length).toStdString(), m_bLineBreaks)));
    if (!TakesWhole(text)) {
        refused = true;
        return {};
    }
    QString typed;
    typed.reserve(text.size());
    for (const QChar character : text) {
        if (!Accepts(character)) {
            refused = true;
            continue;
        }
        typed += character;
    }
    return typed;
}

void CGridEditBase::PasteAsTyped(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    bool refused = false;
    const QString typed = AsTyped(QGuiApplication::clipboard()->text(mode), refused);
    if (refused)
        m_pGrid->Beep();
    if (typed.isEmpty())
        return;
    insert(typed);
    m_bArrowsEnd = false;
    OnCharTaken();
}

void CGridEditBase::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the selection where there is one, as in
        // the line edit.
        const bool selection = event->key() == Qt::Key_Insert &&
                               (event->modifiers() & Qt::ControlModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        PasteAsTyped(selection ? QClipboard::Selection : QClipboard::Clipboard);
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        CopySelectedAsCell(event->matches(QKeySequence::Cut));
        return;
    }
    // The edit control's own undo and redo keys, whatever the platform binds.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Backspace && (modifiers & Qt::AltModifier) &&
        !(modifiers & Qt::ControlModifier)) {
        if (modifiers & Qt::ShiftModifier)
            redo();
        else
            undo();
        return;
    }
    if (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier) {
        redo();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        End(GridKeyOf(event->key()), shift);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_bArrowsEnd) {
            End(GridKeyOf(event->key()), shift);
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        m_bArrowsEnd = false;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        End(GVK_TAB, shift || event->key() == Qt::Key_Backtab);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_bLineBreaks &&
            (shift || (event->modifiers() & Qt::KeypadModifier) || event->key() == Qt::Key_Enter)) {
            insert(QString(QChar(kPilcrow)));
            return;
        }
        End((event->modifiers() & Qt::ControlModifier) ? GVK_LINEFEED : GVK_RETURN, shift);
        return;
    case Qt::Key_Escape:
        Restore();
        End(GVK_ESCAPE, shift);
        return;
    default: {
        const QString text = event->text();
        if (text.size() == 1 && text[0].unicode() >= 32 && text[0] != QChar(0x7F) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            TypeCharacter(text[0]);
            return;
        }
        break;
    }
    }
    QLineEdit::keyPressEvent(event);
}

void CGridEditBase::contextMenuEvent(QContextMenuEvent* event)
{
    // The line edit's own menu. Its Copy and Cut put plain text on the
    // clipboard: when one of them has put the chosen text there, it is put
    // there again as the keys put it. (Its actions carry no names to find
    // them by in every Qt version; what they did to the clipboard tells.)
    // Its Paste pastes as the keys do: the action is the one connected to
    // the line edit's paste (by member in newer Qt versions, by name in
    // older ones).
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions())
        if (QObject::disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
            QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            QObject::connect(action, &QAction::triggered, this,
                             [this] { PasteAsTyped(QClipboard::Clipboard); });
    const QString chosen = echoMode() == QLineEdit::Normal ? selectedText() : QString();
    if (!chosen.isEmpty()) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, menu,
                         [done, chosen] {
                             if (*done || QGuiApplication::clipboard()->text() != chosen)
                                 return;
                             *done = true;
                             QGuiApplication::clipboard()->setMimeData(
                                 CGridCtrl::CopyCellText(chosen.toStdString()).release());
                         });
    }
    menu->popup(event->globalPos());
}

void CGridEditBase::mouseReleaseEvent(QMouseEvent* event)
{
    // A middle click pastes the selection where there is one, as in the
    // line edit, at the caret its press put there.
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        PasteAsTyped(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CGridEditBase::dragEnterEvent(QDragEnterEvent* event)
{
    QLineEdit::dragEnterEvent(event);
    if (event->isAccepted() && !event->source())
        event->setDropAction(Qt::CopyAction);
}

void CGridEditBase::dragMoveEvent(QDragMoveEvent* event)
{
    QLineEdit::dragMoveEvent(event);
    if (event->isAccepted() && !event->source())
        event->setDropAction(Qt::CopyAction);
}

void CGridEditBase::dropEvent(QDropEvent* event)
{
    // The line edit puts the dropped text where the drop points; it is
    // handed the text as typing could enter it. With nothing of it left
    // the drop is refused, so that a move takes nothing from its source.
    const QMimeData* data = event->mimeData();
    if (isReadOnly() || !data || !data->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    bool refused = false;
    QMimeData typed;
    typed.setText(AsTyped(data->text(), refused));
    if (refused)
        m_pGrid->Beep();
    if (typed.text().isEmpty()) {
        event->ignore();
        return;
    }
    QDropEvent drop(event->position(), event->possibleActions(), &typed, event->buttons(),
                    event->modifiers());
    drop.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&drop);
    // The source keeps its text when a part of it was refused, or when it
    // is another program's.
    event->setDropAction((refused || !event->source()) && drop.dropAction() == Qt::MoveAction
                             ? Qt::CopyAction
                             : drop.dropAction());
    event->setAccepted(drop.isAccepted());
    if (drop.isAccepted()) {
        m_bArrowsEnd = false;
        OnCharTaken();
    }
}

void CGridEditBase::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu of the editor itself keeps the edit open.
    if (event->reason() != Qt::PopupFocusReason)
        End(GVK_NONE);
}

// ---------------------------------------------------------------------------
// CGridTextEditor

CGridTextEditor::CGridTextEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column,
                                 const Rect& cell, std::uint32_t format, const std::string& text,
                                 std::uint32_t startCharacter, Filter filter, bool lineBreaks)
    : CGridEditBase(grid, row, column, cell, format), m_nFilter(filter)
{
    m_bLineBreaks = lineBreaks;
    m_Initial = QString::fromStdString(ToStoredGridText(text));
    Start(m_Initial, startCharacter);
}

bool CGridTextEditor::TakesWhole(QString& text) const
{
    if (m_nFilter == FILTER_ANY)
        return true;
    // A number is taken whole or not at all, blanks around it aside; a
    // whole number beyond what the cell holds (32 bits) not at all.
    text = text.trimmed();
    if (m_nFilter == FILTER_INTEGER)
        return WholeNumberOfText(text.toStdString(), INT32_MIN, INT32_MAX).has_value();
    return ReadsWholeAsGridNumber(text.toStdString(), GCK_REAL);
}

bool CGridTextEditor::Accepts(QChar character) const
{
    const char16_t c = character.unicode();
    const bool digit = c >= u'0' && c <= u'9';
    switch (m_nFilter) {
    case FILTER_INTEGER:
        return digit || c == u'+' || c == u'-';
    case FILTER_REAL:
        return digit || c == u'+' || c == u',' || c == u'-' || c == u'.';
    default:
        return true;
    }
}

void CGridTextEditor::Restore()
{
    setText(m_Initial);
}

std::string CGridTextEditor::CommittedText() const
{
    return RestoreGridLineBreaks(text().toStdString());
}

void CGridTextEditor::OnCharTaken()
{
    // Wide enough for the text and two blanks, never narrower, never past
    // the grid's right edge.
    const int needed = QFontMetrics(font()).horizontalAdvance(text() + QStringLiteral("  "));
    const int limit = m_pGrid->viewport()->width() - x();
    if (needed > width())
        resize(std::min(needed, std::max(limit, width())), height());
}

// ---------------------------------------------------------------------------
// Amounts and dates

CGridLocaleFormEditor::CGridLocaleFormEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column,
                                             const Rect& cell, std::uint32_t format,
                                             std::int32_t kind, const Variant& value,
                                             std::uint32_t startCharacter)
    : CGridEditBase(grid, row, column, cell, format), m_nKind(kind)
{
    m_Initial = QString::fromStdString(VariantToGridText(value, kind, 0));
    Start(m_Initial, startCharacter);
}

void CGridLocaleFormEditor::Restore()
{
    setText(m_Initial);
}

std::string CGridLocaleFormEditor::CommittedText() const
{
    const std::string typed = text().toStdString();
    if (m_nKind != GCK_DATE)
        return FormatCurrency(ParseCurrency(typed.c_str()));
    if (text().trimmed().isEmpty())
        return {};
    const COleDateTime date = ParseShortDate(typed.c_str());
    if (date.GetStatus() == COleDateTime::valid)
        return FormatShortDate(date);
    // A date that cannot be read leaves the cell as it was.
    m_pGrid->Beep();
    return m_pGrid->GetItemText(m_nRow, m_nColumn);
}

// ---------------------------------------------------------------------------
// CGridListEditor

CGridListEditor::CGridListEditor(CGridCtrl* grid, std::int32_t row, std::int32_t column,
                                 const Rect& cell, const GridChoiceList& items,
                                 std::int32_t selected, bool texts)
    : CPickListCtrl(grid, PLS_POPUP, 8, Qt::Popup | Qt::FramelessWindowHint), m_pGrid(grid),
      m_nRow(row), m_nColumn(column), m_nInitial(selected), m_bTexts(texts)
{
    setObjectName(QStringLiteral("GridListEditor"));
    setFont(grid->font());
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    for (const GridChoiceItem& item : *items) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(item.text)));
        const std::int32_t index = AddItem(item.text.c_str());
        SetItemValue(index, item.value);
    }
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width =
        std::max(cell.Width(), widest + barWidth + 2 * metrics.horizontalAdvance(' '));
    const QPoint topLeft = grid->viewport()->mapToGlobal(QPoint(cell.left, cell.bottom));
    setGeometry(topLeft.x(), topLeft.y(), width, 4 * cell.Height());
    SetSelectionQuietly(selected);
    show();
    setFocus(Qt::OtherFocusReason);
}

void CGridListEditor::End(std::uint32_t key)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    GridEndEditInfo info = EndRecord(m_nRow, m_nColumn, key);
    // Without a chosen item nothing is committed: the cell keeps a value or
    // text that is not among the items.
    const std::int32_t selected = GetSelection();
    if (selected >= 0 && m_bTexts) {
        Variant text;
        if (SUCCEEDED(VariantChangeType(text, GetItemValue(selected), 0, VT_BSTR))) {
            info.item.mask = GIM_USERVALUE | GIM_TEXT;
            info.item.text = text.bstrVal().ToUtf8();
            info.item.textIsNull = false;
        }
    } else if (selected >= 0) {
        info.item.mask = GIM_USERVALUE | GIM_VALUE;
        info.item.value = GetItemValue(selected);
    }
    HandOver(m_pGrid, this, info);
}

void CGridListEditor::OnItemClick(std::int32_t)
{
    End(GVK_RETURN);
}

bool CGridListEditor::event(QEvent* event)
{
    if (QKeyEvent* tab = GridTabPress(event)) {
        keyPressEvent(tab);
        return true;
    }
    if (ClaimEditorKey(event))
        return true;
    return CPickListCtrl::event(event);
}

void CGridListEditor::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        End(GridKeyOf(event->key()));
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl) {
            End(GridKeyOf(event->key()));
            return;
        }
        break;
    case Qt::Key_Escape:
        SetSelectionQuietly(m_nInitial);
        End(GVK_ESCAPE);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        End(GVK_TAB);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        End(ctrl ? GVK_LINEFEED : GVK_RETURN);
        return;
    default:
        break;
    }
    CPickListCtrl::keyPressEvent(event);
}

void CGridListEditor::focusOutEvent(QFocusEvent* event)
{
    CPickListCtrl::focusOutEvent(event);
    End(GVK_NONE);
}

void CGridListEditor::hideEvent(QHideEvent* event)
{
    CPickListCtrl::hideEvent(event);
    // A popup closes on a click elsewhere: that ends the edit.
    End(GVK_NONE);
}
