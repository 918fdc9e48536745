/*
 * Turns Qt paint, mouse, key and focus events into calls on an owner object or on the control's
 * own virtuals. Most handlers translate the event to plain numbers (flags, coordinates, key codes)
 * and call the owner if there is one; the owner's default method calls straight back into the
 * control's matching virtual. Left and right presses and releases are announced to a notify sink
 * first, while wheel and focus events skip the owner. Immediate, queued and delayed repaints meet
 * in paintEvent, where m_bDrawingNow decides whether a pending delayed redraw is cancelled.
 */
#include "Velmor/controls/OwnerCtl.h"

#include "Velmor/controls/GridCellEditors.h"
#include "Velmor/shell/UiServices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The bits of the held buttons and keys are combined, so a left press with Shift gives 0x0001 |
// 0x0004 = 0x0005. Alt and extra mouse buttons leave no bit.
std::uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    std::uint32_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= OMK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= OMK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= OMK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= OMK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= OMK_CONTROL;
    return flags;
}

// On a release Qt's buttons() no longer holds the button that went up, so a plain left release
// gives 0 where the press gave OMK_LBUTTON.
std::uint32_t MouseFlags(const QMouseEvent* event)
{
    return MouseFlags(event->buttons(), event->modifiers());
}

} // namespace

// An owner's override can call this base version to add to the control's own drawing. An OnDraw
// override must not call OnOwnerDraw in turn, or the two would recurse.
void COwnerCtlOwner::OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect& client,
                                 const Rect& draw)
{
    control->OnDraw(painter, client, draw);
}
void COwnerCtlOwner::OnLButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnLButtonDown(flags, x, y);
}
void COwnerCtlOwner::OnLButtonUp(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnLButtonUp(flags, x, y);
}
void COwnerCtlOwner::OnLButtonDblClk(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnLButtonDblClk(flags, x, y);
}
void COwnerCtlOwner::OnRButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnRButtonDown(flags, x, y);
}
void COwnerCtlOwner::OnRButtonUp(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnRButtonUp(flags, x, y);
}
void COwnerCtlOwner::OnRButtonDblClk(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnRButtonDblClk(flags, x, y);
}
void COwnerCtlOwner::OnMouseMove(COwnerCtl* control, std::uint32_t flags, int x, int y)
{
    control->OnMouseMove(flags, x, y);
}
void COwnerCtlOwner::OnMouseWheel(COwnerCtl* control, std::uint32_t flags, int delta, int x, int y)
{
    control->OnMouseWheel(flags, delta, x, y);
}
void COwnerCtlOwner::OnKeyDown(COwnerCtl* control, std::uint32_t key, std::uint32_t repeat,
                               std::uint32_t flags)
{
    control->OnKeyDown(key, repeat, flags);
}
void COwnerCtlOwner::OnKeyUp(COwnerCtl* control, std::uint32_t key, std::uint32_t repeat,
                             std::uint32_t flags)
{
    control->OnKeyUp(key, repeat, flags);
}
void COwnerCtlOwner::OnChar(COwnerCtl* control, std::uint32_t character, std::uint32_t repeat,
                            std::uint32_t flags)
{
    control->OnChar(character, repeat, flags);
}

COwnerCtl::COwnerCtl(COwnerCtlOwner* owner, QWidget* parent, std::int32_t id, EventSource* source)
    : QWidget(parent), m_pOwner(owner), m_nID(id)
{
    // Qt does not clear the background first, so the drawing code has to cover the whole client
    // rectangle or old pixels stay on screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_RedrawTimer.setSingleShot(true);
    // Delays are promised to the millisecond: no coarse timer slack.
    m_RedrawTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_RedrawTimer, &QTimer::timeout, this, [this] { OnRedrawTimer(); });
    if (!source)
        source = UiServices().ApplicationEventSource();
    if (source)
        source->Advise(this);
}

COwnerCtl::~COwnerCtl()
{
    UnadviseAll();
}

// The lookup is finished before the first change, so a false result leaves the control and the
// form as they were.
bool COwnerCtl::SubclassControl(std::int32_t id, QWidget* parent)
{
    if (!parent)
        return false;
    QWidget* item = nullptr;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant value = child->property("dlgItemId");
        // Skipping this control matters when it is already a child with the same id: it must find
        // the placeholder, not itself.
        if (child != this && value.isValid() && value.toInt() == id) {
            item = child;
            break;
        }
    }
    if (!item)
        return false;
    // Setting the parent hides a widget in Qt, which is why setVisible(true) follows once the
    // control is in place.
    setParent(parent);
    setGeometry(item->geometry());
    setEnabled(item->isEnabled());
    setProperty("dlgItemId", id);
    m_nID = id;
    if (QLayout* layout = parent->layout()) {
        // replaceWidget hands the old layout item to the caller, who must delete it. The
        // placeholder widget itself is disposed of separately below.
        if (QLayoutItem* old = layout->replaceWidget(item, this, Qt::FindChildrenRecursively))
            delete old;
    }
    // deleteLater waits for the event loop, so hiding keeps the placeholder from showing together
    // with the control until then.
    item->hide();
    item->deleteLater();
    setVisible(true);
    OnSubclassed();
    return true;
}

