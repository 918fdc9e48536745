#include "Velmor/controls/GridCellTip.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CGridCellTip::CGridCellTip(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pOwner(parent)
{
    setObjectName(QStringLiteral("ZTitleTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    // Focus gone elsewhere (a message box, another window, another control)
    // takes the tip away: it stays over nothing it belongs to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (isVisible() && now != m_pOwner && !(now && m_pOwner->isAncestorOf(now)))
            Hide();
    });
}

QWidget* CGridCellTip::Surface() const
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pOwner))
        return area->viewport();
    return m_pOwner;
}

void CGridCellTip::Show(const Rect& titleRect, const std::string& text, std::int32_t xOffset,
                        const Rect* hoverRect, const QFont* cellFont)
{
    if (titleRect.IsRectEmpty() || isVisible() || !QApplication::focusWidget())
        return;
    setFont(cellFont ? *cellFont : m_pOwner->font());
    const QString shown = QStringLiteral(" ") + QString::fromStdString(text) + QStringLiteral(" ");
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shown);
    const int overhang = std::max(metrics.boundingRect(shown).width() - textWidth, 0);
    const int needed = overhang + textWidth + 2 * xOffset;
    if (titleRect.right - xOffset >= titleRect.left + needed)
        return;
    const QPoint topLeft = Surface()->mapToGlobal(QPoint(titleRect.left + xOffset, titleRect.top));
    m_Text = shown;
    setGeometry(topLeft.x(), topLeft.y(), overhang + textWidth + xOffset + 2, titleRect.Height());
    const Rect& hover = hoverRect ? *hoverRect : titleRect;
    m_Hover = QRect(Surface()->mapToGlobal(QPoint(hover.left, hover.top)),
                    QSize(hover.Width(), hover.Height()));
    show();
    raise();
}

void CGridCellTip::Hide()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    hide();
}

void CGridCellTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_Text);
}

void CGridCellTip::PassOn(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    Hide();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target == this)
        target = Surface();
    SendTo(target, event);
}

void CGridCellTip::SendTo(QWidget* target, QMouseEvent* event)
{
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &copy);
}

void CGridCellTip::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held the moves belong to the window that took the
    // press, as the release does.
    if (m_PressTarget && event->buttons() != Qt::NoButton) {
        SendTo(m_PressTarget, event);
        return;
    }
    if (m_Hover.contains(event->globalPosition().toPoint()))
        return;
    PassOn(event);
}

void CGridCellTip::mousePressEvent(QMouseEvent* event)
{
    PassOn(event);
    m_PressTarget = QApplication::widgetAt(event->globalPosition().toPoint());
    if (!m_PressTarget || m_PressTarget == this)
        m_PressTarget = Surface();
}

void CGridCellTip::mouseReleaseEvent(QMouseEvent* event)
{
    // The window system gives the release to the window that had the press,
    // the tip: the grid below took the press and must hear its end, else it
    // goes on selecting as if the button were still held.
    QPointer<QWidget> target = m_PressTarget ? m_PressTarget : QPointer<QWidget>(Surface());
    if (event->buttons() == Qt::NoButton)
        m_PressTarget = nullptr;
    if (target)
        SendTo(target, event);
}

void CGridCellTip::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: passed on as the first was.
    mousePressEvent(event);
}

void CGridCellTip::wheelEvent(QWheelEvent* event)
{
    // The wheel turned over the tip scrolls the window underneath.
    Hide();
    QWidget* target = Surface();
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                     event->phase(), event->inverted());
    QApplication::sendEvent(target, &copy);
}

void CGridCellTip::keyPressEvent(QKeyEvent* event)
{
    Hide();
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(m_pOwner, &copy);
}
