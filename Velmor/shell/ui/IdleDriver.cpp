/*
 * Runs a handler each time the event loop is about to wait and there is idle work to do. The
 * application-wide event filter records activity, OnAboutToBlock turns it into a call with a fresh
 * or continued count, and a posted wake-up keeps the loop turning while more is wanted.
 */
#include "Velmor/shell/ui/IdleDriver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QVariant>

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// The dynamic property that marks an idle timer.
constexpr const char* kIdleTimerProperty = "velmorIdleTimer";

} // namespace

IdleDriver::IdleDriver(Handler handler, QObject* parent)
    : QObject(parent), m_Handler(std::move(handler))
{
    // The application object and the thread's event dispatcher must already exist, as both are
    // used here unchecked.
    QCoreApplication::instance()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &IdleDriver::OnAboutToBlock, Qt::DirectConnection);
}

IdleDriver::~IdleDriver()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool IdleDriver::CountsAsActivity(const QEvent& event, const QObject* receiver)
{
    switch (event.type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
        return false;
    case QEvent::Timer:
        // An object without the property yields false from toBool, so ordinary timer ticks count
        // as activity.
        return !receiver || !receiver->property(kIdleTimerProperty).toBool();
    default:
        return event.type() != kWakeEvent;
    }
}

void IdleDriver::MarkIdleTimer(QObject& timer)
{
    timer.setProperty(kIdleTimerProperty, true);
}

bool IdleDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (m_InHandler || !CountsAsActivity(*event, watched))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        // A move that did not move is not activity (some systems repeat it).
        const QPointF position = static_cast<QMouseEvent*>(event)->globalPosition();
        if (position == m_LastMousePosition)
            return false;
        m_LastMousePosition = position;
    }
    m_Activity = true;
    return false;
}

void IdleDriver::customEvent(QEvent* event)
{
    if (event->type() == kWakeEvent)
        m_WakePosted = false;
}

void IdleDriver::OnAboutToBlock()
{
    if (m_InHandler)
        return;
    if (m_Activity) {
        // Clearing the flag before the handler runs makes the next pass continue the count: 0
        // after activity, then 1, 2 and so on.
        m_Activity = false;
        m_Count = 0;
    } else if (!m_WantsMore) {
        return;
    }
    // A handler that runs a nested event loop would bring aboutToBlock here again; the flag stops
    // that re-entry and keeps the nested events from counting as activity.
    m_InHandler = true;
    m_WantsMore = m_Handler(m_Count);
    m_InHandler = false;
    if (!m_WantsMore)
        return;
    ++m_Count;
    // At most one wake-up is queued at a time; customEvent clears the flag when it arrives.
    if (!m_WakePosted) {
        m_WakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    }
}
