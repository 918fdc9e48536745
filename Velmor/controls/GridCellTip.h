#pragma once
// The title tip: a small bordered window over a cell that shows the cell's
// whole text when it does not fit, while the mouse rests on the cell. It
// never takes the focus; a key, a button or the wheel hides it and goes on
// to the window underneath, as does a move out of the cell. Scrolling the
// grid hides it.
#include "platform/types.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <string>

class CGridCellTip : public QWidget
{
public:
    explicit CGridCellTip(QWidget* parent);

    // Shows the text (with a blank either side) over titleRect, moved right
    // by xOffset, when it does not fit there; it stays up while the mouse is
    // in hoverRect (null: titleRect). Rectangles in the parent's client
    // pixels (its viewport for a scroll area); font null: the parent's.
    void Show(const Rect& titleRect, const std::string& text, std::int32_t xOffset,
              const Rect* hoverRect, const QFont* font);
    void Hide();
    QString GetShownText() const { return m_Text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The widget the tip's parent draws in.
    QWidget* Surface() const;
    // Hands a mouse event on to the widget under its global point.
    void PassOn(QMouseEvent* event);
    // Hands a mouse event on to target, in its own coordinates.
    static void SendTo(QWidget* target, QMouseEvent* event);

    QWidget* m_pOwner;
    QRect m_Hover; // global pixels
    // The window that took the last press passed on, until its release.
    QPointer<QWidget> m_PressTarget;
    QString m_Text;
};