void COwnerCtl::Invalidate()
{
    // Only queues a paint: several calls before the event loop runs merge into one.
    update();
}

void COwnerCtl::RedrawNow()
{
    // Drawn into the window at once: Qt has no window DC, so the picture goes
    // through an immediate repaint, which leaves a pending delayed redraw be.
    m_bDrawingNow = true;
    // repaint() calls paintEvent before it returns, so the flag covers this paint alone.
    repaint();
    m_bDrawingNow = false;
}

// With a delay of 50, calls at 0 ms and 30 ms give one redraw at 80 ms. An ordinary paint at 60 ms
// would cancel it, since the picture is then already fresh.
void COwnerCtl::InvalidateAfter(std::uint32_t ms)
{
    m_RedrawTimer.stop();
    m_RedrawTimer.start(int(ms));
}

void COwnerCtl::OnRedrawTimer()
{
    m_RedrawTimer.stop();
    update();
}

void COwnerCtl::OnDraw(QPainter*, const Rect&, const Rect&) {}
void COwnerCtl::OnLButtonDown(std::uint32_t, int, int) {}
void COwnerCtl::OnLButtonUp(std::uint32_t, int, int) {}
void COwnerCtl::OnLButtonDblClk(std::uint32_t, int, int) {}
void COwnerCtl::OnRButtonDown(std::uint32_t, int, int) {}
void COwnerCtl::OnRButtonUp(std::uint32_t, int, int) {}
void COwnerCtl::OnRButtonDblClk(std::uint32_t, int, int) {}
void COwnerCtl::OnMouseMove(std::uint32_t, int, int) {}
void COwnerCtl::OnMouseWheel(std::uint32_t, int, int, int) {}
void COwnerCtl::OnKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) {}
void COwnerCtl::OnKeyUp(std::uint32_t, std::uint32_t, std::uint32_t) {}
void COwnerCtl::OnChar(std::uint32_t, std::uint32_t, std::uint32_t) {}
void COwnerCtl::OnGotFocus(QWidget*) {}
void COwnerCtl::OnLostFocus(QWidget*) {}
void COwnerCtl::OnSubclassed() {}

// Qt's codes for digits and letters equal their ASCII values, so Key_A gives 65 with or without
// Shift. The case of a letter reaches the control through OnChar.
std::uint32_t COwnerCtl::KeyCodeOf(int key)
{
    if (const std::uint32_t code = GridKeyOf(key))
        return code;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return std::uint32_t(key);
    return 0;
}

