#pragma once
// Idle processing for the program's event loops: whenever the loop is about
// to wait for events after a burst of activity, the handler runs with count 0,
// and again with count 1, 2, ... as long as it asks for more and nothing
// else happens; any activity starts the count at 0 again. A handler that
// wants no more is not called again until there is activity.
//
// "About to wait" is QAbstractEventDispatcher::aboutToBlock. A handler that
// wants more posts a wake-up event of its own, so the loop does not wait and
// the handler runs again after whatever else arrived in between.
//
// Activity is every event delivered on the UI thread except painting and
// layout (which idle work itself causes), a mouse move that did not move, the
// driver's own wake-up, the ticks of idle timers, and whatever is delivered
// while the handler runs. An idle timer (MarkIdleTimer) fires idle time
// itself: were its tick activity, the idle pass that follows would start it
// again, and an idle program would wake up for ever.
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>

class IdleDriver : public QObject
{
public:
    // True from the handler: call again before waiting.
    using Handler = std::function<bool(std::int32_t count)>;

    explicit IdleDriver(Handler handler, QObject* parent = nullptr);
    ~IdleDriver() override;

    // Whether an event delivered to receiver counts as activity that
    // restarts the count.
    static bool CountsAsActivity(const QEvent& event, const QObject* receiver = nullptr);
    // Marks timer (a QTimer, or any object that gets timer events) as an idle
    // timer: its ticks are not activity.
    static void MarkIdleTimer(QObject& timer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void OnAboutToBlock();

    Handler m_Handler;
    std::int32_t m_Count = 0;
    bool m_Activity = true; // the first wait after start-up is after activity
    bool m_WantsMore = false;
    bool m_InHandler = false;
    bool m_WakePosted = false;
    QPointF m_LastMousePosition;
};
