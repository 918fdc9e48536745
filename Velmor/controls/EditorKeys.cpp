/*
 * Qt offers a key press to the focused widget as a ShortcutOverride event first, and accepting
 * that event makes the key arrive as an ordinary key press instead of firing a shortcut. One
 * predicate decides which keys count, and an event filter applies it to a single widget. For item
 * views, a delegate installs the filter on each editor it creates, so editors opened later are
 * covered too.
 */
#include "Velmor/controls/EditorKeys.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QStyledItemDelegate>
#include <QWidget>

namespace {

// The standard actions a line edit carries out on a key press, each under
// whatever keys the platform binds to it.
constexpr QKeySequence::StandardKey kLineEditActions[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::SelectAll,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Cut,
    QKeySequence::Delete,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
};

// Claims the line edit keys of the widget it watches.
class LineEditKeyClaim : public QObject
{
public:
    explicit LineEditKeyClaim(QObject* parent) : QObject(parent) {}

protected:
    // True stops a claimed event here, before the widget's own handler could change its accepted
    // state; other events pass on untouched.
    bool eventFilter(QObject*, QEvent* event) override { return ClaimLineEditKey(event); }
};

// The item delegate whose editors claim their keys.
class KeyClaimingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class returns null for an invalid index.
        if (editor)
            ClaimLineEditKeys(*editor);
        return editor;
    }
};

} // namespace

bool IsLineEditKey(const QKeyEvent& key)
{
    for (const QKeySequence::StandardKey action : kLineEditActions)
        if (key.matches(action))
            return true;
    // Backspace deletes the character before the cursor, with Ctrl the word.
    if (key.key() == Qt::Key_Backspace)
        return true;
    // Tab, Return and Escape carry control characters and bare modifier keys carry no text, so
    // neither counts as typing. Shift is not in the mask: Shift+A passes.
    const QString text = key.text();
    return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
           !text.isEmpty() && text.front().isPrint();
}

bool IsModifiedLineEditKey(const QKeyEvent& key)
{
    return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
           IsLineEditKey(key);
}

bool ClaimLineEditKey(QEvent* event)
{
    // The type test must come first, since the cast is valid only for a key event.
    if (event->type() != QEvent::ShortcutOverride ||
        !IsLineEditKey(*static_cast<QKeyEvent*>(event)))
        return false;
    event->accept();
    return true;
}

void ClaimLineEditKeys(QWidget& edit)
{
    // The edit is the filter's parent and deletes it.
    edit.installEventFilter(new LineEditKeyClaim(&edit));
}

void ClaimItemEditorKeys(QAbstractItemView& view)
{
    // A view does not own its delegate, so the parent given here is what deletes it.
    view.setItemDelegate(new KeyClaimingDelegate(&view));
}
