/*
 * Turns Qt drag and drop events on a window into calls of overridable handlers that speak in drop
 * effects, key states and points. Register installs the forwarder as an event filter; its
 * eventFilter calls the handlers and translates their effect back into Qt's answer to the drag
 * source. The base handlers refuse everything, so a derived class overrides those it needs.
 */
#include "DragDropTarget.h"

#include <QDropEvent>
#include <QMimeData>

namespace {

DWORD KeyState(const QDropEvent& event)
{
    DWORD state = 0;
    const auto buttons = event.buttons();
    const auto modifiers = event.modifiers();
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

Point EventPoint(const QDropEvent& event)
{
    const QPoint p = event.position().toPoint();
    return {p.x(), p.y()};
}

// Qt takes a single action, so of several effect bits move wins over copy, and copy over link. The
// scroll bit alone counts as a refusal.
Qt::DropAction ToDropAction(DROPEFFECT effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Tells the drag source whether (and how) the window would take the drop here.
void Answer(QDropEvent& event, DROPEFFECT effect)
{
    const Qt::DropAction action = ToDropAction(effect);
    if (action == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(action);
    event.accept();
}

} // namespace

CDragDropTarget::CDragDropTarget() : m_Forwarder(std::make_unique<CDropTargetForwarder>(*this)) {}

// Destroying the forwarder also removes it from the window's event filters, as Qt does for any
// QObject.
CDragDropTarget::~CDragDropTarget() = default;

bool CDragDropTarget::Register(QObject* window)
{
    // One object serves one window: once registered, further calls return true without looking at
    // their argument.
    if (m_Registered)
        return true;
    if (!window)
        return false;
    window->installEventFilter(m_Forwarder.get());
    // Widgets only receive drag events once they accept drops; other windows
    // receive them anyway.
    if (window->metaObject()->indexOfProperty("acceptDrops") >= 0)
        window->setProperty("acceptDrops", true);
    m_Registered = true;
    return true;
}

bool CDragDropTarget::OnDrop(QObject*, const QMimeData*, DROPEFFECT, Point)
{
    return false;
}

DROPEFFECT CDragDropTarget::OnDragEnter(QObject*, const QMimeData*, DWORD, Point)
{
    return DROPEFFECT_NONE;
}

void CDragDropTarget::OnDragLeave(QObject*) {}

DROPEFFECT CDragDropTarget::OnDragOver(QObject*, const QMimeData*, DWORD, Point)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT CDragDropTarget::OnDragScroll(QObject*, DWORD, Point)
{
    // Without the scroll bit in the answer, the move goes on to OnDragOver.
    return DROPEFFECT_NONE;
}

bool CDragDropTarget::CDropTargetForwarder::eventFilter(QObject* watched, QEvent* event)
{
    // Set before any handler runs, so that handlers and the answer below see the current drag's
    // origin. A leave event carries no source and keeps the last value.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // A drag of this program's has its source widget here.
        m_Target.m_FromThisProgram = static_cast<QDropEvent*>(event)->source() != nullptr;
        break;
    default:
        break;
    }
    // Another program's drag is taken as a copy where a move is answered.
    const auto answered = [this](DROPEFFECT effect) {
        // A source told of a move is expected to remove its own data, so only this program's drags
        // may get that answer. Other bits survive: move with scroll becomes copy with scroll.
        return !m_Target.m_FromThisProgram && (effect & DROPEFFECT_MOVE)
                   ? (effect & ~DROPEFFECT_MOVE) | DROPEFFECT_COPY
                   : effect;
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto& e = static_cast<QDragEnterEvent&>(*event);
        const DROPEFFECT effect =
            answered(m_Target.OnDragEnter(watched, e.mimeData(), KeyState(e), EventPoint(e)));
        // The enter event is always taken, so that the moves that follow are
        // delivered and may accept where the entry point did not.
        e.setDropAction(ToDropAction(effect));
        e.accept();
        return true;
    }
    case QEvent::DragMove: {
        auto& e = static_cast<QDragMoveEvent&>(*event);
        // Scrolling is asked first; when it claims the move, its effect is the answer and
        // OnDragOver is not called.
        DROPEFFECT effect = m_Target.OnDragScroll(watched, KeyState(e), EventPoint(e));
        if (!(effect & DROPEFFECT_SCROLL))
            effect = m_Target.OnDragOver(watched, e.mimeData(), KeyState(e), EventPoint(e));
        Answer(e, answered(effect));
        return true;
    }
    case QEvent::DragLeave:
        m_Target.OnDragLeave(watched);
        return true;
    case QEvent::Drop: {
        auto& e = static_cast<QDropEvent&>(*event);
        // The effect is asked for anew at the drop point, and OnDrop receives it after the
        // move-to-copy change.
        const DROPEFFECT effect =
            answered(m_Target.OnDragOver(watched, e.mimeData(), KeyState(e), EventPoint(e)));
        if (ToDropAction(effect) == Qt::IgnoreAction) {
            // A refused drop brings no leave event of its own, so the handler is told here to end
            // its drag state.
            m_Target.OnDragLeave(watched);
            e.ignore();
            return true;
        }
        // The source hears of success only if OnDrop returns true.
        if (m_Target.OnDrop(watched, e.mimeData(), effect, EventPoint(e)))
            Answer(e, effect);
        else
            e.ignore();
        return true;
    }
    default:
        // Other events pass on to the window; those handled above stop here.
        return false;
    }
}
