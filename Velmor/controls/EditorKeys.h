#pragma once
// The keys a line edit takes before the shortcuts of its window. A mode's
// commands are shortcuts of the main window: while a line edit inside it
// has the focus, a key that the edit acts on must reach the edit, whatever
// the running platform binds to the edit's actions (under X11, for one,
// Ctrl+D deletes the next character and Ctrl+K the rest of the line).
class QEvent;
class QKeyEvent;
class QWidget;

// Whether a line edit acts on the key on the running platform: a key bound
// there to one of the standard actions a line edit carries out (moving,
// choosing and deleting in its text, cut, copy, paste, undo, redo, choosing
// all), Backspace with any modifier, and a key that types a character
// without Ctrl, Alt or Meta (a character typed with Alt or Meta is a menu's
// or a command's key: the edit types it only when no shortcut takes it).
bool IsLineEditKey(const QKeyEvent& key);

// Whether a filter that takes keys of a line edit by their code (a letter
// that moves the focus, an arrow that steps a value) leaves this one to the
// edit: a key pressed with Ctrl, Alt or Meta for which IsLineEditKey holds
// (Ctrl+X cuts, and under X11 Ctrl+U clears the line). The plain keys stay
// the filter's.
bool IsModifiedLineEditKey(const QKeyEvent& key);

// Claims the event, when it is the shortcut check (ShortcutOverride) of a
// key for which IsLineEditKey holds: the event is accepted and true
// returned. False for any other event.
bool ClaimLineEditKey(QEvent* event);

// Makes the line edit (or a spin box, or any widget that edits a line of
// text) take the keys IsLineEditKey names before any shortcut of its window.
void ClaimLineEditKeys(QWidget& edit);

class QAbstractItemView;
// Makes every editor the view opens on an item (a renamed tree item's line
// edit) take its keys so; the view's delegate becomes a plain one.
void ClaimItemEditorKeys(QAbstractItemView& view);
