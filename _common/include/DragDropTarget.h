#pragma once
// A mix-in that lets a window receive drag and drop through five operations
// of its own. The defaults refuse everything; a window class derives from it,
// overrides what it accepts and calls Register once with itself.
//
// The operations follow the platform's drop-target contract: effects are
// DROPEFFECT bits, key states MK_ bits, points are in the window's
// coordinates. On each move OnDragScroll is asked first; when it answers with
// DROPEFFECT_SCROLL, OnDragOver is not called. A drop asks OnDragOver for the
// effect and calls OnDrop with it, or OnDragLeave when the effect is none.
// A drag from another program never moves: a move effect is answered, and
// dropped, as a copy, since what the source deletes on a move is not known.
#include "platform/types.h"

#include <QObject>

#include <memory>

class QMimeData;
class QEvent;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

constexpr DWORD MK_LBUTTON = 0x0001;
constexpr DWORD MK_RBUTTON = 0x0002;
constexpr DWORD MK_SHIFT = 0x0004;
constexpr DWORD MK_CONTROL = 0x0008;
constexpr DWORD MK_MBUTTON = 0x0010;
constexpr DWORD MK_ALT = 0x0020;

class CDragDropTarget
{
public:
    CDragDropTarget();
    virtual ~CDragDropTarget();
    CDragDropTarget(const CDragDropTarget&) = delete;
    CDragDropTarget& operator=(const CDragDropTarget&) = delete;

    // Starts receiving the window's drag events (and lets a widget accept
    // drops). Once registered, later calls return true at once.
    bool Register(QObject* window);
    bool IsRegistered() const { return m_Registered; }

    virtual bool OnDrop(QObject* window, const QMimeData* data, DROPEFFECT effect, Point point);
    virtual DROPEFFECT OnDragEnter(QObject* window, const QMimeData* data, DWORD keyState,
                                   Point point);
    virtual void OnDragLeave(QObject* window);
    virtual DROPEFFECT OnDragOver(QObject* window, const QMimeData* data, DWORD keyState,
                                  Point point);
    virtual DROPEFFECT OnDragScroll(QObject* window, DWORD keyState, Point point);

protected:
    // Whether the drag the window's events deliver comes from a widget of
    // this program; false for a drag from another program. The operations
    // called straight count as this program's.
    bool IsDragFromThisProgram() const { return m_FromThisProgram; }

private:
    // Receives the window's drag events and passes them on unchanged.
    class CDropTargetForwarder : public QObject
    {
    public:
        explicit CDropTargetForwarder(CDragDropTarget& target) : m_Target(target) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        CDragDropTarget& m_Target;
    };

    std::unique_ptr<CDropTargetForwarder> m_Forwarder;
    bool m_Registered = false;
    bool m_FromThisProgram = true;
};
