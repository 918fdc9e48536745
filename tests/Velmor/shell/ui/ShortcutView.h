#pragma once
// A view that takes no text, so that plain keys may be shortcuts in it, with
// one shortcut that counts how often it ran.
#include <QKeySequence>
#include <QShortcut>
#include <QTest>
#include <QWidget>

class ShortcutView : public QWidget
{
public:
    explicit ShortcutView(const QKeySequence& key, Qt::ShortcutContext context = Qt::WindowShortcut)
        : m_Shortcut(key, this)
    {
        setFocusPolicy(Qt::StrongFocus);
        m_Shortcut.setContext(context);
        QObject::connect(&m_Shortcut, &QShortcut::activated, [this] { ++activated; });
    }

    // Shows the view in the active window with the focus; false when the
    // window did not become active.
    bool Activate()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        setFocus();
        return true;
    }

    int activated = 0;

private:
    QShortcut m_Shortcut;
};
