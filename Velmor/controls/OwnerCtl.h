#pragma once
// The owner-drawn control: a child window whose painting and input go to an
// owner object (the dialog or view that holds it) or, without an owner, to
// virtuals that subclasses override. Previews, sliders and image panes derive
// small classes from it; the cell grid extends it. It follows the
// application's event source for its whole life (and ignores every event).
#include "EventSource.h"
#include "platform/types.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

class COwnerCtl;
class QPainter;

// The key flags of mouse callbacks: which buttons and keys were down.
enum OwnerCtlKeyFlags : std::uint32_t
{
    OMK_LBUTTON = 0x0001,
    OMK_RBUTTON = 0x0002,
    OMK_SHIFT = 0x0004,
    OMK_CONTROL = 0x0008,
    OMK_MBUTTON = 0x0010,
};

// What the control tells its parent before the owner sees a button event.
// Double clicks tell nothing.
enum OwnerCtlNotification : std::int32_t
{
    OCN_LBUTTONDOWN = -2,
    OCN_LBUTTONUP = -3,
    OCN_RBUTTONDOWN = -5,
    OCN_RBUTTONUP = -6,
};

class IOwnerCtlNotifySink
{
public:
    virtual void OnOwnerCtlNotify(COwnerCtl& control, std::int32_t id, std::int32_t code) = 0;

protected:
    ~IOwnerCtlNotifySink() = default;
};

// Receives a control's drawing and input. Each default hands the call to the
// control's virtual of the same role, so an owner overrides only what it
// wants. Owners that serve several controls tell them apart by the first
// argument.
class COwnerCtlOwner
{
public:
    virtual void OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect& client,
                             const Rect& draw);
    virtual void OnLButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnLButtonUp(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnLButtonDblClk(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnRButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnRButtonUp(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnRButtonDblClk(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnMouseMove(COwnerCtl* control, std::uint32_t flags, int x, int y);
    virtual void OnMouseWheel(COwnerCtl* control, std::uint32_t flags, int delta, int x, int y);
    virtual void OnKeyDown(COwnerCtl* control, std::uint32_t key, std::uint32_t repeat,
                           std::uint32_t flags);
    virtual void OnKeyUp(COwnerCtl* control, std::uint32_t key, std::uint32_t repeat,
                         std::uint32_t flags);
    virtual void OnChar(COwnerCtl* control, std::uint32_t character, std::uint32_t repeat,
                        std::uint32_t flags);

protected:
    ~COwnerCtlOwner() = default;
};

class COwnerCtl : public QWidget, public EventSink
{
    friend class COwnerCtlOwner;

public:
    // source: the event source to follow; null: the application's (none
    // while there is no application object).
    explicit COwnerCtl(COwnerCtlOwner* owner, QWidget* parent = nullptr, std::int32_t id = 0,
                       EventSource* source = nullptr);
    ~COwnerCtl() override;

    std::int32_t GetDlgCtrlID() const { return m_nID; }
    COwnerCtlOwner* GetOwnerObject() const { return m_pOwner; }
    // Where notifications go; null: the parent widget when it is a sink.
    void SetNotifySink(IOwnerCtlNotifySink* sink) { m_pSink = sink; }

    // Takes the place of the dialog item id of parent: the child widget whose
    // "dlgItemId" property is id (a placeholder of the form). False when
    // parent has no such item; else OnSubclassed runs.
    bool SubclassControl(std::int32_t id, QWidget* parent);

    // Repaints the whole control later, at once, or after a delay. Repeated
    // delays push the repaint further out: only the last one counts.
    virtual void Invalidate();
    virtual void RedrawNow();
    virtual void InvalidateAfter(std::uint32_t ms);
    bool IsRedrawPending() const { return m_RedrawTimer.isActive(); }

    // What subclasses override; the defaults do nothing.
    virtual void OnDraw(QPainter* painter, const Rect& client, const Rect& draw);
    virtual void OnLButtonDown(std::uint32_t flags, int x, int y);
    virtual void OnLButtonUp(std::uint32_t flags, int x, int y);
    virtual void OnLButtonDblClk(std::uint32_t flags, int x, int y);
    virtual void OnRButtonDown(std::uint32_t flags, int x, int y);
    virtual void OnRButtonUp(std::uint32_t flags, int x, int y);
    virtual void OnRButtonDblClk(std::uint32_t flags, int x, int y);
    virtual void OnMouseMove(std::uint32_t flags, int x, int y);
    // x and y in screen coordinates.
    virtual void OnMouseWheel(std::uint32_t flags, int delta, int x, int y);
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnChar(std::uint32_t character, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnGotFocus(QWidget* lost);
    virtual void OnLostFocus(QWidget* gets);
    virtual void OnSubclassed();

    // The key code of a Qt key: the grid's codes, letters and digits as
    // themselves; 0 for keys without one.
    static std::uint32_t KeyCodeOf(int key);

protected:
    // The contents rectangle: subclasses keep room for their bars in the margins.
    Rect ClientRect() const;
    // Draws through the owner, else OnDraw.
    void DrawAll(QPainter* painter);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Notify(std::int32_t code);
    void OnRedrawTimer();

    COwnerCtlOwner* m_pOwner;
    IOwnerCtlNotifySink* m_pSink = nullptr;
    std::int32_t m_nID;
    QTimer m_RedrawTimer;
    bool m_bDrawingNow = false;
};