// QRect::right() and bottom() name the last pixel inside, while the result has exclusive edges. A
// 100 by 20 control without margins has right() 99 and gives {0, 0, 100, 20}.
Rect COwnerCtl::ClientRect() const
{
    const QRect r = contentsRect();
    return Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// The draw rectangle equals the client rectangle, so a partly exposed control is still asked to
// draw itself whole.
void COwnerCtl::DrawAll(QPainter* painter)
{
    const Rect client = ClientRect();
    const Rect draw = client;
    if (m_pOwner)
        m_pOwner->OnOwnerDraw(this, painter, client, draw);
    else
        OnDraw(painter, client, draw);
}

void COwnerCtl::paintEvent(QPaintEvent*)
{
    // A pending delayed redraw is folded into this paint.
    if (!m_bDrawingNow)
        m_RedrawTimer.stop();
    // The timer is stopped before drawing starts, so a draw routine that calls InvalidateAfter, as
    // an animation would, keeps its new delay.
    QPainter painter(this);
    DrawAll(&painter);
}

// An explicit sink wins over the parent. The parent is looked up at each call, so the target
// follows a change of parent such as SubclassControl makes.
void COwnerCtl::Notify(std::int32_t code)
{
    IOwnerCtlNotifySink* sink = m_pSink;
    if (!sink)
        sink = dynamic_cast<IOwnerCtlNotifySink*>(parentWidget());
    if (sink)
        sink->OnOwnerCtlNotify(*this, m_nID, code);
}

// The sink runs first and the control is used afterwards, so a sink must not destroy the control
// inside the call. A middle press is neither announced nor forwarded.
void COwnerCtl::mousePressEvent(QMouseEvent* event)
{
    const std::uint32_t flags = MouseFlags(event);
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        Notify(OCN_LBUTTONDOWN);
        if (m_pOwner)
            m_pOwner->OnLButtonDown(this, flags, p.x(), p.y());
        else
            OnLButtonDown(flags, p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        Notify(OCN_RBUTTONDOWN);
        if (m_pOwner)
            m_pOwner->OnRButtonDown(this, flags, p.x(), p.y());
        else
            OnRButtonDown(flags, p.x(), p.y());
    }
}

// Qt keeps sending the mouse to the pressed widget until release, so x and y can lie outside the
// client rectangle, even below zero.
void COwnerCtl::mouseReleaseEvent(QMouseEvent* event)
{
    const std::uint32_t flags = MouseFlags(event);
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        Notify(OCN_LBUTTONUP);
        if (m_pOwner)
            m_pOwner->OnLButtonUp(this, flags, p.x(), p.y());
        else
            OnLButtonUp(flags, p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        Notify(OCN_RBUTTONUP);
        if (m_pOwner)
            m_pOwner->OnRButtonUp(this, flags, p.x(), p.y());
        else
            OnRButtonUp(flags, p.x(), p.y());
    }
}

// Qt sends this in place of the second press, and a normal release follows. A sink therefore sees
// down, up, up for a left double click.
void COwnerCtl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const std::uint32_t flags = MouseFlags(event);
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_pOwner)
            m_pOwner->OnLButtonDblClk(this, flags, p.x(), p.y());
        else
            OnLButtonDblClk(flags, p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        if (m_pOwner)
            m_pOwner->OnRButtonDblClk(this, flags, p.x(), p.y());
        else
            OnRButtonDblClk(flags, p.x(), p.y());
    }
}

void COwnerCtl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_pOwner)
        m_pOwner->OnMouseMove(this, MouseFlags(event), p.x(), p.y());
    else
        OnMouseMove(MouseFlags(event), p.x(), p.y());
}

void COwnerCtl::wheelEvent(QWheelEvent* event)
{
    // Always the control's own virtual, owner or not.
    const QPoint screen = event->globalPosition().toPoint();
    // Only vertical rotation is passed on: a usual wheel notch gives 120 or -120, a purely
    // horizontal scroll gives 0.
    OnMouseWheel(MouseFlags(event->buttons(), event->modifiers()),
                 std::int16_t(event->angleDelta().y()), screen.x(), screen.y());
    event->accept();
}

// The flags are Qt's raw modifier bits, not the OMK_ values used for the mouse. Accepting the
// event keeps keys from reaching the parent, even those without a code.
void COwnerCtl::keyPressEvent(QKeyEvent* event)
{
    const std::uint32_t flags = std::uint32_t(event->modifiers());
    const std::uint32_t repeat = std::uint32_t(event->count());
    if (const std::uint32_t key = KeyCodeOf(event->key())) {
        if (m_pOwner)
            m_pOwner->OnKeyDown(this, key, repeat, flags);
        else
            OnKeyDown(key, repeat, flags);
    }
    // One press can give both calls: the A key alone gives OnKeyDown with 65, then OnChar with 97.
    // Only the first UTF-16 unit of the text is passed.
    const QString text = event->text();
    if (!text.isEmpty()) {
        if (m_pOwner)
            m_pOwner->OnChar(this, text[0].unicode(), repeat, flags);
        else
            OnChar(text[0].unicode(), repeat, flags);
    }
    event->accept();
}

void COwnerCtl::keyReleaseEvent(QKeyEvent* event)
{
    const std::uint32_t key = KeyCodeOf(event->key());
    // Qt may report a held key as repeated release and press pairs. Dropping the repeated releases
    // leaves many OnKeyDown calls but one OnKeyUp.
    if (key && !event->isAutoRepeat()) {
        const std::uint32_t flags = std::uint32_t(event->modifiers());
        if (m_pOwner)
            m_pOwner->OnKeyUp(this, key, std::uint32_t(event->count()), flags);
        else
            OnKeyUp(key, std::uint32_t(event->count()), flags);
    }
    event->accept();
}

// The widget that lost the focus is not looked up, so overrides get null here. The base handler,
// which would repaint, is not called: a control that shows its focus must invalidate itself.
void COwnerCtl::focusInEvent(QFocusEvent*)
{
    OnGotFocus(nullptr);
}

// Qt has already moved the focus when this runs, so focusWidget() is the receiver, or null when no
// widget of the application takes it.
void COwnerCtl::focusOutEvent(QFocusEvent*)
{
    OnLostFocus(QApplication::focusWidget());
}

void COwnerCtl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
