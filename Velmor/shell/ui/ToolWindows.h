#pragma once
// The import windows of the images mode are tool windows of the main window:
// its transient children, which the window system keeps above it. A window
// that shows itself (a note it has to say) waits for the main window to be
// shown: shown first, the main window would open over it. Their commands
// bring a window to the front unless it is in front (the active window) already,
// and only then hide it.
class QWidget;

// The main window that the window belongs to: its parent's top-level window
// (none for a window without a parent).
QWidget* MainWindowOf(const QWidget& window);
// Shows the window as a tool window above its main window, and raises it.
void ShowToolWindow(QWidget& window);
// As ShowToolWindow once the main window is shown: now when it is, else
// right after its first show.
void ShowToolWindowWithMainWindow(QWidget& window);
// A command's press: shows, raises and activates a window that is hidden or
// not the active window; hides the active one.
void ToggleToolWindow(QWidget& window);
