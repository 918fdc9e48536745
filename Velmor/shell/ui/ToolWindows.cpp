#include "Velmor/shell/ui/ToolWindows.h"

#include <QGuiApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* kWaitName = "ShowAfterMainWindow";

// Waits for the main window's show, then shows the tool window; goes with
// either window.
class ShowAfterMainWindow final : public QObject
{
public:
    ShowAfterMainWindow(QWidget& window, QWidget& main) : QObject(&window), m_Window(&window)
    {
        setObjectName(kWaitName);
        main.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            watched->removeEventFilter(this);
            // After the main window's show is done, so that the window system
            // maps the main window first.
            QMetaObject::invokeMethod(
                m_Window,
                [window = m_Window] {
                    if (window)
                        ShowToolWindow(*window);
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_Window;
};

} // namespace

QWidget* MainWindowOf(const QWidget& window)
{
    return window.parentWidget() ? window.parentWidget()->window() : nullptr;
}

void ShowToolWindow(QWidget& window)
{
    if (window.windowType() != Qt::Tool)
        window.setWindowFlags((window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    QWidget* main = MainWindowOf(window);
    // The handle is made before the show, so that the window is mapped as the
    // main window's transient child from the start.
    window.winId();
    if (main && main->windowHandle() && window.windowHandle())
        window.windowHandle()->setTransientParent(main->windowHandle());
    window.show();
    window.raise();
}

void ShowToolWindowWithMainWindow(QWidget& window)
{
    QWidget* main = MainWindowOf(window);
    if (!main || main->isVisible()) {
        ShowToolWindow(window);
        return;
    }
    // One wait at a time.
    if (!window.findChild<QObject*>(kWaitName, Qt::FindDirectChildrenOnly))
        new ShowAfterMainWindow(window, *main);
}

void ToggleToolWindow(QWidget& window)
{
    // QWidget::isActiveWindow counts a tool window as active while its main
    // window is: only the window that the window system made active counts.
    if (window.isVisible() && window.windowHandle() &&
        QGuiApplication::focusWindow() == window.windowHandle()) {
        window.hide();
        return;
    }
    ShowToolWindow(window);
    window.activateWindow();
}
