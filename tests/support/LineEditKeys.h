#pragma once
// The keys a plain line edit acts on on the running platform, and a check
// that a field of the program takes those it binds with Ctrl, Alt or Meta
// as a plain line edit does, whatever key filter the field's window has.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaEnum>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace testsupport {

namespace detail {

// A line edit whose key handling is called straight, past every shortcut
// (a key press sent to a widget is first offered to the shortcuts of the
// window that has the focus).
struct PlainLineEdit : QLineEdit
{
    using QLineEdit::keyPressEvent;
};

// What a key can change in a line edit: its text, cursor, choice, what it
// can undo or redo, and the clipboard.
inline auto LineEditState(const QLineEdit& edit)
{
    return std::make_tuple(edit.text(), edit.cursorPosition(), edit.selectionStart(),
                           edit.selectedText(), edit.isUndoAvailable(), edit.isRedoAvailable(),
                           QGuiApplication::clipboard()->text());
}

// Puts the edit in one of two states: a part of its text chosen; or none,
// with a change to undo and one to redo. The clipboard holds "7".
inline void PrepareLineEdit(QLineEdit& edit, const QString& text, bool chosen)
{
    edit.setText(text);
    edit.setCursorPosition(int(text.size()));
    edit.insert(QStringLiteral("5"));
    if (chosen) {
        edit.setSelection(1, 3);
    } else {
        edit.setCursorPosition(1);
        edit.insert(QStringLiteral("6"));
        edit.undo();
        edit.setCursorPosition(2);
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
}

} // namespace detail

// Whether a line edit acts on the key on the running platform: in one of two
// states (a part of its text chosen; none, with a change to undo and one to
// redo) the key changes its text, its cursor, its choice, what it can undo
// or redo, or the clipboard. A character typed with Alt or Meta is left
// out: a line edit types it only when no command takes the key.
inline bool LineEditActsOn(QKeyCombination key)
{
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    const bool printable = key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde;
    if (printable && (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    QString text;
    if (printable && !(modifiers & Qt::ControlModifier)) {
        text = QChar(char16_t(key.key()));
        if (!(modifiers & Qt::ShiftModifier))
            text = text.toLower();
    }
    for (const bool chosen : {true, false}) {
        detail::PlainLineEdit edit;
        edit.setText(QStringLiteral("abc def ghi"));
        edit.setCursorPosition(11);
        edit.insert(QStringLiteral("!"));
        if (chosen) {
            edit.setSelection(4, 3);
        } else {
            edit.setCursorPosition(4);
            edit.insert(QStringLiteral("X"));
            edit.undo();
            edit.setCursorPosition(6);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
        const auto before = detail::LineEditState(edit);
        QKeyEvent press(QEvent::KeyPress, key.key(), modifiers, text);
        edit.keyPressEvent(&press);
        if (detail::LineEditState(edit) != before)
            return true;
    }
    return false;
}

// Every key with Ctrl, Alt or Meta that the running platform binds to one
// of its standard actions and that a line edit acts on (Ctrl+X and Ctrl+C
// everywhere; under X11 Ctrl+U, Ctrl+K and Ctrl+D too).
inline std::vector<QKeyCombination> ModifiedLineEditKeys()
{
    std::vector<QKeyCombination> keys;
    const QMetaEnum actions = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < actions.keyCount(); ++i)
        for (const QKeySequence& sequence :
             QKeySequence::keyBindings(QKeySequence::StandardKey(actions.value(i)))) {
            const QKeyCombination key = sequence[0];
            if ((key.keyboardModifiers() &
                 (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                std::ranges::find(keys, key) == keys.end() && LineEditActsOn(key))
                keys.push_back(key);
        }
    return keys;
}

// Presses each of ModifiedLineEditKeys in the field (which has the focus
// and the text given), as a user does, through its window's shortcuts and
// key filters, in both states of LineEditActsOn: the focus stays in the
// field, and the field ends as a plain line edit given the key in the same
// state does.
inline void ExpectFieldTakesModifiedLineEditKeys(QLineEdit& field, const QString& text)
{
    const std::vector<QKeyCombination> keys = ModifiedLineEditKeys();
    EXPECT_FALSE(keys.empty());
    for (const QKeyCombination key : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        for (const bool chosen : {true, false}) {
            SCOPED_TRACE(chosen ? "a part chosen" : "none chosen");
            detail::PlainLineEdit plain;
            detail::PrepareLineEdit(plain, text, chosen);
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            plain.keyPressEvent(&press);
            const auto expected = detail::LineEditState(plain);

            field.setFocus();
            ASSERT_EQ(QApplication::focusWidget(), &field);
            detail::PrepareLineEdit(field, text, chosen);
            QTest::keyClick(&field, key.key(), key.keyboardModifiers());
            EXPECT_EQ(QApplication::focusWidget(), &field);
            EXPECT_EQ(detail::LineEditState(field), expected);
        }
    }
}

} // namespace testsupport
